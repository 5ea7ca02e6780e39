#pragma once

namespace pellora {

// What a lead byte allows of the bytes after it in well-formed UTF-8: no overlong forms, no
// surrogates, nothing past U+10FFFF. Every byte after the lead lies in 0x80–0xBF; the second is
// narrowed further after E0, ED, F0 and F4.
struct Utf8Lead {
    int length = 0; // bytes in the character, the lead included; 0 when the byte starts none
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;

    // Whether `byte` may stand at `index` (1 … length - 1) of the character.
    constexpr bool allows(int index, unsigned char byte) const
    {
        const unsigned char low = index == 1 ? secondLow : 0x80;
        const unsigned char high = index == 1 ? secondHigh : 0xBF;
        return byte >= low && byte <= high;
    }
};

constexpr Utf8Lead utf8Lead(unsigned char lead)
{
    if (lead < 0x80)
        return {1};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4};
    return {};
}

} // namespace pellora
