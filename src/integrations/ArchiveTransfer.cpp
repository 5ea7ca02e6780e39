#include "integrations/ArchiveTransfer.h"

#include "integrations/LibraryActions.h"
#include "integrations/NoteArchive.h"
#include "store/ModelContext.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace pellora {

namespace {
constexpr double readingShare = 0.9;
} // namespace

ArchiveTransfer::ArchiveTransfer(QObject* parent)
    : QObject(parent)
{
}

ArchiveTransfer::~ArchiveTransfer() = default;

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
    auto container = std::make_shared<NoteArchive::Container>(NoteArchive::makeContainer(notes));
    const auto count = static_cast<qsizetype>(notes.size());
    QPointer<ArchiveTransfer> self(this);
    m_worker.post([self, container, path, count] {
        const SettingsResult result = LibraryActions::writeExport(path, NoteArchive::encode(*container), count);
        QMetaObject::invokeMethod(self, [self, result] {
            if (self)
                self->end(result);
        }, Qt::QueuedConnection);
    });
    return true;
}

bool ArchiveTransfer::startImport(const QString& path, ModelContext& context)
{
    if (m_running)
        return false;
    begin(QStringLiteral("Reading the archive…"));
    QPointer<ArchiveTransfer> self(this);
    QPointer<ModelContext> store(&context);
    setProgress(0);
    m_worker.post([self, store, path] {
        // Reading the file is most of the work; adding the notes gets the last tenth.
        const auto reportReading = [self](double share) {
            QMetaObject::invokeMethod(self, [self, share] {
                if (self)
                    self->setProgress(share * readingShare);
            }, Qt::QueuedConnection);
        };
        NoteArchiveError error;
        std::optional<NoteArchive::Container> container;
        if (const auto bytes = LibraryActions::readArchiveFile(path, &error))
            container = NoteArchive::decode(*bytes, &error, reportReading);
        auto decoded = std::make_shared<std::optional<NoteArchive::Container>>(std::move(container));
        QMetaObject::invokeMethod(self, [self, store, decoded, error] {
            if (!self)
                return;
            if (!*decoded) {
                self->end(LibraryActions::importOutcome(std::nullopt, error));
                return;
            }
            if (!store) {
                self->end({ true, QStringLiteral("Import Failed"),
                            QStringLiteral("Your notes couldn't be reached, so nothing was imported.") });
                return;
            }
            self->setStatus(QStringLiteral("Adding notes…"));
            NoteArchiveError importError;
            const auto counts = NoteArchive::applyImport(**decoded, *store, &importError, [&self](qsizetype done, qsizetype total) {
                self->setProgress(readingShare + (1 - readingShare) * static_cast<double>(done) / static_cast<double>(total));
            });
            self->end(LibraryActions::importOutcome(counts, importError));
        }, Qt::QueuedConnection);
    });
    return true;
}

} // namespace pellora
