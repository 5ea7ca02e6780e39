/*
 * Translates between an AttributedText, a string with runs of attributes, and a QTextDocument, in
 * both directions. Writing turns each paragraph's settings into a block format and each attribute
 * set into a character format, and what Qt has no property for goes into user properties or,
 * failing that, into a whole copy of the attributes inside the format. Reading rebuilds the
 * attributes from those formats, so a property set on one side needs its counterpart on the other.
 * replaceBody rewrites just the paragraphs that differ between two texts, and relies on the
 * document holding the old one when it is called. String and document positions drift apart after
 * a CR LF, which is two characters in the string and one separator in the document.
 */
#include "richtext/editing/DocumentBridge.h"

#include "richtext/BodyConventions.h"
#include "richtext/editing/BodyLinks.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/ImageAttachments.h"
#include "richtext/editing/UnrecordedChange.h"

#include <QFont>
#include <QImageReader>
#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <unordered_map>

// Lets a QVariant, and so a format property, hold these two types. The macro has to stand outside
// any namespace and before the first fromValue or value call on them.
Q_DECLARE_METATYPE(pellora::TextAttributes)
Q_DECLARE_METATYPE(pellora::LineSpacing)

namespace pellora {

namespace {

// Character- and block-format properties that carry what Qt's own properties cannot.
enum Property : int {
    // The run's whole TextAttributes, kept only when it holds something no other property
    // expresses (attributes this editor does not know), so it rides through editing untouched.
    passThroughProperty = QTextFormat::UserProperty + 0x5e10,
    // Present whenever the attributes have a font, even one without family or size. Reading takes
    // it, or one of Qt's own font properties, as the sign that the run has a font.
    hasFontProperty,
    // The ColorRole as an int. When it is absent the role is unspecified, unless a foreground
    // brush is set, which is then read as a custom colour.
    colorRoleProperty,
    underlineValueProperty, // only when not 1
    strikethroughValueProperty,
    checkboxIDProperty,
    checkboxStateProperty,
    attachmentBytesProperty,
    attachmentFileNameProperty,
    // The bounds as the attachment states them, which may be 0 or wider than what is drawn. The
    // drawn size is in the image format's own width and height.
    attachmentWidthProperty,
    attachmentHeightProperty,
    // Block format: the terminator before this block when it is not a line feed.
    precedingTerminatorProperty,
    // Links are drawn underlined; this marks an underline that is only that drawing.
    linkUnderlineProperty,
    // Block format: the paragraph's own LineSpacing, of which Qt's line height shows one part.
    lineSpacingProperty,
};

// The line height Qt can show: the paragraph's own multiple, exact or least height, else its
// leading with the reading setting's extra space (factor × the size of the font ending the block).
void setLineHeight(QTextBlockFormat& format, const LineSpacing& own, double lastFontSize, const BridgeOptions& options)
{
    // Without a known font size the note's text size stands in: a factor of 0.2 gives 3 points for
    // a 15-point font, and 0.2 × noteTextSize when lastFontSize is 0.
    const double extra =
        options.lineSpacingFactor > 0 ? options.lineSpacingFactor * (lastFontSize > 0 ? lastFontSize : options.noteTextSize) : 0;
    // The first setting present wins, and the reading setting's extra space is added to leading
    // alone. A multiple of 1.5 becomes 150, as Qt takes proportional heights in percent.
    if (own.multiple > 0) {
        format.setLineHeight(own.multiple * 100, QTextBlockFormat::ProportionalHeight);
    } else if (own.minimumHeight > 0) {
        // Equal least and greatest heights mean an exact height; otherwise lines may grow beyond
        // the least one.
        format.setLineHeight(own.minimumHeight, own.maximumHeight == own.minimumHeight ? QTextBlockFormat::FixedHeight
                                                                                       : QTextBlockFormat::MinimumHeight);
    } else if (own.leading + extra > 0) {
        // Leading and extra add up to one distance between lines: a leading of 2 and an extra of 3
        // give 5.
        format.setLineHeight(own.leading + extra, QTextBlockFormat::LineDistanceHeight);
    } else {
        // Removed rather than set to 0, because formats are compared property by property: a block
        // with an explicit 0 would not equal one that never had a line height, and would count as
        // changed.
        format.clearProperty(QTextFormat::LineHeight);
        format.clearProperty(QTextFormat::LineHeightType);
    }
}

// Gives a default LineSpacing when the property is absent, which is how blockFormatFor stores a
// default one.
LineSpacing lineSpacingOf(const QTextBlockFormat& format)
{
    return format.property(lineSpacingProperty).value<LineSpacing>();
}

// Builds a block format from nothing, so equal arguments give equal formats; insertParagraphs
// compares the results to decide whether a new block can share the previous one's format.
// marginsOf is the way back.
QTextBlockFormat blockFormatFor(const ParagraphStyle& paragraph, const QString& precedingTerminator,
                                double lastFontSize, const BridgeOptions& options)
{
    QTextBlockFormat format;
    format.setLeftMargin(paragraph.headIndent);
    format.setTextIndent(paragraph.firstLineHeadIndent - paragraph.headIndent);
    switch (paragraph.alignment) {
    // Nothing is set, and marginsOf reads the missing property as natural.
    case TextAlignment::natural: break;
    // AlignAbsolute keeps left on the left in right-to-left text, where Qt would otherwise mirror
    // it; the right alignment below needs it for the same reason.
    case TextAlignment::left: format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case TextAlignment::center: format.setAlignment(Qt::AlignHCenter); break;
    case TextAlignment::right: format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case TextAlignment::justified: format.setAlignment(Qt::AlignJustify); break;
    }
    // A zero spacing is left unset and still reads back as 0, because Qt's margins default to it.
    if (paragraph.paragraphSpacingBefore != 0)
        format.setTopMargin(paragraph.paragraphSpacingBefore);
    if (paragraph.paragraphSpacing != 0)
        format.setBottomMargin(paragraph.paragraphSpacing);
    // A line feed is what reading assumes when the property is missing, so other terminators alone
    // are recorded. The body's first paragraph has an empty one and records nothing either.
    if (!precedingTerminator.isEmpty() && precedingTerminator != QLatin1String("\n"))
        format.setProperty(precedingTerminatorProperty, precedingTerminator);
    // Stored whole besides the line height set next, since Qt's single height cannot hold
    // multiple, least, greatest and leading together, nor tell own leading from the extra space.
    if (!paragraph.lineSpacing.isDefault())
        format.setProperty(lineSpacingProperty, QVariant::fromValue(paragraph.lineSpacing));
    setLineHeight(format, paragraph.lineSpacing, lastFontSize, options);
    if (!paragraph.tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        for (const TabStop& stop : paragraph.tabStops) {
            switch (stop.alignment) {
            case TabAlignment::left: tabs.append(QTextOption::Tab(stop.location, QTextOption::LeftTab)); break;
            case TabAlignment::center: tabs.append(QTextOption::Tab(stop.location, QTextOption::CenterTab)); break;
            case TabAlignment::right: tabs.append(QTextOption::Tab(stop.location, QTextOption::RightTab)); break;
            case TabAlignment::decimal:
                // A decimal stop becomes a delimiter tab that aligns on the full stop; marginsOf
                // reads a delimiter tab back as decimal without looking at the delimiter.
                tabs.append(QTextOption::Tab(stop.location, QTextOption::DelimiterTab, u'.'));
                break;
            }
        }
        format.setTabPositions(tabs);
    }
    return format;
}

// The paragraphs of a string: content [start, contentEnd), terminator [contentEnd, end).
std::vector<ParagraphSpan> allParagraphs(const QString& s)
{
    // There is at least one span, and a text ending in a terminator yields an empty last one:
    // "a\n" gives {0,1,2} and {2,2,2}, and an empty string gives {0,0,0}. This matches a
    // QTextDocument, which has at least one block and one more after each separator.
    std::vector<ParagraphSpan> spans;
    const int n = int(s.size());
    int p = 0;
    while (true) {
        int contentEnd = p;
        while (contentEnd < n && !isParagraphSeparator(s[contentEnd]))
            ++contentEnd;
        int end = contentEnd;
        if (contentEnd < n) {
            end = contentEnd + 1;
            // CR LF ends one paragraph, not two, so the line feed is taken along with the carriage
            // return.
            if (s[contentEnd] == u'\r' && contentEnd + 1 < n && s[contentEnd + 1] == u'\n')
                end = contentEnd + 2;
        }
        spans.push_back(ParagraphSpan{p, contentEnd, end});
        // A paragraph without a terminator is the last one; this is also the loop's single exit.
        if (end == contentEnd)
            break;
        p = end;
    }
    return spans;
}

// The character formats of a body being written, one per distinct set of attributes: a body's
// runs share a few sets (a bold word, a link colour), so a format is built once for all of its
// runs, and the document, handed the same format each time, finds its own copy by a hash it
// computed once. Runs sharing an attribute set are found by the set's address: its contents are
// hashed and compared once per distinct record. Holds pointers into the runs' sets: lives only
// while they do.
class RunFormats {
public:
    // Keeps a reference, so the options must outlive this object.
    explicit RunFormats(const BridgeOptions& options) : m_options(options) {}

    // Looks in three places, cheapest first: the record asked for last, the records seen by
    // address, then the contents. The reference returned stays valid as long as this object.
    const QTextCharFormat& of(const TextAttributes& attributes)
    {
        if (m_last != nullptr && m_lastRecord == &attributes)
            return m_last->second;
        auto known = m_byRecord.find(&attributes);
        if (known == m_byRecord.end())
            known = m_byRecord.emplace(&attributes, &byContents(attributes)).first;
        m_lastRecord = &attributes;
        m_last = known->second;
        return m_last->second;
    }

private:
    using Entry = std::pair<const TextAttributes*, QTextCharFormat>;

    // Finds or builds the entry for a set by its contents, so equal sets at different addresses
    // share one format.
    const Entry& byContents(const TextAttributes& attributes)
    {
        const std::size_t hash = hashOf(attributes);
        auto [it, end] = m_byHash.equal_range(hash);
        for (; it != end; ++it) {
            // An equal hash can be a collision, so the contents decide.
            if (*it->second.first == attributes)
                return it->second;
        }
        // The entry keeps the address of the first set with these contents and compares later ones
        // against it.
        return m_byHash.emplace(hash, Entry{&attributes, formatFromAttributes(attributes, m_options)})->second;
    }

    const BridgeOptions& m_options;
    std::unordered_multimap<std::size_t, Entry> m_byHash; // nodes stay put: formats handed out stay valid
    std::unordered_map<const TextAttributes*, const Entry*> m_byRecord;
    const TextAttributes* m_lastRecord = nullptr;
    const Entry* m_last = nullptr;
};

// Writes the text at the cursor. With setFirstBlockFormat the block at the cursor takes the
// first paragraph's format (precedingTerminator is the terminator before that paragraph).
void insertParagraphs(QTextCursor& cursor, const AttributedText& text, bool setFirstBlockFormat,
                      const QString& precedingTerminator, const BridgeOptions& options)
{
    QTextDocument& document = *cursor.document();
    const QString& s = text.string();
    const std::vector<AttributedText::Run>& runs = text.runs();
    RunFormats formats(options);
    auto formatOfRun = [&](size_t index) -> const QTextCharFormat& { return formats.of(runs[index].attributes); };
    // Walks forward from a run index that must not lie past the position's run, since it does not
    // go back. Passing the last result keeps a whole body linear in its runs; a position beyond
    // the end gives the last run.
    auto runIndexAt = [&](int position, size_t from) {
        while (from + 1 < runs.size() && runs[from].end() <= position)
            ++from;
        return from;
    };
    const std::vector<ParagraphSpan> paragraphs = allParagraphs(s);
    // A paragraph's settings come from its first character, its font size from the last character
    // of its content.
    auto desiredBlockFormat = [&](size_t k, size_t runHint, const QString& terminatorBefore) {
        const ParagraphSpan& span = paragraphs[k];
        // No runs means empty text, so there is no character to take settings from.
        if (runs.empty())
            return blockFormatFor({}, terminatorBefore, 0, options);
        // An empty last paragraph starts at the text's length, so both ends are clamped onto the
        // final terminator: for "a\n" the second paragraph starts at 2 and takes the attributes of
        // character 1.
        const int first = std::min(span.start, text.length() - 1);
        const int last = std::clamp(span.contentEnd - 1, 0, text.length() - 1);
        const TextAttributes& attributes = runs[runIndexAt(first, runHint)].attributes;
        const std::optional<TextFont>& lastFont = runs[runIndexAt(last, runHint)].attributes->font;
        return blockFormatFor(attributes.paragraph, terminatorBefore, lastFont ? lastFont->pointSize : 0, options);
    };

    // Mirrors the format of the block being written, so the loop can compare without asking the
    // cursor. When the first block's format is not to be set, text joins the existing block and
    // that block keeps its settings.
    QTextBlockFormat currentBlock = cursor.blockFormat();
    if (setFirstBlockFormat) {
        currentBlock = desiredBlockFormat(0, 0, precedingTerminator);
        cursor.setBlockFormat(currentBlock);
    }

    QString pending;
    size_t pendingRun = 0;
    // Writes the text gathered so far. It must run before anything else is inserted at the cursor,
    // or the pieces would change order.
    auto flush = [&] {
        if (!pending.isEmpty()) {
            cursor.insertText(pending, formatOfRun(pendingRun));
            pending.clear();
        }
    };
    // Gathers pieces of one run, across line feeds too, so that a run of many plain lines becomes
    // a single insertText call.
    auto append = [&](size_t run, QStringView piece) {
        if (!pending.isEmpty() && run != pendingRun)
            flush();
        pendingRun = run;
        pending.append(piece);
    };

    size_t run = 0;
    for (size_t k = 0; k < paragraphs.size(); ++k) {
        const ParagraphSpan& span = paragraphs[k];
        int position = span.start;
        while (position < span.contentEnd) {
            run = runIndexAt(position, run);
            // A piece ends where its run or the paragraph's content ends, whichever comes first,
            // so it has one set of attributes and no terminator.
            const int pieceEnd = std::min(span.contentEnd, runs[run].end());
            const TextAttributes& attributes = runs[run].attributes;
            if (!attributes.attachment) {
                append(run, QStringView(s).mid(position, pieceEnd - position));
                position = pieceEnd;
                continue;
            }
            // A run with an attachment may also contain ordinary characters, so it is taken one
            // character at a time: each attachment character becomes an image of its own, the
            // others stay text.
            for (; position < pieceEnd; ++position) {
                if (s[position] != QChar(kAttachmentCharacter)) {
                    append(run, QStringView(s).mid(position, 1));
                    continue;
                }
                flush();
                cursor.insertImage(imageFormatFor(document, *attributes.attachment, formatOfRun(run)));
            }
        }
        // The last paragraph has no terminator and so opens no further block.
        if (span.end == span.contentEnd)
            break;
        // The terminator's format is given to the block it opens, which is where charFormatInBlock
        // and readParagraphs look for it.
        run = runIndexAt(span.contentEnd, run);
        const QString terminator = s.mid(span.contentEnd, span.end - span.contentEnd);
        const QTextBlockFormat next = desiredBlockFormat(k + 1, run, terminator);
        // For a line feed inside its text, insertText opens a block with a copy of the current
        // block's format. So the fast path needs a next format that is identical, and a plain line
        // feed, as another terminator has to be recorded in the new block. After a CR LF the
        // current format carries that record, so a following line feed takes the slower path once.
        if (terminator == QLatin1String("\n") && next == currentBlock) {
            append(run, terminator);
        } else {
            flush();
            cursor.insertBlock(next, formatOfRun(run));
            currentBlock = next;
        }
    }
    // Text after the last image or separately inserted block is still pending here.
    flush();
}

// The format of the character at index inside block, or of the separator ending it.
QTextCharFormat charFormatInBlock(const QTextBlock& block, int index)
{
    // Fragments cover a block's text but not its separator, so an index on the separator falls
    // through the loop.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (index >= fragment.position() && index < fragment.position() + fragment.length())
            return fragment.charFormat();
    }
    // The separator's format is kept as the next block's character format, as insertBlock left it.
    // The last block has no next one, and its own format stands in.
    const QTextBlock next = block.next();
    return next.isValid() ? next.charFormat() : block.charFormat();
}

// The paragraph settings a block format holds: indents, alignment and spacing. The others
// (text lists) ride along with the runs.
ParagraphStyle marginsOf(const QTextBlockFormat& format)
{
    // The inverse of blockFormatFor, apart from the preceding terminator, which readParagraphs
    // reads itself.
    ParagraphStyle paragraph;
    paragraph.headIndent = format.leftMargin();
    // Undoes the relative indent: margin 20 and indent -20 give a first line at 0.
    paragraph.firstLineHeadIndent = format.leftMargin() + format.textIndent();
    // Qt reports left for a format without an alignment, so the property's presence is what tells
    // natural from left.
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            paragraph.alignment = TextAlignment::center;
        else if (alignment & Qt::AlignJustify)
            paragraph.alignment = TextAlignment::justified;
        else if (alignment & Qt::AlignRight)
            paragraph.alignment = TextAlignment::right;
        else
            paragraph.alignment = TextAlignment::left;
    }
    paragraph.paragraphSpacingBefore = format.topMargin();
    paragraph.paragraphSpacing = format.bottomMargin();
    // Taken from the stored property and not from Qt's line height, which may include the reading
    // setting's extra space; otherwise that space would end up in the body.
    paragraph.lineSpacing = lineSpacingOf(format);
    for (const QTextOption::Tab& tab : format.tabPositions()) {
        const TabAlignment alignment = tab.type == QTextOption::CenterTab      ? TabAlignment::center
                                       : tab.type == QTextOption::RightTab     ? TabAlignment::right
                                       : tab.type == QTextOption::DelimiterTab ? TabAlignment::decimal
                                                                               : TabAlignment::left;
        paragraph.tabStops.append(TabStop{tab.position, alignment});
    }
    return paragraph;
}

// Copies the settings a block format can express and leaves the paragraph's other fields as the
// run has them. It goes with marginsOf: a field added to one belongs in the other.
void applyMargins(TextAttributes& attributes, const ParagraphStyle& margins)
{
    attributes.paragraph.headIndent = margins.headIndent;
    attributes.paragraph.firstLineHeadIndent = margins.firstLineHeadIndent;
    attributes.paragraph.alignment = margins.alignment;
    attributes.paragraph.paragraphSpacingBefore = margins.paragraphSpacingBefore;
    attributes.paragraph.paragraphSpacing = margins.paragraphSpacing;
    attributes.paragraph.lineSpacing = margins.lineSpacing;
    attributes.paragraph.tabStops = margins.tabStops;
}

// The number of leading characters equal in both text and attributes. Characters are compared
// first, then the runs that cover them.
int commonPrefix(const AttributedText& a, const AttributedText& b)
{
    const QString& x = a.string();
    const QString& y = b.string();
    const int limit = int(std::min(x.size(), y.size()));
    int same = 0;
    while (same < limit && x[same] == y[same])
        ++same;
    int position = 0;
    size_t i = 0;
    size_t j = 0;
    while (position < same) {
        // Each index moves to the run covering the position; run boundaries may lie in different
        // places in the two texts.
        while (a.runs()[i].end() <= position)
            ++i;
        while (b.runs()[j].end() <= position)
            ++j;
        // Same text in another style counts as a change from here: for "abcd" in both texts, with
        // bold starting at 2 in one of them, the result is 2.
        if (!(a.runs()[i].attributes == b.runs()[j].attributes))
            return position;
        // Both runs hold up to the nearer of their ends, so the comparison jumps there instead of
        // going character by character.
        position = std::min({a.runs()[i].end(), b.runs()[j].end(), same});
    }
    return same;
}

// The same measure from the ends, over what the prefix has not already taken.
int commonSuffix(const AttributedText& a, const AttributedText& b, int prefix)
{
    const QString& x = a.string();
    const QString& y = b.string();
    // Without subtracting the prefix a character could be counted at both ends: "aa" against "aaa"
    // has a prefix of 2, so no character is left for the suffix.
    const int limit = int(std::min(x.size(), y.size())) - prefix;
    int same = 0;
    while (same < limit && x[x.size() - 1 - same] == y[y.size() - 1 - same])
        ++same;
    // Walk back over runs from the ends while the attributes agree.
    int matched = 0;
    int i = int(a.runs().size()) - 1;
    int j = int(b.runs().size()) - 1;
    while (matched < same && i >= 0 && j >= 0) {
        if (!(a.runs()[size_t(i)].attributes == b.runs()[size_t(j)].attributes))
            break;
        // Distances from the end are comparable although the texts differ in length, which
        // positions are not.
        const int fromEndA = a.length() - a.runs()[size_t(i)].start;
        const int fromEndB = b.length() - b.runs()[size_t(j)].start;
        const int reach = std::min({fromEndA, fromEndB, same});
        matched = reach;
        // A run is left behind once the match has reached its start; the other text's run may go
        // on.
        if (fromEndA == reach)
            --i;
        if (fromEndB == reach)
            --j;
    }
    return std::min(matched, same);
}

// Document positions count a CR LF terminator once.
int documentPosition(const QString& text, int position)
{
    // Without a carriage return the two kinds of position agree, and the scan is saved.
    if (!text.contains(u'\r'))
        return position;
    int crlf = 0;
    // Counts the CR LF pairs that lie wholly before the position: in "a\r\nb" position 3, the b,
    // becomes 2. A position between the two characters does not count its pair.
    for (int i = 0; i + 1 < position; ++i)
        crlf += text[i] == u'\r' && text[i + 1] == u'\n';
    return position - crlf;
}

// Empty at the start of the text and at a position that does not follow a separator;
// blockFormatFor then records nothing.
QString terminatorBefore(const QString& s, int position)
{
    if (position <= 0 || !isParagraphSeparator(s[position - 1]))
        return {};
    if (s[position - 1] == u'\n' && position >= 2 && s[position - 2] == u'\r')
        return QStringLiteral("\r\n");
    return s.mid(position - 1, 1);
}

} // namespace

// Sets what Qt and the user properties can express, then reads the result back and compares. A new
// attribute therefore survives without code of its own here, as long as TextAttributes compares
// it.
QTextCharFormat formatFromAttributes(const TextAttributes& attributes, const BridgeOptions& options)
{
    QTextCharFormat format;
    if (attributes.font) {
        const TextFont& font = *attributes.font;
        format.setProperty(hasFontProperty, true);
        if (!font.family.isEmpty())
            format.setFontFamilies(QStringList{font.family});
        if (font.pointSize > 0)
            format.setFontPointSize(font.pointSize);
        format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(font.italic);
    }
    if (attributes.underlineStyle != 0) {
        format.setFontUnderline(true);
        // Presence alone means 1, so an underline of 1 needs no extra property while a value of 2
        // is stored beside Qt's flag.
        if (attributes.underlineStyle != 1)
            format.setProperty(underlineValueProperty, attributes.underlineStyle);
    }
    if (attributes.strikethroughStyle != 0) {
        format.setFontStrikeOut(true);
        if (attributes.strikethroughStyle != 1)
            format.setProperty(strikethroughValueProperty, attributes.strikethroughStyle);
    }
    switch (attributes.colorRole) {
    case ColorRole::unspecified: break;
    // The role is recorded without a brush, so the text is drawn in the surrounding default
    // colour.
    case ColorRole::label: format.setProperty(colorRoleProperty, int(ColorRole::label)); break;
    case ColorRole::link:
        format.setProperty(colorRoleProperty, int(ColorRole::link));
        // The brush is for drawing: for a link the role is read back and this colour is not, so a
        // changed link colour does not alter the body.
        format.setForeground(options.linkColor);
        break;
    case ColorRole::custom:
        format.setProperty(colorRoleProperty, int(ColorRole::custom));
        format.setForeground(attributes.color);
        break;
    }
    if (!attributes.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(attributes.link);
        // A link without an underline of its own is drawn with one and marked, so reading gives 0
        // again. A link that has its own underline gets no mark and keeps its value.
        if (attributes.underlineStyle == 0) {
            format.setFontUnderline(true);
            format.setProperty(linkUnderlineProperty, true);
        }
    }
    if (attributes.superscript != 0) // drawn raised or lowered; the level itself rides along
        format.setVerticalAlignment(attributes.superscript > 0 ? QTextCharFormat::AlignSuperScript
                                                               : QTextCharFormat::AlignSubScript);
    if (!attributes.checkboxID.isEmpty())
        format.setProperty(checkboxIDProperty, attributes.checkboxID);
    // A stored false differs from no state at all, so the optional is tested and not its value.
    if (attributes.checkboxState)
        format.setProperty(checkboxStateProperty, *attributes.checkboxState);
    // Whatever the properties above cannot give back (attributes this editor does not know, in
    // any part of the run's attributes) rides along whole.
    TextAttributes expected = attributes;
    // An attachment is kept in the image format's own properties. Left in, it would make the
    // comparison below fail for each image run and put the bytes into the copy as well.
    expected.attachment.reset();
    // The format has no pass-through copy yet, so this shows what the other properties give back
    // by themselves.
    TextAttributes rebuilt = attributesFromFormat(format);
    applyMargins(rebuilt, expected.paragraph); // the block format keeps these
    // A superscript of 2, for example, is drawn through the vertical alignment but not read back
    // from it, so the sets differ and the whole set is stored.
    if (!(rebuilt == expected))
        format.setProperty(passThroughProperty, QVariant::fromValue(expected));
    return format;
}

// Starts from the pass-through copy, if there is one, then overwrites each field the format's
// properties express, so that an edit made to the format wins over the older copy. The paragraph
// settings are not in a character format: callers add them with applyMargins, and the attachment
// with attachmentFromFormat.
TextAttributes attributesFromFormat(const QTextCharFormat& format)
{
    TextAttributes attributes;
    const QVariant passThrough = format.property(passThroughProperty);
    if (passThrough.canConvert<TextAttributes>())
        attributes = passThrough.value<TextAttributes>();

    // Text that did not come from formatFromAttributes has no marker, so one of Qt's own font
    // properties is enough.
    if (format.hasProperty(hasFontProperty) || format.hasProperty(QTextFormat::FontPointSize)
        || format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPixelSize)
        || format.hasProperty(QTextFormat::FontWeight) || format.hasProperty(QTextFormat::FontItalic)) {
        // From the kept attributes, so that font settings this editor does not know stay.
        TextFont font = attributes.font.value_or(TextFont{});
        const QStringList families = format.fontFamilies().toStringList();
        // One family is kept, the first; value(0) gives an empty string when there is none.
        font.family = families.value(0);
        font.pointSize = 0;
        if (format.hasProperty(QTextFormat::FontPointSize))
            font.pointSize = format.fontPointSize();
        else if (format.hasProperty(QTextFormat::FontPixelSize))
            font.pointSize = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
        // Weights collapse to two: bold and heavier read as bold, and anything lighter, demi-bold
        // included, as not bold.
        font.bold = format.fontWeight() >= QFont::Bold;
        font.italic = format.fontItalic();
        attributes.font = font;
    } else {
        // The copy may still hold a font that the format has since lost.
        attributes.font.reset();
    }

    // The mark discounts an underline just while the text is a link; once the link is gone, an
    // underline that remains counts as the text's own.
    const bool underlined = (format.underlineStyle() != QTextCharFormat::NoUnderline
                             || format.boolProperty(QTextFormat::FontUnderline))
                            && !(format.boolProperty(linkUnderlineProperty) && !format.anchorHref().isEmpty());
    attributes.underlineStyle = underlined ? (format.hasProperty(underlineValueProperty)
                                                  ? format.intProperty(underlineValueProperty)
                                                  : 1)
                                           : 0;
    attributes.strikethroughStyle = format.fontStrikeOut() ? (format.hasProperty(strikethroughValueProperty)
                                                                  ? format.intProperty(strikethroughValueProperty)
                                                                  : 1)
                                                           : 0;
    // Cleared first, so that a colour from the copy does not outlive a change of role; a custom
    // role sets it again.
    attributes.color = QColor();
    if (format.hasProperty(colorRoleProperty)) {
        attributes.colorRole = ColorRole(format.intProperty(colorRoleProperty));
        if (attributes.colorRole == ColorRole::custom)
            attributes.color = format.foreground().color();
    } else if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        // A colour without a role, as in text from elsewhere, is kept as a custom one.
        attributes.colorRole = ColorRole::custom;
        attributes.color = format.foreground().color();
    } else {
        attributes.colorRole = ColorRole::unspecified;
    }
    attributes.link = format.anchorHref();
    attributes.checkboxID = format.stringProperty(checkboxIDProperty);
    attributes.checkboxState.reset();
    if (format.hasProperty(checkboxStateProperty))
        attributes.checkboxState = format.boolProperty(checkboxStateProperty);
    // Makes the result the same for images and text; whoever needs the attachment asks for it
    // separately.
    attributes.attachment.reset();
    return attributes;
}

// Needs both the image type and the stored bytes. An image without the bytes came from elsewhere,
// and readParagraphs offers it to the resolver.
std::optional<TextAttachment> attachmentFromFormat(const QTextCharFormat& format)
{
    if (!format.isImageFormat() || !format.hasProperty(attachmentBytesProperty))
        return std::nullopt;
    TextAttachment attachment;
    attachment.contents = format.property(attachmentBytesProperty).toByteArray();
    attachment.fileName = format.stringProperty(attachmentFileNameProperty);
    attachment.width = format.doubleProperty(attachmentWidthProperty);
    attachment.height = format.doubleProperty(attachmentHeightProperty);
    return attachment;
}

// Puts together an image's format: the run's own properties from base, the drawn size, and the
// untouched attachment for reading back. It also registers the bytes with the document, so the
// format's name refers to that document.
QTextImageFormat imageFormatFor(QTextDocument& document, const TextAttachment& attachment, const QTextCharFormat& base)
{
    QTextImageFormat format;
    format.merge(base);
    // Set again after the merge, as base may bring an object type of its own.
    format.setObjectType(QTextFormat::ImageObject);
    double width = attachment.width;
    double height = attachment.height;
    // Written as a negation so that NaN counts as unknown too. One missing side is enough to take
    // both from the image, which keeps the proportions.
    if (!(width > 0) || !(height > 0)) {
        // Unknown bounds: the image's own size.
        QBuffer buffer;
        buffer.setData(attachment.contents);
        const QSize size = QImageReader(&buffer).size();
        // Bytes that no image reader recognises still get a visible 64 by 64 place.
        width = size.isValid() ? size.width() : 64;
        height = size.isValid() ? size.height() : 64;
    }
    // No wider than a body shows an image, whatever bounds another writer gave it; the
    // attachment keeps them.
    if (width > kMaxImageWidth) {
        // The height has to be scaled before the width is overwritten. An image twice as wide as
        // kMaxImageWidth ends up with half its height.
        height = height * kMaxImageWidth / width;
        width = kMaxImageWidth;
    }
    format.setName(registerBodyImage(document, attachment.contents, QSizeF(width, height)));
    format.setWidth(width);
    format.setHeight(height);
    format.setProperty(attachmentBytesProperty, attachment.contents);
    format.setProperty(attachmentFileNameProperty, attachment.fileName);
    // The attachment's own bounds, not the limited ones, so reading the body gives back what was
    // written.
    format.setProperty(attachmentWidthProperty, attachment.width);
    format.setProperty(attachmentHeightProperty, attachment.height);
    return format;
}

// Replaces the whole content, and leaves undo on even if it was off before.
void writeBody(QTextDocument& document, const AttributedText& text, const BridgeOptions& options)
{
    // Turning undo off also empties the undo history, so filling the document is not a step the
    // user could undo into an empty or earlier body.
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    // One change for the whole body: each insertion alone would be announced, and would place
    // the cursor in its laid-out line, as typing does.
    cursor.beginEditBlock();
    // The document's first block already exists after clear, so it is given the first paragraph's
    // format instead of a block being inserted before it.
    insertParagraphs(cursor, text, true, QString(), options);
    cursor.endEditBlock();
    document.setUndoRedoEnabled(true);
}

// Replaces the selection, if there is one, with the text. The block at the cursor keeps its own
// format, so the first inserted paragraph takes on the settings of the one it lands in.
void insertBody(QTextCursor& cursor, const AttributedText& text, const BridgeOptions& options)
{
    // Groups removal and insertion, so that one undo brings the selection back.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertParagraphs(cursor, text, false, QString(), options);
    cursor.endEditBlock();
}

// Returns false, leaving document and undo history alone, when the texts are equal. Otherwise the
// change is widened to whole paragraphs and made as one undo step, so untouched paragraphs keep
// their blocks.
bool replaceBody(QTextDocument& document, const AttributedText& oldText, const AttributedText& newText,
                 const BridgeOptions& options)
{
    if (oldText == newText)
        return false;
    const int prefix = commonPrefix(oldText, newText);
    int suffix = commonSuffix(oldText, newText, prefix);
    const QString& oldString = oldText.string();
    const QString& newString = newText.string();
    // A CR LF is one separator in the document: neither end of the change may fall between its
    // two characters in either text. The prefix ends there when a lone CR became a CR LF (the
    // paragraph it ends is replaced), the suffix starts there when the LF stayed while what came
    // before it changed (it goes with the change).
    const auto insideCrLf = [](const QString& s, int position) {
        return position > 0 && position < s.size() && s[position - 1] == u'\r' && s[position] == u'\n';
    };
    // Being inside a CR LF means the line feed belongs to the suffix, so the suffix is at least 1
    // and can give that one character up.
    if (insideCrLf(oldString, oldText.length() - suffix) || insideCrLf(newString, newText.length() - suffix))
        --suffix;
    // The paragraph may start earlier in one text: "a\rb" and "a\r\nb" share two characters, after
    // which the old text is at a new paragraph while the new one is still inside the first's
    // terminator. Taking the smaller start replaces that paragraph.
    const int start = std::min(paragraphAt(oldString, prefix).start, paragraphAt(newString, prefix).start);
    int oldEnd = oldText.length() - suffix;
    int newEnd = newText.length() - suffix;
    // Whole paragraphs: unless the unchanged tail begins a paragraph, take the rest of the
    // paragraph the change ends in (the same in both texts, since their tails are equal).
    if (oldEnd < oldText.length() && !(oldEnd > 0 && isParagraphSeparator(oldString[oldEnd - 1]))) {
        // For "one two\nx" becoming "one six\nx" the suffix is 2, so the change ends at 7, before
        // the line feed. It grows by 1 to 8, and "one two\n" is replaced as a whole.
        const int grow = paragraphAt(oldString, oldEnd).end - oldEnd;
        oldEnd += grow;
        newEnd += grow;
    }
    if (oldEnd < start)
        oldEnd = start;
    if (newEnd < start)
        newEnd = start;

    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // The document still holds the old text, so positions are converted with the old string.
    cursor.setPosition(documentPosition(oldString, start));
    cursor.setPosition(documentPosition(oldString, oldEnd), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The start is the same position in both texts, but its terminator is looked up in the new
    // one, where a changed terminator already has its new form.
    insertParagraphs(cursor, newText.mid(start, newEnd - start), true, terminatorBefore(newString, start), options);
    // Inserted text that ends in a terminator opens one more block, with settings borrowed from
    // that terminator, and the kept tail lands there. When nothing was inserted, the tail sits in
    // the block the removal left.
    if (newEnd < newText.length() && (newEnd == start || isParagraphSeparator(newString[newEnd - 1]))) {
        // The kept tail now sits in the block at the cursor: give it its own format again.
        const ParagraphSpan tail = paragraphAt(newString, newEnd);
        const TextAttributes& first = newText.attributesAt(newEnd);
        // An empty paragraph has no last character, so max falls back to its start.
        const std::optional<TextFont>& lastFont = newText.attributesAt(std::max(tail.start, tail.contentEnd - 1)).font;
        cursor.setBlockFormat(blockFormatFor(first.paragraph, terminatorBefore(newString, newEnd),
                                             lastFont ? lastFont->pointSize : 0, options));
    }
    cursor.endEditBlock();
    return true;
}

// Gives body text the same count of characters as the document has, so that positions in the
// result are document positions: "a\r\nb" goes from 4 characters to 3. A lone carriage return
// stays, as it is one separator already.
QString documentCharacters(QString bodyCharacters)
{
    // The line feed of a CR LF stands for both.
    if (bodyCharacters.contains(u'\r'))
        bodyCharacters.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return bodyCharacters;
}

// No terminator is asked for after the last block, because the body has none there.
AttributedText readBody(const QTextDocument& document, const ImageResolver& resolveForeignImage)
{
    return readBlocks(document, document.begin(), document.lastBlock(), false, resolveForeignImage);
}

namespace {

// The paragraphs of first…last. `borrowsFont`, when given, is set when text in an image's format
// found no font before it in what was read: read with the paragraphs before, it would take theirs.
AttributedText readParagraphs(const QTextBlock& first, const QTextBlock& last, bool withLastTerminator,
                              const ImageResolver& resolveForeignImage, bool* borrowsFont,
                              FormatAttributes& byFormat)
{
    QString string;
    std::vector<AttributedText::Run> runs;
    std::optional<TextFont> fontBefore; // of the last piece read that has one
    auto push = [&](QStringView piece, SharedAttributes attributes) {
        // Keeps runs of length 0 out, which would cover no character.
        if (piece.isEmpty())
            return;
        if (attributes->font)
            fontBefore = attributes->font;
        const int start = int(string.size());
        string.append(piece);
        // Neighbouring pieces with equal attributes become one run, even when the document holds
        // them as separate fragments.
        if (!runs.empty() && runs.back().attributes == attributes)
            runs.back().length += int(piece.size());
        else
            runs.push_back(AttributedText::Run{start, int(piece.size()), std::move(attributes)});
    };
    // One set per pair of character format and block format, shared by every run read with them.
    auto attributesOf = [&](int formatIndex, const QTextCharFormat& format, const QTextBlock& block,
                            const ParagraphStyle& margins) -> SharedAttributes {
        // Two 32-bit format indices side by side: the character format in the upper half, the
        // block format in the lower.
        const quint64 key = (quint64(quint32(formatIndex)) << 32) | quint32(block.blockFormatIndex());
        auto found = byFormat.byFormats.constFind(key);
        if (found != byFormat.byFormats.constEnd())
            return *found;
        // Reading a character format is the costly part and does not depend on the block, so it is
        // kept separately: a format used in paragraphs with three block formats is read once and
        // given three sets of margins.
        auto plain = byFormat.byCharFormat.constFind(formatIndex);
        if (plain == byFormat.byCharFormat.constEnd())
            plain = byFormat.byCharFormat.insert(formatIndex, attributesFromFormat(format));
        TextAttributes attributes = *plain;
        applyMargins(attributes, margins);
        SharedAttributes shared = byFormat.sets.intern(std::move(attributes));
        byFormat.byFormats.insert(key, shared);
        return shared;
    };

    if (!first.isValid() || !last.isValid())
        return {};
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // A run per fragment at most, and the terminator's: the runs are allocated once.
        std::size_t fragments = 1;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            ++fragments;
        // At least doubles when it grows. Reserving the exact need for each block would
        // reallocate, and move all runs, block after block.
        if (runs.capacity() < runs.size() + fragments)
            runs.reserve(std::max(runs.size() + fragments, runs.capacity() * 2));
        const ParagraphStyle margins = marginsOf(block.blockFormat());
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const SharedAttributes attributes = attributesOf(fragment.charFormatIndex(), format, block, margins);
            const QString text = fragment.text();
            if (!format.isImageFormat()) {
                push(text, attributes);
                continue;
            }
            // Only attachment characters are images; anything typed with an image's format is text,
            // shown in the font of the text before it when the image has none.
            std::optional<TextAttachment> attachment = attachmentFromFormat(format);
            // The resolver is asked just for images without an attachment of their own, and may be
            // empty.
            if (!attachment && resolveForeignImage)
                attachment = resolveForeignImage(format.toImageFormat());
            // An attachment character for which no attachment was found is left out of the text,
            // so the string can be shorter than the document.
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] != QChar(kAttachmentCharacter)) {
                    TextAttributes typed = attributes.get();
                    // Reported so that readParagraphAlone can decline: read within the whole body,
                    // this text would take a font from an earlier paragraph.
                    if (!typed.font && !fontBefore && borrowsFont != nullptr)
                        *borrowsFont = true;
                    if (!typed.font)
                        typed.font = fontBefore;
                    push(QStringView(text).mid(i, 1), typed);
                } else if (attachment) {
                    TextAttributes image = attributes.get();
                    image.attachment = *attachment;
                    push(QStringView(text).mid(i, 1), image);
                }
            }
        }
        const QTextBlock next = block.next();
        const bool isLast = block == last;
        // The document's last block has no separator to read, even when the last terminator is
        // asked for.
        if (next.isValid() && (!isLast || withLastTerminator)) {
            // The separator before the next block ends this paragraph.
            const QTextBlockFormat nextFormat = next.blockFormat();
            // Which terminator it was is recorded on the block after it; without a record it is a
            // line feed.
            QString terminator = nextFormat.stringProperty(precedingTerminatorProperty);
            if (terminator.isEmpty())
                terminator = QStringLiteral("\n");
            // The terminator has its character format from the next block but its margins from
            // this one, as it belongs to the paragraph it ends.
            push(terminator, attributesOf(next.charFormatIndex(), next.charFormat(), block, margins));
        }
        if (isLast)
            break;
    }
    return AttributedText::fromRuns(std::move(string), std::move(runs));
}

} // namespace

// Uses a cache of its own for the call, so nothing carries over from one read to the next.
AttributedText readBlocks(const QTextDocument& document, const QTextBlock& first, const QTextBlock& last,
                          bool withLastTerminator, const ImageResolver& resolveForeignImage)
{
    Q_UNUSED(document);
    FormatAttributes byFormat;
    return readParagraphs(first, last, withLastTerminator, resolveForeignImage, nullptr, byFormat);
}

// Reads one paragraph with its terminator, if it has one, and gives nothing when the result would
// depend on the paragraphs before it. A cache passed in can serve many calls, but its keys are
// format indices, which have a meaning within one document's content: it must not be used for
// another document, nor after this one was cleared.
std::optional<AttributedText> readParagraphAlone(const QTextBlock& block, FormatAttributes* byFormat)
{
    FormatAttributes own;
    bool borrowsFont = false;
    // There is no resolver here, so an image without an attachment of its own is left out of the
    // paragraph.
    AttributedText paragraph = readParagraphs(block, block, true, {}, &borrowsFont, byFormat != nullptr ? *byFormat : own);
    if (borrowsFont)
        return std::nullopt;
    return paragraph;
}

int documentLength(const QTextDocument& document)
{
    // Qt also counts the end of the last block: an empty document has a count of 1 and so a length
    // of 0.
    return std::max(0, document.characterCount() - 1);
}

// The index may also be on a separator, which has the attributes of the terminator. Outside the
// text the attributes are the default ones.
TextAttributes attributesAtDocumentIndex(const QTextDocument& document, int index)
{
    if (index < 0 || index >= documentLength(document))
        return {};
    const QTextBlock block = document.findBlock(index);
    const QTextCharFormat format = charFormatInBlock(block, index);
    TextAttributes attributes = attributesFromFormat(format);
    applyMargins(attributes, marginsOf(block.blockFormat()));
    // Has to be added here, as attributesFromFormat clears the attachment.
    attributes.attachment = attachmentFromFormat(format);
    return attributes;
}

std::optional<CheckboxHit> checkboxAtDocumentIndex(const QTextDocument& document, int index)
{
    if (index < 0 || index >= documentLength(document))
        return std::nullopt;
    const QTextBlock block = document.findBlock(index);
    // A block's length includes its separator: a block at 10 of length 6 has text at 10 to 14, and
    // 15 is its end. The separator's format is kept with the next block, so it must not count as a
    // checkbox.
    if (index >= block.position() + block.length() - 1)
        return std::nullopt; // the block's own end
    const QTextCharFormat format = charFormatInBlock(block, index);
    const QString id = format.stringProperty(checkboxIDProperty);
    if (id.isEmpty())
        return std::nullopt;
    // The state stays empty when the format has an ID but no state.
    CheckboxHit hit{id, std::nullopt};
    if (format.hasProperty(checkboxStateProperty))
        hit.state = format.boolProperty(checkboxStateProperty);
    return hit;
}

// Moves the paragraphs the range touches by one kIndentStep, in the sign of direction. The result
// says whether there was a paragraph to move, not whether one moved.
bool indentBlocks(QTextDocument& document, int position, int length, int direction)
{
    const int total = documentLength(document);
    position = std::clamp(position, 0, total);
    // The last position covered, not the one after it: 5 with length 3 ends at 7, so a selection
    // that stops right after a separator leaves the next paragraph alone. A length of 0 still
    // takes the caret's paragraph.
    const int last = std::clamp(position + std::max(length, 1) - 1, position, total);
    QTextBlock first = document.findBlock(position);
    // The block after the last one to move. It is invalid at the document's end, and the loop then
    // stops with its other condition.
    const QTextBlock end = document.findBlock(last).next();
    QTextCursor cursor(&document);
    bool any = false;
    cursor.beginEditBlock();
    for (QTextBlock block = first; block.isValid() && block != end; block = block.next()) {
        if (block.length() <= 1 && !block.next().isValid())
            continue; // the empty last line has no paragraph to move
        QTextBlockFormat format = block.blockFormat();
        const double head = format.leftMargin();
        const double firstLine = head + format.textIndent();
        // Head and first line are each held at 0, so near the edge their difference can shrink:
        // outdenting a first line at 0 with a hanging head moves the head alone.
        const double newHead = std::max(0.0, head + direction * kIndentStep);
        const double newFirstLine = std::max(0.0, firstLine + direction * kIndentStep);
        any = true;
        // A paragraph already at the edge is left alone, so outdenting it does not add a change to
        // the undo step.
        if (newHead == head && newFirstLine == firstLine)
            continue;
        format.setLeftMargin(newHead);
        // The indent is relative to the margin, so it is worked out from the new values of both.
        format.setTextIndent(newFirstLine - newHead);
        cursor.setPosition(block.position());
        // The whole format is written back with two values altered, which keeps the recorded
        // terminator and line spacing.
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    return any;
}

// Looks for what typingFormat takes out, so a format that went through typingFormat gives false.
bool hasCheckboxOrImage(const QTextCharFormat& format)
{
    return format.hasProperty(checkboxIDProperty) || format.hasProperty(checkboxStateProperty)
           || format.isImageFormat() || format.hasProperty(attachmentBytesProperty);
}

// The format for text typed next to a checkbox or image: font, colour and link stay. The object
// type has to go, or the typed text would count as an image. A pass-through copy may still hold
// the checkbox, but attributesFromFormat overwrites those fields from the cleared properties.
QTextCharFormat typingFormat(const QTextCharFormat& format)
{
    QTextCharFormat typing = format;
    for (const int property : {int(checkboxIDProperty), int(checkboxStateProperty), int(attachmentBytesProperty),
                               int(attachmentFileNameProperty), int(attachmentWidthProperty),
                               int(attachmentHeightProperty), int(QTextFormat::ObjectType),
                               int(QTextFormat::ImageName), int(QTextFormat::ImageWidth),
                               int(QTextFormat::ImageHeight), int(QTextFormat::ObjectIndex)})
        typing.clearProperty(property);
    return typing;
}

namespace {

// The blocks whose line spacing differs from what the options ask for, with the format each
// should have.
std::vector<std::pair<int, QTextBlockFormat>> lineSpacingChanges(const QTextDocument& document,
                                                                 const BridgeOptions& options)
{
    std::vector<std::pair<int, QTextBlockFormat>> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const QTextBlockFormat before = format;
        double size = 0;
        if (options.lineSpacingFactor > 0) {
            // The loop leaves this on the block's last fragment. In an empty block it stays at its
            // end state, the size stays 0, and setLineHeight uses the note's text size.
            QTextBlock::iterator last;
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
                last = it;
            if (!last.atEnd() && last.fragment().isValid() && last.fragment().charFormat().hasProperty(QTextFormat::FontPointSize))
                size = last.fragment().charFormat().fontPointSize();
        }
        // Starts from the paragraph's own spacing, not from the height now shown, so applying the
        // same options twice does not add the extra space twice.
        setLineHeight(format, lineSpacingOf(format), size, options);
        if (!(format == before))
            changes.emplace_back(block.position(), format);
    }
    return changes;
}

} // namespace

// Looks backwards first, then forwards, through the caret's paragraph and up to eight more in each
// direction. Fragments without a font, as images can be, are passed over.
std::optional<TextFont> fontAround(const QTextDocument& document, int position)
{
    constexpr int nearbyParagraphs = 8; // a caret among lines of images still finds the text near them
    const QTextBlock home = document.findBlock(position);
    QTextBlock block = home;
    for (int n = 0; block.isValid() && n <= nearbyParagraphs; ++n, block = block.previous()) {
        for (QTextBlock::iterator it = block.end(); it != block.begin();) {
            // Stepping back comes first, because end lies past the last fragment.
            --it;
            const QTextFragment fragment = it.fragment();
            // Going back, a fragment has to start before the caret; one that the caret stands in
            // counts.
            if (fragment.position() >= position)
                continue;
            if (std::optional<TextFont> font = attributesFromFormat(fragment.charFormat()).font)
                return font;
        }
    }
    block = home;
    for (int n = 0; block.isValid() && n <= nearbyParagraphs; ++n, block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Going forward, a fragment has to reach beyond the caret.
            if (fragment.position() + fragment.length() <= position)
                continue;
            if (std::optional<TextFont> font = attributesFromFormat(fragment.charFormat()).font)
                return font;
        }
    }
    return std::nullopt;
}

void applyLineSpacing(QTextDocument& document, const BridgeOptions& options)
{
    // When each block already has its spacing, the document is not touched at all.
    if (lineSpacingChanges(document, options).empty())
        return;
    changeWithoutUndoStep(document, [&document, &options] {
        QTextCursor cursor(&document);
        for (const auto& [position, format] : lineSpacingChanges(document, options)) {
            // Changing block formats moves no text, so the positions collected beforehand stay
            // right through the loop.
            cursor.setPosition(position);
            cursor.setBlockFormat(format);
        }
    });
}

// Turns a range inside one paragraph into a link. A range that is empty, reaches the paragraph's
// separator or starts outside the document is ignored.
void linkText(QTextDocument& document, TextRange range, const QString& url, const BridgeOptions& options)
{
    const QTextBlock block = document.findBlock(int(range.start));
    if (!block.isValid() || range.length <= 0 || range.end() > block.position() + block.length() - 1)
        return;
    // Each run keeps its own attributes; the pieces are collected first, as a change splits runs.
    std::vector<std::pair<TextRange, QTextCharFormat>> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // The part of the fragment inside the range: a range of 5 to 15 and a fragment of 10 to 20
        // give 10 to 15.
        const qsizetype from = std::max<qsizetype>(range.start, fragment.position());
        const qsizetype to = std::min<qsizetype>(range.end(), fragment.position() + fragment.length());
        if (from >= to)
            continue;
        // Goes through TextAttributes instead of setting the anchor directly, so that colour,
        // underline and its mark come out as they do when a body is written.
        TextAttributes attributes = attributesFromFormat(fragment.charFormat());
        attributes.link = url;
        attributes.colorRole = ColorRole::link;
        pieces.push_back({TextRange{from, to - from}, formatFromAttributes(attributes, options)});
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& [piece, format] : pieces) {
        cursor.setPosition(int(piece.start));
        cursor.setPosition(int(piece.end()), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

// Brings pasted content to the body's own look: links get the link colour, other text the default
// one, backgrounds go, and wide images are shrunk. Fonts stay as pasted. Changes are collected
// before they are made, as setting formats alters the fragments being walked.
void cleanUpPastedText(QTextDocument& document, const BridgeOptions& options)
{
    struct Change {
        int start;
        int length;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                std::optional<TextAttachment> attachment = attachmentFromFormat(format);
                // A shrunk image gets a new format and a new registration. typingFormat first
                // removes the old name, size and attachment properties, so that what is merged in
                // describes the text alone.
                if (attachment && shrinkWideAttachment(*attachment))
                    changes.push_back({fragment.position(), fragment.length(),
                                       imageFormatFor(document, *attachment, typingFormat(format))});
                continue;
            }
            // A link keeps the link colour, as it has when the note is opened again.
            const bool linked = !format.anchorHref().isEmpty();
            const ColorRole role = linked ? ColorRole::link : ColorRole::label;
            // True when the role, the foreground or the background is not what it should be: a
            // link has exactly the link colour, other text has no brush of its own. Fragments
            // already right cause no change.
            const bool recolour = format.intProperty(colorRoleProperty) != int(role)
                                  || (linked ? format.foreground() != QBrush(options.linkColor)
                                             : format.hasProperty(QTextFormat::ForegroundBrush))
                                  || format.hasProperty(QTextFormat::BackgroundBrush);
            if (!recolour)
                continue;
            QTextCharFormat cleaned = format;
            // The role is stored as well as the brush, because a brush without a role would be
            // read back as a custom colour.
            cleaned.setProperty(colorRoleProperty, int(role));
            if (linked)
                cleaned.setForeground(options.linkColor);
            else
                cleaned.clearForeground();
            cleaned.clearBackground();
            changes.push_back({fragment.position(), fragment.length(), cleaned});
        }
    }
    QTextCursor cursor(&document);
    // One edit block covers both passes. The changes set formats and not text, so the positions
    // collected above hold.
    cursor.beginEditBlock();
    for (const Change& change : changes) {
        cursor.setPosition(change.start);
        cursor.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    // Addresses standing in plain text get the link's role and colour but no anchor. This has to
    // follow the changes above, which give such text the label role. Merging leaves the font and
    // other properties alone.
    QTextCharFormat linkColour;
    linkColour.setProperty(colorRoleProperty, int(ColorRole::link));
    linkColour.setForeground(options.linkColor);
    // The raw text has one character for each document position, images and separators included,
    // so the starts found can be used as cursor positions.
    for (const DetectedLink& link : detectLinks(document.toRawText())) {
        cursor.setPosition(link.start);
        cursor.setPosition(link.start + link.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(linkColour);
    }
    cursor.endEditBlock();
}

} // namespace pellora
