/*
 * Sets a label's plain text and its accessible name together, so what is seen and heard agree.
 */
#include "base/views/LabelledValue.h"

#include <QLabel>

namespace pellora {

void showLabelledValue(QLabel& label, const QString& caption, const QString& value)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(value);
    label.setAccessibleName(value.isEmpty() ? caption : caption + QStringLiteral(": ") + value);
}

} // namespace pellora
