#include "store/notelist/NoteRowText.h"

#include "base/Graphemes.h"
#include "base/Text.h"
#include "base/TextSearch.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/body/NoteBody.h"
#include "store/notelist/LocaleDateFormat.h"

#include <QStringList>

namespace pellora {

namespace {

constexpr char16_t kOpenBox = u'\u2610';
constexpr char16_t kDoneBox = u'\u2611';
const QString kEllipsis = QStringLiteral("\u2026");

// Occurrences of a one-code-unit character that stand as a whole character (no combining mark
// or joiner attached).
qsizetype countWholeCharacters(const QString& text, char16_t character)
{
    qsizetype count = 0;
    for (qsizetype i = text.indexOf(QChar(character)); i >= 0; i = text.indexOf(QChar(character), i + 1)) {
        if (Graphemes::isBoundary(text, i) && Graphemes::isBoundary(text, i + 1))
            ++count;
    }
    return count;
}

} // namespace

bool NoteRowText::isBlank(const Note& note)
{
    if (note.title() && !text::trimmedWhitespaceAndNewlines(*note.title()).isEmpty())
        return false;
    if (!text::trimmedWhitespaceAndNewlines(note.bodyText()).isEmpty())
        return false;
    if (!note.photos().empty() || !note.childNotes().empty())
        return false;
    // The plain body text leaves out attachment characters: only the rich text shows a body
    // that is nothing but an image. One that could not be read may be one: a blank note is
    // deleted for good, so this one is kept.
    const LargeValueRead richText = note.readRichTextData();
    if (richText.failure)
        return false;
    if (!richText.value)
        return true;
    const std::optional<AttributedText> body = readStoredRichText(*richText.value);
    if (!body || body->length() == 0)
        return true;
    return !body->string().contains(QChar(0xFFFC));
}

std::optional<QString> NoteRowText::searchSnippet(const Note& note, const QString& query, qsizetype radius)
{
    const QString trimmedQuery = text::trimmedWhitespaceAndNewlines(query);
    if (trimmedQuery.isEmpty())
        return std::nullopt;
    if (auto snippet = snippetAround(note.bodyText(), trimmedQuery, radius))
        return snippet;
    for (const PhotoAttachment* photo : note.photos()) {
        if (auto snippet = snippetAround(photo->ocrText(), trimmedQuery, radius))
            return QStringLiteral("In photo: ") + *snippet;
    }
    return std::nullopt;
}

std::optional<QString> NoteRowText::snippetAround(const QString& text, const QString& query, qsizetype radius)
{
    const std::optional<TextRange> match = text::rangeOfIgnoringCaseAndDiacritics(text, query);
    if (!match)
        return std::nullopt;
    const QStringView view(text);
    // The match covers whole characters, so the radius is counted from character boundaries.
    const qsizetype start = match->start - Graphemes::suffix(view.left(match->start), radius).size();
    const qsizetype end = match->end() + Graphemes::prefix(view.mid(match->end()), radius).size();

    QString snippet = text.mid(start, end - start);
    snippet.replace(u'\n', u' ');
    snippet = text::trimmedWhitespace(snippet);
    if (start > 0)
        snippet.prepend(kEllipsis);
    if (end < text.size())
        snippet.append(kEllipsis);
    return snippet;
}

QString NoteRowText::compactPreviewText(const QString& text)
{
    QString compact = text;
    compact.replace(QStringLiteral("\u2610 "), QStringLiteral("\u25CB "));
    compact.replace(QStringLiteral("\u2611 "), QStringLiteral("\u2713 "));

    // A line feed splits only where it is a character of its own: CR LF is one character.
    QStringList lines;
    qsizetype lineStart = 0;
    const auto addLine = [&](qsizetype lineEnd) {
        const QString line = text::trimmedWhitespace(QStringView(compact).mid(lineStart, lineEnd - lineStart));
        if (!line.isEmpty())
            lines.append(line);
    };
    for (qsizetype i = compact.indexOf(u'\n'); i >= 0; i = compact.indexOf(u'\n', i + 1)) {
        if (!Graphemes::isBoundary(compact, i))
            continue;
        addLine(i);
        lineStart = i + 1;
    }
    addLine(compact.size());
    return lines.join(QStringLiteral("  "));
}

QString NoteRowText::rowDateText(const QDateTime& date, const QDateTime& now, const DayCalendar& calendar)
{
    const std::optional<qint64> days = calendar.daysBetween(date, now);
    if (!days || *days < 1)
        return LocaleDateFormat::shortTime(date, calendar);
    if (*days == 1)
        return QStringLiteral("Yesterday");
    if (*days <= 6)
        return LocaleDateFormat::weekdayName(date, calendar);
    if (calendar.year(date) == calendar.year(now))
        return LocaleDateFormat::dayAndMonth(date, calendar);
    return LocaleDateFormat::dayMonthAndYear(date, calendar);
}

std::optional<std::pair<qsizetype, qsizetype>> NoteRowText::checklistCounts(const QString& text)
{
    const qsizetype done = countWholeCharacters(text, kDoneBox);
    const qsizetype open = countWholeCharacters(text, kOpenBox);
    if (done == 0 && open == 0)
        return std::nullopt;
    return std::make_pair(done, done + open);
}

} // namespace pellora
