#pragma once

#include <QString>

namespace pellora {

// Outside text (a note's title or tag, a file name, a server's message) put where Qt would read
// it as more than text, kept exactly as written.

// For a tooltip: Qt renders one as rich text whenever it looks like markup, so a title such as
// "<img src=…>" would load that file. Such a text is escaped into a paragraph; anything else is
// returned unchanged.
QString plainTextToolTip(const QString& text);

// For a button or menu item: each "&" doubled, so "R&D" shows as written instead of "RD" with an
// underlined D and a stray shortcut.
QString withoutMnemonic(const QString& text);

} // namespace pellora
