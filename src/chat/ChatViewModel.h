#pragma once

#include "chat/ChatConversation.h"
#include "chat/ChatHistoryStore.h"
#include "chat/ChatMessage.h"
#include "chat/ChatModelService.h"
#include "chat/CitationSource.h"
#include "chat/ExtractiveAnswer.h"
#include "chat/NoteAssistantAction.h"
#include "chat/NoteAssistantOutcome.h"
#include "chat/NoteRetrieval.h"
#include "llm/ModelDownloadService.h"
#include "store/Note.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellora {

// Everything the chat shows and does: the conversation on screen, the saved conversations, the
// language model's state as the chat sees it and the flags of a running answer. One instance
// lives on the GUI thread for the whole run; the chat window, the history menu and the note
// assistant sheet render its state and call its operations. Operations never fail towards the
// caller: failures become answer texts, a model status or an assistant outcome.
class ChatViewModel : public QObject {
    Q_OBJECT

public:
    // The language model's state as the chat shows it.
    struct ModelStatus {
        enum class Kind { error, notLoaded, loading, ready };

        Kind kind = Kind::notLoaded;
        QString message; // set for `error` only: the text to show

        static ModelStatus error(const QString& message) { return {Kind::error, message}; }
        static ModelStatus notLoaded() { return {Kind::notLoaded, {}}; }
        static ModelStatus loading() { return {Kind::loading, {}}; }
        static ModelStatus ready() { return {Kind::ready, {}}; }

        friend bool operator==(const ModelStatus&, const ModelStatus&) = default;
    };

    using Clock = std::function<QDateTime()>;
    using UpdateCallback = std::function<void(const QString& textSoFar)>;

    // The most hits a question is answered from.
    static constexpr qsizetype sourceLimit = 5;
    // A conversation saved less than this long ago is still on screen at the next start.
    static constexpr qint64 resumeWindowSeconds = 12 * 60 * 60;

    // The history file at its usual place, no retrieval, the system clock.
    explicit ChatViewModel(QObject* parent = nullptr);
    // Reads no file. Without retrieval every question finds nothing; without a clock the
    // system clock is used.
    ChatViewModel(ChatHistoryStore historyStore, std::shared_ptr<NoteRetrieval> retrieval, Clock clock = {},
                  QObject* parent = nullptr);
    ~ChatViewModel() override;

    // ---- State ----
    const QList<ChatMessage>& messages() const { return m_messages; }
    bool isGenerating() const { return m_isGenerating; }
    bool isAwaitingResponse() const { return m_isAwaitingResponse; }
    const ModelStatus& modelStatus() const { return m_modelStatus; }
    const QList<ChatConversation>& conversations() const { return m_conversations; }
    const QString& conversationID() const { return m_conversationID; }
    const ChatHistoryStore& historyStore() const { return m_historyStore; }
    bool hasLoadedHistory() const { return m_hasLoadedHistory; }
    // Where loadHistory moved a history file it could not read; empty when it read the file.
    const QString& historyKeptAside() const { return m_historyKeptAside; }
    bool wasStopped() const { return m_wasStopped; }

    // The notes questions search; kept up to date by the chat window. Notes deleted meanwhile
    // are left out of the search.
    void setNotes(const std::vector<Note*>& notes);
    std::vector<Note*> notes() const;

    ChatModelService* gemmaService() const { return m_gemmaService.get(); }
    void setGemmaService(std::shared_ptr<ChatModelService> service);
    ModelDownloadService* modelDownloadService() const { return m_modelDownloadService; }
    void setModelDownloadService(ModelDownloadService* service);

    // ---- Conversations ----
    // Reads the history file the first time it is called; resumes the newest conversation when
    // it was saved within the last 12 hours.
    void loadHistory();
    // Saves the conversation on screen (when it holds a question) at the front of the history.
    void persistConversation();
    // New Chat: stops a running answer, saves, and starts an empty conversation.
    void startNewConversation();
    // Shows an earlier conversation, saving the one on screen first; nothing when it is already
    // on screen.
    void openConversation(const ChatConversation& conversation);
    // Delete This Chat: drops the conversation on screen from the history without saving it.
    void deleteCurrentConversation();

    // ---- The model ----
    // Loads the model when its file is there and it is not loaded yet; the status follows.
    // A call while a load runs waits for that load instead of starting another.
    QFuture<void> loadModelIfNeeded();

    // ---- Asking ----
    // Answers a question: streamed from the model when one is loaded, else extractively. The
    // future finishes once the answer is complete and the conversation saved.
    QFuture<void> send(const QString& question);
    // Ends the running answer or assistant action early; nothing when none runs.
    void stopGenerating();
    static ExtractiveAnswer extractiveAnswer(const QString& question, const QList<CitationSource>& sources);

    // ---- Note assistant ----
    // Runs one action on a note's text, handing the answer so far to `onUpdate` as it grows.
    // Touches neither the messages nor the history.
    QFuture<NoteAssistantOutcome> runAssistantAction(NoteAssistantAction action, const QString& noteText,
                                                     UpdateCallback onUpdate);

signals:
    void messagesChanged();
    void isGeneratingChanged();
    void isAwaitingResponseChanged();
    void modelStatusChanged();
    void conversationsChanged();
    void conversationIDChanged();

private:
    struct AnswerRun;
    struct ActionRun;

    QDateTime now() const;
    std::vector<Note*> liveNotes() const;

    void setMessages(const QList<ChatMessage>& messages);
    void appendMessage(const ChatMessage& message);
    void setIsGenerating(bool value);
    void setIsAwaitingResponse(bool value);
    void setModelStatus(const ModelStatus& status);
    void setConversations(const QList<ChatConversation>& conversations);
    void setConversationID(const QString& id);
    qsizetype indexOfMessageFromEnd(const QString& id) const;

    void answerFromHits(const std::shared_ptr<AnswerRun>& run, QList<SearchResult> hits);
    void answerExtractively(const QString& question, const QList<CitationSource>& sources);
    void startAnswerStream(const std::shared_ptr<AnswerRun>& run, const ChatPrompt& prompt);
    void receiveAnswerPiece(AnswerRun& run, const QString& piece);
    void finishAnswer(const std::shared_ptr<AnswerRun>& run);

    void startActionStream(const std::shared_ptr<ActionRun>& run);
    void finishAction(const std::shared_ptr<ActionRun>& run);

    QList<ChatMessage> m_messages;
    bool m_isGenerating = false;
    bool m_isAwaitingResponse = false;
    ModelStatus m_modelStatus;
    QList<ChatConversation> m_conversations;
    QString m_conversationID;
    ChatHistoryStore m_historyStore;
    bool m_hasLoadedHistory = false;
    QString m_historyKeptAside;
    QList<QPointer<Note>> m_notes;
    std::shared_ptr<ChatModelService> m_gemmaService;
    QPointer<ModelDownloadService> m_modelDownloadService;
    bool m_wasStopped = false;
    // Questions asked so far; the latest one owns the generating flags.
    quint64 m_asksStarted = 0;

    std::shared_ptr<NoteRetrieval> m_retrieval;
    Clock m_clock;
    // The load that runs now, shared by every caller that asks meanwhile.
    std::optional<QFuture<void>> m_loadInFlight;
};

} // namespace pellora
