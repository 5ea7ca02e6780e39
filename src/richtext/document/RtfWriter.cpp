#include "richtext/document/RtfWriter.h"

#include "richtext/document/ComplexScriptRuns.h"
#include "richtext/document/RtfReader.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pellora {

namespace {

constexpr char16_t kAttachmentCharacter = 0xFFFC;

// Windows-1252 bytes 0x80–0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The Windows-1252 byte of a character, or 0 when it has none (or is ASCII).
unsigned char cp1252Byte(char16_t c)
{
    if (c >= 0xA0 && c <= 0xFF)
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c && c != 0)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

struct FontKey {
    QString name;
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

QString fontNameFor(const TextFont& font)
{
    if (font.isSystemFont()) {
        if (font.bold && font.italic)
            return QStringLiteral(".SFNS-BoldItalic");
        if (font.bold)
            return QStringLiteral(".SFNS-Bold");
        if (font.italic)
            return QStringLiteral(".SFNS-RegularItalic");
        return QStringLiteral(".SFNS-Regular");
    }
    // Font names come from outside: a control character or a semicolon, which would end the entry,
    // becomes "_"; the rest is written as it is ("ＭＳ 明朝" as \uN words, see writeHeader). The
    // reader trims the name, so it is trimmed here too.
    QString name;
    for (const QChar c : font.family) {
        const char16_t u = c.unicode();
        name += u < 0x20 || u == 0x7F || u == u';' ? QChar(u'_') : c;
    }
    name = name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Helvetica");
    constexpr qsizetype maxLength = 200;
    if (name.size() > maxLength)
        name = name.left(name[maxLength - 1].isHighSurrogate() ? maxLength - 1 : maxLength).trimmed();
    return name;
}

const char* fontFamilyClass(const QString& name)
{
    if (name.startsWith(QLatin1String("Helvetica")) || name.startsWith(QLatin1String("Arial")))
        return "\\fswiss";
    if (name.startsWith(QLatin1String("Times")))
        return "\\froman";
    if (name.startsWith(QLatin1String("Courier")))
        return "\\fmodern";
    return "\\fnil";
}

// The font most of the body's regular text has (of all its text when none is regular), in
// regular weight and slant; the system font at the usual note text size when no run has a font.
// A run without a font is written in it, as it shows among the text round it.
TextFont bodyFontOf(const AttributedText& text)
{
    constexpr double usualNoteTextSize = 15;
    struct Share {
        long long regular = 0;
        long long all = 0;
    };
    std::map<std::pair<QString, double>, Share> shares; // by family, then size: a tie keeps the smaller
    // Counted per distinct record first: the runs share a few sets.
    std::unordered_map<const TextAttributes*, long long> lengthOf;
    for (const AttributedText::Run& run : text.runs()) {
        if (run.attributes->font)
            lengthOf[&run.attributes.get()] += run.length;
    }
    for (const auto& [attributes, length] : lengthOf) {
        Share& share = shares[{attributes->font->family, attributes->font->pointSize}];
        share.all += length;
        if (!attributes->font->bold)
            share.regular += length;
    }
    const bool anyRegular = std::any_of(shares.begin(), shares.end(), [](const auto& s) { return s.second.regular > 0; });
    const auto count = [anyRegular](const Share& share) { return anyRegular ? share.regular : share.all; };
    auto best = shares.end();
    for (auto it = shares.begin(); it != shares.end(); ++it) {
        if (best == shares.end() || count(it->second) > count(best->second)
            || (count(it->second) == count(best->second) && it->first.second < best->first.second))
            best = it;
    }
    if (best == shares.end())
        return TextFont::system(usualNoteTextSize);
    return TextFont{best->first.first, best->first.second, false, false};
}

constexpr qsizetype kMaxAttachmentNameLength = 120;

// A file name that is one RTF word after \NeXTGraphic and one entry of the RTFD folder. Names
// this writer made come through unchanged, so a body reads and writes back the same.
QString safeAttachmentName(const QString& preferred)
{
    QString name;
    for (const QChar c : preferred) {
        const char16_t u = c.unicode();
        const bool allowed = u >= 0x20 && u < 0x7F && u != u'\\' && u != u'{' && u != u'}' && u != u'/' &&
                             u != u';' && u != u':' && u != u'"';
        name += allowed ? c : QChar(u'_');
    }
    if (name.size() > kMaxAttachmentNameLength)
        name = name.right(kMaxAttachmentNameLength); // keeps the extension
    name = name.trimmed();
    if (name.startsWith(u'.'))
        name[0] = u'_';
    if (name.isEmpty() || name == QLatin1String("TXT.rtf") || name.startsWith(QLatin1String("__@")))
        name = QStringLiteral("attachment");
    return name;
}

// Attachment file names in use in one document, with the next number to try per name.
class NameRegistry {
public:
    // base is a safe name; the result is one too, of the same length limit.
    QString unique(const QString& base)
    {
        if (!m_used.contains(base)) {
            m_used.insert(base);
            return base;
        }
        qsizetype dot = base.lastIndexOf(u'.');
        if (dot <= 0 || base.size() - dot > 16)
            dot = base.size();
        const QString stem = base.left(dot);
        const QString extension = base.mid(dot);
        int& next = m_nextNumber[base];
        for (;;) {
            const QString suffix = u' ' + QString::number(++next);
            const QString candidate =
                stem.left(kMaxAttachmentNameLength - suffix.size() - extension.size()) + suffix + extension;
            if (!m_used.contains(candidate)) {
                m_used.insert(candidate);
                return candidate;
            }
        }
    }

private:
    QSet<QString> m_used;
    QHash<QString, int> m_nextNumber;
};

QString romanNumeral(int number)
{
    static const std::pair<int, const char*> parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                        {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                        {5, "v"},    {4, "iv"},   {1, "i"}};
    if (number <= 0 || number > 3999)
        return QString::number(number);
    QString out;
    for (const auto& [value, text] : parts) {
        while (number >= value) {
            out += QLatin1String(text);
            number -= value;
        }
    }
    return out;
}

QString alphaNumeral(int number)
{
    if (number <= 0)
        return QString::number(number);
    QString out;
    while (number > 0) {
        --number;
        out.prepend(QChar(u'a' + number % 26));
        number /= 26;
    }
    return out;
}

struct MarkerKeyword {
    qsizetype start = -1;
    qsizetype length = 0;
    QString keyword;
};

MarkerKeyword findKeyword(const QString& format)
{
    const qsizetype open = format.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : format.indexOf(u'}', open);
    if (open < 0 || close < 0)
        return {};
    return MarkerKeyword{open, close - open + 1, format.mid(open + 1, close - open - 1)};
}

bool isNumberingKeyword(const QString& keyword)
{
    return keyword == QLatin1String("decimal") || keyword == QLatin1String("lower-roman") ||
           keyword == QLatin1String("upper-roman") || keyword == QLatin1String("lower-alpha") ||
           keyword == QLatin1String("upper-alpha") || keyword == QLatin1String("lower-latin") ||
           keyword == QLatin1String("upper-latin");
}

int numberFormatCode(const QString& keyword)
{
    if (keyword == QLatin1String("decimal")) return 0;
    if (keyword == QLatin1String("upper-roman")) return 1;
    if (keyword == QLatin1String("lower-roman")) return 2;
    if (keyword == QLatin1String("upper-alpha") || keyword == QLatin1String("upper-latin")) return 3;
    if (keyword == QLatin1String("lower-alpha") || keyword == QLatin1String("lower-latin")) return 4;
    return 23;
}

QString bulletFor(const QString& keyword)
{
    if (keyword == QLatin1String("circle")) return QString(QChar(0x25E6));
    if (keyword == QLatin1String("square")) return QString(QChar(0x25AA));
    if (keyword == QLatin1String("hyphen")) return QString(QChar(0x2043));
    if (keyword == QLatin1String("check")) return QString(QChar(0x2713));
    if (keyword == QLatin1String("diamond")) return QString(QChar(0x25C6));
    if (keyword == QLatin1String("box")) return QString(QChar(0x25AB));
    return QString(QChar(0x2022));
}

QString numberText(const QString& keyword, int number)
{
    if (keyword == QLatin1String("decimal")) return QString::number(number);
    if (keyword == QLatin1String("lower-roman")) return romanNumeral(number);
    if (keyword == QLatin1String("upper-roman")) return romanNumeral(number).toUpper();
    if (keyword == QLatin1String("lower-alpha") || keyword == QLatin1String("lower-latin")) return alphaNumeral(number);
    return alphaNumeral(number).toUpper();
}

// What a list level's marker format draws: a number alone ("{decimal}") is drawn with a full stop,
// as the text system draws it and as readRtf reads a level drawn "1." back.
QString drawnMarkerFormat(const QString& markerFormat)
{
    const MarkerKeyword keyword = findKeyword(markerFormat);
    if (keyword.start == 0 && keyword.length == markerFormat.size() && isNumberingKeyword(keyword.keyword))
        return markerFormat + u'.';
    return markerFormat;
}

// The marker the text system draws for an item of a list level.
QString markerText(const TextList& list, int number)
{
    const MarkerKeyword keyword = findKeyword(list.markerFormat);
    if (keyword.start < 0)
        return list.markerFormat;
    QString out = drawnMarkerFormat(list.markerFormat);
    out.replace(keyword.start, keyword.length,
                isNumberingKeyword(keyword.keyword) ? numberText(keyword.keyword, number) : bulletFor(keyword.keyword));
    return out;
}

// What the writer has told the reader so far about the character format. A document starts
// plain; font, size and colour are always written first, as the text system does.
struct WriterFormat {
    int font = -1;
    int sizeMilli = -1;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    int strike = 0;
    int color = -1;
    int superscript = 0;
    long long baselineHalf = 0;
    // The associated (complex-script) weight, slant and size, \ab \ai \afs: what other readers
    // use for Arabic, Hebrew, Indic and Thai text. Written for runs in those scripts only.
    int assocBold = 0;
    int assocItalic = 0;
    int assocSizeMilli = -1;
};

struct ListDef {
    QList<TextList> levels;
    std::vector<int> counters;
};

class RtfWriterImpl {
public:
    explicit RtfWriterImpl(const AttributedText& text)
        : m_text(text)
    {
    }

    std::optional<RtfWriteResult> write();

private:
    void collectTables();
    const TextFont& fontOf(const TextAttributes& attributes) const
    {
        return attributes.font ? *attributes.font : m_bodyFont;
    }
    int fontIndex(const TextAttributes& attributes) const;
    int colorIndex(const TextAttributes& attributes) const;
    int listIndex(const QList<TextList>& lists, bool create);

    void writeHeader();
    void writeListTables();
    void writeParagraphStyle(const ParagraphStyle& style, int list, int level);
    void writeLineSpacing(const LineSpacing& spacing);
    // The format a set of attributes asks for, all but the associated (complex-script) part.
    WriterFormat formatFor(const TextAttributes& attributes) const;
    // formatFor, found once per distinct record of the text's runs (they share their sets).
    const WriterFormat& runFormatFor(const TextAttributes& runAttributes);
    // Text that other readers lay out as complex script gets the associated format too.
    void writeFormat(WriterFormat wanted, bool complexScript);
    // `after` is the character that follows the text, so a CR LF split between runs stays one.
    void writeText(QStringView text, char16_t after = 0);
    void writeCharacter(char16_t c, char16_t next);
    void writeParagraphEnd(char16_t c, char16_t next);
    void writeUnicode(char16_t c);
    void writeAttachment(const TextAttachment& attachment);
    void writeEscapedAscii(const QString& text);
    void openLink(const QString& url);
    void closeLink();
    void openRaisedGroup();
    void closeRaisedGroup();
    void word(const char* text) { m_out += text; m_afterUnicode = false; }
    void number(long long value) { m_out += std::to_string(value); }

    const AttributedText& m_text;
    std::string m_out;
    bool m_afterUnicode = false;
    bool m_afterCarriageReturn = false;
    WriterFormat m_format;
    WriterFormat m_savedFormat;
    WriterFormat m_formatBeforeRaised;
    bool m_inLink = false;
    QString m_linkURL;

    TextFont m_bodyFont;
    std::vector<QString> m_fonts;
    std::vector<QColor> m_colors;
    std::vector<ListDef> m_lists;
    NameRegistry m_names;
    std::vector<RtfAttachmentFile> m_files;
    // By the address of a run's attribute set: the text, and so its runs' records, outlive the writer.
    std::unordered_map<const TextAttributes*, WriterFormat> m_runFormats;
    bool m_failed = false;
};

int RtfWriterImpl::fontIndex(const TextAttributes& attributes) const
{
    const QString name = fontNameFor(fontOf(attributes));
    const auto it = std::find(m_fonts.begin(), m_fonts.end(), name);
    return int(it - m_fonts.begin());
}

int RtfWriterImpl::colorIndex(const TextAttributes& attributes) const
{
    if (attributes.colorRole != ColorRole::custom || !attributes.color.isValid())
        return 0;
    const QColor rgb = attributes.color.toRgb();
    for (size_t i = 0; i < m_colors.size(); ++i) {
        if (m_colors[i].rgb() == rgb.rgb())
            return int(i) + 2; // after "auto" and the white the text system always lists
    }
    return 0;
}

int RtfWriterImpl::listIndex(const QList<TextList>& lists, bool create)
{
    const QList<TextList> levels = lists.mid(0, 9);
    for (size_t i = 0; i < m_lists.size(); ++i) {
        ListDef& def = m_lists[i];
        const qsizetype shared = std::min(def.levels.size(), levels.size());
        bool same = true;
        for (qsizetype j = 0; j < shared && same; ++j)
            same = def.levels[j] == levels[j];
        if (same) {
            if (create && levels.size() > def.levels.size())
                def.levels = levels;
            return int(i);
        }
    }
    if (!create)
        return -1;
    m_lists.push_back(ListDef{levels, {}});
    return int(m_lists.size()) - 1;
}

void RtfWriterImpl::collectTables()
{
    m_fonts.clear();
    m_bodyFont = bodyFontOf(m_text);
    std::unordered_set<const TextAttributes*> seen; // each distinct record once
    for (const AttributedText::Run& run : m_text.runs()) {
        if (!seen.insert(&run.attributes.get()).second)
            continue;
        const QString name = fontNameFor(fontOf(run.attributes));
        if (std::find(m_fonts.begin(), m_fonts.end(), name) == m_fonts.end())
            m_fonts.push_back(name);
        if (run.attributes->colorRole == ColorRole::custom && run.attributes->color.isValid()) {
            const QColor rgb = run.attributes->color.toRgb();
            if (std::none_of(m_colors.begin(), m_colors.end(), [&](const QColor& c) { return c.rgb() == rgb.rgb(); }))
                m_colors.push_back(rgb);
        }
        if (!run.attributes->paragraph.textLists.isEmpty())
            listIndex(run.attributes->paragraph.textLists, true);
    }
    if (m_fonts.empty())
        m_fonts.push_back(QStringLiteral(".SFNS-Regular"));
    // Tables the reader would refuse are not written.
    const size_t cap = size_t(RtfLimits::maxTableEntries) - 2;
    if (m_fonts.size() > cap || m_colors.size() > cap || m_lists.size() > cap)
        m_failed = true;
}

void RtfWriterImpl::writeHeader()
{
    m_out += "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl";
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        m_out += "\\f";
        number(static_cast<long long>(i));
        m_out += fontFamilyClass(m_fonts[i]);
        m_out += "\\fcharset0 ";
        writeEscapedAscii(m_fonts[i]);
        m_out += ';';
    }
    m_out += "}\n{\\colortbl;\\red255\\green255\\blue255;";
    for (const QColor& color : m_colors) {
        m_out += "\\red";
        number(color.red());
        m_out += "\\green";
        number(color.green());
        m_out += "\\blue";
        number(color.blue());
        m_out += ';';
    }
    m_out += "}\n{\\*\\expandedcolortbl;;";
    for (const QColor& color : m_colors) {
        m_out += "\\csgenericrgb\\c";
        number(std::lround(color.red() * 100000.0 / 255.0));
        m_out += "\\c";
        number(std::lround(color.green() * 100000.0 / 255.0));
        m_out += "\\c";
        number(std::lround(color.blue() * 100000.0 / 255.0));
        m_out += ';';
    }
    m_out += "}\n";
    writeListTables();
}

void RtfWriterImpl::writeListTables()
{
    if (m_lists.empty())
        return;
    m_out += "{\\*\\listtable";
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const ListDef& def = m_lists[i];
        m_out += "{\\list\\listtemplateid";
        number(static_cast<long long>(i) + 1);
        m_out += "\\listhybrid";
        for (qsizetype level = 0; level < def.levels.size(); ++level) {
            const TextList& list = def.levels[level];
            const MarkerKeyword keyword = findKeyword(list.markerFormat);
            const bool numbered = keyword.start >= 0 && isNumberingKeyword(keyword.keyword);
            const int code = numbered ? numberFormatCode(keyword.keyword) : 23;
            m_out += "{\\listlevel\\levelnfc";
            number(code);
            m_out += "\\levelnfcn";
            number(code);
            m_out += "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat";
            number(list.startingItemNumber);
            m_out += "\\levelspace360\\levelindent0{\\*\\levelmarker ";
            // A \\uc0 ends with the group that set it: each group states its own.
            m_afterUnicode = false;
            writeEscapedAscii(list.markerFormat);
            m_out += "}{\\leveltext\\leveltemplateid";
            number(static_cast<long long>(i) * 100 + level + 1);
            m_afterUnicode = false;
            if (numbered) {
                const QString drawn = drawnMarkerFormat(list.markerFormat);
                const QString prefix = drawn.left(keyword.start);
                const QString suffix = drawn.mid(keyword.start + keyword.length);
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\'%02x", int(std::min<qsizetype>(prefix.size() + suffix.size() + 1, 255)));
                m_out += buffer;
                writeText(prefix);
                std::snprintf(buffer, sizeof buffer, "\\'%02x", int(level));
                m_out += buffer;
                writeText(suffix);
                m_out += ";}{\\levelnumbers";
                std::snprintf(buffer, sizeof buffer, "\\'%02x", int(std::min<qsizetype>(prefix.size() + 1, 255)));
                m_out += buffer;
                m_out += ";}";
            } else {
                m_out += "\\'01";
                writeText(markerText(list, 1));
                m_out += ";}{\\levelnumbers;}";
            }
            m_out += "\\fi-360\\li";
            number(720 * (level + 1));
            m_out += "\\lin";
            number(720 * (level + 1));
            m_out += " }";
        }
        m_out += "{\\listname ;}\\listid";
        number(static_cast<long long>(i) + 1);
        m_out += '}';
        if (i + 1 < m_lists.size())
            m_out += '\n';
    }
    m_out += "}\n{\\*\\listoverridetable";
    for (size_t i = 0; i < m_lists.size(); ++i) {
        m_out += "{\\listoverride\\listid";
        number(static_cast<long long>(i) + 1);
        m_out += "\\listoverridecount0\\ls";
        number(static_cast<long long>(i) + 1);
        m_out += '}';
    }
    m_out += "}\n";
}

void RtfWriterImpl::writeEscapedAscii(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            m_out += '\\';
            m_out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            m_out += char(u);
        } else {
            writeUnicode(u);
        }
    }
    m_afterUnicode = false;
}

void RtfWriterImpl::writeParagraphStyle(const ParagraphStyle& style, int list, int level)
{
    if (!m_out.empty() && m_out.back() != '\n')
        m_out += '\n';
    m_out += "\\pard";
    for (const TabStop& stop : style.tabStops.isEmpty() ? textSystemDefaultTabStops() : style.tabStops) {
        switch (stop.alignment) {
        case TabAlignment::left: break;
        case TabAlignment::center: m_out += "\\tqc"; break;
        case TabAlignment::right: m_out += "\\tqr"; break;
        case TabAlignment::decimal: m_out += "\\tqdec"; break;
        }
        m_out += "\\tx";
        number(std::llround(std::clamp(stop.location, 0.0, 50000.0) * 20));
    }
    const long long left = std::llround(std::clamp(style.headIndent, -50000.0, 50000.0) * 20);
    const long long first = std::llround(std::clamp(style.firstLineHeadIndent, -50000.0, 50000.0) * 20) - left;
    if (left != 0) {
        m_out += "\\li";
        number(left);
    }
    if (first != 0) {
        m_out += "\\fi";
        number(first);
    }
    switch (style.alignment) {
    case TextAlignment::natural: break;
    case TextAlignment::left: m_out += "\\ql"; break;
    case TextAlignment::center: m_out += "\\qc"; break;
    case TextAlignment::right: m_out += "\\qr"; break;
    case TextAlignment::justified: m_out += "\\qj"; break;
    }
    const auto spacing = [&](const char* word, double points) {
        const long long twips = std::llround(std::clamp(points, 0.0, 50000.0) * 20);
        if (twips != 0) {
            m_out += word;
            number(twips);
        }
    };
    spacing("\\sb", style.paragraphSpacingBefore);
    spacing("\\sa", style.paragraphSpacing);
    writeLineSpacing(style.lineSpacing);
    m_out += "\\pardirnatural\\partightenfactor0\n";
    if (list >= 0) {
        m_out += "\\ls";
        number(list + 1);
        m_out += "\\ilvl";
        number(level);
    }
    m_out += '\n';
    m_afterUnicode = false;
}

// \sl with \slmult is what every reader knows: a multiple of the line, at least or exactly a
// height. The text system's own words carry what that cannot say beside it.
void RtfWriterImpl::writeLineSpacing(const LineSpacing& spacing)
{
    const auto twips = [](double points) { return std::llround(std::clamp(points, 0.0, 50000.0) * 20); };
    const long long multiple = std::llround(std::clamp(spacing.multiple, 0.0, 1000.0) * 240);
    const long long minimum = twips(spacing.minimumHeight);
    const long long maximum = twips(spacing.maximumHeight);
    const bool exactly = multiple == 0 && minimum > 0 && maximum == minimum;
    if (multiple > 0) {
        m_out += "\\sl";
        number(multiple);
        m_out += "\\slmult1";
    } else if (minimum > 0) {
        m_out += "\\sl";
        number(exactly ? -minimum : minimum);
        m_out += "\\slmult0";
    }
    if (multiple > 0 && minimum > 0) {
        m_out += "\\slminimum";
        number(minimum);
    }
    if (maximum > 0 && !exactly) {
        m_out += "\\slmaximum";
        number(maximum);
    }
    if (const long long leading = twips(spacing.leading); leading > 0) {
        m_out += "\\slleading";
        number(leading);
    }
}

WriterFormat RtfWriterImpl::formatFor(const TextAttributes& attributes) const
{
    WriterFormat wanted;
    wanted.font = fontIndex(attributes);
    const TextFont& font = fontOf(attributes);
    const double size = font.pointSize > 0 ? font.pointSize : 12.0;
    wanted.sizeMilli = int(std::lround(std::min(size, 10000.0) * 1000));
    wanted.bold = font.bold ? 1 : 0;
    wanted.italic = font.italic ? 1 : 0;
    wanted.underline = attributes.underlineStyle;
    wanted.strike = attributes.strikethroughStyle;
    wanted.color = colorIndex(attributes);
    wanted.superscript = std::clamp(attributes.superscript, -16, 16);
    wanted.baselineHalf = std::llround(std::clamp(attributes.baselineOffset, -10000.0, 10000.0) * 2);
    return wanted;
}

const WriterFormat& RtfWriterImpl::runFormatFor(const TextAttributes& runAttributes)
{
    auto known = m_runFormats.find(&runAttributes);
    if (known == m_runFormats.end())
        known = m_runFormats.emplace(&runAttributes, formatFor(runAttributes)).first;
    return known->second;
}

void RtfWriterImpl::writeFormat(WriterFormat wanted, bool complexScript)
{
    if (complexScript) {
        wanted.assocBold = wanted.bold;
        wanted.assocItalic = wanted.italic;
        wanted.assocSizeMilli = wanted.sizeMilli;
    } else {
        wanted.assocBold = m_format.assocBold;
        wanted.assocItalic = m_format.assocItalic;
        wanted.assocSizeMilli = m_format.assocSizeMilli;
    }

    std::string block;
    if (wanted.font != m_format.font) {
        block += "\\f" + std::to_string(wanted.font);
    }
    // Other readers take \ab \ai \afs for complex-script text only after \rtlch (after \ltrch they
    // read them as \b \i \fs), so they go between the two, before the Latin ones.
    std::string associated;
    if (wanted.assocBold != m_format.assocBold)
        associated += wanted.assocBold ? "\\ab" : "\\ab0";
    if (wanted.assocItalic != m_format.assocItalic)
        associated += wanted.assocItalic ? "\\ai" : "\\ai0";
    if (wanted.assocSizeMilli != m_format.assocSizeMilli)
        associated += "\\afs" + std::to_string((wanted.assocSizeMilli + 250) / 500);
    if (!associated.empty())
        block += "\\rtlch" + associated + "\\ltrch";
    if (wanted.bold != m_format.bold)
        block += wanted.bold ? "\\b" : "\\b0";
    if (wanted.italic != m_format.italic)
        block += wanted.italic ? "\\i" : "\\i0";
    if (wanted.sizeMilli != m_format.sizeMilli) {
        block += "\\fs" + std::to_string((wanted.sizeMilli + 250) / 500);
        if (wanted.sizeMilli % 500 != 0)
            block += "\\fsmilli" + std::to_string(wanted.sizeMilli);
    }
    if (wanted.color != m_format.color)
        block += " \\cf" + std::to_string(wanted.color);
    if (wanted.underline != m_format.underline) {
        switch (wanted.underline) {
        case 0: block += " \\ulnone"; break;
        case 2: block += " \\ulth"; break;
        case 9: block += " \\uldb"; break;
        default: block += " \\ul"; break;
        }
    }
    if (wanted.strike != m_format.strike) {
        switch (wanted.strike) {
        case 0: block += " \\strike0\\striked0"; break;
        case 9: block += " \\striked1"; break;
        default: block += " \\strike"; break;
        }
    }
    if (wanted.baselineHalf != m_format.baselineHalf) {
        if (wanted.baselineHalf < 0)
            block += " \\dn" + std::to_string(-wanted.baselineHalf);
        else
            block += " \\up" + std::to_string(wanted.baselineHalf);
    }
    // Raised and lowered text is in a group of its own (see write), which ends it for every reader;
    // some take \nosupersub for nothing, others \super0 for \super.
    if (wanted.superscript != m_format.superscript) {
        if (wanted.superscript == 0)
            block += " \\nosupersub";
        else
            block += (wanted.superscript > 0 ? " \\super" : " \\sub") +
                     (std::abs(wanted.superscript) > 1 ? std::to_string(std::abs(wanted.superscript)) : std::string());
    }
    m_format = wanted;
    if (block.empty())
        return;
    if (!m_out.empty() && m_out.back() != '\n' && m_out.back() != '{')
        m_out += '\n';
    if (block.front() == ' ')
        block.erase(0, 1);
    m_out += block;
    m_out += ' ';
    m_afterUnicode = false;
}

void RtfWriterImpl::writeUnicode(char16_t c)
{
    if (!m_afterUnicode)
        m_out += "\\uc0";
    m_out += "\\u";
    number(c);
    m_out += ' ';
    m_afterUnicode = true;
}

void RtfWriterImpl::writeCharacter(char16_t c, char16_t next)
{
    const bool afterCarriageReturn = m_afterCarriageReturn;
    m_afterCarriageReturn = c == u'\r';
    if (c == u'\\' || c == u'{' || c == u'}') {
        m_out += '\\';
        m_out += char(c);
    } else if (c == u'\n' && afterCarriageReturn) {
        return; // CR LF ends one paragraph
    } else if (c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x0085) {
        writeParagraphEnd(c, next);
        return;
    } else if (c == u'\t' || (c >= 0x20 && c < 0x7F)) {
        m_out += char(c);
    } else if (const unsigned char byte = c >= 0x80 ? cp1252Byte(c) : 0) {
        static const char hex[] = "0123456789abcdef";
        m_out += "\\'";
        m_out += hex[byte >> 4];
        m_out += hex[byte & 15];
    } else {
        writeUnicode(c);
        return;
    }
    m_afterUnicode = false;
}

void RtfWriterImpl::writeParagraphEnd(char16_t c, char16_t next)
{
    // Every paragraph end is written as one, since other readers drop a \u13 or join the words.
    // One that is not a line feed says which character it was in a group other readers skip, so
    // the text reads back as it was.
    if (c != u'\n') {
        m_out += "{\\*\\pelloraparend\\uc0\\u";
        number(c);
        if (c == u'\r' && next == u'\n')
            m_out += "\\u10";
        m_out += " }";
    }
    m_out += "\\\n";
    m_afterUnicode = false;
}

void RtfWriterImpl::writeText(QStringView text, char16_t after)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        writeCharacter(text[i].unicode(), i + 1 < text.size() ? text[i + 1].unicode() : after);
}

void RtfWriterImpl::writeAttachment(const TextAttachment& attachment)
{
    if (int(m_files.size()) >= RtfLimits::maxAttachments) {
        m_failed = true;
        return;
    }
    const QString name = m_names.unique(safeAttachmentName(attachment.fileName));
    m_files.push_back(RtfAttachmentFile{name, attachment.contents});
    m_out += "{{\\NeXTGraphic ";
    m_out += name.toStdString();
    m_out += " \\width";
    number(std::llround(std::clamp(attachment.width, 0.0, 100000.0) * 20));
    m_out += " \\height";
    number(std::llround(std::clamp(attachment.height, 0.0, 100000.0) * 20));
    m_out += " \\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}";
    m_out += char(0xAC); // the text system's stand-in byte for the attachment character
    m_out += '}';
    m_afterUnicode = false;
}

void RtfWriterImpl::openLink(const QString& url)
{
    // The address goes in literally (searches for note links scan the stored bytes), its quotes
    // too, as other writers leave them: the address runs to the last quote. Only what would end
    // the field is escaped: control characters, and a quote before white space, which could be
    // taken for the address's end before a switch. Other characters outside ASCII are written as
    // \uN, which the reader turns back.
    QString safe;
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        const char16_t u = c.unicode();
        if (u == u'"' && i + 1 < url.size() && url[i + 1].isSpace())
            safe += QLatin1String("%22");
        else if (u < 0x20 || u == 0x7F)
            safe += QLatin1String("%") + QString::number(u, 16).rightJustified(2, u'0').toUpper();
        else
            safe += c;
    }
    m_out += "{\\field{\\*\\fldinst{HYPERLINK \"";
    writeEscapedAscii(safe);
    m_out += "\"}}{\\fldrslt ";
    m_savedFormat = m_format;
    m_inLink = true;
    m_linkURL = url;
    m_afterUnicode = false;
}

void RtfWriterImpl::openRaisedGroup()
{
    m_formatBeforeRaised = m_format;
    m_out += '{';
}

void RtfWriterImpl::closeRaisedGroup()
{
    m_out += '}';
    m_format = m_formatBeforeRaised; // the group's formatting ends with it
    m_afterUnicode = false;          // and so does a \uc0 stated in it
}

void RtfWriterImpl::closeLink()
{
    if (!m_inLink)
        return;
    m_out += "}}";
    m_format = m_savedFormat; // the group's formatting ends with it
    m_inLink = false;
    m_linkURL.clear();
    m_afterUnicode = false;
}

std::optional<RtfWriteResult> RtfWriterImpl::write()
{
    collectTables();
    if (m_failed)
        return std::nullopt;
    m_out.reserve(size_t(m_text.length()) + 1024);
    writeHeader();

    const QString& string = m_text.string();
    bool firstParagraph = true;
    ParagraphStyle currentStyle;

    for (const ParagraphSpan& paragraph : paragraphsIn(string, 0, m_text.length())) {
        if (paragraph.start >= paragraph.end && !(firstParagraph && m_text.isEmpty()))
            continue;
        const ParagraphStyle style = m_text.isEmpty() ? ParagraphStyle{} : m_text.attributesAt(paragraph.start).paragraph;
        const int list = style.textLists.isEmpty() ? -1 : listIndex(style.textLists, false);
        const int level = list < 0 ? 0 : int(std::min<qsizetype>(style.textLists.size(), 9)) - 1;
        if (firstParagraph || style != currentStyle) {
            writeParagraphStyle(style, list, level);
            currentStyle = style;
        }
        firstParagraph = false;
        if (m_text.isEmpty())
            break;

        if (list >= 0 && paragraph.contentEnd > paragraph.start) {
            ListDef& def = m_lists[size_t(list)];
            def.counters.resize(size_t(def.levels.size()), 0);
            def.counters[size_t(level)] += 1;
            std::fill(def.counters.begin() + level + 1, def.counters.end(), 0);
            const TextList& levelList = def.levels[level];
            const int itemNumber = levelList.startingItemNumber + def.counters[size_t(level)] - 1;
            const QString marker = markerText(levelList, itemNumber);
            TextAttributes markerAttributes = m_text.attributesAt(paragraph.start);
            markerAttributes.superscript = 0; // raised text is written in a group of its own
            writeFormat(formatFor(markerAttributes), holdsComplexScript(marker));
            m_out += "{\\listtext\t";
            writeText(marker);
            m_out += "\t}";
            m_afterUnicode = false;
        }

        ComplexScriptRuns scripts(QStringView(string).mid(paragraph.start, paragraph.end - paragraph.start));
        int position = paragraph.start;
        while (position < paragraph.end) {
            const AttributedText::Run& run = m_text.runAt(position);
            const int end = std::min(run.end(), paragraph.end);
            const TextAttributes& attributes = run.attributes;
            if (m_inLink && attributes.link != m_linkURL)
                closeLink();
            if (!m_inLink && !attributes.link.isEmpty()) {
                openLink(attributes.link);
            }
            const QStringView runText = QStringView(string).mid(position, end - position);
            const bool raised = std::clamp(attributes.superscript, -16, 16) != 0;
            if (raised)
                openRaisedGroup();
            writeFormat(runFormatFor(attributes), scripts.takesComplexScript(position - paragraph.start, end - paragraph.start));
            const char16_t after = end < string.size() ? string[end].unicode() : 0;
            if (attributes.attachment) {
                for (int i = position; i < end; ++i) {
                    if (string[i] == QChar(kAttachmentCharacter))
                        writeAttachment(*attributes.attachment);
                    else
                        writeCharacter(string[i].unicode(), i + 1 < string.size() ? string[i + 1].unicode() : 0);
                }
            } else {
                writeText(runText, after);
            }
            if (raised)
                closeRaisedGroup();
            position = end;
        }
        closeLink();
        if (m_failed || m_out.size() > size_t(RtfLimits::maxInputBytes))
            return std::nullopt;
    }
    m_out += '}';
    if (m_failed || m_out.size() > size_t(RtfLimits::maxInputBytes))
        return std::nullopt;
    RtfWriteResult result;
    result.rtf = QByteArray(m_out.data(), qsizetype(m_out.size()));
    result.attachments = std::move(m_files);
    return result;
}

} // namespace

std::optional<RtfWriteResult> writeRtf(const AttributedText& text)
{
    return RtfWriterImpl(text).write();
}

} // namespace pellora
