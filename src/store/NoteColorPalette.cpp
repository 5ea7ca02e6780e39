/*
 * Holds the fixed set of eight note colours as one shared, read-only list.
 */
#include "store/NoteColorPalette.h"

namespace pellora {

const std::vector<NoteColor>& noteColorPalette()
{
    // A function-local static is built on the first call, even when several threads call together,
    // and the returned reference then stays valid until exit.
    static const std::vector<NoteColor> palette {
        { QStringLiteral("Yellow"), QStringLiteral("#fef08a") },
        { QStringLiteral("Blue"), QStringLiteral("#93c5fd") },
        { QStringLiteral("Green"), QStringLiteral("#86efac") },
        { QStringLiteral("Pink"), QStringLiteral("#f9a8d4") },
        { QStringLiteral("Purple"), QStringLiteral("#c4b5fd") },
        { QStringLiteral("Orange"), QStringLiteral("#fdba74") },
        { QStringLiteral("Red"), QStringLiteral("#fca5a5") },
        { QStringLiteral("Teal"), QStringLiteral("#5eead4") },
    };
    return palette;
}

} // namespace pellora
