// The lead-byte table that the JSON reader and the language engine's text stream both check
// UTF-8 with, held against Qt's own well-formedness check over every sequence that can tell them
// apart: every one- and two-byte sequence, every three-byte one with a three- or four-byte lead,
// and four-byte ones across the edges of the continuation range.
#include "base/Utf8Lead.h"

#include <QByteArray>
#include <QByteArrayView>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace pellora;

namespace {

// Whole characters and nothing else, by the table alone.
bool wellFormed(const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const Utf8Lead lead = utf8Lead(static_cast<unsigned char>(bytes[at]));
        if (lead.length == 0 || at + lead.length > bytes.size())
            return false;
        for (int i = 1; i < lead.length; ++i)
            if (!lead.allows(i, static_cast<unsigned char>(bytes[at + i])))
                return false;
        at += lead.length;
    }
    return true;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

TEST(Utf8Lead, AgreesWithQtOnEverySequenceThatCouldDiffer)
{
    int differences = 0;
    const auto compare = [&](const QByteArray& bytes) {
        if (wellFormed(bytes) != QByteArrayView(bytes).isValidUtf8() && ++differences <= 10)
            ADD_FAILURE() << "differs on " << bytes.toHex(' ').constData();
    };
    for (int a = 0; a < 256; ++a) {
        compare(bytesOf({a}));
        for (int b = 0; b < 256; ++b) {
            compare(bytesOf({a, b}));
            if (a >= 0xE0)
                for (int c = 0; c < 256; ++c)
                    compare(bytesOf({a, b, c}));
        }
    }
    for (int a = 0xF0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (const int c : {0x7F, 0x80, 0xBF, 0xC0})
                for (const int d : {0x7F, 0x80, 0xBF, 0xC0})
                    compare(bytesOf({a, b, c, d}));
    EXPECT_EQ(differences, 0);
}

TEST(Utf8Lead, NamesTheEdgesOfEachForm)
{
    const struct {
        const char* bytes;
        bool wellFormed;
    } cases[] = {
        {"\x7F", true},
        {"\xC1\xBF", false},         // overlong U+007F
        {"\xC2\x80", true},          // U+0080
        {"\xE0\x9F\xBF", false},     // overlong U+07FF
        {"\xE0\xA0\x80", true},      // U+0800
        {"\xED\x9F\xBF", true},      // U+D7FF
        {"\xED\xA0\x80", false},     // U+D800, a surrogate
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF0\x8F\xBF\xBF", false}, // overlong U+FFFF
        {"\xF0\x90\x80\x80", true},  // U+10000
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xE2\x82", false},         // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(wellFormed(QByteArray(c.bytes)), c.wellFormed) << QByteArray(c.bytes).toHex(' ').constData();
}

} // namespace
