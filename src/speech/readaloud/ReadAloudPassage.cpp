/*
 * Cuts a title and a text into passages to be spoken, and maps a spoken range back to the source
 * text. The forward pass records where each paragraph starts, how many source units its marker
 * took and how many spoken units stand in their place. The way back is plain arithmetic on those
 * three numbers, so a change here that alters the length of the spoken words must also be recorded
 * in them.
 */
#include "speech/readaloud/ReadAloudPassage.h"

#include "base/Text.h"

#include <array>

namespace pellora {

namespace {

struct MarkerReplacement {
    QString marker;
    QString replacement;
};

// The first marker a paragraph begins with wins. Numbered items are read as written.
const std::array<MarkerReplacement, 3>& markerReplacements()
{
    static const std::array<MarkerReplacement, 3> table{{
        {QStringLiteral(u"☐ "), QStringLiteral("To do: ")},
        {QStringLiteral(u"☑ "), QStringLiteral("Done: ")},
        {QStringLiteral(u"• "), QString()},
    }};
    return table;
}

bool isParagraphSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

void appendParagraph(QList<ReadAloudPassage>& passages, QStringView paragraph, qsizetype location)
{
    QString q = paragraph.toString();
    q.replace(QChar(0xFFFC), QLatin1Char(' ')); // one unit for one: offsets stay those of the source
    if (text::trimmedWhitespace(q).isEmpty())
        return;
    for (const MarkerReplacement& entry : markerReplacements()) {
        if (!q.startsWith(entry.marker))
            continue;
        const QString rest = q.mid(entry.marker.size());
        // A marker with nothing after it gives no passage, so an empty checkbox is not announced.
        if (text::trimmedWhitespace(rest).isEmpty())
            return;
        // "☐ Milk" at location 10 becomes "To do: Milk" with skip 2 and prefix 7.
        passages.append({entry.replacement + rest, location, entry.marker.size(), entry.replacement.size()});
        return;
    }
    passages.append({q, location, 0, 0});
}

} // namespace

QList<ReadAloudPassage> readAloudPassages(const QString& title, const QString& text)
{
    QList<ReadAloudPassage> passages;
    const QString trimmedTitle = text::trimmedWhitespaceAndNewlines(title);
    if (!trimmedTitle.isEmpty())
        passages.append({trimmedTitle, std::nullopt, 0, 0});

    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isParagraphSeparator(text[end]))
            ++end;
        appendParagraph(passages, QStringView(text).mid(start, end - start), start);
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end; // CR LF ends one paragraph
        // Steps over the separator. Blank lines give empty paragraphs, which appendParagraph
        // drops.
        start = end + 1;
    }
    return passages;
}

std::optional<TextRange> sourceRangeOfSpokenRange(const ReadAloudPassage& passage, TextRange spoken)
{
    if (!passage.sourceLocation)
        return std::nullopt;
    if (spoken.start < passage.spokenPrefixLength) {
        if (passage.sourceSkip <= 0)
            return std::nullopt;
        return TextRange{*passage.sourceLocation, passage.sourceSkip};
    }
    // With location 10, skip 2 and prefix 7, a spoken start of 7 gives 10 + 2 + 0 = 12, the "M" of
    // "☐ Milk".
    return TextRange{*passage.sourceLocation + passage.sourceSkip + (spoken.start - passage.spokenPrefixLength),
                     spoken.length};
}

} // namespace pellora
