/*
 * Turns the 8-bit text of an RTF document into UTF-16 through ICU converters. The constructor
 * settles the code page once, opens its converter and, for a single-byte page, fills a lookup
 * table. After that, decode uses the table, the converter, or Latin-1 when no converter could be
 * opened. Each decode call starts afresh, so a multi-byte character has to arrive whole in one
 * call.
 */
#include "richtext/document/RtfCodePage.h"

#include <unicode/ucnv.h>

#include <array>

namespace pellora {

namespace {

// The one list of known code pages: supports and the constructor's fallback both rest on the
// nullptr it gives for others.
const char* converterName(int codePage)
{
    switch (codePage) {
    case 437: return "ibm-437";
    case 850: return "ibm-850";
    case 874: return "windows-874";
    case 932: return "windows-31j";
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 10007: return "x-mac-cyrillic";
    case 10029: return "x-mac-centraleurroman";
    default: return nullptr;
    }
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

} // namespace

// Defined here so that the header needs no ICU types. The table is filled only when singleByte is
// true.
struct RtfCodePage::Converter {
    std::unique_ptr<UConverter, ConverterCloser> handle;
    bool singleByte = false;
    std::array<char16_t, 256> table{};
};

// An unknown number becomes 1252 before the open, because ucnv_open takes a null name as a request
// for the default converter.
RtfCodePage::RtfCodePage(int codePage)
    : m_codePage(converterName(codePage) ? codePage : 1252)
    , m_converter(std::make_unique<Converter>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_converter->handle.reset(ucnv_open(converterName(m_codePage), &status));
    if (U_FAILURE(status) || !m_converter->handle) {
        m_converter->handle.reset();
        m_codePage = 1252;
        // ICU calls do nothing while the status holds a failure, so it is cleared before the
        // second open.
        status = U_ZERO_ERROR;
        m_converter->handle.reset(ucnv_open("windows-1252", &status));
        if (U_FAILURE(status))
            m_converter->handle.reset();
    }
    // Single-byte code pages decode through a table: the common case stays cheap.
    if (m_converter->handle && ucnv_getMaxCharSize(m_converter->handle.get()) == 1) {
        m_converter->singleByte = true;
        for (int byte = 0; byte < 256; ++byte) {
            const char in = char(byte);
            UChar out[4];
            status = U_ZERO_ERROR;
            // Each byte is decoded on its own, with no state from the one before; one that fails
            // or does not give exactly one unit is stored as U+FFFD.
            ucnv_reset(m_converter->handle.get());
            const int32_t n = ucnv_toUChars(m_converter->handle.get(), out, 4, &in, 1, &status);
            m_converter->table[size_t(byte)] = (U_SUCCESS(status) && n == 1) ? char16_t(out[0]) : char16_t(0xFFFD);
        }
    }
}

// Defaulted here, where Converter is complete, as unique_ptr needs to delete it.
RtfCodePage::~RtfCodePage() = default;

void RtfCodePage::decode(const char* bytes, int size, QString& out)
{
    if (size <= 0)
        return;
    if (m_converter->singleByte) {
        const qsizetype base = out.size();
        out.resize(base + size);
        QChar* target = out.data() + base;
        // The cast matters where char is signed: byte 0xE9 would otherwise be -23 and index
        // outside the table.
        for (int i = 0; i < size; ++i)
            target[i] = QChar(m_converter->table[size_t(static_cast<unsigned char>(bytes[i]))]);
        return;
    }
    if (!m_converter->handle) {
        out += QString::fromLatin1(bytes, size);
        return;
    }
    // Every byte yields at most two UTF-16 units, plus a margin for a sequence cut at the end.
    const qsizetype base = out.size();
    // Three bytes make room for 10 units; the last resize trims that to the units written.
    out.resize(base + 2 * qsizetype(size) + 4);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(m_converter->handle.get());
    const int32_t n = ucnv_toUChars(m_converter->handle.get(), reinterpret_cast<UChar*>(out.data() + base),
                                    int32_t(2 * size + 4), bytes, size, &status);
    // On failure the text drops back to its old length, keeping what the caller had before.
    out.resize(base + (U_SUCCESS(status) ? n : 0));
}

bool RtfCodePage::supports(int codePage)
{
    return converterName(codePage) != nullptr;
}

// Each page returned here has a converter name. Charsets not listed, 0 among them, give 0, which
// is not a code page itself.
int RtfCodePage::codePageForCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

} // namespace pellora
