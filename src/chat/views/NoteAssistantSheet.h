#pragma once

#include "chat/NoteAssistantAction.h"
#include "chat/NoteAssistantSheetState.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QWidget;

namespace pellora {

class Announcer;
class ListenButton;
class ChatViewModel;

// Runs one assistant action on a note's text and shows the answer as it streams in; then offers
// Add to Note and Copy. Stop ends the run; closing the sheet while it works stops it too. Answer
// pieces that arrive after the sheet closed are dropped.
class NoteAssistantSheet : public QDialog {
    Q_OBJECT

public:
    using AddCallback = std::function<void(const QString& answer, NoteAssistantAction action)>;

    NoteAssistantSheet(NoteAssistantAction action, const QString& noteText, AddCallback onAdd, ChatViewModel& chat,
                       Announcer* announcer = nullptr, QWidget* parent = nullptr);
    ~NoteAssistantSheet() override;

    const NoteAssistantSheetState& state() const { return m_state; }
    bool showsTruncationNote() const { return m_truncated; }

    // The toolbar button: Stop while working, else Close.
    void pressToolbarButton();
    void addToNote();
    void copyAnswer();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape is the toolbar button's: Stop while working (the answer so far stays), else Close.
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void start();
    void render();

    NoteAssistantAction m_action;
    QString m_noteText;
    AddCallback m_onAdd;
    ChatViewModel& m_chat;
    QPointer<Announcer> m_announcer;
    NoteAssistantSheetState m_state;
    bool m_truncated = false;
    bool m_started = false;
    // Shared with the run's callbacks: cleared when the sheet goes, so late pieces do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QPushButton* m_toolbarButton = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_answer = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_truncation = nullptr;
    QWidget* m_buttons = nullptr;
    QPushButton* m_copy = nullptr;
    ListenButton* m_listen = nullptr;
};

} // namespace pellora
