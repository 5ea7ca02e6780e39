#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace pellora {

// Lines that web pages pasted into notes carry around their text (share buttons, menus), in
// upper case. The question road turns them into a set for isContentLine.
const QStringList& boilerplateLines();
const QSet<QString>& boilerplateLineSet();

// Whether one line of a retrieved passage (no line feed in it) is worth keeping: blank lines
// stay; boilerplate, bare times ("10:30 PM"), bare web addresses and one- or two-letter lines go.
bool isContentLine(const QString& line, const QSet<QString>& boilerplate);

// A display excerpt of at most `limit` characters (limit > 0): the text itself when it is short
// enough, else cut at the last sentence end when that keeps at least six tenths of the limit,
// else at the last space, trimmed. Nothing is ever appended.
QString cleanSnippet(const QString& text, qsizetype limit);

// A retrieved passage without its noise lines: lines that are not content dropped, runs of
// blank lines collapsed to one, trimmed at both ends. This is a source's full text.
QString cleanedSourceText(const QString& text);

} // namespace pellora
