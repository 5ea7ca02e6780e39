#include "integrations/ArchiveTransfer.h"

#include "integrations/ArchiveImportPlan.h"
#include "integrations/LibraryActions.h"
#include "integrations/NoteArchive.h"
#include "integrations/ProgressRelay.h"
#include "store/ModelContext.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace pellora {

namespace {

// Shares of the progress bar: reading the file is most of an import's work, working out the new
// notes (their search passages) most of the rest; the records and the save get the last part.
constexpr double readingShare = 0.85;
constexpr double planningShare = 0.1;

} // namespace

ArchiveTransfer::ArchiveTransfer(QObject* parent)
    : QObject(parent)
{
}

ArchiveTransfer::~ArchiveTransfer()
{
    // The worker's job looks at this between its steps, so joining it (m_worker) is short.
    m_stopping->store(true);
}

void ArchiveTransfer::begin(const QString& status)
{
    m_running = true;
    emit isRunningChanged();
    setStatus(status);
}

void ArchiveTransfer::setStatus(const QString& status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void ArchiveTransfer::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void ArchiveTransfer::end(const SettingsResult& result)
{
    m_running = false;
    setStatus({});
    setProgress(-1);
    emit isRunningChanged();
    emit finished(result);
}

bool ArchiveTransfer::startExport(const std::vector<Note*>& notes, const QString& path)
{
    if (m_running)
        return false;
    begin(QStringLiteral("Exporting notes…"));
    // The records are read here, on the GUI thread; the copies share the bytes without copying them.
    NoteArchiveError unread;
    std::optional<NoteArchive::Container> read = NoteArchive::makeContainer(notes, &unread);
    if (!read) {
        // Nothing is written: an archive without a note's text would pass for a whole one.
        end({ true, QStringLiteral("Export Failed"), unread.message });
        return true;
    }
    auto container = std::make_shared<NoteArchive::Container>(std::move(*read));
    const auto count = static_cast<qsizetype>(notes.size());
    QPointer<ArchiveTransfer> self(this);
    m_worker.post([self, container, path, count, stopping = m_stopping] {
        const QByteArray archive = NoteArchive::encode(*container, stopping.get());
        if (stopping->load())
            return; // nothing is written: the file stays as it was
        const SettingsResult result = LibraryActions::writeExport(path, archive, count);
        QMetaObject::invokeMethod(self, [self, result] {
            if (self)
                self->end(result);
        }, Qt::QueuedConnection);
    });
    return true;
}

void ArchiveTransfer::reportProgress(double share)
{
    if (m_running)
        setProgress(share);
}

bool ArchiveTransfer::startImport(const QString& path, ModelContext& context)
{
    if (m_running)
        return false;
    begin(QStringLiteral("Reading the archive…"));
    setProgress(0);
    QPointer<ArchiveTransfer> self(this);
    QPointer<ModelContext> store(&context);
    // Read here, where the store lives; the worker skips these notes before cutting passages.
    auto known = std::make_shared<const QSet<QString>>(NoteArchive::knownNoteIds(context));
    m_worker.post([self, store, path, known, stopping = m_stopping] {
        ProgressRelay<ArchiveTransfer> relay(self);
        NoteArchiveError error;
        std::optional<ArchiveImportPlan> plan;
        std::optional<NoteArchive::Container> container = LibraryActions::readArchiveFile(
            path, &error, [&relay](double share) { relay.report(share * readingShare); }, stopping.get());
        if (container) {
            QMetaObject::invokeMethod(self, [self] {
                if (self)
                    self->setStatus(QStringLiteral("Adding notes…"));
            }, Qt::QueuedConnection);
            plan = NoteArchive::planImport(
                std::move(*container), *known, &error,
                [&relay](qsizetype done, qsizetype total) {
                    relay.report(readingShare + planningShare * static_cast<double>(done) / static_cast<double>(total));
                },
                stopping.get());
        }
        if (stopping->load())
            return;
        auto planned = std::make_shared<std::optional<ArchiveImportPlan>>(std::move(plan));
        QMetaObject::invokeMethod(self, [self, store, planned, error] {
            if (!self)
                return;
            if (!*planned) {
                self->end(LibraryActions::importOutcome(std::nullopt, error));
                return;
            }
            if (!store) {
                self->end({ true, QStringLiteral("Import Failed"),
                            QStringLiteral("Your notes couldn't be reached, so nothing was imported.") });
                return;
            }
            constexpr double addingFrom = readingShare + planningShare;
            NoteArchiveError importError;
            const auto counts = NoteArchive::applyImport(std::move(**planned), *store, &importError,
                                                         [&self](qsizetype done, qsizetype total) {
                self->setProgress(addingFrom + (1 - addingFrom) * static_cast<double>(done) / static_cast<double>(total));
            });
            self->end(LibraryActions::importOutcome(counts, importError));
        }, Qt::QueuedConnection);
    });
    return true;
}

} // namespace pellora
