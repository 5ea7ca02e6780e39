#include "richtext/document/RtfReader.h"

#include "richtext/document/RtfCodePage.h"

#include "base/CharacterClass.h"
#include "base/Text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellora {

namespace {

constexpr char16_t kAttachmentCharacter = 0xFFFC;
constexpr int kDefaultSizeMilli = 12000; // the text system's default: Helvetica 12

// Where the text of the current group goes.
enum class Destination {
    text,
    skip,
    fontTable,
    colorTable,
    listTable,
    list,
    listLevel,
    levelMarker,
    levelText,
    listOverrideTable,
    listOverride,
    fieldInstruction,
    attachment,
    picture,
    shapeInstruction,   // {\*\shpinst}: a drawing shape; only its picture property is read
    shapePropertyName,  // {\sn} inside a shape
    shapePropertyValue, // {\sv} inside a shape
    paragraphEnd,       // our own {\*\pelloraparend}: the character of the paragraph end that follows
};

// The script a run's text is laid out in, as far as associated properties tell them apart.
// Spaces, digits and punctuation laid out as complex-script text take its size, weight and slant
// but keep the run's own font, which has them too.
enum class TextScript : unsigned char { other, complex, eastAsian, sharedWithComplex };

// Associated properties (\af \afs \ab \ai): the font, size, weight and slant some writers give
// text of one kind of script beside the Latin ones (\f \fs \b \i). -1: not given.
struct AssociatedProperties {
    int font = -1;
    int sizeMilli = -1;
    int bold = -1;
    int italic = -1;

    bool isGiven() const { return font >= 0 || sizeMilli > 0 || bold >= 0 || italic >= 0; }
    friend bool operator==(const AssociatedProperties&, const AssociatedProperties&) = default;
};

// Which associated properties \af \afs \ab \ai set: after \rtlch the complex-script ones, after
// \dbch the East Asian ones; after \ltrch, \loch or \hich they describe Latin text, which keeps
// its own \f \fs \b \i.
enum class AssociatedTarget : unsigned char { none, complex, eastAsian };

// Character and paragraph formatting in effect; RTF scopes both to groups.
struct Format {
    int font = -1; // \fN; -1: the default font
    int sizeMilli = kDefaultSizeMilli;
    bool bold = false;
    bool italic = false;
    int underline = 0;
    int strike = 0;
    int color = 0;
    int link = -1;       // index into the links read so far
    int attachment = -1; // index into the attachments read so far
    int superscript = 0;  // \super, \sub levels
    int baselineHalf = 0; // \up, \dn in half points
    // Complex scripts (Arabic, Hebrew, Indic, Thai, ...) and East Asian text take the associated
    // properties given for them, in whichever direction the run is marked (RTF 1.9: a run
    // "\rtlch\ab \ltrch 12" is bold where its digits are laid out as complex-script text).
    AssociatedProperties complexScript;
    AssociatedProperties eastAsian;
    TextScript script = TextScript::other; // of the run's own text: set as it is recorded
    int leftIndent = 0;  // twips
    int firstIndent = 0; // twips, relative to leftIndent
    int listOverride = 0;
    int listLevel = 0;
    TextAlignment alignment = TextAlignment::natural;
    int spaceBefore = 0; // twips
    int spaceAfter = 0;  // twips
    // \slN: positive at least N twips high, negative exactly -N; with \slmult1 N/240 lines.
    int lineSpacing = 0;
    bool lineSpacingMultiple = false;
    int minimumLineHeight = 0; // twips, \slminimum
    int maximumLineHeight = 0; // twips, \slmaximum
    int lineLeading = 0;       // twips, \slleading
    int tabStops = 0;          // the parser's tab set of this index; 0: none
    bool rightToLeft = false;  // \rtlpar

    friend bool operator==(const Format&, const Format&) = default;

    bool hasAssociatedProperties() const { return complexScript.isGiven() || eastAsian.isGiven(); }

    void resetParagraph()
    {
        leftIndent = 0;
        firstIndent = 0;
        listOverride = 0;
        listLevel = 0;
        alignment = TextAlignment::natural;
        spaceBefore = spaceAfter = 0;
        lineSpacing = 0;
        lineSpacingMultiple = false;
        minimumLineHeight = maximumLineHeight = lineLeading = 0;
        tabStops = 0;
        rightToLeft = false;
    }
    void resetCharacter()
    {
        font = -1;
        sizeMilli = kDefaultSizeMilli;
        bold = italic = false;
        underline = strike = 0;
        color = 0;
        superscript = baselineHalf = 0;
        complexScript = eastAsian = AssociatedProperties{};
    }
    // Paragraph settings come from the paragraph's end.
    void takeParagraph(const Format& last)
    {
        leftIndent = last.leftIndent;
        firstIndent = last.firstIndent;
        listOverride = last.listOverride;
        listLevel = last.listLevel;
        alignment = last.alignment;
        spaceBefore = last.spaceBefore;
        spaceAfter = last.spaceAfter;
        lineSpacing = last.lineSpacing;
        lineSpacingMultiple = last.lineSpacingMultiple;
        minimumLineHeight = last.minimumLineHeight;
        maximumLineHeight = last.maximumLineHeight;
        lineLeading = last.lineLeading;
        tabStops = last.tabStops;
        rightToLeft = last.rightToLeft;
    }
};

struct GroupState {
    Format format;
    Destination destination = Destination::text;
    bool ownsDestination = false; // this group opened its destination
    int unicodeSkip = 1;          // \ucN
    int fieldLink = -1;           // the link of the enclosing \field, once its instruction is read
    bool dropPlaceholder = false; // the byte after an attachment group stands for it
    int listTextStart = -1;       // this group is a {\listtext}: where its text began
    AssociatedTarget associatedTarget = AssociatedTarget::none;

    // The associated properties \af \afs \ab \ai set now, if any.
    AssociatedProperties* associatedProperties()
    {
        switch (associatedTarget) {
        case AssociatedTarget::complex: return &format.complexScript;
        case AssociatedTarget::eastAsian: return &format.eastAsian;
        case AssociatedTarget::none: return nullptr;
        }
        return nullptr;
    }
};

struct FontEntry {
    QString name;
    int codePage = 0; // 0: the document's
};

struct ListLevelDef {
    QString marker;     // from \levelmarker
    QString textMarker; // from \leveltext, for writers that give no \levelmarker
    int numberFormat = 23;
    int startAt = 1;
};

// What a {\pict} says of its size. 0: not given.
struct PictureGeometry {
    int widthPixels = 0;  // \picw: pixels of a bitmap
    int heightPixels = 0; // \pich
    int widthGoal = 0;    // \picwgoal: twips
    int heightGoal = 0;   // \pichgoal
    int scaleX = 0;       // \picscalex: per cent of the goal
    int scaleY = 0;       // \picscaley
};

// The box a shape takes in the text, in twips (\shpleft \shpright \shptop \shpbottom).
struct ShapeBox {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The size a picture is shown at, in points to the nearest twip (what RTF holds). The picture of a
// shape fills the shape's box; other pictures are their goal size times their scale. A side
// without a goal follows the other side in the picture's proportions, or with no other goal
// either its pixels at 96 per inch.
std::pair<double, double> shownPictureSize(const PictureGeometry& picture, const ShapeBox* shape)
{
    constexpr double maxPoints = 100000;
    if (shape && shape->width() > 0 && shape->height() > 0)
        return {std::min(maxPoints, shape->width() / 20.0), std::min(maxPoints, shape->height() / 20.0)};
    const bool proportions = picture.widthPixels > 0 && picture.heightPixels > 0;
    double width = picture.widthGoal / 20.0;
    double height = picture.heightGoal / 20.0;
    if (width <= 0 && height > 0 && proportions)
        width = height * picture.widthPixels / picture.heightPixels;
    else if (height <= 0 && width > 0 && proportions)
        height = width * picture.heightPixels / picture.widthPixels;
    if (width <= 0)
        width = picture.widthPixels * 0.75;
    if (height <= 0)
        height = picture.heightPixels * 0.75;
    const auto scaled = [&](double points, int percent) {
        return std::round(std::clamp(points * (percent > 0 ? percent : 100) / 100.0, 0.0, maxPoints) * 20) / 20;
    };
    return {scaled(width, picture.scaleX), scaled(height, picture.scaleY)};
}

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
    if (format.minimumLineHeight > 0)
        spacing.minimumHeight = format.minimumLineHeight / 20.0;
    if (format.maximumLineHeight > 0)
        spacing.maximumHeight = format.maximumLineHeight / 20.0;
    spacing.leading = format.lineLeading / 20.0;
    return spacing;
}

struct RawRun {
    int length = 0;
    Format format;
    // Only characters of no script of their own (spaces, digits, punctuation) in text that has
    // associated properties, with nothing before them to take those from yet: the text after
    // them decides (see recordRun).
    bool undecided = false;
};

QString markerForNumberFormat(int numberFormat)
{
    switch (numberFormat) {
    case 0: return QStringLiteral("{decimal}");
    case 1: return QStringLiteral("{upper-roman}");
    case 2: return QStringLiteral("{lower-roman}");
    case 3: return QStringLiteral("{upper-alpha}");
    case 4: return QStringLiteral("{lower-alpha}");
    default: return QStringLiteral("{disc}");
    }
}

// The marker format of a list level from its \leveltext: a length unit, then the drawn text in which
// the units 0–8 stand for the numbers of those levels. A bullet level's own character stays
// literal unless it is one the text system names; a numbered level keeps what surrounds its
// number ("{decimal})"), a plain full stop being the text system's own form.
QString markerFromLevelText(const QString& levelText, int numberFormat, size_t level)
{
    QString text = levelText;
    if (text.endsWith(u';'))
        text.chop(1);
    if (text.isEmpty())
        return {};
    const int length = std::min<int>(text.front().unicode(), int(text.size()) - 1);
    text = text.mid(1, length);
    const bool numbered = numberFormat >= 0 && numberFormat <= 4;
    if (!numbered) {
        if (text.size() != 1 && !(text.size() == 2 && text[0].isHighSurrogate()))
            return {};
        static const std::pair<char16_t, const char*> named[] = {
            {0x2022, "{disc}"}, {0x25E6, "{circle}"}, {0x25AA, "{square}"}, {0x2043, "{hyphen}"},
            {0x2713, "{check}"}, {0x25C6, "{diamond}"}, {0x25AB, "{box}"},
        };
        for (const auto& [unit, keyword] : named) {
            if (text.size() == 1 && text[0] == QChar(unit))
                return QString::fromLatin1(keyword);
        }
        return text;
    }
    QString marker;
    for (const QChar c : text) {
        if (c.unicode() == level)
            marker += markerForNumberFormat(numberFormat);
        else if (c.unicode() >= 9)
            marker += c;
        // numbers of other levels ("1.1") are left out: a body's marker names one level
    }
    const QString keyword = markerForNumberFormat(numberFormat);
    if (!marker.contains(keyword))
        return {};
    if (marker == keyword + u'.')
        return keyword;
    return marker;
}

// How a control word is dispatched. Words of structure (Unicode, destinations, shapes, skipped
// groups) are taken even after \*; words that set a value are not: a starred one opens a group
// this reader does not know, which is skipped.
enum class WordKind : unsigned char {
    unicode,     // \uc \u: in every destination that keeps text
    destination, // opens or marks a destination (value: the Destination, when no handler)
    skipped,     // a group whose content is not body text
    tableValue,  // a value of the font, colour or list table, an attachment or a picture
    document,    // the document's code page and default font
    character,   // character formatting
    paragraph,   // paragraph formatting
    text,        // a character of the text (value: its UTF-16 unit, when no handler)
    ignored,     // known, and read for what it holds, not for itself
};

// The destinations a word is known in, one bit each.
using DestinationSet = std::uint32_t;

template <class... Ds>
constexpr DestinationSet in(Ds... destinations)
{
    return ((DestinationSet(1) << unsigned(destinations)) | ...);
}
constexpr DestinationSet anywhere = ~DestinationSet(0);
// Everywhere but inside a shape's instruction, where only the shape's own words count.
constexpr DestinationSet outsideShapes = anywhere & ~in(Destination::shapeInstruction);
// Destinations whose \binN bytes are passed over unread.
constexpr DestinationSet passesBinary =
    in(Destination::text, Destination::listTable, Destination::listOverrideTable, Destination::levelMarker,
       Destination::levelText, Destination::fieldInstruction, Destination::shapePropertyName,
       Destination::shapePropertyValue, Destination::paragraphEnd);

constexpr bool takesStarred(WordKind kind)
{
    return kind == WordKind::unicode || kind == WordKind::destination || kind == WordKind::skipped
           || kind == WordKind::ignored;
}

bool tabSetLess(const QList<TabStop>& a, const QList<TabStop>& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const TabStop& x, const TabStop& y) {
        return std::pair(x.location, int(x.alignment)) < std::pair(y.location, int(y.alignment));
    });
}

class RtfParser {
public:
    RtfParser(const QByteArray& input, const RtfAttachmentLookup& lookup)
        : m_data(input.constData())
        , m_size(input.size())
        , m_lookup(lookup)
    {
    }

    RtfReadResult parse();

private:
    struct AttachmentRef {
        QString name;
        double width = 0;  // points
        double height = 0; // points
        std::optional<QByteArray> contents; // a picture embedded in the RTF itself
    };
    enum class PictureKind { other, png, jpeg };
    struct Picture {
        PictureKind kind = PictureKind::other;
        QByteArray data;
        int pendingNibble = -1;
        PictureGeometry geometry;
    };

    // One use of a control word: its parameter, and the value its row of the table gives it.
    struct WordUse {
        bool hasParameter = false;
        int parameter = 0;
        bool starred = false;
        int value = 0;
        int on() const { return hasParameter ? parameter : 1; }
    };
    using WordHandler = void (*)(RtfParser&, GroupState&, const WordUse&);
    // One row of the table of control words: the word, where it is known, what kind of word it is,
    // and what it does (a handler, or for a destination or a character with none, its value).
    struct ControlWord {
        std::string_view word;
        DestinationSet where = anywhere;
        WordKind kind = WordKind::ignored;
        WordHandler handle = nullptr;
        int value = 0;
    };
    static const std::vector<ControlWord>& controlWords();
    static const ControlWord* findControlWord(std::string_view word, Destination destination);

    // Tokenising
    void handleControlWord(std::string_view word, bool hasParameter, int parameter);
    void handleControlSymbol(char symbol);
    void handleByte(unsigned char byte);
    bool openGroup();
    void closeGroup();

    // Text
    void flushBytes();
    void emitText(const QString& text);
    void emitUnit(char16_t unit);
    void emitParagraphEnd();
    void appendToDocument(const QChar* units, qsizetype count);
    void releaseHighSurrogate();
    void recordRun(qsizetype count);
    void appendRun(int length, const Format& format, bool undecided);
    void followLetters(QStringView text, bool& undecided, const Format& format);
    void decideUndecided(bool complex, const Format& letterFormat);
    int codePageForCurrentText() const;
    RtfCodePage& codePage(int number);

    // Destinations
    void setDestination(Destination destination);
    void finishDestination(const GroupState& closing);
    void commitFont();
    void commitColor();
    bool paragraphHasList(const Format& format) const;
    void parseFieldInstruction(GroupState& parent);

    std::optional<AttachmentRef> embeddedPicture(const ShapeBox& box) const;
    void appendAttachmentCharacter();
    void addTabStop(int twips);
    void closeTabSet();

    // Result
    void dropListMarkers();
    AttributedText buildText();
    TextAttributes attributesFor(const Format& format);
    bool fail(RtfReadError error)
    {
        if (m_error == RtfReadError::none)
            m_error = error;
        return false;
    }

    GroupState& state() { return m_stack.back(); }
    const GroupState& state() const { return m_stack.back(); }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    const RtfAttachmentLookup& m_lookup;
    RtfReadError m_error = RtfReadError::none;

    std::vector<GroupState> m_stack;
    bool m_starred = false; // a "\*" was just read
    int m_skipUnits = 0;    // fallback characters still to drop after \uN

    int m_documentCodePage = 1252;
    int m_defaultFont = -1;
    std::map<int, std::unique_ptr<RtfCodePage>> m_codePages;
    std::string m_pendingBytes;

    // Tables
    QHash<int, FontEntry> m_fonts;
    int m_fontNumber = -1;
    int m_fontCodePage = 0;
    QString m_fontName;
    bool m_fontOpen = false;

    std::vector<std::optional<QColor>> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;

    QHash<int, std::vector<ListLevelDef>> m_lists; // by \listid
    std::vector<ListLevelDef> m_currentList;
    int m_currentListId = 0;
    ListLevelDef m_currentLevel;
    QHash<int, int> m_overrides; // \lsN -> \listid
    int m_overrideListId = 0;
    int m_overrideNumber = 0;

    QString m_destinationText; // field instruction, attachment name, level marker, shape property name or paragraph end being read
    int m_attachmentWidth = 0;
    int m_attachmentHeight = 0;

    // Document
    QString m_text;
    std::vector<RawRun> m_runs;
    std::vector<std::pair<int, int>> m_listTexts; // [start, end) of each {\listtext} read
    std::vector<QString> m_links;
    Picture m_picture; // the {\pict} being read
    ShapeBox m_shapeBox; // of the shape being read
    QString m_shapePropertyName; // the {\sn} of the shape property being read
    TabAlignment m_nextTabAlignment = TabAlignment::left; // \tqr \tqc \tqdec before the \tx they qualify
    // The distinct tab sets of the document, by index (0: none), so that a format stays a few
    // plain numbers. The set a paragraph's \tx words are still adding to is the last one, open;
    // it joins the others (or an equal one replaces it) before anything else uses the format.
    std::vector<QList<TabStop>> m_tabSets{QList<TabStop>{}};
    std::map<QList<TabStop>, int, bool (*)(const QList<TabStop>&, const QList<TabStop>&)> m_tabSetIndex{&tabSetLess};
    int m_openTabSet = 0;
    // The script of the last letter of the paragraph so far (other, complex or East Asian); none
    // before the first. Spaces, digits and punctuation are laid out in the script of that letter.
    std::optional<TextScript> m_lastLetterScript;
    // The first half of a character outside the BMP, given as a \u word of its own: it is laid
    // out with the half that follows it, as one character.
    char16_t m_pendingHighSurrogate = 0;
    bool m_undecidedRuns = false; // the last runs hold only such characters, with no letter before them
    QString m_nextParagraphEnd;  // the character our writer gave the next paragraph end; empty: a line feed
    std::vector<AttachmentRef> m_attachments;
};

RtfReadResult RtfParser::parse()
{
    RtfReadResult result;
    if (m_size > RtfLimits::maxInputBytes) {
        result.error = RtfReadError::tooLarge;
        return result;
    }
    if (m_size < 5 || std::memcmp(m_data, "{\\rtf", 5) != 0) {
        result.error = RtfReadError::notRtf;
        return result;
    }
    m_stack.reserve(size_t(RtfLimits::maxGroupDepth) + 1);
    // The text never has more units than the input has bytes; a quarter is a fair first guess.
    m_text.reserve(m_size / 4 + 16);

    while (m_pos < m_size && m_error == RtfReadError::none) {
        const unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
        if (c == '{') {
            flushBytes();
            ++m_pos;
            if (!openGroup())
                break;
        } else if (c == '}') {
            flushBytes();
            ++m_pos;
            if (m_stack.size() <= 1) {
                // The document's own group has closed; anything after it is not part of it.
                if (!m_stack.empty())
                    closeGroup();
                break;
            }
            closeGroup();
        } else if (c == '\\') {
            ++m_pos;
            if (m_pos >= m_size)
                break;
            const unsigned char next = static_cast<unsigned char>(m_data[m_pos]);
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
                const qsizetype wordStart = m_pos;
                while (m_pos < m_size && ((m_data[m_pos] >= 'a' && m_data[m_pos] <= 'z') ||
                                          (m_data[m_pos] >= 'A' && m_data[m_pos] <= 'Z')))
                    ++m_pos;
                const std::string_view word(m_data + wordStart, size_t(std::min<qsizetype>(m_pos - wordStart, 40)));
                bool hasParameter = false;
                bool negative = false;
                long long value = 0;
                if (m_pos < m_size && m_data[m_pos] == '-' && m_pos + 1 < m_size && m_data[m_pos + 1] >= '0' &&
                    m_data[m_pos + 1] <= '9') {
                    negative = true;
                    ++m_pos;
                }
                while (m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
                    hasParameter = true;
                    value = std::min<long long>(value * 10 + (m_data[m_pos] - '0'), 0x7fffffffLL);
                    ++m_pos;
                }
                if (m_pos < m_size && m_data[m_pos] == ' ')
                    ++m_pos;
                if (m_stack.empty())
                    break;
                flushBytes();
                handleControlWord(word, hasParameter, int(negative ? -value : value));
            } else {
                ++m_pos;
                if (m_stack.empty())
                    break;
                handleControlSymbol(char(next));
            }
        } else {
            ++m_pos;
            if (m_stack.empty())
                continue; // bytes before the first group cannot occur: the header check ran
            if (c == '\r' || c == '\n')
                continue;
            handleByte(c);
        }
    }
    flushBytes();
    releaseHighSurrogate();
    if (m_error != RtfReadError::none) {
        result.error = m_error;
        return result;
    }
    result.text = buildText();
    return result;
}

bool RtfParser::openGroup()
{
    if (int(m_stack.size()) >= RtfLimits::maxGroupDepth)
        return fail(RtfReadError::tooDeep);
    if (m_stack.empty()) {
        m_stack.push_back(GroupState{});
    } else {
        releaseHighSurrogate();
        closeTabSet();
        GroupState child = state();
        child.ownsDestination = false;
        child.listTextStart = -1;
        m_stack.push_back(child);
    }
    m_starred = false;
    m_skipUnits = 0;
    return true;
}

void RtfParser::closeGroup()
{
    releaseHighSurrogate();
    closeTabSet();
    GroupState closing = state();
    m_stack.pop_back();
    m_starred = false;
    m_skipUnits = 0;
    if (closing.listTextStart >= 0 && closing.listTextStart < int(m_text.size()))
        m_listTexts.emplace_back(closing.listTextStart, int(m_text.size()));
    if (closing.ownsDestination)
        finishDestination(closing);
    else if (closing.destination == Destination::fontTable && !m_stack.empty() &&
             state().destination == Destination::fontTable)
        commitFont(); // "{\f1\fnil Name;}" entries in their own groups
}

void RtfParser::setDestination(Destination destination)
{
    state().destination = destination;
    state().ownsDestination = true;
    switch (destination) {
    case Destination::fieldInstruction:
    case Destination::levelMarker:
    case Destination::levelText:
    case Destination::shapePropertyName:
    case Destination::paragraphEnd:
        m_destinationText.clear();
        break;
    case Destination::attachment:
        m_destinationText.clear();
        m_attachmentWidth = 0;
        m_attachmentHeight = 0;
        break;
    case Destination::picture:
        m_picture = Picture{};
        break;
    case Destination::list:
        m_currentList.clear();
        m_currentListId = 0;
        break;
    case Destination::listLevel:
        m_currentLevel = ListLevelDef{};
        break;
    case Destination::listOverride:
        m_overrideListId = 0;
        m_overrideNumber = 0;
        break;
    default:
        break;
    }
}

void RtfParser::finishDestination(const GroupState& closing)
{
    switch (closing.destination) {
    case Destination::fontTable:
        commitFont();
        break;
    case Destination::fieldInstruction:
        if (!m_stack.empty())
            parseFieldInstruction(state());
        break;
    case Destination::levelMarker:
        m_currentLevel.marker = m_destinationText;
        break;
    case Destination::levelText:
        m_currentLevel.textMarker = markerFromLevelText(m_destinationText, m_currentLevel.numberFormat, m_currentList.size());
        break;
    case Destination::listLevel:
        if (m_currentList.size() < 9)
            m_currentList.push_back(m_currentLevel);
        break;
    case Destination::list:
        if (m_lists.size() >= RtfLimits::maxTableEntries) {
            fail(RtfReadError::tooManyEntries);
            break;
        }
        if (!m_currentList.empty())
            m_lists.insert(m_currentListId, m_currentList);
        break;
    case Destination::listOverride:
        if (m_overrides.size() >= RtfLimits::maxTableEntries) {
            fail(RtfReadError::tooManyEntries);
            break;
        }
        if (m_overrideNumber != 0)
            m_overrides.insert(m_overrideNumber, m_overrideListId);
        break;
    case Destination::shapePropertyName:
        m_shapePropertyName = m_destinationText.trimmed();
        break;
    case Destination::paragraphEnd: {
        const QString end = m_destinationText;
        if (end == u"\r" || end == u"\r\n" || end == u"\u2029" || end == u"\u0085")
            m_nextParagraphEnd = end;
        break;
    }
    case Destination::picture: {
        // A picture in the text, or the picture of a shape in it.
        if (m_stack.empty()
            || (state().destination != Destination::text && state().destination != Destination::shapePropertyValue))
            break;
        const bool ofShape = state().destination == Destination::shapePropertyValue;
        if (std::optional<AttachmentRef> picture = embeddedPicture(ofShape ? m_shapeBox : ShapeBox{})) {
            if (int(m_attachments.size()) >= RtfLimits::maxAttachments) {
                fail(RtfReadError::tooManyEntries);
                break;
            }
            m_attachments.push_back(std::move(*picture));
            appendAttachmentCharacter();
        }
        m_picture = Picture{};
        break;
    }
    case Destination::attachment: {
        if (m_stack.empty())
            break;
        if (int(m_attachments.size()) >= RtfLimits::maxAttachments) {
            fail(RtfReadError::tooManyEntries);
            break;
        }
        if (state().destination != Destination::text)
            break;
        m_attachments.push_back(
            AttachmentRef{m_destinationText.trimmed(), m_attachmentWidth / 20.0, m_attachmentHeight / 20.0, {}});
        appendAttachmentCharacter();
        state().dropPlaceholder = true;
        break;
    }
    default:
        break;
    }
}

std::optional<RtfParser::AttachmentRef> RtfParser::embeddedPicture(const ShapeBox& box) const
{
    // Only pictures an image file can hold as they are; metafiles and bitmaps of other writers
    // have no file form here.
    const QByteArray& data = m_picture.data;
    const bool png = m_picture.kind == PictureKind::png && data.startsWith("\x89PNG\r\n\x1a\n");
    const bool jpeg = m_picture.kind == PictureKind::jpeg && data.startsWith("\xff\xd8\xff");
    if (!png && !jpeg)
        return std::nullopt;
    const auto [width, height] = shownPictureSize(m_picture.geometry, &box);
    return AttachmentRef{png ? QStringLiteral("image.png") : QStringLiteral("image.jpg"), width, height, data};
}

void RtfParser::appendAttachmentCharacter()
{
    releaseHighSurrogate();
    closeTabSet();
    Format format = state().format;
    format.attachment = int(m_attachments.size()) - 1; // its own index: never merges with a run
    m_runs.push_back(RawRun{1, format});
    m_text.append(QChar(kAttachmentCharacter));
}

void RtfParser::addTabStop(int twips)
{
    const TabAlignment alignment = m_nextTabAlignment;
    m_nextTabAlignment = TabAlignment::left;
    Format& format = state().format;
    if (format.tabStops == 0 || format.tabStops != m_openTabSet) {
        closeTabSet();
        if (int(m_tabSets.size()) > RtfLimits::maxTableEntries) {
            fail(RtfReadError::tooManyEntries);
            return;
        }
        m_tabSets.push_back(m_tabSets[size_t(format.tabStops)]);
        m_openTabSet = format.tabStops = int(m_tabSets.size()) - 1;
    }
    QList<TabStop>& stops = m_tabSets.back();
    const TabStop stop{std::clamp(twips, 0, 1000000) / 20.0, alignment};
    auto at = std::lower_bound(stops.begin(), stops.end(), stop.location,
                               [](const TabStop& a, double location) { return a.location < location; });
    if (at != stops.end() && at->location == stop.location)
        *at = stop;
    else if (stops.size() < RtfLimits::maxTabStops)
        stops.insert(at, stop);
}

void RtfParser::closeTabSet()
{
    if (m_openTabSet == 0)
        return;
    const int open = m_openTabSet;
    m_openTabSet = 0;
    const auto [known, added] = m_tabSetIndex.emplace(m_tabSets.back(), open);
    if (added)
        return;
    // Only the format of the group that made it holds the open set.
    m_tabSets.pop_back();
    for (GroupState& group : m_stack) {
        if (group.format.tabStops == open)
            group.format.tabStops = known->second;
    }
}

void RtfParser::commitFont()
{
    if (!m_fontOpen)
        return;
    m_fontOpen = false;
    if (m_fonts.size() >= RtfLimits::maxTableEntries && !m_fonts.contains(m_fontNumber)) {
        fail(RtfReadError::tooManyEntries);
        return;
    }
    QString name = m_fontName.trimmed();
    if (name.endsWith(u';'))
        name.chop(1);
    m_fonts.insert(m_fontNumber, FontEntry{name.trimmed(), m_fontCodePage});
    m_fontName.clear();
}

void RtfParser::commitColor()
{
    if (int(m_colors.size()) >= RtfLimits::maxTableEntries) {
        fail(RtfReadError::tooManyEntries);
        return;
    }
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.push_back(std::nullopt); // "auto": the default text colour
    else
        m_colors.push_back(QColor(std::clamp(m_red, 0, 255), std::clamp(m_green, 0, 255), std::clamp(m_blue, 0, 255)));
    m_red = m_green = m_blue = -1;
}

bool RtfParser::paragraphHasList(const Format& format) const
{
    if (format.listOverride == 0)
        return false;
    auto override = m_overrides.constFind(format.listOverride);
    return override != m_overrides.constEnd() && m_lists.contains(*override);
}

void RtfParser::parseFieldInstruction(GroupState& parent)
{
    const QString instruction = m_destinationText.trimmed();
    if (!instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return;
    QStringView rest = QStringView(instruction).mid(9).trimmed();
    // Switches such as \l or \o come before or after the address; the address is the first
    // quoted string, or the first word when nothing is quoted. Quotes inside the address are
    // written as they are (a query's "x"), so it runs to the last quote before the switches after
    // it, or before the instruction's end.
    QString url;
    const qsizetype quote = rest.indexOf(u'"');
    if (quote >= 0) {
        static const QRegularExpression switchAfterQuote(QStringLiteral(R"re("\s+\\[A-Za-z])re"));
        const QRegularExpressionMatch switchMatch = switchAfterQuote.match(rest, quote + 1);
        const qsizetype close =
            switchMatch.hasMatch() ? switchMatch.capturedStart() : rest.lastIndexOf(u'"');
        url = rest.mid(quote + 1, close > quote ? close - quote - 1 : -1).toString();
    } else {
        for (const QStringView part : rest.split(u' ', Qt::SkipEmptyParts)) {
            if (!part.startsWith(u'\\')) {
                url = part.toString();
                break;
            }
        }
    }
    url = url.trimmed();
    if (url.isEmpty())
        return;
    m_links.push_back(url);
    parent.fieldLink = int(m_links.size()) - 1;
}

void RtfParser::handleControlSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        handleByte(static_cast<unsigned char>(symbol));
        return;
    case '\'': {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (m_pos + 1 < m_size) {
            const int high = hex(m_data[m_pos]);
            const int low = hex(m_data[m_pos + 1]);
            if (high >= 0 && low >= 0) {
                m_pos += 2;
                handleByte(static_cast<unsigned char>(high * 16 + low));
                return;
            }
        }
        return;
    }
    case '*':
        m_starred = true;
        return;
    case '\n':
    case '\r':
        flushBytes();
        handleControlWord("par", false, 0);
        return;
    case '~':
        flushBytes();
        emitUnit(0x00A0);
        return;
    case '_':
        flushBytes();
        emitUnit(0x2011);
        return;
    case '-':
        flushBytes();
        emitUnit(0x00AD);
        return;
    case '\t':
        flushBytes();
        emitUnit(u'\t');
        return;
    default:
        return; // \| \: and unknown symbols carry no text
    }
}

void RtfParser::handleByte(unsigned char byte)
{
    if (m_skipUnits > 0) {
        --m_skipUnits;
        return;
    }
    GroupState& group = state();
    if (group.dropPlaceholder) {
        group.dropPlaceholder = false;
        if (byte == 0xAC)
            return;
    }
    switch (group.destination) {
    case Destination::skip:
    case Destination::listTable:
    case Destination::list:
    case Destination::listLevel:
    case Destination::listOverrideTable:
    case Destination::listOverride:
        return;
    case Destination::colorTable:
        if (byte == ';')
            commitColor();
        return;
    case Destination::picture: {
        int nibble = -1;
        if (byte >= '0' && byte <= '9') nibble = byte - '0';
        else if (byte >= 'a' && byte <= 'f') nibble = byte - 'a' + 10;
        else if (byte >= 'A' && byte <= 'F') nibble = byte - 'A' + 10;
        if (nibble < 0)
            return;
        if (m_picture.pendingNibble < 0) {
            m_picture.pendingNibble = nibble;
        } else {
            m_picture.data.append(char(m_picture.pendingNibble * 16 + nibble));
            m_picture.pendingNibble = -1;
        }
        return;
    }
    case Destination::fontTable:
        if (byte == ';') {
            flushBytes();
            commitFont();
            return;
        }
        if (m_fontOpen)
            m_pendingBytes.push_back(char(byte));
        return;
    default:
        m_pendingBytes.push_back(char(byte));
        return;
    }
}

int RtfParser::codePageForCurrentText() const
{
    if (state().destination == Destination::fontTable && m_fontCodePage != 0)
        return m_fontCodePage;
    if (state().destination != Destination::text)
        return m_documentCodePage;
    const int fontNumber = state().format.font < 0 ? m_defaultFont : state().format.font;
    auto font = m_fonts.constFind(fontNumber);
    if (font != m_fonts.constEnd() && font->codePage != 0)
        return font->codePage;
    return m_documentCodePage;
}

RtfCodePage& RtfParser::codePage(int number)
{
    if (!RtfCodePage::supports(number))
        number = 1252;
    auto& slot = m_codePages[number];
    if (!slot)
        slot = std::make_unique<RtfCodePage>(number);
    return *slot;
}

void RtfParser::flushBytes()
{
    if (m_pendingBytes.empty() || m_stack.empty()) {
        m_pendingBytes.clear();
        return;
    }
    const bool ascii = std::all_of(m_pendingBytes.begin(), m_pendingBytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (state().destination == Destination::text) {
        // Body text is decoded straight onto the document's string.
        releaseHighSurrogate();
        const qsizetype before = m_text.size();
        if (ascii)
            m_text.append(QLatin1StringView(m_pendingBytes.data(), qsizetype(m_pendingBytes.size())));
        else
            codePage(codePageForCurrentText()).decode(m_pendingBytes.data(), int(m_pendingBytes.size()), m_text);
        m_pendingBytes.clear();
        recordRun(m_text.size() - before);
        return;
    }
    QString decoded;
    if (ascii)
        decoded = QString::fromLatin1(m_pendingBytes.data(), qsizetype(m_pendingBytes.size()));
    else
        codePage(codePageForCurrentText()).decode(m_pendingBytes.data(), int(m_pendingBytes.size()), decoded);
    m_pendingBytes.clear();
    emitText(decoded);
}

void RtfParser::emitUnit(char16_t unit)
{
    if (m_stack.empty())
        return;
    state().dropPlaceholder = false;
    if (QChar::isHighSurrogate(unit) && state().destination == Destination::text) {
        releaseHighSurrogate();
        m_pendingHighSurrogate = unit;
        return;
    }
    const QChar c(unit);
    emitText(QString(c));
}

void RtfParser::emitParagraphEnd()
{
    if (m_stack.empty())
        return;
    state().dropPlaceholder = false;
    const QString end = m_nextParagraphEnd.isEmpty() ? QStringLiteral("\n") : m_nextParagraphEnd;
    m_nextParagraphEnd.clear();
    emitText(end);
}

void RtfParser::emitText(const QString& text)
{
    if (text.isEmpty())
        return;
    switch (state().destination) {
    case Destination::text:
        appendToDocument(text.constData(), text.size());
        return;
    case Destination::fieldInstruction:
    case Destination::attachment:
    case Destination::levelMarker:
    case Destination::levelText:
    case Destination::shapePropertyName:
    case Destination::paragraphEnd:
        if (m_destinationText.size() < 65536)
            m_destinationText += text;
        return;
    case Destination::fontTable:
        if (m_fontOpen && m_fontName.size() < 1024)
            m_fontName += text;
        return;
    default:
        return;
    }
}

void RtfParser::appendToDocument(const QChar* units, qsizetype count)
{
    if (m_pendingHighSurrogate != 0 && count > 0 && units[0].isLowSurrogate()) {
        m_text.append(QChar(std::exchange(m_pendingHighSurrogate, char16_t(0))));
        m_text.append(units, count);
        recordRun(count + 1);
        return;
    }
    releaseHighSurrogate();
    m_text.append(units, count);
    recordRun(count);
}

// A first half with no second half after it stays in the text on its own.
void RtfParser::releaseHighSurrogate()
{
    if (m_pendingHighSurrogate == 0 || m_stack.empty())
        return;
    m_text.append(QChar(std::exchange(m_pendingHighSurrogate, char16_t(0))));
    recordRun(1);
}

// Which script a character is laid out in, as far as associated properties go. Spaces, digits and
// punctuation belong to no script of their own.
enum class CharacterKind { shared, paragraphEnd, other, complex, eastAsian };

// The blocks of East Asian text whose punctuation, symbols and full-width forms have no script of
// their own in Unicode ("、", "ー", "・", "１"): other writers lay them out as East Asian text by
// their block, in the East Asian font and size.
bool inEastAsianBlock(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x33FF)    // radicals, ideographic description, CJK symbols and
                                           // punctuation, kana, bopomofo, enclosed and squared forms
           || (c >= 0xFE10 && c <= 0xFE1F) // vertical forms
           || (c >= 0xFE30 && c <= 0xFE4F) // CJK compatibility forms
           || (c >= 0xFF00 && c <= 0xFFEF); // half-width and full-width forms
}

bool isEastAsian(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
        return true;
    default:
        return false;
    }
}

CharacterKind kindOf(char32_t c)
{
    if (c < 0x80) {
        if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
            return CharacterKind::other;
        return c == U'\n' || c == U'\r' ? CharacterKind::paragraphEnd : CharacterKind::shared;
    }
    if (c == 0x2029 || c == 0x0085)
        return CharacterKind::paragraphEnd;
    if (inEastAsianBlock(c))
        return CharacterKind::eastAsian;
    if (text::hasSharedScript(c))
        return CharacterKind::shared;
    if (text::isComplexScript(c))
        return CharacterKind::complex;
    return isEastAsian(c) ? CharacterKind::eastAsian : CharacterKind::other;
}

qsizetype widthOf(char32_t c)
{
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

TextScript scriptOfLetter(CharacterKind kind)
{
    switch (kind) {
    case CharacterKind::complex: return TextScript::complex;
    case CharacterKind::eastAsian: return TextScript::eastAsian;
    default: return TextScript::other;
    }
}

bool sameApartFromScript(Format a, const Format& b)
{
    a.script = b.script;
    return a == b;
}

void RtfParser::appendRun(int length, const Format& format, bool undecided)
{
    if (length <= 0)
        return;
    if (!m_runs.empty() && m_runs.back().format == format && m_runs.back().undecided == undecided)
        m_runs.back().length += length;
    else
        m_runs.push_back(RawRun{length, format, undecided});
    if (undecided)
        m_undecidedRuns = true;
}

// The characters of no script waiting at the paragraph's start: in a right-to-left paragraph they
// are laid out as the first letter after them, and before complex-script text take its associated
// properties (all of them when they came with the same formatting). A left-to-right paragraph
// opens in the Latin script, so there they keep their own properties.
void RtfParser::decideUndecided(bool complex, const Format& letterFormat)
{
    if (!m_undecidedRuns)
        return;
    m_undecidedRuns = false;
    for (auto run = m_runs.rbegin(); run != m_runs.rend() && (run->undecided || run->format.attachment >= 0); ++run) {
        if (complex && letterFormat.rightToLeft && run->undecided && run->format.hasAssociatedProperties())
            run->format.script = sameApartFromScript(run->format, letterFormat) ? TextScript::complex
                                                                                 : TextScript::sharedWithComplex;
        run->undecided = false;
    }
}

// Follows the letters of the text, so that the characters of no script around it are laid out by
// them: the first letter decides for those waiting before it, the last one for those after it.
void RtfParser::followLetters(QStringView text, bool& undecided, const Format& format)
{
    if (m_undecidedRuns) {
        for (qsizetype i = 0; i < text.size();) {
            const char32_t c = text::codePointAt(text, i);
            const CharacterKind kind = kindOf(c);
            if (kind == CharacterKind::paragraphEnd) {
                decideUndecided(false, format);
                break;
            }
            if (kind != CharacterKind::shared) {
                decideUndecided(kind == CharacterKind::complex, format);
                break;
            }
            i += widthOf(c);
        }
    }
    for (qsizetype i = text.size(); i > 0;) {
        --i;
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --i;
        const CharacterKind kind = kindOf(text::codePointAt(text, i));
        if (kind == CharacterKind::paragraphEnd) {
            m_lastLetterScript.reset();
            undecided = i + 1 < text.size();
            return;
        }
        if (kind != CharacterKind::shared) {
            m_lastLetterScript = scriptOfLetter(kind);
            undecided = false;
            return;
        }
    }
    undecided = !m_lastLetterScript.has_value();
}

void RtfParser::recordRun(qsizetype count)
{
    if (count <= 0)
        return;
    m_nextParagraphEnd.clear(); // it stood for the paragraph end right after it only
    closeTabSet();
    const QStringView text = QStringView(m_text).right(count);
    Format format = state().format;
    bool undecided = false;
    if (!format.hasAssociatedProperties()) {
        followLetters(text, undecided, format);
        appendRun(int(count), format, undecided);
        return;
    }
    // Text with a letter of a complex or East Asian script takes the associated properties of that
    // script, the spaces and digits among its letters too.
    bool complex = false;
    bool eastAsian = false;
    bool letters = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = text::codePointAt(text, i);
        const CharacterKind kind = kindOf(c);
        complex = complex || kind == CharacterKind::complex;
        eastAsian = eastAsian || kind == CharacterKind::eastAsian;
        letters = letters || kind == CharacterKind::other;
        i += widthOf(c);
    }
    if (complex) {
        format.script = TextScript::complex;
    } else if (eastAsian) {
        format.script = TextScript::eastAsian;
    } else if (!letters && m_lastLetterScript) {
        // Text of no script goes with the text before it when that came with the same formatting
        // (the spaces between the words of a run), else it is laid out as the last letter before it.
        if (!m_runs.empty() && !m_runs.back().undecided && sameApartFromScript(m_runs.back().format, format))
            format.script = m_runs.back().format.script;
        else if (*m_lastLetterScript == TextScript::complex)
            format.script = TextScript::sharedWithComplex;
        else if (*m_lastLetterScript == TextScript::eastAsian)
            format.script = TextScript::eastAsian;
    }
    followLetters(text, undecided, format);
    appendRun(int(count), format, undecided);
}

// The control words this reader knows, in order of precedence where a word has several rows: the
// first row whose destinations hold the current one is taken. A word with no such row is ignored,
// or when starred opens a group that is skipped.
const std::vector<RtfParser::ControlWord>& RtfParser::controlWords()
{
    using D = Destination;
    using K = WordKind;
    using P = RtfParser;
    using G = GroupState;
    using W = WordUse;
    static const std::vector<ControlWord> table = [] {
        std::vector<ControlWord> rows = {
            // Every destination that keeps text (body, field instruction, list marker, font name)
            // takes \uN and skips its fallback as \ucN says.
            {"uc", anywhere, K::unicode, [](P&, G& g, const W& w) { g.unicodeSkip = std::clamp(w.parameter, 0, 16); }},
            {"u", anywhere, K::unicode,
             [](P& p, G& g, const W& w) {
                 if (!w.hasParameter)
                     return;
                 p.emitUnit(char16_t(w.parameter < 0 ? w.parameter + 65536 : w.parameter));
                 p.m_skipUnits = g.unicodeSkip;
             }},

            // Destinations
            {"fonttbl", anywhere, K::destination, nullptr, int(D::fontTable)},
            {"colortbl", anywhere, K::destination,
             [](P& p, G&, const W&) {
                 p.setDestination(D::colorTable);
                 p.m_red = p.m_green = p.m_blue = -1;
             }},
            {"listtable", anywhere, K::destination, nullptr, int(D::listTable)},
            {"listoverridetable", anywhere, K::destination, nullptr, int(D::listOverrideTable)},
            {"list", in(D::listTable), K::destination, nullptr, int(D::list)},
            {"listlevel", in(D::list), K::destination, nullptr, int(D::listLevel)},
            {"levelmarker", in(D::listLevel), K::destination, nullptr, int(D::levelMarker)},
            {"listoverride", in(D::listOverrideTable), K::destination, nullptr, int(D::listOverride)},
            {"leveltext", in(D::listLevel), K::destination, nullptr, int(D::levelText)},
            {"fldinst", anywhere, K::destination, nullptr, int(D::fieldInstruction)},
            {"fldrslt", anywhere, K::destination,
             [](P&, G& g, const W&) {
                 g.destination = D::text;
                 if (g.fieldLink >= 0)
                     g.format.link = g.fieldLink;
             }},
            {"field", anywhere, K::destination, [](P&, G& g, const W&) { g.fieldLink = -1; }},
            // The picture inside is read; {\nonshppict} holds a stand-in of it for old readers.
            {"shppict", anywhere, K::ignored},
            // A shape: LibreOffice writes pictures anchored to a paragraph or character so, as
            // {\shp{\*\shpinst ... {\sp{\sn pib}{\sv {\pict ...}}}}}.
            {"shpinst", anywhere, K::destination,
             [](P& p, G& g, const W&) {
                 p.setDestination(g.destination == D::text ? D::shapeInstruction : D::skip);
                 p.m_shapeBox = ShapeBox{};
             }},

            // Inside a shape only its box and its properties count; text boxes are not body text.
            {"shpleft", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.left = std::clamp(w.parameter, -2000000, 2000000); }},
            {"shpright", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.right = std::clamp(w.parameter, -2000000, 2000000); }},
            {"shptop", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.top = std::clamp(w.parameter, -2000000, 2000000); }},
            {"shpbottom", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.bottom = std::clamp(w.parameter, -2000000, 2000000); }},
            {"sp", in(D::shapeInstruction), K::destination, [](P& p, G&, const W&) { p.m_shapePropertyName.clear(); }},
            {"sn", in(D::shapeInstruction), K::destination, nullptr, int(D::shapePropertyName)},
            {"sv", in(D::shapeInstruction), K::destination, nullptr, int(D::shapePropertyValue)},
            {"shptxt", in(D::shapeInstruction), K::skipped},

            // Objects in the text
            {"pict", outsideShapes, K::destination,
             [](P& p, G& g, const W&) {
                 const bool shown = g.destination == D::text
                                    || (g.destination == D::shapePropertyValue
                                        && p.m_shapePropertyName == QLatin1String("pib")); // the shape's picture
                 p.setDestination(shown ? D::picture : D::skip);
             }},
            {"pelloraparend", outsideShapes, K::destination,
             [](P& p, G& g, const W& w) {
                 if (w.starred)
                     p.setDestination(g.destination == D::text ? D::paragraphEnd : D::skip);
             }},
            {"NeXTGraphic", outsideShapes, K::destination,
             [](P& p, G& g, const W&) { p.setDestination(g.destination == D::text ? D::attachment : D::skip); }},
            // The drawn marker of a text list item. Whether the paragraph belongs to a known list is
            // known only at its end (\ls and \ilvl may follow the marker), so the marker is read as
            // text and dropped then when it does.
            {"listtext", outsideShapes, K::destination,
             [](P& p, G& g, const W&) {
                 if (g.destination == D::text)
                     g.listTextStart = int(p.m_text.size());
             }},
        };

        // Groups whose content is not body text.
        for (const std::string_view word : {
                 "info", "stylesheet", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
                 "footerl", "footerr", "footerf", "footnote", "annotation", "nonshppict", "shppict", "themedata",
                 "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "rsidtbl", "revtbl", "filetbl",
                 "generator", "pn", "pntext", "bkmkstart", "bkmkend", "xe", "tc", "txe", "rxe", "private",
                 "expandedcolortbl", "listname", "leveltext", "levelnumbers", "fldtype", "datafield",
                 "userprops", "docvar", "mmathPr", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
                 "atnid", "atnauthor", "atndate", "atnref", "atrfstart", "atrfend", "objdata", "result",
                 "shprslt", // a shape's stand-in for readers without shapes: its picture is read from the shape
             })
            rows.push_back(ControlWord{word, anywhere, K::skipped});

        const std::vector<ControlWord> values = {
            // Tables, attachments and pictures
            {"f", in(D::fontTable), K::tableValue,
             [](P& p, G&, const W& w) {
                 p.commitFont();
                 p.m_fontOpen = true;
                 p.m_fontNumber = w.parameter;
                 p.m_fontCodePage = 0;
                 p.m_fontName.clear();
             }},
            {"fcharset", in(D::fontTable), K::tableValue,
             [](P& p, G&, const W& w) { p.m_fontCodePage = RtfCodePage::codePageForCharset(w.parameter); }},
            {"cpg", in(D::fontTable), K::tableValue, [](P& p, G&, const W& w) { p.m_fontCodePage = w.parameter; }},
            {"red", in(D::colorTable), K::tableValue, [](P& p, G&, const W& w) { p.m_red = w.parameter; }},
            {"green", in(D::colorTable), K::tableValue, [](P& p, G&, const W& w) { p.m_green = w.parameter; }},
            {"blue", in(D::colorTable), K::tableValue, [](P& p, G&, const W& w) { p.m_blue = w.parameter; }},
            {"listid", in(D::list), K::tableValue, [](P& p, G&, const W& w) { p.m_currentListId = w.parameter; }},
            {"levelnfc", in(D::listLevel), K::tableValue,
             [](P& p, G&, const W& w) { p.m_currentLevel.numberFormat = w.parameter; }},
            {"levelstartat", in(D::listLevel), K::tableValue,
             [](P& p, G&, const W& w) { p.m_currentLevel.startAt = w.parameter; }},
            {"listid", in(D::listOverride), K::tableValue, [](P& p, G&, const W& w) { p.m_overrideListId = w.parameter; }},
            {"ls", in(D::listOverride), K::tableValue, [](P& p, G&, const W& w) { p.m_overrideNumber = w.parameter; }},
            {"width", in(D::attachment), K::tableValue, [](P& p, G&, const W& w) { p.m_attachmentWidth = w.parameter; }},
            {"height", in(D::attachment), K::tableValue, [](P& p, G&, const W& w) { p.m_attachmentHeight = w.parameter; }},
            {"pngblip", in(D::picture), K::tableValue, [](P& p, G&, const W&) { p.m_picture.kind = PictureKind::png; }},
            {"jpegblip", in(D::picture), K::tableValue, [](P& p, G&, const W&) { p.m_picture.kind = PictureKind::jpeg; }},
            {"picw", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.widthPixels = std::clamp(w.parameter, 0, 2000000); }},
            {"pich", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.heightPixels = std::clamp(w.parameter, 0, 2000000); }},
            {"picwgoal", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.widthGoal = std::clamp(w.parameter, 0, 2000000); }},
            {"pichgoal", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.heightGoal = std::clamp(w.parameter, 0, 2000000); }},
            {"picscalex", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.scaleX = std::clamp(w.parameter, 0, 10000); }},
            {"picscaley", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.scaleY = std::clamp(w.parameter, 0, 10000); }},
            {"bin", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) {
                 if (!w.hasParameter || w.parameter <= 0)
                     return;
                 const qsizetype count = std::min<qsizetype>(p.m_size - p.m_pos, w.parameter);
                 p.m_picture.data.append(p.m_data + p.m_pos, count);
                 p.m_pos += count;
             }},
            {"bin", passesBinary, K::tableValue,
             [](P& p, G&, const W& w) {
                 if (w.hasParameter && w.parameter > 0)
                     p.m_pos = std::min<qsizetype>(p.m_size, p.m_pos + w.parameter);
             }},

            // The document
            {"ansi", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 1252; }},
            {"mac", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 10000; }},
            {"pc", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 437; }},
            {"pca", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 850; }},
            {"ansicpg", in(D::text), K::document,
             [](P& p, G&, const W& w) { p.m_documentCodePage = RtfCodePage::supports(w.parameter) ? w.parameter : 1252; }},
            {"deff", in(D::text), K::document, [](P& p, G&, const W& w) { p.m_defaultFont = w.parameter; }},

            // Character formatting
            {"plain", in(D::text), K::character,
             [](P&, G& g, const W&) {
                 g.format.resetCharacter();
                 g.associatedTarget = AssociatedTarget::none;
             }},
            {"f", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.font = w.parameter; }},
            {"fs", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 g.format.sizeMilli = w.hasParameter && w.parameter > 0 ? std::min(w.parameter, 100000) * 500 : kDefaultSizeMilli;
             }},
            {"fsmilli", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 if (w.parameter > 0)
                     g.format.sizeMilli = std::min(w.parameter, 50000000);
             }},
            {"b", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.bold = w.on() != 0; }},
            {"i", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.italic = w.on() != 0; }},
            {"ulnone", in(D::text), K::character, [](P&, G& g, const W&) { g.format.underline = 0; }},
            {"strike", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.strike = w.on() != 0 ? 1 : 0; }},
            {"striked", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.strike = w.on() != 0 ? 9 : 0; }},
            {"cf", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.color = w.parameter; }},
            {"super", in(D::text), K::character,
             [](P&, G& g, const W& w) { g.format.superscript = w.on() != 0 ? std::clamp(w.on(), 1, 16) : 0; }},
            {"sub", in(D::text), K::character,
             [](P&, G& g, const W& w) { g.format.superscript = w.on() != 0 ? -std::clamp(w.on(), 1, 16) : 0; }},
            {"nosupersub", in(D::text), K::character, [](P&, G& g, const W&) { g.format.superscript = 0; }},
            {"up", in(D::text), K::character,
             [](P&, G& g, const W& w) { g.format.baselineHalf = w.hasParameter ? std::clamp(w.parameter, -20000, 20000) : 6; }},
            {"dn", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 g.format.baselineHalf = -(w.hasParameter ? std::clamp(w.parameter, -20000, 20000) : 6);
             }},
            // Associated properties go to the script the last of \rtlch \dbch \ltrch \loch \hich names.
            {"af", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->font = w.parameter;
             }},
            {"afs", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->sizeMilli = w.hasParameter && w.parameter > 0 ? std::min(w.parameter, 100000) * 500 : -1;
             }},
            {"ab", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->bold = w.on() != 0 ? 1 : 0;
             }},
            {"ai", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->italic = w.on() != 0 ? 1 : 0;
             }},
            {"rtlch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::complex; }},
            {"dbch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::eastAsian; }},
            {"ltrch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::none; }},
            {"loch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::none; }},
            {"hich", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::none; }},

            // Paragraph formatting
            {"pard", in(D::text), K::paragraph,
             [](P& p, G& g, const W&) {
                 g.format.resetParagraph();
                 p.m_nextTabAlignment = TabAlignment::left;
             }},
            {"li", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.leftIndent = std::clamp(w.parameter, -1000000, 1000000); }},
            {"fi", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.firstIndent = std::clamp(w.parameter, -1000000, 1000000); }},
            {"ls", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.listOverride = w.parameter; }},
            {"rtlpar", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.rightToLeft = true; }},
            {"ltrpar", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.rightToLeft = false; }},
            {"ql", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::left; }},
            {"qc", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::center; }},
            {"qr", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::right; }},
            {"qj", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::justified; }},
            {"qd", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::justified; }},
            {"ilvl", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.listLevel = std::clamp(w.parameter, 0, 8); }},
            {"sb", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.spaceBefore = std::clamp(w.parameter, 0, 1000000); }},
            {"sa", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.spaceAfter = std::clamp(w.parameter, 0, 1000000); }},
            {"sl", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.lineSpacing = std::clamp(w.parameter, -1000000, 1000000); }},
            {"slmult", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.lineSpacingMultiple = w.on() != 0; }},
            {"slminimum", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.minimumLineHeight = std::clamp(w.parameter, 0, 1000000); }},
            {"slmaximum", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.maximumLineHeight = std::clamp(w.parameter, 0, 1000000); }},
            {"slleading", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.lineLeading = std::clamp(w.parameter, 0, 1000000); }},
            {"tqr", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::right; }},
            {"tqc", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::center; }},
            {"tqdec", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::decimal; }},
            {"tx", in(D::text), K::paragraph, [](P& p, G&, const W& w) { p.addTabStop(w.parameter); }},
            // A bar drawn at the place, no stop.
            {"tb", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::left; }},

            // Characters of the text
            {"par", in(D::text), K::text, [](P& p, G&, const W&) { p.emitParagraphEnd(); }},
            {"cell", in(D::text), K::text, nullptr, u'\n'},
            {"nestcell", in(D::text), K::text, nullptr, u'\n'},
            {"line", in(D::text), K::text, nullptr, 0x2028},
            {"tab", in(D::text), K::text, nullptr, u'\t'},
            {"emdash", in(D::text), K::text, nullptr, 0x2014},
            {"endash", in(D::text), K::text, nullptr, 0x2013},
            {"emspace", in(D::text), K::text, nullptr, 0x2003},
            {"enspace", in(D::text), K::text, nullptr, 0x2002},
            {"qmspace", in(D::text), K::text, nullptr, 0x2005},
            {"bullet", in(D::text), K::text, nullptr, 0x2022},
            {"lquote", in(D::text), K::text, nullptr, 0x2018},
            {"rquote", in(D::text), K::text, nullptr, 0x2019},
            {"ldblquote", in(D::text), K::text, nullptr, 0x201C},
            {"rdblquote", in(D::text), K::text, nullptr, 0x201D},
            {"zwj", in(D::text), K::text, nullptr, 0x200D},
            {"zwnj", in(D::text), K::text, nullptr, 0x200C},
            {"ltrmark", in(D::text), K::text, nullptr, 0x200E},
            {"rtlmark", in(D::text), K::text, nullptr, 0x200F},
        };
        rows.insert(rows.end(), values.begin(), values.end());

        // Underline styles in the text system's numbering: 1 single, 2 thick, 9 double.
        static constexpr std::pair<std::string_view, int> underlines[] = {
            {"ul", 1},      {"ulw", 1},    {"uld", 1},      {"uldash", 1},    {"uldashd", 1},    {"uldashdd", 1},
            {"ulwave", 1},  {"ulhwave", 1}, {"ulldash", 1},  {"uldb", 9},      {"ululdbwave", 9}, {"ulth", 2},
            {"ulthd", 2},   {"ulthdash", 2}, {"ulthdashd", 2}, {"ulthdashdd", 2}, {"ulthldash", 2},
        };
        for (const auto& [word, style] : underlines)
            rows.push_back(ControlWord{word, in(D::text), K::character,
                                       [](P&, G& g, const W& w) { g.format.underline = w.on() != 0 ? w.value : 0; }, style});

        // By word, each word's rows kept in the order above.
        std::stable_sort(rows.begin(), rows.end(), [](const ControlWord& a, const ControlWord& b) { return a.word < b.word; });
        return rows;
    }();
    return table;
}

const RtfParser::ControlWord* RtfParser::findControlWord(std::string_view word, Destination destination)
{
    const std::vector<ControlWord>& table = controlWords();
    auto row = std::lower_bound(table.begin(), table.end(), word,
                                [](const ControlWord& entry, std::string_view key) { return entry.word < key; });
    for (; row != table.end() && row->word == word; ++row) {
        if (row->where & in(destination))
            return &*row;
    }
    return nullptr;
}

void RtfParser::handleControlWord(std::string_view word, bool hasParameter, int parameter)
{
    GroupState& group = state();
    const bool starred = m_starred;
    m_starred = false;

    if (m_skipUnits > 0 && word != "u") {
        // A control word counts as one fallback character of a preceding \uN.
        --m_skipUnits;
        return;
    }
    if (group.destination == Destination::skip) {
        if (word == "bin" && hasParameter && parameter > 0)
            m_pos = std::min<qsizetype>(m_size, m_pos + parameter);
        return;
    }

    const ControlWord* row = findControlWord(word, group.destination);
    if (!row || (starred && !takesStarred(row->kind))) {
        if (starred)
            setDestination(Destination::skip); // a destination this reader does not know
        return;
    }
    if (row->handle) {
        row->handle(*this, group, WordUse{hasParameter, parameter, starred, row->value});
        return;
    }
    switch (row->kind) {
    case WordKind::destination: setDestination(Destination(row->value)); return;
    case WordKind::skipped: setDestination(Destination::skip); return;
    case WordKind::text: emitUnit(char16_t(row->value)); return;
    default: return;
    }
}

TextAttributes RtfParser::attributesFor(const Format& format)
{
    TextAttributes attributes;
    const bool shared = format.script == TextScript::sharedWithComplex;
    const AssociatedProperties* associated = format.script == TextScript::complex || shared ? &format.complexScript
                                             : format.script == TextScript::eastAsian       ? &format.eastAsian
                                                                                            : nullptr;
    const int ownFont = associated && !shared && associated->font >= 0 ? associated->font : format.font;
    const int fontNumber = ownFont < 0 ? m_defaultFont : ownFont;
    QString name;
    auto font = m_fonts.constFind(fontNumber);
    if (font != m_fonts.constEnd())
        name = font->name;
    if (name.isEmpty())
        name = QStringLiteral("Helvetica");
    TextFont textFont;
    textFont.family = isSystemFontName(name) ? QString() : name;
    const int sizeMilli = associated && associated->sizeMilli > 0 ? associated->sizeMilli : format.sizeMilli;
    const bool bold = associated && associated->bold >= 0 ? associated->bold != 0 : format.bold;
    const bool italic = associated && associated->italic >= 0 ? associated->italic != 0 : format.italic;
    textFont.pointSize = sizeMilli / 1000.0;
    textFont.bold = bold || fontNameIsBold(name);
    textFont.italic = italic || fontNameIsItalic(name);
    attributes.font = textFont;
    attributes.underlineStyle = format.underline;
    attributes.strikethroughStyle = format.strike;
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
    attributes.paragraph.firstLineHeadIndent = (format.leftIndent + format.firstIndent) / 20.0;
    attributes.paragraph.lineSpacing = lineSpacingOf(format);
    if (const QList<TabStop>& stops = m_tabSets[size_t(format.tabStops)]; stops != textSystemDefaultTabStops())
        attributes.paragraph.tabStops = stops;
    if (paragraphHasList(format)) {
        const std::vector<ListLevelDef>& levels = m_lists.value(m_overrides.value(format.listOverride));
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

void RtfParser::dropListMarkers()
{
    // The runs as [start, end) with their formats, to find the format at a paragraph's end.
    std::vector<bool> drop(m_listTexts.size(), false);
    bool any = false;
    size_t runIndex = 0;
    int runStart = 0;
    for (size_t i = 0; i < m_listTexts.size(); ++i) {
        int paragraphEnd = m_listTexts[i].second;
        while (paragraphEnd < int(m_text.size()) && !isParagraphSeparator(m_text[paragraphEnd]))
            ++paragraphEnd;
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
            while (next < m_listTexts.size() && (!drop[next] || m_listTexts[next].second <= from))
                ++next;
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

    std::vector<AttributedText::Run> textRuns;
    textRuns.reserve(runs.size());
    std::vector<std::pair<Format, TextAttributes>> cache; // few distinct formats in a body
    for (const RawRun& run : runs) {
        const TextAttributes* attributes = nullptr;
        if (run.format.attachment < 0) {
            for (auto it = cache.rbegin(); it != cache.rend() && it - cache.rbegin() < 16; ++it) {
                if (it->first == run.format) {
                    attributes = &it->second;
                    break;
                }
            }
            if (!attributes) {
                cache.emplace_back(run.format, attributesFor(run.format));
                attributes = &cache.back().second;
            }
            textRuns.push_back(AttributedText::Run{0, run.length, *attributes});
        } else {
            textRuns.push_back(AttributedText::Run{0, run.length, attributesFor(run.format)});
        }
    }
    return AttributedText::fromRuns(m_text, std::move(textRuns));
}

QStringView styleOf(const QString& fontName)
{
    const qsizetype dash = fontName.indexOf(u'-');
    return dash < 0 ? QStringView() : QStringView(fontName).mid(dash + 1);
}

} // namespace

const QList<TabStop>& textSystemDefaultTabStops()
{
    static const QList<TabStop> stops = [] {
        QList<TabStop> list;
        for (int i = 1; i <= 12; ++i)
            list.append(TabStop{28.0 * i, TabAlignment::left});
        return list;
    }();
    return stops;
}

bool isSystemFontName(const QString& fontName)
{
    return fontName.startsWith(u'.');
}

bool fontNameIsBold(const QString& fontName)
{
    const QStringView style = styleOf(fontName);
    return style.contains(QLatin1String("Bold"), Qt::CaseInsensitive) ||
           style.contains(QLatin1String("Black"), Qt::CaseInsensitive) ||
           style.contains(QLatin1String("Heavy"), Qt::CaseInsensitive);
}

bool fontNameIsItalic(const QString& fontName)
{
    const QStringView style = styleOf(fontName);
    return style.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
           style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
}

RtfReadResult readRtf(const QByteArray& rtf, const RtfAttachmentLookup& lookup)
{
    return RtfParser(rtf, lookup).parse();
}

} // namespace pellora
