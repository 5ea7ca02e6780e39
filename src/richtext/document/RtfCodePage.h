#pragma once

#include <QString>

#include <memory>

namespace pellora {

// Decodes the 8-bit text of an RTF document in one of its code pages (\ansicpgN, \fcharsetN).
// Unknown code pages fall back to Windows-1252, the code page the text system writes.
class RtfCodePage {
public:
    explicit RtfCodePage(int codePage);
    ~RtfCodePage();
    RtfCodePage(const RtfCodePage&) = delete;
    RtfCodePage& operator=(const RtfCodePage&) = delete;

    int codePage() const { return m_codePage; }
    // Appends the decoded bytes; bytes that do not decode become U+FFFD.
    void decode(const char* bytes, int size, QString& out);

    // Whether a code page number has a decoder here (others read as Windows-1252).
    static bool supports(int codePage);
    // The code page a font's \fcharset selects (0: use the document's code page).
    static int codePageForCharset(int charset);

private:
    struct Converter;
    int m_codePage;
    std::unique_ptr<Converter> m_converter;
};

} // namespace pellora
