/*
 * Takes a question from the input box to a saved answer and runs the note assistant's actions on
 * the same model. A question is appended to the messages, ranked against the notes, fitted into a
 * prompt and streamed back piece by piece; without a loaded model the answer is built from the
 * found sources instead. The work continues in callbacks, so the later steps check again whether
 * the conversation was switched or Stop was pressed. Answers and assistant actions share the
 * generating flag and the stop flag, which is why an action reports busy while something else
 * generates. The history should be loaded before the first save, because the list handed to the
 * store is built from the conversations held in memory.
 */
#include "chat/ChatViewModel.h"

#include "base/FutureDelivery.h"
#include "base/Text.h"
#include "chat/CitationSourcesFromHits.h"
#include "chat/ConversationTitle.h"
#include "chat/FollowUpSearchQuery.h"
#include "llm/ModelDownloadService.h"
#include "llm/StripMarkdown.h"
#include "store/Note.h"

#include <QPromise>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace pellora {

namespace {

const QString failureAnswer = QStringLiteral("I couldn't generate a response. Please try rephrasing your question.");
const QString modelNotLoadedMessage = QStringLiteral("The AI model couldn't be loaded.");
const QString nothingCameBackMessage =
    QStringLiteral("Nothing came back. The note may be too long for the on-device model.");

// Upper-case UUID text without braces, 36 characters long; used for conversations and messages
// alike.
QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// What the user sees of an answer so far: the whole raw text without mark-up, trimmed. The
// whole text is stripped each time so that mark-up split across pieces goes once complete.
QString shownText(const QString& rawText)
{
    return text::trimmedWhitespaceAndNewlines(stripMarkdown(rawText));
}

// The future's value; none when it was cancelled or failed.
template <typename T>
std::optional<T> resultOf(const QFuture<T>& future)
{
    // Tested before result() is called, because result() waits on a future that has no value yet
    // and has nothing to return for a cancelled one.
    if (future.isCanceled() || future.resultCount() == 0)
        return std::nullopt;
    try {
        return future.result();
    } catch (const std::exception& error) {
        qWarning("Chat model service failed: %s", error.what());
    } catch (...) {
        qWarning("Chat model service failed");
    }
    return std::nullopt;
}

// A future that is finished before the caller sees it, for paths with nothing to wait for. The
// promise has to be started and finished here: a QPromise destroyed unfinished cancels its future,
// and the caller would see a cancellation instead of the value.
template <typename T>
QFuture<T> readyFuture(const T& value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

QFuture<void> readyFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace

// One chat answer streaming from the model.
struct ChatViewModel::AnswerRun {
    QString question;
    std::optional<ChatTurn> previousExchange;
    QString conversationID; // the conversation on screen when it was asked
    // The value of m_asksStarted when this question was asked. While the two are equal no later
    // question exists, so the generating flags still belong to this run.
    quint64 askNumber = 0;
    // The service as it was when the hits arrived. Prompt and stream both come from it, even if
    // setGemmaService puts another one in place in between.
    std::shared_ptr<ChatModelService> service;
    // The leading sources that went into the prompt; empty until the prompt is fitted. They are
    // attached to the message when the answer ends.
    QList<CitationSource> usedSources;
    // Everything received so far with its mark-up. The shown text is derived from it afresh for
    // each piece and is never fed back into it.
    QString rawText;
    // Set once the first visible text has made a message. finishAnswer reads it to tell an answer
    // that needs its sources from one that never appeared.
    std::optional<QString> answerId;
    // The run owns the stream while the slots connected to the stream hold the run, so the two
    // keep each other alive until finishAnswer disconnects and resets.
    std::shared_ptr<ChatAnswerStream> stream;
    // Each way out of a run has to finish this, or whoever waits on the future from send would see
    // it cancelled or wait on.
    QPromise<void> promise;
};

// One note assistant action.
struct ChatViewModel::ActionRun {
    NoteAssistantAction action;
    QString noteText;
    // May be empty; it is tested before each call.
    UpdateCallback onUpdate;
    QString rawText;
    std::shared_ptr<ChatAnswerStream> stream;
    QPromise<NoteAssistantOutcome> promise;
};

ChatViewModel::ChatViewModel(QObject* parent) : ChatViewModel(ChatHistoryStore(), nullptr, {}, parent) {}

// The conversation has an identifier from the start, so a first question can be saved without any
// set-up. No signal announces this first one.
ChatViewModel::ChatViewModel(ChatHistoryStore historyStore, std::shared_ptr<NoteRetrieval> retrieval, Clock clock,
                             QObject* parent)
    : QObject(parent), m_conversationID(newIdentifier()), m_historyStore(std::move(historyStore)),
      m_retrieval(std::move(retrieval)), m_clock(std::move(clock))
{
}

ChatViewModel::~ChatViewModel() = default;

QDateTime ChatViewModel::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void ChatViewModel::setNotes(const std::vector<Note*>& notes)
{
    m_notes.clear();
    m_notes.reserve(qsizetype(notes.size()));
    for (Note* note : notes)
        m_notes.append(note);
}

std::vector<Note*> ChatViewModel::notes() const
{
    return liveNotes();
}

std::vector<Note*> ChatViewModel::liveNotes() const
{
    std::vector<Note*> notes;
    notes.reserve(size_t(m_notes.size()));
    for (const QPointer<Note>& note : m_notes) {
        // A QPointer turns null when its note is destroyed, so deleted notes drop out here without
        // anyone removing them from the list.
        if (note)
            notes.push_back(note.data());
    }
    return notes;
}

void ChatViewModel::setGemmaService(std::shared_ptr<ChatModelService> service)
{
    m_gemmaService = std::move(service);
}

void ChatViewModel::setModelDownloadService(ModelDownloadService* service)
{
    // Not owned. The pointer turns null when the service is destroyed, and the model then counts
    // as unavailable.
    m_modelDownloadService = service;
}

// ---- State changes ----

void ChatViewModel::setMessages(const QList<ChatMessage>& messages)
{
    // Emits even when the list is equal to the old one; the setters for flags, status and
    // identifier below stay silent when nothing changes.
    m_messages = messages;
    emit messagesChanged();
}

void ChatViewModel::appendMessage(const ChatMessage& message)
{
    m_messages.append(message);
    emit messagesChanged();
}

void ChatViewModel::setIsGenerating(bool value)
{
    if (m_isGenerating == value)
        return;
    m_isGenerating = value;
    emit isGeneratingChanged();
}

void ChatViewModel::setIsAwaitingResponse(bool value)
{
    if (m_isAwaitingResponse == value)
        return;
    m_isAwaitingResponse = value;
    emit isAwaitingResponseChanged();
}

void ChatViewModel::setModelStatus(const ModelStatus& status)
{
    if (m_modelStatus == status)
        return;
    m_modelStatus = status;
    emit modelStatusChanged();
}

void ChatViewModel::setConversations(const QList<ChatConversation>& conversations)
{
    m_conversations = conversations;
    emit conversationsChanged();
}

void ChatViewModel::setConversationID(const QString& id)
{
    if (m_conversationID == id)
        return;
    m_conversationID = id;
    emit conversationIDChanged();
}

qsizetype ChatViewModel::indexOfMessageFromEnd(const QString& id) const
{
    // Searched from the end because a growing answer normally sits there. The result is -1 when
    // the message is not on screen, as after a switch of conversation.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages[i].id == id)
            return i;
    }
    return -1;
}

// ---- Conversations ----

void ChatViewModel::loadHistory()
{
    if (m_hasLoadedHistory)
        return;
    // Set before reading, so the file is read once at most, whatever the outcome of that read.
    m_hasLoadedHistory = true;

    const QDateTime current = now();
    QList<ChatConversation> history = m_historyStore.readHistory(current, &m_historyKeptAside);
    // Newest first, which is what makes first() below the candidate to resume. Conversations with
    // equal times keep their order from the file.
    std::stable_sort(history.begin(), history.end(), [](const ChatConversation& a, const ChatConversation& b) {
        return a.updatedAt > b.updatedAt;
    });
    setConversations(history);

    // Resumes only onto an empty screen, so a question asked before the history was loaded is not
    // replaced. The comparison is strict: a conversation saved at 09:00 comes back at 20:59 but no
    // longer at 21:00.
    if (m_messages.isEmpty() && !history.isEmpty()
        && history.first().updatedAt > current.addSecs(-resumeWindowSeconds)) {
        setConversationID(history.first().id);
        setMessages(history.first().messages);
    }
}

void ChatViewModel::persistConversation()
{
    // Without a user message there is nothing worth keeping, so pressing New Chat on an empty
    // conversation adds no entry.
    const bool hasQuestion = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                         [](const ChatMessage& message) { return message.role == MessageRole::user; });
    if (!hasQuestion)
        return;

    // The conversation on screen goes to the front with the current time and its older entry is
    // left out, so it is replaced and not doubled. With A, B, C saved and B on screen, the new
    // list is B, A, C.
    QList<ChatConversation> updated;
    updated.reserve(m_conversations.size() + 1);
    updated.append(ChatConversation{m_conversationID, conversationTitle(m_messages), now(), m_messages});
    for (const ChatConversation& conversation : m_conversations) {
        if (conversation.id != m_conversationID)
            updated.append(conversation);
    }
    m_historyStore.save(updated);
    // Cuts from the end, so the conversation just saved at the front stays. The list in memory is
    // trimmed here separately from the one handed to the store.
    if (updated.size() > ChatHistoryStore::maximumConversations)
        updated.resize(ChatHistoryStore::maximumConversations);
    setConversations(updated);
}

void ChatViewModel::startNewConversation()
{
    stopGenerating();
    // Has to come before the identifier and the messages change, since it saves m_messages under
    // m_conversationID. An answer cut short is stored as far as it has grown.
    persistConversation();
    setConversationID(newIdentifier());
    setMessages({});
}

void ChatViewModel::openConversation(const ChatConversation& conversation)
{
    // Returning before stopGenerating lets a running answer continue when the conversation already
    // on screen is picked again.
    if (conversation.id == m_conversationID)
        return;
    stopGenerating();
    persistConversation();
    setConversationID(conversation.id);
    setMessages(conversation.messages);
}

void ChatViewModel::deleteCurrentConversation()
{
    stopGenerating();
    QList<ChatConversation> remaining;
    remaining.reserve(m_conversations.size());
    for (const ChatConversation& conversation : m_conversations) {
        if (conversation.id != m_conversationID)
            remaining.append(conversation);
    }
    setConversations(remaining);
    m_historyStore.save(remaining);
    // With a new identifier and no messages, a stream that ends later finds neither its answer nor
    // the old question, so its closing save does not bring the deleted conversation back.
    setConversationID(newIdentifier());
    setMessages({});
}

// ---- The model ----

QFuture<void> ChatViewModel::loadModelIfNeeded()
{
    // The future is finished but the status stays as it was. It carries no result, so callers that
    // need the model ask hasLoadedModel afterwards.
    if (!m_gemmaService || !m_modelDownloadService || !m_modelDownloadService->checkModelStatus())
        return readyFuture();
    if (m_gemmaService->hasLoadedModel()) {
        setModelStatus(ModelStatus::ready());
        return readyFuture();
    }
    // A second caller (the chat window shown while an assistant action loads the model) joins
    // the running load: the model is large and two loads would hold it in memory twice.
    if (m_loadInFlight)
        return *m_loadInFlight;

    setModelStatus(ModelStatus::loading());
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Stored before the callback is attached, so that the reset inside the callback comes after it
    // however early the load ends.
    m_loadInFlight = promise->future();
    whenFinished(this, m_gemmaService->loadModel(), [this, promise](const QFuture<std::optional<QString>>& loaded) {
        // Cleared before the status signals go out: a slot that asks for the model again then
        // starts a new attempt and does not join one that is over.
        m_loadInFlight.reset();
        // Two layers of optional: the outer one is empty when the future itself failed or was
        // cancelled, the inner one holds the service's error text and is empty on success.
        const auto outcome = resultOf(loaded);
        if (!outcome)
            setModelStatus(ModelStatus::error(modelNotLoadedMessage));
        else if (*outcome)
            setModelStatus(ModelStatus::error(**outcome));
        else
            setModelStatus(ModelStatus::ready());
        // Finished after the status is set, because runAssistantAction takes its failure text from
        // m_modelStatus once this future is done.
        promise->finish();
    });
    return promise->future();
}

// ---- Asking ----

ExtractiveAnswer ChatViewModel::extractiveAnswer(const QString& question, const QList<CitationSource>& sources)
{
    return ExtractiveAnswer::make(question, sources);
}

QFuture<void> ChatViewModel::send(const QString& question)
{
    const QString trimmed = text::trimmedWhitespaceAndNewlines(question);
    if (trimmed.isEmpty())
        return readyFuture();

    // Collected before the new question is appended, or the question would be found as its own
    // predecessor. The newest question and the newest answer are looked up independently: after
    // Q1, A1 and an unanswered Q2 the pair is Q2 with A1.
    std::optional<QString> previousQuestion;
    std::optional<QString> previousAnswer;
    for (qsizetype i = m_messages.size() - 1; i >= 0 && !(previousQuestion && previousAnswer); --i) {
        const ChatMessage& message = m_messages[i];
        if (message.role == MessageRole::user && !previousQuestion)
            previousQuestion = message.content;
        else if (message.role == MessageRole::assistant && !previousAnswer)
            previousAnswer = message.content;
    }
    std::optional<ChatTurn> previousExchange;
    if (previousQuestion && previousAnswer)
        previousExchange = ChatTurn{*previousQuestion, *previousAnswer};

    appendMessage(ChatMessage{newIdentifier(), MessageRole::user, trimmed, std::nullopt, now()});
    setIsGenerating(true);
    setIsAwaitingResponse(true);
    // Forgets a Stop from an earlier run, which would otherwise end this one as soon as its hits
    // arrive.
    m_wasStopped = false;

    // Used for the search alone; the model and the extractive answer get the question as typed,
    // trimmed. The previous question counts here even if it was never answered.
    const QString query = followUpSearchQuery(trimmed, previousQuestion);
    auto run = std::make_shared<AnswerRun>();
    run->question = trimmed;
    run->previousExchange = previousExchange;
    run->conversationID = m_conversationID;
    run->askNumber = ++m_asksStarted;
    run->promise.start();
    QFuture<void> done = run->promise.future();
    if (!m_retrieval) {
        answerFromHits(run, {});
        return done;
    }
    // Ranking every passage takes frames at ten thousand notes: it runs on a worker and the
    // answer starts when the hits are back. A retrieval that answers at once is used at once.
    const QFuture<QList<SearchResult>> ranking = m_retrieval->rankOnWorker(query, liveNotes(), sourceLimit);
    if (ranking.isFinished()) {
        // A failed or cancelled ranking counts as no hits, so the question still gets an answer.
        answerFromHits(run, resultOf(ranking).value_or(QList<SearchResult>{}));
        return done;
    }
    whenFinished(this, ranking, [this, run](const QFuture<QList<SearchResult>>& ranked) {
        answerFromHits(run, resultOf(ranked).value_or(QList<SearchResult>{}));
    });
    return done;
}

void ChatViewModel::answerFromHits(const std::shared_ptr<AnswerRun>& run, QList<SearchResult> hits)
{
    // Another conversation shown while the passages were ranked: this question is no longer on
    // screen, and a question asked since owns the flags.
    if (run->conversationID != m_conversationID) {
        // If question 1 is still ranking when a new chat opens and question 2 is asked there,
        // m_asksStarted is 2 and run 1 leaves the flags alone. With no second question they are
        // cleared here, as no other step would do it.
        if (run->askNumber == m_asksStarted) {
            setIsGenerating(false);
            setIsAwaitingResponse(false);
        }
        run->promise.finish();
        return;
    }
    // Stop pressed while the passages were ranked: no answer, as when it is pressed while the
    // prompt is fitted.
    if (m_wasStopped) {
        // With the stop flag set and no answer message yet, this adds no text; it clears the
        // flags, saves the question and finishes the future.
        finishAnswer(run);
        return;
    }
    // The numbers cited in answers run 1 to 5 whatever the retrieval hands back.
    if (hits.size() > sourceLimit)
        hits.resize(sourceLimit);
    const QList<CitationSource> sources = citationSourcesFromHits(hits);

    // Asking never waits for the model: while it loads (or when it failed or is missing) the
    // answer comes from the sources themselves.
    if (!m_gemmaService || !m_gemmaService->hasLoadedModel()) {
        answerExtractively(run->question, sources);
        run->promise.finish();
        return;
    }

    run->service = m_gemmaService;
    // Despite its name, answer() delivers the fitted prompt here, not the answer's text;
    // generation begins in startAnswerStream.
    whenFinished(this, run->service->answer(run->question, sources, run->previousExchange),
                 [this, run, sources](const QFuture<ChatPrompt>& answered) {
                     const auto prompt = resultOf(answered);
                     if (!prompt) {
                         finishAnswer(run);
                         return;
                     }
                     // sourceCount says how many leading sources the prompt holds, and first()
                     // needs a number within the list. With 5 sources, a count of 3 keeps the
                     // first three, 7 becomes 5 and -1 becomes 0.
                     const qsizetype used = std::clamp<qsizetype>(prompt->sourceCount, 0, sources.size());
                     run->usedSources = sources.first(used);
                     startAnswerStream(run, *prompt);
                 });
}

void ChatViewModel::answerExtractively(const QString& question, const QList<CitationSource>& sources)
{
    const ExtractiveAnswer answer = extractiveAnswer(question, sources);
    // Left absent instead of set to an empty list when nothing is cited; the stored form
    // distinguishes the two.
    std::optional<QList<CitationSource>> cited;
    if (!answer.citedSources.isEmpty())
        cited = answer.citedSources;
    appendMessage(ChatMessage{newIdentifier(), MessageRole::assistant, answer.text, cited, now()});
    setIsGenerating(false);
    setIsAwaitingResponse(false);
    persistConversation();
}

void ChatViewModel::startAnswerStream(const std::shared_ptr<AnswerRun>& run, const ChatPrompt& prompt)
{
    // A Stop pressed while the prompt was being fitted ends the run here: starting the stream
    // now would generate an answer the user has already refused.
    if (m_wasStopped) {
        finishAnswer(run);
        return;
    }
    run->stream = run->service->generateStream(prompt.text);
    // No stream means no text, so finishAnswer puts the failure answer on screen.
    if (!run->stream) {
        finishAnswer(run);
        return;
    }
    ChatAnswerStream* stream = run->stream.get();
    connect(stream, &ChatAnswerStream::pieceArrived, this,
            [this, run](const QString& piece) { receiveAnswerPiece(*run, piece); });
    connect(stream, &ChatAnswerStream::finished, this, [this, run] { finishAnswer(run); });
}

void ChatViewModel::receiveAnswerPiece(AnswerRun& run, const QString& piece)
{
    run.rawText += piece;
    const QString shown = shownText(run.rawText);
    // Text that is blank once stripped makes no message, so the waiting indicator stays until
    // there is something to read. For the pieces " ", "Hel" and "lo", the first is passed over,
    // the second appends a message and the third changes it to "Hello".
    if (shown.isEmpty())
        return;
    if (!run.answerId) {
        const QString id = newIdentifier();
        run.answerId = id;
        appendMessage(ChatMessage{id, MessageRole::assistant, shown, std::nullopt, now()});
        // The wait is over but generation is not: isGenerating stays set until finishAnswer.
        setIsAwaitingResponse(false);
        return;
    }
    // Found by id: after a switch to another conversation the answer simply stops growing.
    const qsizetype index = indexOfMessageFromEnd(*run.answerId);
    if (index < 0)
        return;
    m_messages[index].content = shown;
    emit messagesChanged();
}

void ChatViewModel::finishAnswer(const std::shared_ptr<AnswerRun>& run)
{
    // Also reached without a stream, when Stop came early or no prompt or stream could be made.
    if (run->stream) {
        disconnect(run->stream.get(), nullptr, this, nullptr);
        run->stream.reset();
    }
    if (run->answerId) {
        const qsizetype index = indexOfMessageFromEnd(*run->answerId);
        if (index >= 0) {
            // Sources appear once the text is complete, or as far as it got when stopped; until
            // then the message carries none.
            if (run->usedSources.isEmpty())
                m_messages[index].sources.reset();
            else
                m_messages[index].sources = run->usedSources;
            emit messagesChanged();
        }
    } else if (!m_wasStopped) {
        appendMessage(ChatMessage{newIdentifier(), MessageRole::assistant, failureAnswer, std::nullopt, now()});
    }
    setIsGenerating(false);
    setIsAwaitingResponse(false);
    // Saved before the promise finishes, so a caller waiting on send finds the conversation in the
    // history.
    persistConversation();
    run->promise.finish();
}

void ChatViewModel::stopGenerating()
{
    // isGenerating is set for chat answers and assistant actions alike, so one Stop serves both.
    if (!m_isGenerating || !m_gemmaService)
        return;
    // Raised before the engine is told, so that the finishing step sees it however soon the stream
    // ends and does not report an empty result as a failure.
    m_wasStopped = true;
    // Only raises the engine's stop flag; the running answer ends through its stream as usual.
    m_gemmaService->stopGeneration();
}

// ---- Note assistant ----

QFuture<NoteAssistantOutcome> ChatViewModel::runAssistantAction(NoteAssistantAction action, const QString& noteText,
                                                                UpdateCallback onUpdate)
{
    if (!m_gemmaService || !m_modelDownloadService || !m_modelDownloadService->checkModelStatus())
        return readyFuture(NoteAssistantOutcome::modelUnavailable());
    if (m_isGenerating)
        return readyFuture(NoteAssistantOutcome::busy());

    auto run = std::make_shared<ActionRun>(ActionRun{action, noteText, std::move(onUpdate), {}, {}, {}});
    run->promise.start();
    QFuture<NoteAssistantOutcome> done = run->promise.future();
    whenFinished(this, loadModelIfNeeded(), [this, run](const QFuture<void>&) {
        // A chat question may have started while the model loaded; two generations must never
        // share the one set of flags and the one engine.
        if (m_isGenerating) {
            run->promise.addResult(NoteAssistantOutcome::busy());
            run->promise.finish();
            return;
        }
        // The load future says nothing about success, so the service is asked. The status text is
        // used only if it is an error; otherwise the general message stands in.
        if (!m_gemmaService || !m_gemmaService->hasLoadedModel()) {
            const QString message =
                m_modelStatus.kind == ModelStatus::Kind::error ? m_modelStatus.message : modelNotLoadedMessage;
            run->promise.addResult(NoteAssistantOutcome::failed(message));
            run->promise.finish();
            return;
        }
        // isAwaitingResponse is left alone, as it describes a chat answer still to appear and an
        // action adds no message.
        setIsGenerating(true);
        m_wasStopped = false;
        startActionStream(run);
    });
    return done;
}

void ChatViewModel::startActionStream(const std::shared_ptr<ActionRun>& run)
{
    run->stream = m_gemmaService->generateStream(run->action.prompt(run->noteText).text);
    if (!run->stream) {
        finishAction(run);
        return;
    }
    ChatAnswerStream* stream = run->stream.get();
    connect(stream, &ChatAnswerStream::pieceArrived, this, [run](const QString& piece) {
        run->rawText += piece;
        const QString shown = shownText(run->rawText);
        // Hands over the whole text so far, not the new piece: the receiver replaces what it shows
        // and must not append.
        if (!shown.isEmpty() && run->onUpdate)
            run->onUpdate(shown);
    });
    connect(stream, &ChatAnswerStream::finished, this, [this, run] { finishAction(run); });
}

void ChatViewModel::finishAction(const std::shared_ptr<ActionRun>& run)
{
    if (run->stream) {
        disconnect(run->stream.get(), nullptr, this, nullptr);
        run->stream.reset();
    }
    NoteAssistantOutcome outcome = NoteAssistantOutcome::finished();
    // An action stopped before any text came counts as finished, not failed. Emptiness is judged
    // on the raw text, before mark-up is stripped.
    if (text::trimmedWhitespaceAndNewlines(run->rawText).isEmpty() && !m_wasStopped)
        outcome = NoteAssistantOutcome::failed(nothingCameBackMessage);
    // Cleared before the result is delivered, so a caller that starts the next action on receiving
    // it is not turned away as busy.
    setIsGenerating(false);
    run->promise.addResult(outcome);
    run->promise.finish();
}

} // namespace pellora
