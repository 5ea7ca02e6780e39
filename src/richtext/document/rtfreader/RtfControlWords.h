#pragma once

// The kinds of control words and the sets of destinations they are known in.

#include "richtext/document/rtfreader/RtfParserState.h"

#include <cstdint>

namespace pellora::rtfreader {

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

} // namespace pellora::rtfreader
