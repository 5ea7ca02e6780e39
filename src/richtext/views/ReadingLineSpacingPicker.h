#pragma once

#include "richtext/ReadingLineSpacing.h"

#include <QWidget>

class QComboBox;

namespace pellora {

class Settings;

// The "Line Spacing" picker of the settings window, bound to "readingLineSpacing": one item per
// spacing, in order, each showing its label.
class ReadingLineSpacingPicker : public QWidget {
    Q_OBJECT
public:
    explicit ReadingLineSpacingPicker(Settings& settings, QWidget* parent = nullptr);

    ReadingLineSpacing lineSpacing() const;

private:
    void showStoredValue();

    Settings& m_settings;
    QComboBox* m_picker = nullptr;
};

} // namespace pellora
