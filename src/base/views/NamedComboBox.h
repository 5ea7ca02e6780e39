#pragma once

#include <QComboBox>

namespace pellora {

// A combo box a screen reader hears as its name and its choice. On Linux Qt names a combo box by
// the text it shows, so "Line Spacing" was heard as "Normal" alone; this one's name is its
// accessible name. Qt's bridge passes no value on for it, so the choice shown is its text (text
// interface), and its list of choices is below it with the chosen one selected. Press and Show
// Menu open the list, as a click.
class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

} // namespace pellora
