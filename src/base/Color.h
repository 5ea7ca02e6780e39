#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace pellora {

// Display colours from the colour strings notes store ("#fef08a").
struct Color {
    // Strips everything but letters, marks and numbers from both ends, reads the rest as a
    // hexadecimal number (an optional 0x prefix; reading stops at the first non-digit, and no
    // digit at all reads as 0) and, when the stripped text is 6 or 8 characters long, gives the
    // opaque sRGB colour of its low three bytes. With 8 digits the leading byte is dropped.
    // Anything else, or no string, gives no colour.
    static std::optional<QColor> fromHex(const std::optional<QString>& hex);

    // How far two opaque colours stand apart to the eye, as the web's contrast guidelines count
    // it: from 1 (the same) to 21 (black on white).
    static double contrastRatio(const QColor& one, const QColor& other);
};

} // namespace pellora
