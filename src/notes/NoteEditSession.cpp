#include "notes/NoteEditSession.h"

#include "notes/DecodedBodyCache.h"
#include "richtext/BodyFontSize.h"
#include "richtext/NoteTextSize.h"
#include "base/DeleteOnPool.h"
#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "richtext/editing/BodyEditing.h"
#include "notes/NoteLinks.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreError.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/ChunkingService.h"
#include "store/chunking/PassageRenewal.h"

#include <QCoreApplication>
#include <QThreadPool>


namespace pellora {

namespace {

// Any thread: the stored bytes and plain text are copies.
AttributedText bodyShownFrom(const std::optional<QByteArray>& data, const QString& plain, double size)
{
    if (std::optional<AttributedText> rich = data ? attributedText(*data) : std::nullopt) {
        rescaleFontsToBodySize(*rich, size);
        return std::move(*rich);
    }
    return AttributedText(plain, bodyAttributes(size));
}

// On a worker, for a large body: decoded once while the cache keeps it, so that opening the
// note again writes its document without reading the RTF anew.
AttributedText largeBodyShownFrom(const std::optional<QByteArray>& data, const QString& plain, double size)
{
    if (std::optional<AttributedText> rich = data ? decodeLargeBody(*data, size) : std::nullopt)
        return std::move(*rich);
    return AttributedText(plain, bodyAttributes(size));
}

AttributedText bodyShownFor(const Note& note)
{
    return bodyShownFrom(note.richTextData(), note.bodyText(), currentNoteTextSize());
}

// The autosave's encoding of a body has threads of its own: it starts as soon as the delay ends,
// never queued behind the shared pool's work (bodies read, passages cut, searches, indexing),
// which can keep every thread of that pool busy for seconds.
QThreadPool& autosaveEncoders()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(2);
        pool.setObjectName(QStringLiteral("Autosave encoders"));
        return true;
    }();
    (void)sized;
    return pool;
}

QString withoutLineBreaks(QString title)
{
    title.remove(u'\n');
    title.remove(u'\r');
    return title;
}

} // namespace

NoteEditSession::NoteEditSession(Note& note, ModelContext& context, std::unique_ptr<AutosaveTimer> timer, Clock clock,
                                 QObject* parent)
    : QObject(parent)
    , m_note(&note)
    , m_context(context)
    , m_timer(timer ? std::move(timer) : makeEventLoopAutosaveTimer())
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_writeBody([](Note& target, const AttributedText& body) { return storeAttributedText(target, body); })
    , m_runRoom(std::make_shared<AutosaveRunRoom>())
    , m_wasEditable(canEdit())
{
    connect(&note, &Record::changed, this, &NoteEditSession::noteChanged);
    connect(&m_context, &ModelContext::didSave, this, [this] {
        if (m_noticeFromSave && !m_context.saveFailure() && (m_note == nullptr || !m_note->hasUnwritableChange()))
            setNotice(std::nullopt, false);
    });
    connect(&m_context, &ModelContext::saveFailed, this, [this](const QString& message) {
        if (m_noticeFromSave)
            setNotice(message, true);
    });
}

NoteEditSession::~NoteEditSession()
{
    // The body of a large note (its text, its runs, the stored bytes) is freed on a worker, so
    // that the pane leaving it is taken apart without that: plain data, whose shared counts are
    // safe to drop on any thread. So is the autosave's room for runs.
    dropRunRoom();
    if (m_body.string().size() + m_lastStoredString.size() < backgroundChunkingCharacters)
        return;
    QThreadPool::globalInstance()->start(
        [body = std::move(m_body), stored = std::move(m_lastStoredString), data = std::move(m_lastStoredData)] {});
}

void NoteEditSession::dropRunRoom()
{
    if (!m_runRoom)
        return;
    // A worker making it ready stops; the last holder frees it, on a worker.
    m_runRoom->drop();
    releaseOnPool(std::move(m_runRoom));
}

Note* NoteEditSession::note() const
{
    if (m_note == nullptr || m_note->isDeleted() || m_note->modelContext() == nullptr)
        return nullptr;
    return m_note;
}

bool NoteEditSession::canEdit() const
{
    const Note* shown = note();
    return shown != nullptr && !shown->isSoftDeleted();
}

AttributedText NoteEditSession::editedBody() const
{
    return m_bodySource && m_bodyInEditor ? m_bodySource() : m_body;
}

std::optional<QStringList> NoteEditSession::knownLinkedNoteIDs() const
{
    if (m_knownLinks && m_knownLinks->edits == m_edits && m_knownLinks->bodyWrites == m_bodyWrites && m_bodyInEditor)
        return m_knownLinks->ids;
    return std::nullopt;
}

void NoteEditSession::load()
{
    const Note* shown = note();
    if (shown == nullptr)
        return;
    m_title = shown->title().value_or(QString());
    m_hasUnsavedEdits = false;
    emit titleReloaded();
    readBody();
}

void NoteEditSession::readBody()
{
    m_runRoomToPrepare = 0;
    const Note* shown = note();
    if (shown == nullptr)
        return;
    const quint64 read = ++m_bodyRead; // an earlier read still under way is dropped when it ends
    ++m_bodyWrites;                     // so is an autosave of the body shown until now
    m_bodyInEditor = false;
    m_bodyChanged = false;
    m_preparedDocument.reset();
    setBodyUnreadable(false);
    // A large stored body is read on a worker through a connection of its own; in memory it is
    // at hand, and only its decoding goes to the worker.
    LargeValueAccess stored = shown->richTextDataAccess(m_backgroundReadBytes);
    if (!stored.ok) {
        showUnreadableBody();
        return;
    }
    if (!stored.reader && (!stored.value || stored.value->size() <= m_backgroundReadBytes)) {
        m_lastStoredData = std::move(stored.value);
        m_bodyPending = false;
        showReadBody(bodyShownFor(*shown), {});
        return;
    }
    m_bodyPending = true;
    m_body = AttributedText();
    emit bodyReloaded();
    const std::optional<DocumentRecipe> recipe = m_documentRecipe ? m_documentRecipe() : std::nullopt;
    QPointer<NoteEditSession> self(this);
    QThreadPool::globalInstance()->start([self, read, stored = std::move(stored), plain = shown->bodyText(),
                                          size = currentNoteTextSize(), recipe, target = thread()]() mutable {
        auto arrived = std::make_shared<ArrivedBody>();
        arrived->data = std::move(stored.value);
        arrived->readHere = !stored.reader;
        arrived->ok = arrived->readHere || stored.reader(&arrived->data);
        if (arrived->ok) {
            arrived->body = largeBodyShownFrom(arrived->data, plain, size);
            if (recipe)
                arrived->document = prepareBodyDocument(arrived->body, *recipe, target);
            // Each paragraph has its own runs: a run across paragraphs counts in each of them.
            arrived->paragraphRuns = arrived->body.runs().size() + std::size_t(arrived->body.string().count(u'\n')) + 1;
        }
        // Delivered through the application object: the session is looked at on its own thread
        // only. A session gone or a newer read drops this one (and deletes its document).
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, read, arrived, version = stored.version] {
            if (self && self->m_bodyRead == read)
                self->bodyArrived(std::move(*arrived), version);
        }, Qt::QueuedConnection);
    });
}

void NoteEditSession::bodyArrived(ArrivedBody arrived, quint64 version)
{
    if (!arrived.ok) {
        showUnreadableBody();
        return;
    }
    if (const Note* shown = note(); shown != nullptr && !arrived.readHere)
        shown->keepReadRichTextData(version, arrived.data);
    m_lastStoredData = std::move(arrived.data);
    // The first autosave's room for the runs is made ready at the first edit, while the keys
    // are typed, so that it takes no longer than the later ones, whose room the one before left
    // (a body read at once is too small to need it; a note only read holds none).
    m_runRoomToPrepare = arrived.paragraphRuns >= preparedRunRoomFrom ? arrived.paragraphRuns : 0;
    showReadBody(std::move(arrived.body), std::move(arrived.document));
}

void NoteEditSession::prepareRunRoomOnce()
{
    const std::size_t runs = std::exchange(m_runRoomToPrepare, 0);
    if (runs > 0 && m_snapshotSource && m_runRoom)
        autosaveEncoders().start([room = m_runRoom, runs] { room->prepare(runs); });
}

void NoteEditSession::showUnreadableBody()
{
    // Stays as a body being read: nothing is shown, and nothing typed is written over the stored
    // text; opening the note again reads it again.
    m_bodyPending = true;
    m_body = AttributedText();
    setBodyUnreadable(true);
    emit bodyReloaded();
}

void NoteEditSession::setBodyUnreadable(bool unreadable)
{
    if (m_bodyUnreadable == unreadable)
        return;
    m_bodyUnreadable = unreadable;
    if (unreadable)
        setNotice(QStringLiteral("This note’s text couldn’t be read from the notes file. Nothing you type here "
                                 "replaces it; open the note again to try once more."),
                  false);
    else if (!m_noticeFromSave)
        setNotice(std::nullopt, false);
}

void NoteEditSession::showReadBody(AttributedText body, std::shared_ptr<PreparedBodyDocument> document)
{
    m_body = std::move(body);
    m_preparedDocument = std::move(document);
    m_lastStoredString = m_body.string();
    m_bodyPending = false;
    emit bodyReloaded();
}

void NoteEditSession::setEditedTitle(const QString& title)
{
    if (m_leftForGood)
        return;
    const QString cleaned = withoutLineBreaks(title);
    m_title = cleaned;
    if (cleaned != title) {
        emit titleReloaded();
        emit focusBodyRequested();
    }
    const Note* shown = note();
    if (shown != nullptr && m_title != shown->title().value_or(QString()))
        scheduleAutosave();
}

void NoteEditSession::replaceBody(const AttributedText& body)
{
    if (m_bodyPending || m_leftForGood)
        return;
    m_body = body;
    m_bodyInEditor = false;
    m_bodyChanged = true;
    scheduleAutosave();
}

void NoteEditSession::bodyEditedInEditor()
{
    if (m_bodyPending || m_leftForGood)
        return;
    prepareRunRoomOnce();
    m_bodyInEditor = true;
    m_bodyChanged = true;
    scheduleAutosave();
}

void NoteEditSession::scheduleAutosave()
{
    emit edited();
    if (!canEdit())
        return;
    m_hasUnsavedEdits = true;
    ++m_edits;
    m_timer->start(autosaveDelay(), [this] { autosave(); });
}

int NoteEditSession::autosaveDelay() const
{
    const qint64 took = m_autosaveWriteMilliseconds.value_or(expectedFirstAutosaveMilliseconds());
    const qint64 sooner = std::min<qint64>(took, autosaveDelayMilliseconds - shortestAutosaveDelayMilliseconds);
    return autosaveDelayMilliseconds - int(sooner);
}

qint64 NoteEditSession::expectedFirstAutosaveMilliseconds() const
{
    // Only an autosave through a worker comes sooner: one made here holds the window meanwhile.
    if (!m_snapshotSource)
        return 0;
    const qint64 bytes = m_lastStoredData ? m_lastStoredData->size() : m_lastStoredString.size() * qint64(sizeof(QChar));
    return bytes / firstAutosaveBytesPerMillisecond;
}

void NoteEditSession::autosave()
{
    if (m_hasUnsavedEdits && m_bodyChanged && m_snapshotSource && m_bodyInEditor && !m_bodyPending && canEdit()) {
        writeEditsInBackground();
        return;
    }
    commitEdits(false);
}

void NoteEditSession::writeEditsInBackground()
{
    const quint64 write = ++m_bodyWrites;
    m_backgroundWrite = write;
    const quint64 edits = m_edits;
    const qint64 started = m_timer->elapsedMilliseconds();
    // Reading the changed paragraphs is this thread's part; putting the body together and
    // encoding it, which grow with its size, are the worker's.
    // The body's runs go back to the room for the next autosave, taken apart there.
    QFuture<EncodedWrite> encoded = runOnPool(autosaveEncoders(), [snapshot = m_snapshotSource(), room = m_runRoom] {
        // A body of one piece is copied, needing no room: the room stays for the next one.
        const bool roomUsed = room && !snapshot.isWhole();
        AttributedText body = snapshot.assemble(roomUsed ? room->take() : AutosaveRunRoom::Runs());
        EncodedWrite written{encodeNoteBody(body), body.string(), linkedNoteIDs(body)};
        if (roomUsed)
            room->keep(std::move(body).release().second);
        return written;
    });
    whenFinished(this, encoded, [this, write, edits, started](const QFuture<EncodedWrite>& done) {
        if (done.isResultReadyAt(0))
            backgroundWriteArrived(done.result(), write, edits, started);
    });
}

void NoteEditSession::backgroundWriteArrived(EncodedWrite written, quint64 write, quint64 edits, qint64 started)
{
    if (m_backgroundWrite == write)
        m_backgroundWrite.reset();
    Note* target = note();
    if (write != m_bodyWrites || target == nullptr || !canEdit() || m_bodyPending)
        return; // what came after it holds; pending edits stay pending
    if (!written.encoding.body) {
        // The editor keeps the text; the next edit or commit tries again.
        setNotice(message(written.encoding.error.value_or(NoteBodyError::tooLarge)), false);
        return;
    }
    m_writing = true;
    target->setRichTextData(std::move(written.encoding.body->richTextData));
    target->setBodyText(written.encoding.body->bodyText);
    const QString title = m_title.trimmed();
    target->setTitle(title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    m_writing = false;
    m_needsReindex = true;
    m_lastStoredData = target->richTextData();
    m_lastStoredString = std::move(written.string);
    m_knownLinks = KnownLinks{std::move(written.linkedNoteIDs), edits, m_bodyWrites};
    if (edits == m_edits) {
        m_hasUnsavedEdits = false;
        m_bodyChanged = false;
        m_timer->cancel();
    }
    if (m_notice && !m_noticeFromSave && !m_bodyUnreadable)
        setNotice(std::nullopt, false);
    // The store's write goes to its worker; the time it all took sets the next autosave's delay.
    QPointer<NoteEditSession> self(this);
    m_context.saveInBackground([self, started](bool saved, const StoreError& error) {
        if (!self)
            return;
        if (saved)
            self->m_autosaveWriteMilliseconds = std::max<qint64>(0, self->m_timer->elapsedMilliseconds() - started);
        self->saveDone(saved, error);
    });
}

void NoteEditSession::commitEdits(bool reindex)
{
    commit(reindex, PassageCut::inBackground);
}

void NoteEditSession::leaveForGood()
{
    commitEdits(true);
    m_leftForGood = true;
    dropRunRoom();
    if (Note* target = note())
        disconnect(target, nullptr, this, nullptr);
}

void NoteEditSession::leaveAtQuit()
{
    // The last edit goes into the file first, in a save of its own: a quit cut short while the
    // passages are cut (a long body's take a while) still finds it there.
    commit(false, PassageCut::here);
    // A cut still on a worker (the note was left a moment ago) is finished here, or it would be
    // lost with the worker's result.
    const bool renewed = renewPassagesInFlightNow(m_context);
    commit(true, PassageCut::here);
    if (renewed && m_context.hasChanges())
        save(SaveWay::here);
}

void NoteEditSession::commit(bool reindex, PassageCut cut)
{
    m_timer->cancel();
    if (!canEdit())
        return;
    if (m_hasUnsavedEdits)
        writeEdits();
    if (!m_needsReindex)
        return;
    if (reindex)
        renew(cut);
    // At quit nothing would take a worker's outcome any more.
    save(cut == PassageCut::here ? SaveWay::here : SaveWay::inBackground);
}

void NoteEditSession::noteTextSizeChanged()
{
    commitEdits(false);
    // A body that could not be written stays as typed rather than be replaced by the stored one.
    if (!m_hasUnsavedEdits)
        load();
}

bool NoteEditSession::writeEdits()
{
    Note* target = note();
    if (target == nullptr)
        return false;
    ++m_bodyWrites; // an autosave still on a worker wrote an older body
    // A body still being read has no edits, and one not edited since it was written needs no
    // encoding again: only the title is written then, the stored body stays.
    const bool bodyKnown = !m_bodyPending && m_bodyChanged;
    const AttributedText body = bodyKnown ? editedBody() : AttributedText();
    m_writing = true;
    const std::optional<NoteBodyError> error = bodyKnown ? m_writeBody(*target, body) : std::nullopt;
    const QString title = m_title.trimmed();
    target->setTitle(title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    m_writing = false;
    m_needsReindex = true;
    if (error) {
        // The editor keeps the text; the next edit or commit tries again.
        setNotice(message(*error), false);
        return false;
    }
    if (bodyKnown) {
        m_lastStoredData = target->richTextData();
        m_lastStoredString = body.string();
        m_bodyChanged = false;
    }
    m_hasUnsavedEdits = false;
    if (m_notice && !m_noticeFromSave && !m_bodyUnreadable)
        setNotice(std::nullopt, false);
    return true;
}

void NoteEditSession::renew(PassageCut cut)
{
    Note* target = note();
    if (target == nullptr)
        return;
    m_writing = true;
    target->setUpdatedAt(m_clock());
    if (cut == PassageCut::inBackground && target->bodyText().size() > m_backgroundChunkingCharacters) {
        // Saved when they are back; with this session gone or left for good (the pane left the
        // note), by the context's own autosave, away from the window's follow-up to the leaving.
        QPointer<NoteEditSession> self(this);
        renewPassagesInBackground(*target, m_context, [self] {
            if (self && !self->m_leftForGood)
                self->save(SaveWay::inBackground);
        });
    } else {
        ChunkingService::rechunk(*target, m_context);
    }
    m_writing = false;
    m_needsReindex = false;
}

void NoteEditSession::save(SaveWay way)
{
    if (way == SaveWay::here) {
        StoreError error;
        const bool saved = m_context.save(&error);
        saveDone(saved, error);
        return;
    }
    // A large body's write goes to the store's worker; the outcome comes back here, unless this
    // session is gone by then (the store's context still handles it).
    QPointer<NoteEditSession> self(this);
    m_context.saveInBackground([self](bool saved, const StoreError& error) {
        if (self)
            self->saveDone(saved, error);
    });
}

void NoteEditSession::saveDone(bool saved, const StoreError& error)
{
    if (saved) {
        if (m_noticeFromSave)
            setNotice(std::nullopt, false);
        return;
    }
    const Note* target = note();
    const bool concernsThisNote = !concernsOneRecord(error.failure) || (target != nullptr && target->hasUnwritableChange());
    if (concernsThisNote && (!m_notice || m_noticeFromSave))
        setNotice(error.message, true);
}

void NoteEditSession::setNotice(std::optional<QString> notice, bool fromSave)
{
    m_noticeFromSave = notice.has_value() && fromSave;
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}

void NoteEditSession::noteChanged(const QStringList& properties)
{
    if (m_writing)
        return;
    if (properties.contains(QLatin1String("isSoftDeleted"))) {
        Note* target = note();
        if (target != nullptr && target->isSoftDeleted() && m_hasUnsavedEdits) {
            // Moved to Deleted Notes while edits were pending: they go with the note (and come
            // back with Undo). Whoever deleted it saves.
            m_timer->cancel();
            writeEdits();
            renew(PassageCut::inBackground);
        }
        const bool editable = canEdit();
        if (editable != m_wasEditable) {
            m_wasEditable = editable;
            emit editabilityChanged();
        }
    }
    // A body without rich text is its plain text: a writer may change that alone. A body being
    // read on a worker has rich text, which its plain text follows: reading it here to compare
    // would be the large read the worker spares this thread.
    if (properties.contains(QLatin1String("richTextData"))
        || (properties.contains(QLatin1String("bodyText")) && !m_bodyPending))
        outsideBodyChange();
}

bool NoteEditSession::isBodyAsLastSeen(const Note& note, const std::optional<QByteArray>& richTextData) const
{
    if (richTextData != m_lastStoredData)
        return false;
    // With rich text, bodyText follows it (written with it, in a change of its own).
    return richTextData.has_value() || note.bodyText() == m_lastStoredString;
}

void NoteEditSession::outsideBodyChange()
{
    const Note* target = note();
    if (target == nullptr)
        return;
    const LargeValueRead stored = target->readRichTextData();
    if (stored.failure) {
        // Another writer's body is in memory when it is announced; only a rollback leaves one
        // unread. Unread, it is no plain body to merge: with nothing pending it is read again as
        // on opening (which says so if that fails too); pending edits are kept, and the next
        // change is compared again.
        if (!m_hasUnsavedEdits)
            readBody();
        return;
    }
    if (isBodyAsLastSeen(*target, stored.value))
        return;
    ++m_bodyWrites; // an autosave on a worker has not seen this change: the merge is written next
    if (m_bodyPending) {
        // Nothing of the body was edited yet: the read starts again, the title stays as typed.
        readBody();
        return;
    }
    if (!m_hasUnsavedEdits) {
        load();
        return;
    }
    // Both texts are kept: what the other writer added (all of its text when it rewrote the
    // body) goes after the edited text, and the merged body is written at the next commit.
    const AttributedText other = bodyShownFrom(stored.value, target->bodyText(), currentNoteTextSize());
    const bool appended = other.string().startsWith(m_lastStoredString);
    const AttributedText addition = appended ? other.mid(int(m_lastStoredString.size()),
                                                         other.length() - int(m_lastStoredString.size()))
                                             : other;
    m_lastStoredData = stored.value;
    m_lastStoredString = other.string();
    if (addition.string().trimmed().isEmpty())
        return;
    AttributedText merged = editedBody();
    if (!merged.isEmpty() && !merged.string().endsWith(u'\n') && !addition.string().startsWith(u'\n'))
        merged.append(QStringLiteral("\n"), bodyAttributes(currentNoteTextSize()));
    merged.append(addition);
    m_body = std::move(merged);
    m_bodyInEditor = false;
    m_bodyChanged = true;
    scheduleAutosave();
    emit bodyReloaded();
}

} // namespace pellora
