/*
 * Turns the raw text and runs into the finished AttributedText. buildText first has the
 * written-out list markers removed, then gives each paragraph the settings found at its end, and
 * last converts the formats to shared attribute sets through attributesFor. Formats hold numbers
 * that point into the font, colour, link, attachment, tab and list tables, so those tables must be
 * complete by then. The text and the runs have to stay in step throughout, because a run knows its
 * length but not its position. The raw runs are used up on the way.
 */
#include "richtext/document/rtfreader/RtfParser.h"

#include <algorithm>

namespace pellora::rtfreader {

namespace {

// Turns RTF line spacing into a multiple or into heights in points. 360 with the multiple flag
// gives 1.5 lines, 240 without it a minimum of 12 points, and -240 a minimum and maximum of 12,
// which is an exact height.
LineSpacing lineSpacingOf(const Format& format)
{
    LineSpacing spacing;
    if (format.lineSpacing > 0 && format.lineSpacingMultiple) {
        spacing.multiple = format.lineSpacing / 240.0;
    } else if (format.lineSpacing > 0) {
        spacing.minimumHeight = format.lineSpacing / 20.0;
    } else if (format.lineSpacing < 0) {
        spacing.minimumHeight = spacing.maximumHeight = -format.lineSpacing / 20.0;
    }
    // Explicit limits come last so that they replace what the line spacing gave: -240 with a
    // maximum of 300 twips ends as 12 to 15 points.
    if (format.minimumLineHeight > 0)
        spacing.minimumHeight = format.minimumLineHeight / 20.0;
    if (format.maximumLineHeight > 0)
        spacing.maximumHeight = format.maximumLineHeight / 20.0;
    spacing.leading = format.lineLeading / 20.0;
    return spacing;
}

} // namespace

TextAttributes RtfParser::attributesFor(const Format& format)
{
    TextAttributes attributes;
    // Shared characters take size, weight and slant from the complex-script properties but keep
    // the run's own font, hence the separate test for the font below.
    const bool shared = format.script == TextScript::sharedWithComplex;
    const AssociatedProperties* associated = format.script == TextScript::complex || shared ? &format.complexScript
                                             : format.script == TextScript::eastAsian       ? &format.eastAsian
                                                                                            : nullptr;
    const int ownFont = associated && !shared && associated->font >= 0 ? associated->font : format.font;
    // A run without a font uses the document's default. If that number is not in the table either,
    // or its name is empty, Helvetica stands in.
    const int fontNumber = ownFont < 0 ? m_defaultFont : ownFont;
    QString name;
    auto font = m_fonts.constFind(fontNumber);
    if (font != m_fonts.constEnd())
        name = font->name;
    if (name.isEmpty())
        name = QStringLiteral("Helvetica");
    TextFont textFont;
    textFont.family = isSystemFontName(name) ? QString() : name;
    // A size must be above 0 to count as given, while for bold and italic 0 is a real value: an
    // associated bold of 0 turns off the run's own bold.
    const int sizeMilli = associated && associated->sizeMilli > 0 ? associated->sizeMilli : format.sizeMilli;
    const bool bold = associated && associated->bold >= 0 ? associated->bold != 0 : format.bold;
    const bool italic = associated && associated->italic >= 0 ? associated->italic != 0 : format.italic;
    textFont.pointSize = sizeMilli / 1000.0;
    // A font whose name says bold stays bold even where the run's bold is off; italic works the
    // same way.
    textFont.bold = bold || fontNameIsBold(name);
    textFont.italic = italic || fontNameIsItalic(name);
    attributes.font = textFont;
    attributes.underlineStyle = format.underline;
    attributes.strikethroughStyle = format.strike;
    // An index outside the table, or an entry that holds no colour, leaves the default colour role
    // in place.
    if (format.color >= 0 && size_t(format.color) < m_colors.size() && m_colors[size_t(format.color)]) {
        attributes.colorRole = ColorRole::custom;
        attributes.color = *m_colors[size_t(format.color)];
    }
    if (format.link >= 0 && size_t(format.link) < m_links.size())
        attributes.link = m_links[size_t(format.link)];
    if (format.attachment >= 0 && size_t(format.attachment) < m_attachments.size()) {
        const AttachmentRef& ref = m_attachments[size_t(format.attachment)];
        TextAttachment attachment;
        attachment.fileName = ref.name;
        attachment.width = std::max(0.0, ref.width);
        attachment.height = std::max(0.0, ref.height);
        // A picture embedded in the RTF brings its own bytes; other attachments are looked up by
        // name, and when nothing is found the attachment stays, without contents.
        if (ref.contents) {
            attachment.contents = *ref.contents;
        } else if (m_lookup && !ref.name.isEmpty()) {
            if (std::optional<QByteArray> bytes = m_lookup(ref.name))
                attachment.contents = *bytes;
        }
        attributes.attachment = attachment;
    }
    attributes.superscript = format.superscript;
    attributes.baselineOffset = format.baselineHalf / 2.0;
    attributes.paragraph.alignment = format.alignment;
    attributes.paragraph.paragraphSpacingBefore = format.spaceBefore / 20.0;
    attributes.paragraph.paragraphSpacing = format.spaceAfter / 20.0;
    attributes.paragraph.headIndent = format.leftIndent / 20.0;
    // The first line's indent is relative to the left one: 720 and -360 twips give a head indent
    // of 36 points and a first line at 18.
    attributes.paragraph.firstLineHeadIndent = (format.leftIndent + format.firstIndent) / 20.0;
    attributes.paragraph.lineSpacing = lineSpacingOf(format);
    if (const QList<TabStop>& stops = m_tabSets[size_t(format.tabStops)]; stops != textSystemDefaultTabStops())
        attributes.paragraph.tabStops = stops;
    if (paragraphHasList(format)) {
        const std::vector<ListLevelDef>& levels = m_lists.value(m_overrides.value(format.listOverride));
        // A paragraph lists its level and the ones around it, outermost first, so level 2 gives
        // three entries. A level deeper than the list is cut to its last one, and an empty list
        // gives -1, so the loop does not run.
        const int deepest = std::min(format.listLevel, int(levels.size()) - 1);
        for (int level = 0; level <= deepest; ++level) {
            const ListLevelDef& def = levels[size_t(level)];
            QString marker = def.marker;
            if (marker.isEmpty())
                marker = def.textMarker.isEmpty() ? markerForNumberFormat(def.numberFormat) : def.textMarker;
            attributes.paragraph.textLists.append(TextList{marker, def.startAt});
        }
    }
    return attributes;
}

// Cuts the marker text out of paragraphs that belong to a list, whose markers attributesFor
// supplies from the list tables. In paragraphs without a list it stays as ordinary text.
void RtfParser::dropListMarkers()
{
    // The runs as [start, end) with their formats, to find the format at a paragraph's end.
    std::vector<bool> drop(m_listTexts.size(), false);
    bool any = false;
    // The run index and its start move forward only, across all list texts, which relies on
    // m_listTexts being in text order.
    size_t runIndex = 0;
    int runStart = 0;
    for (size_t i = 0; i < m_listTexts.size(); ++i) {
        int paragraphEnd = m_listTexts[i].second;
        while (paragraphEnd < int(m_text.size()) && !isParagraphSeparator(m_text[paragraphEnd]))
            ++paragraphEnd;
        // A last paragraph without a separator ends at the text's length, so the position is
        // pulled back to a real character.
        const int last = std::max(0, std::min(paragraphEnd, int(m_text.size()) - 1));
        while (runIndex + 1 < m_runs.size() && runStart + m_runs[runIndex].length <= last) {
            runStart += m_runs[runIndex].length;
            ++runIndex;
        }
        if (runIndex < m_runs.size() && paragraphHasList(m_runs[runIndex].format)) {
            drop[i] = true;
            any = true;
        }
    }
    if (!any)
        return;

    QString text;
    text.reserve(m_text.size());
    std::vector<RawRun> runs;
    runs.reserve(m_runs.size());
    size_t next = 0; // next list text to consider
    int position = 0;
    for (const RawRun& run : m_runs) {
        const int end = position + run.length;
        int from = position;
        while (from < end) {
            // Passes over markers that are kept or already behind. One that reaches into the next
            // run remains current, so its rest is cut there too.
            while (next < m_listTexts.size() && (!drop[next] || m_listTexts[next].second <= from))
                ++next;
            // For a run at 0 to 10 and a marker at 4 to 7, the first pass copies 0 to 4 and jumps
            // to 7, and the second copies 7 to 10.
            int keepEnd = end;
            int skipTo = from;
            if (next < m_listTexts.size() && m_listTexts[next].first < end) {
                keepEnd = std::max(from, m_listTexts[next].first);
                skipTo = std::min(end, m_listTexts[next].second);
            }
            if (keepEnd > from) {
                text.append(QStringView(m_text).mid(from, keepEnd - from));
                if (!runs.empty() && runs.back().format == run.format)
                    runs.back().length += keepEnd - from;
                else
                    runs.push_back(RawRun{keepEnd - from, run.format});
            }
            from = std::max(keepEnd, skipTo);
        }
        position = end;
    }
    m_text = std::move(text);
    m_runs = std::move(runs);
}

AttributedText RtfParser::buildText()
{
    dropListMarkers();
    // A paragraph takes the paragraph settings in effect at its end, as RTF defines; the
    // runs are cut where paragraphs with different settings meet.
    std::vector<RawRun> runs;
    runs.reserve(m_runs.size() + 16);
    const int textLength = int(m_text.size());
    size_t runIndex = 0;
    int runOffset = 0; // consumed part of m_runs[runIndex]
    int position = 0;
    while (position < textLength && runIndex < m_runs.size()) {
        int paragraphEnd = position;
        while (paragraphEnd < textLength && !isParagraphSeparator(m_text[paragraphEnd]))
            ++paragraphEnd;
        if (paragraphEnd < textLength)
            ++paragraphEnd; // include the terminator
        // The format at the paragraph's last character.
        Format last;
        {
            // Stops at the run holding the paragraph's last character; a run that ends exactly at
            // paragraphEnd still holds it, hence the strict comparison.
            size_t i = runIndex;
            int start = position - runOffset;
            while (i < m_runs.size() && start + m_runs[i].length < paragraphEnd) {
                start += m_runs[i].length;
                ++i;
            }
            last = i < m_runs.size() ? m_runs[i].format : m_runs.back().format;
        }
        while (position < paragraphEnd && runIndex < m_runs.size()) {
            const RawRun& source = m_runs[runIndex];
            const int available = source.length - runOffset;
            const int take = std::min(available, paragraphEnd - position);
            Format format = source.format;
            format.takeParagraph(last);
            // Compared after the paragraph settings are replaced, so runs that differed in those
            // alone now merge.
            if (!runs.empty() && runs.back().format == format)
                runs.back().length += take;
            else
                runs.push_back(RawRun{take, format});
            position += take;
            runOffset += take;
            if (runOffset == source.length) {
                ++runIndex;
                runOffset = 0;
            }
        }
    }

    std::vector<RawRun>().swap(m_runs); // read: freed before the text's runs are made

    std::vector<AttributedText::Run> textRuns;
    textRuns.reserve(runs.size());
    // Few distinct formats in a body: the recent ones are found by their format, and every set
    // made goes through one table, so the runs share one record per distinct set of attributes.
    std::vector<std::pair<Format, SharedAttributes>> cache;
    AttributeSets sets;
    for (const RawRun& run : runs) {
        const SharedAttributes* attributes = nullptr;
        if (run.format.attachment < 0) {
            // Looks at the 16 newest entries at most, to keep the search short. A miss costs
            // another conversion, but interning still leads to the shared record.
            for (auto it = cache.rbegin(); it != cache.rend() && it - cache.rbegin() < 16; ++it) {
                if (it->first == run.format) {
                    attributes = &it->second;
                    break;
                }
            }
            if (!attributes) {
                cache.emplace_back(run.format, sets.intern(attributesFor(run.format)));
                // Points into the vector, so it is taken after the insertion and used before the
                // next one can move the entries.
                attributes = &cache.back().second;
            }
            textRuns.push_back(AttributedText::Run{0, run.length, *attributes});
        } else {
            // An attachment has its own index and would not match an earlier format, so it
            // bypasses the cache.
            textRuns.push_back(AttributedText::Run{0, run.length, sets.intern(attributesFor(run.format))});
        }
    }
    return AttributedText::fromRuns(m_text, std::move(textRuns));
}

} // namespace pellora::rtfreader
