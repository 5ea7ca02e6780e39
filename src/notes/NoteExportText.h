#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>

namespace pellora {

// The texts of a one-note export: the proposed file name, the Markdown file and the body as
// it is printed. Pure functions; the files are written by NoteExportFiles.

// The name a save dialog proposes: "/", "\", ":", "?", "%", "*", "|", '"', "<", ">", the line
// feed and every other C0 control character become a space, the ends are trimmed, the rest is
// cut to 60 user-perceived characters ("Note" when nothing is left), then "." and the extension.
QString sanitizedFileName(const QString& title, const QString& extension);

// The whole Markdown file: "# " and the trimmed title with an empty line (when there is a
// title), then the body line by line, runs of empty lines collapsed to one, trailing empty
// lines dropped, and one final line feed.
QString markdownText(const QString& title, const AttributedText& text);

// One body line (without its terminator): a heading mark when its first character's font is at
// least 1.325 (##) or 1.1 (###) times bodySize, else the checkbox and bullet markers as Markdown
// list markers and each run with its bold, italic, strike-through and web-link marks. Images
// are dropped; a line of only blanks is empty.
QString markdownLine(const AttributedText& line, double bodySize);

// Appends the Markdown of one run of a line: spaces at its edges stay outside the marks; a link
// to another note keeps only its text; a web link target is written percent-encoded, so that
// a space or a parenthesis in it does not end the link.
void markdownInlineRun(const AttributedText::Run& run, const AttributedText& line, QString& output);

// The body as it is printed: the trimmed title in bold at 1.6 × the body's dominant size and
// two line feeds, then the body; the whole scaled so that its dominant size is 12 pt; text in
// black, links in blue (images untouched).
AttributedText pdfAttributedText(const QString& title, const AttributedText& text);

} // namespace pellora
