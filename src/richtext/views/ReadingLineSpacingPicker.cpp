/*
 * Keeps a combo box and one stored setting in step in both directions. The items are filled in and
 * the stored value is shown before the signals are connected, so building the picker writes
 * nothing to the settings.
 */
#include "richtext/views/ReadingLineSpacingPicker.h"

#include "base/Settings.h"
#include "base/views/NamedComboBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>

namespace pellora {

ReadingLineSpacingPicker::ReadingLineSpacingPicker(Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_picker(new NamedComboBox(this))
{
    for (const ReadingLineSpacing spacing : allReadingLineSpacings)
        m_picker->addItem(label(spacing), rawValue(spacing));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker->setAccessibleName(tr("Line Spacing"));
    layout->addRow(tr("Line Spacing"), m_picker);
    showStoredValue();

    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 while no item is selected, and there is then no value to store.
        if (index >= 0)
            m_settings.setReadingLineSpacing(m_picker->itemData(index).toString());
    });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKey::readingLineSpacing)
            showStoredValue();
    });
}

ReadingLineSpacing ReadingLineSpacingPicker::lineSpacing() const
{
    return readingLineSpacingFromRawValue(m_settings.readingLineSpacing());
}

void ReadingLineSpacingPicker::showStoredValue()
{
    // Without the blocker, showing a stored value would look like a pick and be written back to
    // the settings.
    const QSignalBlocker blocker(m_picker);
    m_picker->setCurrentIndex(m_picker->findData(rawValue(lineSpacing())));
}

} // namespace pellora
