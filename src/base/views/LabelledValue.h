#pragma once

#include <QString>

class QLabel;

namespace pellora {

// Shows `value` ("12", "Downloaded") in a label that sits beside its caption ("Notes Count",
// "Status"). Its accessible name is the caption and the value ("Notes Count: 12"), so a screen
// reader hears the value and not the caption twice; the caption alone while there is no value.
// The value is shown as plain text.
void showLabelledValue(QLabel& label, const QString& caption, const QString& value);

} // namespace pellora
