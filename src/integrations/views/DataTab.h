/*
 * Declares the Data tab and the sheet that guards its most destructive action. The tab owns the
 * two long-running jobs and the sheet, and the accessors hand out the jobs and widgets so that
 * code outside can watch or drive them. Results leave through the report function given at
 * construction.
 */
#pragma once

#include "integrations/ArchiveTransfer.h"
#include "integrations/SearchIndexRebuild.h"
#include "integrations/SettingsResult.h"
#include "integrations/SettingsServices.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pellora {

// The confirmation before every note is deleted.
class DeleteConfirmationSheet : public QDialog {
    Q_OBJECT
public:
    // A new sheet has no message yet, so show it with present rather than with open or show.
    explicit DeleteConfirmationSheet(QWidget* parent = nullptr);
    // Shows the sheet naming `activeNoteCount` notes.
    void present(qsizetype activeNoteCount);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_delete = nullptr;
};

// The settings' Data tab: export and import of the note archive, the search-index rebuild and
// deleting every note behind a confirmation.
class DataTab : public QWidget {
    Q_OBJECT
public:
    DataTab(const SettingsServices& services, std::function<void(const SettingsResult&)> report, QWidget* parent = nullptr);

    // These do what the buttons do and can be called directly. Take care with deleteAllNotes: it
    // deletes without asking, while confirmDeleteAll is the one that shows the sheet.
    void exportNotes();
    void importNotes();
    void rebuildSearchIndex();
    void confirmDeleteAll();
    void deleteAllNotes();

    ArchiveTransfer& transfer() { return m_transfer; }
    SearchIndexRebuild& rebuild() { return m_rebuildRun; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* rebuildButton() const { return m_rebuild; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    QLabel* transferStatus() const { return m_status; }
    QProgressBar* transferProgress() const { return m_progress; }
    QLabel* rebuildStatus() const { return m_rebuildStatus; }
    QProgressBar* rebuildProgress() const { return m_rebuildProgress; }
    DeleteConfirmationSheet* confirmation() const { return m_confirmation; }

private:
    void showTransferState();
    void showRebuildState();
    void enableLibraryButtons();

    // A reference to the caller's object, which must outlive the tab because the actions read it
    // at each click.
    const SettingsServices& m_services;
    std::function<void(const SettingsResult&)> m_report;
    // Both jobs are held by value, so they exist from the tab's construction on and end with it.
    ArchiveTransfer m_transfer;
    SearchIndexRebuild m_rebuildRun;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_rebuild = nullptr;
    QLabel* m_rebuildStatus = nullptr;
    QProgressBar* m_rebuildProgress = nullptr;
    QPushButton* m_deleteAll = nullptr;
    DeleteConfirmationSheet* m_confirmation = nullptr;
};

} // namespace pellora
