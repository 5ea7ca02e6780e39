#pragma once

#include "integrations/SettingsServices.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;

namespace pellora {

// The settings' General tab: appearance, note text size and line spacing, whether notes are in
// desktop search, and the counts of notes and indexed passages (kept live with the store).
class GeneralTab : public QWidget {
    Q_OBJECT
public:
    GeneralTab(const SettingsServices& services, QWidget* parent = nullptr);

    QAbstractButton* appearanceButton(const QString& mode) const;
    QSlider* textSizeSlider() const { return m_textSize; }
    QLabel* textSizeCaption() const { return m_caption; }
    QCheckBox* searchToggle() const { return m_search; }
    QLabel* notesCount() const { return m_notesCount; }
    QLabel* indexedPassages() const { return m_passages; }

    // Reads the counts again; called whenever the store changes.
    void refreshCounts();

private:
    void scheduleCountRefresh();

    const SettingsServices& m_services;
    QButtonGroup* m_appearance = nullptr;
    QSlider* m_textSize = nullptr;
    QLabel* m_caption = nullptr;
    QCheckBox* m_search = nullptr;
    QLabel* m_notesCount = nullptr;
    QLabel* m_passages = nullptr;
    bool m_refreshQueued = false;
};

} // namespace pellora
