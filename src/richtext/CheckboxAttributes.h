#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>

namespace pellora {

// The names of the two in-memory checkbox attributes (TextAttributes::checkboxID and
// checkboxState), shared by the editor, the read-only display and normalizeCheckboxes.
inline const QString& checkboxIDAttributeName()
{
    static const QString name = QStringLiteral("wrenfold.checkboxID");
    return name;
}
inline const QString& checkboxStateAttributeName()
{
    static const QString name = QStringLiteral("wrenfold.checkboxState");
    return name;
}

// A new box identity: a UUID in its 36-character upper-case form.
QString newCheckboxID();

// Gives every "☐"/"☑" without an identity a new identity and the state its character shows
// ("☑" done). Boxes that have an identity keep both attributes; nothing else changes.
void normalizeCheckboxes(AttributedText& text);

} // namespace pellora
