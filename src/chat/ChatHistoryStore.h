#pragma once

#include "chat/ChatConversation.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace pellora {

// Where the chat history file "chat-history.json" lives, and its writer. The file is the whole
// history: a compact JSON array of conversations, newest first, at most maximumConversations.
class ChatHistoryStore {
public:
    static inline const QString fileName = QStringLiteral("chat-history.json");
    static constexpr qsizetype maximumConversations = 40;

    // The file in the app's data folder; under the test harness or with the setting
    // "uiTestingInMemoryStore", in the private temporary folder of this process instead (so a
    // test run never touches the user's history). Touches no file.
    ChatHistoryStore();
    // A store over the given file.
    explicit ChatHistoryStore(QString fileURL);

    static QString defaultFileURL();

    const QString& fileURL() const { return m_fileURL; }

    // Replaces the file's whole content with the conversations, newest first (equal times keep
    // the given order), cut to the newest 40. Written atomically and readable by the user only,
    // so the file is always either the old complete document or the new one. Returns whether
    // the file was written; a failure leaves the previous file as it was.
    bool save(const QList<ChatConversation>& conversations) const;

    // The conversations in the file, in the file's order; empty when there is no file. A file
    // that exists but cannot be read or decoded is moved aside (named after `now`) before an
    // empty history is returned, so that the next save does not destroy it; `keptAside` then
    // gets where it went (empty when it could not be moved).
    QList<ChatConversation> readHistory(const QDateTime& now = QDateTime::currentDateTime(),
                                        QString* keptAside = nullptr) const;

private:
    QString m_fileURL;
};

} // namespace pellora
