#include "store/body/NoteBody.h"

#include "richtext/CheckboxAttributes.h"
#include "richtext/document/FlatRtfd.h"
#include "richtext/document/RtfReader.h"
#include "richtext/document/RtfWriter.h"
#include "richtext/document/RtfdDocument.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pellora {

namespace {

constexpr char16_t kAttachmentCharacter = 0xFFFC;

bool hasAttachments(const AttributedText& text)
{
    return std::any_of(text.runs().begin(), text.runs().end(),
                       [](const AttributedText::Run& run) { return run.attributes->attachment.has_value(); });
}

// Lists of the text system count as numbered when their marker is the decimal number, with or
// without text around it ("{decimal}", "{decimal}.", "({decimal})").
bool isNumberedList(const TextList& list)
{
    return list.markerFormat.contains(QLatin1String("{decimal}"));
}

// The marker text put before a list item. A numbered list keeps what surrounds its number
// ("1) ", "(1) "), the bare number taking the usual full stop; a bullet list whose marker is a
// character of its own ("☐", "–") keeps that character; the text system's named bullets become "• ".
QString listItemMarker(const TextList& list, int number)
{
    const QString& format = list.markerFormat;
    if (isNumberedList(list)) {
        if (format == QLatin1String("{decimal}"))
            return QString::number(number) + QStringLiteral(". ");
        QString marker = format;
        marker.replace(QLatin1String("{decimal}"), QString::number(number));
        return marker + u' ';
    }
    if (!format.isEmpty() && !format.contains(u'{') && !format.contains(u'}'))
        return format + u' ';
    return QStringLiteral("\u2022 ");
}

void applyColors(AttributedText& text)
{
    text.modifyAttributes(0, text.length(), [](TextAttributes& attributes) {
        if (!attributes.attachment) {
            attributes.colorRole = ColorRole::label;
            attributes.color = QColor();
        }
        if (!attributes.link.isEmpty()) {
            attributes.colorRole = ColorRole::link;
            attributes.color = QColor();
        }
    });
}

// Turns paragraphs of the text system's lists into paragraphs that begin with their marker as
// text ("• ", "N. ", or the list's own). Numbering runs on across consecutive non-empty numbered
// paragraphs.
void insertListMarkers(AttributedText& text)
{
    const QString& string = text.string();
    std::vector<std::pair<int, QString>> insertions;
    int number = 1;
    int lastNumberedEnd = -1;

    const std::vector<AttributedText::Run>& runs = text.runs();
    size_t i = 0;
    while (i < runs.size()) {
        // One run of the paragraph-style attribute: neighbouring runs with the same style.
        const ParagraphStyle& style = runs[i].attributes->paragraph;
        const int runStart = runs[i].start;
        size_t j = i + 1;
        while (j < runs.size() && runs[j].attributes->paragraph == style)
            ++j;
        const int runEnd = runs[j - 1].end();
        i = j;
        if (style.textLists.isEmpty())
            continue;
        const TextList& list = style.textLists.front();
        const bool numbered = isNumberedList(list);
        for (const ParagraphSpan& paragraph : paragraphsIn(string, runStart, runEnd)) {
            const int textStart = std::max(paragraph.start, runStart);
            const int textEnd = std::min(paragraph.contentEnd, runEnd);
            const int enclosingEnd = std::min(paragraph.end, runEnd);
            if (textEnd <= textStart)
                continue;
            if (!numbered) {
                insertions.emplace_back(textStart, listItemMarker(list, 0));
                continue;
            }
            if (std::max(paragraph.start, runStart) != lastNumberedEnd)
                number = 1;
            insertions.emplace_back(textStart, listItemMarker(list, number));
            ++number;
            lastNumberedEnd = enclosingEnd;
        }
    }
    if (insertions.empty())
        return;

    // Rebuild once: each marker takes the attributes of the character it is put before.
    AttributedText result;
    AttributeSets markerSets; // markers with equal attributes share one set
    size_t next = 0;
    for (const AttributedText::Run& run : runs) {
        int position = run.start;
        while (next < insertions.size() && insertions[next].first < run.end()) {
            const int at = insertions[next].first;
            if (at > position)
                result.append(string.mid(position, at - position), run.attributes);
            if (run.attributes->attachment) {
                TextAttributes markerAttributes = run.attributes;
                markerAttributes.attachment.reset(); // an attachment belongs to U+FFFC only
                result.append(insertions[next].second, markerSets.intern(std::move(markerAttributes)));
            } else {
                result.append(insertions[next].second, run.attributes);
            }
            position = at;
            ++next;
        }
        if (run.end() > position)
            result.append(string.mid(position, run.end() - position), run.attributes);
    }
    text = std::move(result);
}

// Clears the text system's lists and shows Times in the system font of the same size,
// keeping bold and italic.
void finishLoadedRuns(AttributedText& text)
{
    text.modifyAttributes(0, text.length(), [](TextAttributes& attributes) {
        attributes.paragraph.textLists.clear();
        if (attributes.font && attributes.font->family.startsWith(QLatin1String("Times")))
            attributes.font->family.clear();
    });
}

} // namespace

QString message(NoteBodyError error)
{
    switch (error) {
    case NoteBodyError::tooLarge:
        break;
    }
    return QStringLiteral("This note is too large to save. Remove some images or text, then try again.");
}

QString bodyTextOf(const QString& string)
{
    QString result = string;
    result.remove(QChar(kAttachmentCharacter));
    return result;
}

NoteBodyEncoding encodeNoteBody(const AttributedText& text)
{
    NoteBodyEncoding encoding;
    std::optional<QByteArray> rich = writeRtfd(text);
    if (!rich && !hasAttachments(text)) {
        // Plain RTF holds no attachment files; it stands in only when it loses nothing.
        if (std::optional<RtfWriteResult> rtf = writeRtf(text))
            rich = rtf->rtf;
    }
    if (!rich) {
        encoding.error = NoteBodyError::tooLarge;
        return encoding;
    }
    encoding.body = EncodedNoteBody{*rich, bodyTextOf(text.string())};
    return encoding;
}

std::optional<AttributedText> readStoredRichText(const QByteArray& richTextData)
{
    if (richTextData.isEmpty())
        return std::nullopt;
    if (looksLikeFlatRtfd(richTextData)) {
        if (std::optional<AttributedText> text = readRtfd(richTextData))
            return text;
    }
    return readRtf(richTextData).text;
}

void normalizeLoadedBody(AttributedText& text)
{
    if (text.isEmpty())
        return;
    applyColors(text);
    insertListMarkers(text);
    finishLoadedRuns(text);
    normalizeCheckboxes(text);
}

std::optional<AttributedText> attributedText(const QByteArray& richTextData)
{
    std::optional<AttributedText> text = readStoredRichText(richTextData);
    if (text)
        normalizeLoadedBody(*text);
    return text;
}

QString plainText(const QByteArray& richTextData, const QString& bodyText)
{
    if (std::optional<AttributedText> text = readStoredRichText(richTextData))
        return bodyTextOf(text->string());
    return bodyText;
}

} // namespace pellora
