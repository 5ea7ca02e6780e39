/*
 * Runs the library-wide actions of the settings: export, import, rebuilding the search index and
 * deleting all notes. Export and import share one ArchiveTransfer, the rebuild has its own
 * SearchIndexRebuild, and both work by signals: a change of state redraws their status and bar,
 * and the end hands a SettingsResult to the report function. The two show functions finish in
 * enableLibraryButtons, which locks all four buttons while either run is active. Deletion takes
 * another path: the button opens the confirmation sheet, and accepting it does the work directly.
 */
#include "integrations/views/DataTab.h"

#include "integrations/LibraryActions.h"
#include "integrations/NoteArchive.h"
#include "base/views/SymbolIcon.h"
#include "integrations/views/PanelStyle.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

DeleteConfirmationSheet::DeleteConfirmationSheet(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Delete All Notes"));
    setMinimumWidth(350);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(32, 32, 32, 32);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("trash.circle.fill")).pixmap(50, 50));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QStringLiteral("Delete"));
    auto* title = new QLabel(QStringLiteral("Delete All Notes"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    // Stays empty until present fills in the number of notes.
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    setTone(m_message, Tone::secondary);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_delete = new QPushButton(QStringLiteral("Delete All"), this);
    m_cancel->setDefault(true); // the safe choice answers Return
    setTone(m_delete, Tone::danger);
    for (QPushButton* button : { m_cancel, m_delete }) {
        button->setAccessibleName(button->text());
        button->setMinimumHeight(32);
        buttons->addWidget(button);
    }
    m_delete->setAccessibleDescription(QStringLiteral("Deletes every note, including those in Deleted Notes"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
}

void DeleteConfirmationSheet::present(qsizetype activeNoteCount)
{
    // Written anew at each showing, because one sheet is reused and the number of notes may have
    // changed since the last time.
    m_message->setText(LibraryActions::deleteConfirmationText(activeNoteCount));
    setAccessibleDescription(m_message->text());
    // Returns at once, unlike exec: the answer arrives later through the dialog's accepted or
    // rejected signal.
    open();
}

DataTab::DataTab(const SettingsServices& services, std::function<void(const SettingsResult&)> report, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_report(std::move(report))
{
    auto* layout = new QVBoxLayout(this);
    auto* archiveBox = new QGroupBox(QStringLiteral("Export && Import"), this); // "&&": a single "&" would mark a shortcut
    auto* archive = new QVBoxLayout(archiveBox);
    m_export = new QPushButton(QStringLiteral("Export Notes..."), archiveBox);
    m_export->setAccessibleDescription(QStringLiteral("Saves every note with its formatting and photos to one file"));
    m_import = new QPushButton(QStringLiteral("Import Notes..."), archiveBox);
    m_import->setAccessibleDescription(QStringLiteral("Adds the notes of an exported file that are not in your library"));
    m_status = new QLabel(archiveBox);
    m_status->setTextFormat(Qt::PlainText); // an archive's own error text among them
    m_status->setAccessibleName(QStringLiteral("Export and import progress"));
    setTone(m_status, Tone::secondary);
    archive->addWidget(m_export);
    archive->addWidget(m_import);
    m_progress = new QProgressBar(archiveBox);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Export and import progress"));
    archive->addWidget(m_status);
    archive->addWidget(m_progress);
    layout->addWidget(archiveBox);

    auto* searchBox = new QGroupBox(QStringLiteral("Search"), this);
    auto* search = new QVBoxLayout(searchBox);
    m_rebuild = new QPushButton(QStringLiteral("Rebuild Search Index"), searchBox);
    auto* footer = new QLabel(
        QStringLiteral("Re-indexes every note for search and AI chat, and clears out leftover index entries."), searchBox);
    footer->setWordWrap(true);
    setTone(footer, Tone::secondary);
    m_rebuild->setAccessibleDescription(footer->text());
    m_rebuildStatus = new QLabel(QStringLiteral("Rebuilding the search index…"), searchBox);
    m_rebuildStatus->setAccessibleName(QStringLiteral("Search index progress"));
    setTone(m_rebuildStatus, Tone::secondary);
    m_rebuildProgress = new QProgressBar(searchBox);
    m_rebuildProgress->setTextVisible(false);
    // QProgressBar counts in whole numbers, so a share from 0 to 1 is drawn in thousandths.
    m_rebuildProgress->setRange(0, 1000);
    m_rebuildProgress->setAccessibleName(QStringLiteral("Search index progress"));
    search->addWidget(m_rebuild);
    search->addWidget(m_rebuildStatus);
    search->addWidget(m_rebuildProgress);
    search->addWidget(footer);
    layout->addWidget(searchBox);

    auto* dangerBox = new QGroupBox(QStringLiteral("Danger Zone"), this);
    auto* danger = new QVBoxLayout(dangerBox);
    m_deleteAll = new QPushButton(QStringLiteral("Delete All Notes"), dangerBox);
    setTone(m_deleteAll, Tone::danger);
    danger->addWidget(m_deleteAll);
    layout->addWidget(dangerBox);
    layout->addStretch(1);
    for (QPushButton* button : { m_export, m_import, m_rebuild, m_deleteAll })
        button->setAccessibleName(button->text());

    // Created once and owned by the tab. Only accepted is connected, so Cancel, Escape and closing
    // the sheet leave the notes alone.
    m_confirmation = new DeleteConfirmationSheet(this);
    connect(m_confirmation, &QDialog::accepted, this, &DataTab::deleteAllNotes);

    connect(m_export, &QPushButton::clicked, this, &DataTab::exportNotes);
    connect(m_import, &QPushButton::clicked, this, &DataTab::importNotes);
    connect(m_rebuild, &QPushButton::clicked, this, &DataTab::rebuildSearchIndex);
    connect(m_deleteAll, &QPushButton::clicked, this, &DataTab::confirmDeleteAll);
    // The three signals share one slot that reads the whole state again, so the order in which
    // they arrive does not matter.
    connect(&m_transfer, &ArchiveTransfer::statusChanged, this, &DataTab::showTransferState);
    connect(&m_transfer, &ArchiveTransfer::isRunningChanged, this, &DataTab::showTransferState);
    connect(&m_transfer, &ArchiveTransfer::progressChanged, this, &DataTab::showTransferState);
    connect(&m_transfer, &ArchiveTransfer::finished, this, [this](const SettingsResult& result) { m_report(result); });
    connect(&m_rebuildRun, &SearchIndexRebuild::isRunningChanged, this, &DataTab::showRebuildState);
    connect(&m_rebuildRun, &SearchIndexRebuild::progressChanged, this, &DataTab::showRebuildState);
    connect(&m_rebuildRun, &SearchIndexRebuild::finished, this, [this](const SettingsResult& result) { m_report(result); });
    // Called once by hand, as no signal has come yet: without these two calls the status lines and
    // bars would be visible on an idle tab.
    showTransferState();
    showRebuildState();
}

void DataTab::showTransferState()
{
    const bool running = m_transfer.isRunning();
    m_status->setText(m_transfer.status());
    m_status->setVisible(running);
    m_progress->setVisible(running);
    const double progress = m_transfer.progress();
    // A negative share stands for an unknown one. Otherwise 0.25 becomes 250 of 1000, and the
    // range is set again each time because a turning phase before it leaves 0 to 0, which would
    // keep the bar turning.
    if (progress < 0) {
        m_progress->setRange(0, 0); // turning: no share known
    } else {
        m_progress->setRange(0, 1000);
        m_progress->setValue(static_cast<int>(progress * 1000));
    }
    // Needed here because the start and the end of a transfer both arrive through this function,
    // and nothing else would lock or free the buttons for it.
    enableLibraryButtons();
}

void DataTab::showRebuildState()
{
    const bool running = m_rebuildRun.isRunning();
    m_rebuildStatus->setVisible(running);
    m_rebuildProgress->setVisible(running);
    // A share of 0.5 becomes 500; the range of 0 to 1000 was fixed in the constructor, as this bar
    // has no turning state.
    m_rebuildProgress->setValue(static_cast<int>(m_rebuildRun.progress() * 1000));
    enableLibraryButtons();
}

void DataTab::enableLibraryButtons()
{
    // The library must not change under a running transfer or rebuild, and one of each is enough.
    const bool idle = !m_transfer.isRunning() && !m_rebuildRun.isRunning();
    // All four follow the same flag: during an import, for example, the rebuild and delete buttons
    // are off as well, and they come back only when neither run is active.
    for (QPushButton* button : { m_export, m_import, m_rebuild, m_deleteAll })
        button->setEnabled(idle);
}

void DataTab::exportNotes()
{
    // The file chooser is an optional callback; without one the button has no effect.
    if (!m_services.chooseExportPath)
        return;
    // The chooser may answer after the tab is gone. A QPointer turns null with the tab, where a
    // captured `this` would dangle.
    QPointer<DataTab> tab(this);
    // The notes are collected inside the callback, so the export takes the library as it is once
    // the path is known, not as it was when the button was pressed. An empty path starts nothing.
    m_services.chooseExportPath(NoteArchive::exportFileName(), [tab](const QString& path) {
        if (tab && !path.isEmpty())
            tab->m_transfer.startExport(LibraryActions::activeNotes(tab->m_services.context), path);
    });
}

void DataTab::importNotes()
{
    if (!m_services.chooseImportPath)
        return;
    // Guarded against a late answer in the same way as the export; the outcome is reported by the
    // transfer's finished signal, not from here.
    QPointer<DataTab> tab(this);
    m_services.chooseImportPath([tab](const QString& path) {
        if (tab && !path.isEmpty())
            tab->m_transfer.startImport(path, tab->m_services.context);
    });
}

void DataTab::rebuildSearchIndex()
{
    m_rebuildRun.start(m_services.context); // refused while one runs: the button is disabled then
}

void DataTab::confirmDeleteAll()
{
    // Counts at the moment of asking and deletes nothing: the work waits for the sheet's accepted
    // signal.
    m_confirmation->present(static_cast<qsizetype>(LibraryActions::activeNotes(m_services.context).size()));
}

void DataTab::deleteAllNotes()
{
    // A returned value means failure and is passed on for display; success is silent.
    if (const auto failure = LibraryActions::deleteAllNotes(m_services.context, m_services.notifications))
        m_report(*failure);
}

} // namespace pellora
