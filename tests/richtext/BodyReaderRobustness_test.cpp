// Bodies arrive from archives and sync: the readers must refuse or survive anything.
#include "fuzz/BodyReaderFuzzCheck.h"
#include "richtext/document/FlatRtfd.h"
#include "store/body/NoteBody.h"
#include "richtext/document/RtfReader.h"
#include "richtext/document/RtfdDocument.h"

#include "BodyTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <random>

using namespace pellora;

namespace {

// Writes the value as four bytes, least significant first: 3 becomes 03 00 00 00.
void appendWord(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A flat RTFD root table of blobs (name -> contents).
QByteArray flatRtfd(const QList<QPair<QByteArray, QByteArray>>& files)
{
    // The header is the four letters and the words 0 and 3; the root table then begins with its
    // entry count. The table keeps its parts apart, first the names, then the sizes, then the
    // values, so the three loops must go through the files in the same order.
    QByteArray out("rtfd", 4);
    appendWord(out, 0);
    appendWord(out, 3);
    appendWord(out, quint32(files.size()));
    for (const auto& file : files) {
        appendWord(out, quint32(file.first.size()));
        out += file.first;
    }
    // A size covers the value's tag and length words as well as its contents, hence the 8: the
    // contents "PNG" give 11.
    for (const auto& file : files)
        appendWord(out, quint32(file.second.size() + 8));
    for (const auto& file : files) {
        appendWord(out, 1);
        appendWord(out, quint32(file.second.size()));
        out += file.second;
    }
    return out;
}

} // namespace

TEST(BodyReaderRobustness, DeepNestingIsRefusedBeforeAnyWork)
{
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "text" + QByteArray(100000, '}') + "}";
    EXPECT_EQ(readRtf(deep).error, RtfReadError::tooDeep);
    // Groups inside a destination that the reader skips count towards the depth too, even though
    // none of their text is wanted.
    const QByteArray deepSkipped = "{\\rtf1 {\\*\\unknown " + QByteArray(100000, '{') + "}}";
    EXPECT_EQ(readRtf(deepSkipped).error, RtfReadError::tooDeep);
    EXPECT_FALSE(attributedText(deep).has_value());

    const int allowed = RtfLimits::maxGroupDepth - 1; // inside the document's own group
    // With the outer brace this makes maxGroupDepth groups in all, a depth that must still be
    // read.
    const QByteArray nested = "{\\rtf1 " + QByteArray(allowed, '{') + "deep" + QByteArray(allowed, '}') + "}";
    const RtfReadResult ok = readRtf(nested);
    ASSERT_TRUE(ok.text.has_value());
    EXPECT_EQ(ok.text->string(), QStringLiteral("deep"));
}

TEST(BodyReaderRobustness, HostileRtfReadsWithoutHarm)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        std::optional<QString> text; // nothing: only that it does not fail
    };
    // Some expected texts need working out. \bin3 takes the three bytes after its delimiting
    // space, here the two braces and the backslash, so the b left over is text. A negative unicode
    // value has 65536 added: 65536 - 3913 is 61623, or U+F0B7, and the ? after it is the skipped
    // fallback. The huge fallback count drops only the 16 letters a to p, so the count is capped.
    // The nul case passes its length, 11, because the literal would otherwise end at the nul.
    const Case cases[] = {
        {"binary skip past the end", "{\\rtf1 a\\bin999999999 b}", QStringLiteral("a")},
        {"binary data is not text", "{\\rtf1 a\\bin3 {}\\b}", QStringLiteral("ab")},
        {"negative unicode value", "{\\rtf1 \\u-3913 ?x}", QStringLiteral("\uF0B7x")},
        {"huge fallback count", "{\\rtf1\\uc99999 \\u65 abcdefghijklmnopqrstuvwxyz}", QStringLiteral("Aqrstuvwxyz")},
        {"fallback ends with its group", "{\\rtf1 {\\uc5\\u66 ab}cd}", QStringLiteral("Bcd")},
        {"bad hex escape", "{\\rtf1 \\'zz x\\'4}", std::nullopt},
        {"trailing backslash", "{\\rtf1 text\\", QStringLiteral("text")},
        {"unclosed groups", "{\\rtf1 {\\b bold {\\i both", QStringLiteral("bold both")},
        {"text after the document", "{\\rtf1 in}} out", QStringLiteral("in")},
        {"very long control word", "{\\rtf1 \\" + QByteArray(5000, 'x') + "123 after}", QStringLiteral("after")},
        {"huge parameters", "{\\rtf1\\fs99999999999999\\f2147483647\\cf-9\\ls-5\\ilvl99\\li-2147483648\\fi999999999 x}",
         QStringLiteral("x")},
        {"list override without a list", "{\\rtf1\\ls7\\ilvl3 {\\listtext\t-\t}item\\par}", QStringLiteral("\t-\titem\n")},
        {"field without an address", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK}{\\fldrslt x}}}", QStringLiteral("x")},
        {"stray field result", "{\\rtf1 {\\fldrslt y}}", QStringLiteral("y")},
        {"attachment outside the text", "{\\rtf1 {\\fonttbl{{\\NeXTGraphic a.png}}}z}", QStringLiteral("z")},
        {"nul bytes", QByteArray("{\\rtf1 a\0b}", 11), std::nullopt},
        {"lone surrogates", "{\\rtf1\\uc0 \\u55357 x\\u56836 }", QString(QChar(0xD83D)) + u'x' + QChar(0xDE04)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RtfReadResult result = readRtf(c.rtf);
        EXPECT_EQ(result.error, RtfReadError::none);
        ASSERT_TRUE(result.text.has_value());
        if (c.text) {
            EXPECT_EQ(result.text->string(), *c.text);
        }
        // The same bytes go through the fuzzer's check, which returns an empty string when it
        // finds no problem.
        const std::string problem = fuzz::checkBodyReader(reinterpret_cast<const std::uint8_t*>(c.rtf.constData()),
                                                          std::size_t(c.rtf.size()));
        EXPECT_EQ(problem, std::string());
    }
}

TEST(BodyReaderRobustness, RoundTripCheckPassesBodiesThatKeepTheirParagraphEnds)
{
    // A save keeps each paragraph end's own character (CR, CR LF, U+2029, U+0085), so the check
    // the fuzzer runs asks for the very same text back and passes these bodies.
    const struct {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"carriage return", "{\\rtf1\\uc0 a\\u13 b}", QStringLiteral("a\rb")},
        {"carriage return and line feed", "{\\rtf1\\uc0 a\\u13\\u10 b}", QStringLiteral("a\r\nb")},
        {"paragraph separator and next line", "{\\rtf1\\uc0 a\\u8233 b\\u133 c}", QStringLiteral(u"a\u2029b\u0085c")},
        {"named paragraph end", "{\\rtf1 a{\\*\\pelloraparend\\uc0\\u13 }\\par b}", QStringLiteral("a\rb")},
        {"line feeds and a line break", "{\\rtf1 a\\par b\\line c\\par}", QStringLiteral(u"a\nb\u2028c\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readRtf(c.rtf).text.value_or(AttributedText()).string(), c.text);
        EXPECT_EQ(fuzz::checkBodyReader(reinterpret_cast<const std::uint8_t*>(c.rtf.constData()), std::size_t(c.rtf.size())),
                  std::string());
    }
}

TEST(BodyReaderRobustness, TablesAreCapped)
{
    QByteArray fonts = "{\\rtf1{\\fonttbl";
    // The loop includes its upper bound, so the table gets one entry more than the limit.
    for (int i = 0; i <= RtfLimits::maxTableEntries; ++i)
        fonts += "\\f" + QByteArray::number(i) + " F;";
    fonts += "}x}";
    EXPECT_EQ(readRtf(fonts).error, RtfReadError::tooManyEntries);

    QByteArray colors = "{\\rtf1{\\colortbl" + QByteArray(RtfLimits::maxTableEntries + 1, ';') + "}x}";
    EXPECT_EQ(readRtf(colors).error, RtfReadError::tooManyEntries);

    // Tab stops: as many in a paragraph as other writers allow, and distinct sets of them as the
    // other tables' entries.
    QByteArray stops = "{\\rtf1\\pard";
    // Three times the limit of distinct stops. The surplus is dropped and the read succeeds,
    // unlike an overfull table, which fails the whole read.
    for (int i = 1; i <= 3 * RtfLimits::maxTabStops; ++i)
        stops += "\\tx" + QByteArray::number(i * 20);
    stops += " a\\par}";
    const RtfReadResult manyStops = readRtf(stops);
    ASSERT_TRUE(manyStops.text.has_value());
    EXPECT_EQ(manyStops.text->attributesAt(0).paragraph.tabStops.size(), RtfLimits::maxTabStops);
    QByteArray sets = "{\\rtf1";
    // \pard clears the stops of the paragraph before, so each paragraph has a single stop at a new
    // position and brings a set of its own.
    for (int i = 1; i <= RtfLimits::maxTableEntries + 1; ++i)
        sets += "\\pard\\tx" + QByteArray::number(i) + " a\\par";
    sets += "}";
    EXPECT_EQ(readRtf(sets).error, RtfReadError::tooManyEntries);

    EXPECT_EQ(readRtf("plain text").error, RtfReadError::notRtf);
    EXPECT_EQ(readRtf("").error, RtfReadError::notRtf);
}

TEST(BodyReaderRobustness, AttachmentNamesOnlySelectEntriesOfTheContainer)
{
    // The name is looked up in the container's own table; nothing outside it is ever read.
    const QByteArray rtf = "{\\rtf1 {{\\NeXTGraphic ../../etc/hostname \\width20 \\height20\n}\xac}"
                           "{{\\NeXTGraphic inside.png\n}\xac}}";
    // The container has an entry called hostname, the last part of the path above, so a lookup
    // that dropped the folders would find it. The whole name has to match; the unmatched
    // attachment keeps its name and its character but has no contents.
    const std::optional<AttributedText> text =
        readRtfd(flatRtfd({{"TXT.rtf", rtf}, {"inside.png", "PNG"}, {"hostname", "not this"}}));
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->string(), QStringLiteral("\uFFFC\uFFFC"));
    EXPECT_EQ(text->attributesAt(0).attachment->fileName, QStringLiteral("../../etc/hostname"));
    EXPECT_TRUE(text->attributesAt(0).attachment->contents.isEmpty());
    EXPECT_EQ(text->attributesAt(1).attachment->contents, QByteArray("PNG"));
    // Sizes in the RTF are in twips, 20 to a point, so \width20 is 1 point.
    EXPECT_EQ(text->attributesAt(0).attachment->width, 1.0);
}

TEST(BodyReaderRobustness, MalformedFlatRtfdIsRefused)
{
    const QByteArray good = flatRtfd({{"TXT.rtf", "{\\rtf1 ok}"}});
    ASSERT_TRUE(readRtfd(good).has_value());
    EXPECT_EQ(readRtfd(good)->string(), QStringLiteral("ok"));

    // Written by hand because flatRtfd() does not produce this form of value: after tag 1 comes
    // 0x80000000 where the plain form has the length, then the length, the number of padding
    // bytes, the padding and the contents.
    QByteArray padded("rtfd", 4);
    appendWord(padded, 0);
    appendWord(padded, 3);
    appendWord(padded, 1);
    appendWord(padded, 7);
    padded += "TXT.rtf";
    const QByteArray rtf = "{\\rtf1 padded}";
    // Four words, or 16 bytes, stand before the padding: 16 + 5 + 14 bytes of RTF make 35.
    appendWord(padded, quint32(16 + 5 + rtf.size()));
    appendWord(padded, 1);
    appendWord(padded, 0x80000000u);
    appendWord(padded, quint32(rtf.size()));
    appendWord(padded, 5);
    padded += QByteArray(5, '\0') + rtf;
    ASSERT_TRUE(readRtfd(padded).has_value());
    EXPECT_EQ(readRtfd(padded)->string(), QStringLiteral("padded"));

    struct Case {
        const char* name;
        QByteArray data;
    };
    // The length is given because the literal contains nuls. The count appended next claims
    // 4294967295 entries with no bytes behind it.
    QByteArray hugeCount("rtfd\0\0\0\0\3\0\0\0", 12);
    appendWord(hugeCount, 0xFFFFFFFFu);
    QByteArray sizeBeyondData = good;
    // Offset 27 comes after the 12 header bytes, the count, the name length and the seven letters
    // of the name. It is the low byte of the size, raised from 18 to 127 while the data has only
    // 49 bytes in all.
    sizeBeyondData[12 + 4 + 4 + 7] = char(0x7F); // the size word of TXT.rtf
    QByteArray unknownTag = good;
    unknownTag[12 + 4 + 4 + 7 + 4] = char(9);
    QByteArray wrongVersion = good;
    wrongVersion[4] = char(1);
    QByteArray nested("rtfd", 4);
    appendWord(nested, 0);
    appendWord(nested, 3);
    // Folders inside folders, deeper than the limit.
    QByteArray inner;
    appendWord(inner, 0); // an empty table
    // Builds from the innermost table outwards, since each level needs the size of the one inside
    // it. A folder's value is its tag, 3, followed directly by the table, so its size adds 4 and
    // not 8.
    for (int depth = 0; depth <= FlatRtfdLimits::maxDepth + 1; ++depth) {
        QByteArray table;
        appendWord(table, 1);
        appendWord(table, 1);
        table += "d";
        appendWord(table, quint32(inner.size() + 4));
        appendWord(table, 3);
        table += inner;
        inner = table;
    }
    nested += inner;
    const Case cases[] = {
        {"truncated header", QByteArray("rtfd\0\0", 6)},
        {"entry count beyond the data", hugeCount},
        {"value size beyond the data", sizeBeyondData},
        {"unknown value tag", unknownTag},
        {"unknown version", wrongVersion},
        {"trailing bytes", good + "x"},
        {"no text file", flatRtfd({{"other.rtf", "{\\rtf1 x}"}})},
        {"text file not RTF", flatRtfd({{"TXT.rtf", "plain"}})},
        {"folders nested too deep", nested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readRtfd(c.data).has_value());
        EXPECT_FALSE(attributedText(c.data).has_value());
    }
    // The nested container also lacks a TXT.rtf, so the parser is asked directly to show that the
    // depth itself is refused.
    EXPECT_FALSE(parseFlatRtfd(nested).has_value());
}

TEST(BodyReaderRobustness, MutatedSamplesReadAndWriteBackConsistently)
{
    // A short, repeatable run of the fuzz target's check over mutations of the genuine samples.
    std::vector<QByteArray> corpus;
    const QDir dir(QStringLiteral(PELLORA_FIXTURES_DIR "/richtext"));
    for (const QString& name : dir.entryList({QStringLiteral("*.rtf"), QStringLiteral("*.flat-rtfd")}, QDir::Files))
        corpus.push_back(pellora::test::richTextFixture(name));
    // A missing folder gives an empty list, and the modulo below would then divide by zero.
    ASSERT_GE(corpus.size(), 25u);
    static const char* const tokens[] = {"{", "}", "\\", "\\'", "\\u", "\\par", "\\pard", "\\ls1", "\\f", "\\fs",
                                         "\\*", "{\\fldrslt ", "{{\\NeXTGraphic a.png ", "\xac", "{\\listtext\t", "\n",
                                         "{\\pict\\pngblip 89504e470d0a1a0a", "\\qc", "\\super", "\\dbch\\afs40 "};
    // A fixed seed gives the same sequence on every run. Adding or removing a draw below changes
    // the inputs that come after it.
    std::mt19937 random(20240611);
    int checked = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray data = corpus[random() % corpus.size()];
        // The condition draws a new number before each edit, so a sample gets at least one edit
        // and at most four.
        for (int edit = 0; edit < 1 + int(random() % 4); ++edit) {
            // An earlier cut can leave no bytes, and the modulo must not run with a size of zero.
            const qsizetype at = data.isEmpty() ? 0 : qsizetype(random() % quint32(data.size()));
            switch (random() % 4) {
            case 0: data[at] = char(random()); break;
            case 1: data.insert(at, tokens[random() % std::size(tokens)]); break;
            case 2: data.remove(at, qsizetype(random() % 32)); break;
            default: data.truncate(at); break;
            }
        }
        const std::string problem =
            fuzz::checkBodyReader(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
        // Stops at the first problem and prints the mutated bytes as Base64, so the input can be
        // rebuilt without repeating the rounds.
        ASSERT_EQ(problem, std::string()) << "input: " << data.toBase64().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 1500);
}
