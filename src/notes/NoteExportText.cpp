/*
 * Turns a note's title and attributed body into Markdown text, a styled text for PDF pages, and a
 * file name. For Markdown, the body is split into lines, each line is classed as heading, list
 * item or plain text by its first font and its marker, and its runs are then wrapped one by one in
 * inline marks. The PDF path keeps the attributed text and changes only its sizes and colors. Both
 * measure sizes against the body's dominant font size, so the result doesn't depend on the text
 * size the note was written at.
 */
#include "notes/NoteExportText.h"

#include "base/Graphemes.h"
#include "base/Text.h"
#include "richtext/BodyFontSize.h"
#include "richtext/NoteTextSize.h"
#include "richtext/editing/BodyLinks.h"

#include <QUrl>

#include <vector>

namespace pellora {

namespace {

constexpr QChar objectReplacement(0xFFFC);
constexpr qsizetype fileNameLength = 60;
constexpr double markdownFallbackBodySize = 17;
constexpr double pdfFallbackBodySize = 12;
constexpr double pdfBodySize = 12;

bool replacedInFileName(QChar c)
{
    static const QString replaced = QStringLiteral("/\\:?%*|\"<>");
    // The line feed is among the C0 controls; none of them belongs in a file name.
    return c.unicode() < 0x20 || replaced.contains(c);
}

QString withoutImages(QString text)
{
    text.remove(objectReplacement);
    return text;
}

// The lines of a body without their terminators, empty lines included; a terminator at the very
// end opens no further line, and CR LF ends one line.
std::vector<std::pair<int, int>> lineRanges(const QString& string)
{
    // Ranges are (start, length): "a\r\nb\n" gives (0, 1) and (3, 1).
    std::vector<std::pair<int, int>> lines;
    const int length = int(string.size());
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (!isParagraphSeparator(string[i]))
            continue;
        lines.emplace_back(start, i - start);
        if (string[i] == u'\r' && i + 1 < length && string[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < length)
        lines.emplace_back(start, length - start);
    return lines;
}

QString leadingSpaces(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == u' ')
        ++n;
    return text.left(n);
}

QString trailingSpaces(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == u' ')
        ++n;
    return text.right(n);
}

// The link target as Markdown can hold it: percent-encoded, parentheses included.
QString encodedTarget(const QUrl& url)
{
    // A bare closing parenthesis could end the Markdown target early, so "a_(b)" becomes
    // "a_%28b%29".
    QString target = QString::fromUtf8(url.toEncoded());
    target.replace(u'(', QStringLiteral("%28"));
    target.replace(u')', QStringLiteral("%29"));
    return target;
}

} // namespace

QString sanitizedFileName(const QString& title, const QString& extension)
{
    QString name = title;
    for (QChar& c : name)
        if (replacedInFileName(c))
            c = u' ';
    name = text::trimmedWhitespaceAndNewlines(name);
    name = name.isEmpty() ? QStringLiteral("Note") : Graphemes::prefix(name, fileNameLength);
    return name + u'.' + extension;
}

void markdownInlineRun(const AttributedText::Run& run, const AttributedText& line, QString& output)
{
    const QString t = withoutImages(line.string().mid(run.start, run.length));
    if (t.isEmpty())
        return;
    QString core = text::trimmedWhitespace(t);
    // A run of whitespace alone is copied without marks, since emphasis around blanks isn't valid
    // Markdown.
    if (core.isEmpty()) {
        output += t;
        return;
    }
    const TextAttributes& attributes = run.attributes;
    // Marks go around the trimmed core because "** word **" is not read as bold; the outer spaces
    // are put back outside them at the end. The nesting is fixed, emphasis innermost and link
    // outermost: a bold, struck link becomes "[~~**x**~~](target)".
    if (attributes.font) {
        if (attributes.font->bold && attributes.font->italic)
            core = QStringLiteral("***") + core + QStringLiteral("***");
        else if (attributes.font->bold)
            core = QStringLiteral("**") + core + QStringLiteral("**");
        else if (attributes.font->italic)
            core = u'*' + core + u'*';
    }
    if (attributes.strikethroughStyle != 0)
        core = QStringLiteral("~~") + core + QStringLiteral("~~");
    if (!attributes.link.isEmpty()) {
        const QUrl url(attributes.link);
        // A link to another note keeps only its text.
        if (url.isValid() && !noteIDFromUrl(url))
            core = u'[' + core + QStringLiteral("](") + encodedTarget(url) + u')';
    }
    output += leadingSpaces(t) + core + trailingSpaces(t);
}

QString markdownLine(const AttributedText& line, double bodySize)
{
    const QString s = withoutImages(line.string());
    const QString trimmed = text::trimmedWhitespace(s);
    if (trimmed.isEmpty())
        return {};
    // The first character's font decides for the whole line. With a body size of 17, 23 pt (ratio
    // 1.35) gives "## ", 19 pt (1.12) gives "### " and 18 pt (1.06) stays plain. A heading returns
    // here, without list or inline marks.
    if (const auto& font = line.attributesAt(0).font; font && bodySize > 0) {
        const double ratio = font->pointSize / bodySize;
        if (ratio >= 1.325)
            return QStringLiteral("## ") + trimmed;
        if (ratio >= 1.1)
            return QStringLiteral("### ") + trimmed;
    }
    static const std::pair<QString, QString> markers[] = {
        {QStringLiteral("☐ "), QStringLiteral("- [ ] ")},
        {QStringLiteral("☑ "), QStringLiteral("- [x] ")},
        {QStringLiteral("• "), QStringLiteral("- ")},
    };
    QString prefix;
    AttributedText rest = line;
    for (const auto& [marker, markdown] : markers) {
        if (s.startsWith(marker)) {
            prefix = markdown;
            // The marker is cut from the attributed line, so the remaining runs keep their
            // attributes. Their offsets count from the start of this shorter text, which is why it
            // is passed on with them.
            rest = line.mid(int(marker.size()), line.length() - int(marker.size()));
            break;
        }
    }
    QString runs;
    for (const AttributedText::Run& run : rest.runs())
        markdownInlineRun(run, rest, runs);
    return prefix + runs;
}

QString markdownText(const QString& title, const AttributedText& text)
{
    QStringList lines;
    const QString trimmedTitle = text::trimmedWhitespaceAndNewlines(title);
    if (!trimmedTitle.isEmpty())
        lines << QStringLiteral("# ") + trimmedTitle << QString();
    const double bodySize = dominantBodyFontSize(text).value_or(markdownFallbackBodySize);
    for (const auto& [start, length] : lineRanges(text.string()))
        lines << markdownLine(text.mid(start, length), bodySize);

    // Several empty lines in a row, including those left by images, shrink to one, and trailing
    // ones are dropped. A note with no text yields a single line feed.
    QStringList collapsed;
    for (const QString& line : lines) {
        if (line.isEmpty() && !collapsed.isEmpty() && collapsed.last().isEmpty())
            continue;
        collapsed << line;
    }
    while (!collapsed.isEmpty() && collapsed.last().isEmpty())
        collapsed.removeLast();
    return collapsed.join(u'\n') + u'\n';
}

AttributedText pdfAttributedText(const QString& title, const AttributedText& text)
{
    AttributedText result;
    const double size = dominantBodyFontSize(text).value_or(pdfFallbackBodySize);
    const QString trimmedTitle = text::trimmedWhitespaceAndNewlines(title);
    if (!trimmedTitle.isEmpty()) {
        TextAttributes heading;
        // The heading is sized in the note's own scale (a body of 17 gives 27), because the
        // rescaling below covers title and body together.
        heading.font = TextFont::system(roundHalfAwayFromZero(size * 1.6), true);
        result.append(trimmedTitle + QStringLiteral("\n\n"), heading);
    }
    result.append(text);
    rescaleFontsToBodySize(result, pdfBodySize);
    const QColor black(Qt::black);
    const QColor linkBlue = QColor::fromRgbF(0, 0.3f, 0.8f, 1);
    result.modifyAttributes(0, result.length(), [&](TextAttributes& attributes) {
        // Attachments keep their attributes; all other text loses its own color for black or link
        // blue.
        if (attributes.attachment)
            return;
        attributes.colorRole = ColorRole::custom;
        attributes.color = attributes.link.isEmpty() ? black : linkBlue;
    });
    return result;
}

} // namespace pellora
