#pragma once

#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace pellora {

// The app's icon at `size` pixels square with rounded corners of `cornerRadius`: the window
// icon when the app has one, else a drawn stand-in.
QPixmap appIconPixmap(int size, int cornerRadius);

// The colour of a label's text: the window's, the secondary grey, green for success, red for danger.
// Kept when the app's palette changes.
enum class Tone { primary, secondary, success, danger };
void setTone(QWidget* widget, Tone tone);

// A wrapped line of small secondary text under a control.
QLabel* captionLabel(const QString& text, QWidget* parent);


} // namespace pellora
