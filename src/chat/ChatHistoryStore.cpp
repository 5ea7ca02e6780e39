/*
 * Keeps the chat history in one JSON file, which save rewrites as a whole and readHistory loads as
 * a whole. Saving sorts, trims and encodes in memory before it touches the disk, so a list that
 * cannot be encoded leaves the stored file alone. Reading treats a missing file as an empty
 * history, but an unreadable one is first moved out of the way of the next save. An empty path
 * makes saving fail and reading return nothing.
 */
#include "chat/ChatHistoryStore.h"

#include "base/AppPaths.h"
#include "base/AtomicFile.h"
#include "base/Settings.h"
#include "base/TestHarness.h"
#include "chat/ChatRecordJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace pellora {

namespace {

// The harness check comes first, so a run under the harness does not consult the settings here.
bool isTransient()
{
    if (isRunningUnderTestHarness())
        return true;
    return Settings::shared().uiTestingInMemoryStore();
}

} // namespace

ChatHistoryStore::ChatHistoryStore() : m_fileURL(defaultFileURL()) {}

ChatHistoryStore::ChatHistoryStore(QString fileURL) : m_fileURL(std::move(fileURL)) {}

// Returns an empty path when no folder is available, rather than a bare file name that would
// resolve against the working directory.
QString ChatHistoryStore::defaultFileURL()
{
    QString folder;
    if (isTransient())
        folder = AppPaths::privateTempDir();
    else
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(fileName);
}

bool ChatHistoryStore::save(const QList<ChatConversation>& conversations) const
{
    QList<ChatConversation> sorted = conversations;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ChatConversation& a, const ChatConversation& b) {
        return a.updatedAt > b.updatedAt;
    });
    // Cutting after the sort drops the oldest: of 45 conversations, the 5 with the earliest
    // updatedAt go.
    if (sorted.size() > maximumConversations)
        sorted.resize(maximumConversations);

    // One conversation that cannot be encoded stops the whole save; those already cut off above no
    // longer matter.
    const auto bytes = encodeConversationList(sorted);
    if (!bytes) {
        qWarning("Chat history not saved: a conversation cannot be written as JSON");
        return false;
    }
    // The folder is private: the history holds the user's questions and quoted note text.
    if (m_fileURL.isEmpty() || AppPaths::privateFolder(QFileInfo(m_fileURL).absolutePath()).isEmpty()) {
        qWarning("Chat history not saved: no folder for %s", qPrintable(m_fileURL));
        return false;
    }
    const AtomicWriteResult written = writeFileAtomically(m_fileURL, *bytes, FileAccess::userOnly);
    if (!written) {
        qWarning("Chat history not saved: %s", qPrintable(written.errorMessage));
        return false;
    }
    return true;
}

QList<ChatConversation> ChatHistoryStore::readHistory(const QDateTime& now, QString* keptAside) const
{
    if (m_fileURL.isEmpty())
        return {};
    const QFileInfo info(m_fileURL);
    // A folder at this path also counts as no history and is not moved aside.
    if (!info.exists() || info.isDir())
        return {};
    QFile file(m_fileURL);
    QString problem;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            file.close();
            // A decoding failure leaves its reason in problem and falls through to the same
            // handling as a read error.
            if (auto conversations = decodeConversationList(bytes, &problem))
                return *conversations;
        } else {
            problem = file.errorString();
        }
    } else {
        problem = file.errorString();
    }
    // The file must not be held open while it is moved, which some platforms refuse; closing it a
    // second time after a decoding failure does nothing.
    file.close();
    const QString newPath =
        keepAsideCorruptFile(m_fileURL, QStringLiteral("the chat history could not be read: %1").arg(problem), now);
    // Written only on this path, so a caller that passes keptAside should start with an empty
    // string to tell a normal read from a failed one.
    if (keptAside != nullptr)
        *keptAside = newPath;
    return {};
}

} // namespace pellora
