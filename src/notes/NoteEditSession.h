#pragma once

#include "notes/AutosaveRunRoom.h"
#include "notes/AutosaveTimer.h"
#include "richtext/document/AttributedText.h"
#include "richtext/editing/DocumentParagraphs.h"
#include "richtext/editing/PreparedBodyDocument.h"
#include "store/body/NoteBody.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellora {

class ModelContext;
class Note;
struct StoreError;

// The edit state of the note pane, without widgets: the title and body as edited, the 1-second
// autosave, the commit with re-indexing when the user leaves the note or the app, the reload
// when another writer changes the stored body, and the title's line-break rule.
//
// Save cycle: an edit marks the session changed and restarts the autosave; the autosave writes
// title, body and plain text into the note and saves, leaving updatedAt and the passages alone
// (with a snapshot source, the body is encoded on a worker first); leaving (or the app going
// inactive or quitting) writes what is pending at once, renews updatedAt and the passages (a
// long body's cut on a worker) and saves. Opening and leaving without an edit writes nothing; a
// title edited alone encodes no body.
//
// Nothing typed is dropped:
// - an outside change of the body while this pane has unsaved edits is added to the edited text
//   (what the other writer appended, or its whole text when it rewrote the body);
// - a note moved to Deleted Notes while edits are pending gets them written first;
// - a body that cannot be written stays in the editor with a notice saying why;
// - a save the store refuses leaves the changes in the store's context (it retries) and shows
//   one notice until a save gets through.
//
// A large body is read from the store and decoded on a worker: the title is there at once, the
// body when it arrives (bodyReloaded). Until then there is no body to edit: the session writes
// only the title, and a newer read (an outside change, a text size change) or the session's end
// drops the older one. A body that cannot be read stays so, with a notice: an empty body is never
// written over the stored one.
//
// GUI thread only, like the store's context.
class NoteEditSession : public QObject {
    Q_OBJECT
public:
    static constexpr int autosaveDelayMilliseconds = 1000;
    // The autosave of a body written through a worker starts sooner by the time the last one took
    // from its start until the store had it (encoding, the store's write), so that a large body
    // is in the file about as soon after the last key as a small one; never sooner than this
    // after the last key, a pause in typing.
    static constexpr int shortestAutosaveDelayMilliseconds = 400;
    // Before an autosave through a worker has taken its time, the first one's is reckoned from
    // the body's stored size at this pace, a little slower than later ones were measured at (the
    // first meets caches still cold): a 5 MB note's first autosave starts at the shortest delay.
    static constexpr qint64 firstAutosaveBytesPerMillisecond = 8 * 1024;
    // A body read on a worker whose autosave would put together at least this many runs has room
    // made ready for them on a worker once it is shown (AutosaveRunRoom).
    static constexpr std::size_t preparedRunRoomFrom = 32 * 1024;
    // Stored bodies larger than this are read on a worker; a smaller one is read within a frame.
    static constexpr qsizetype backgroundReadBytes = 256 * 1024;
    // Body texts longer than this are cut into passages on a worker when the note is left; a
    // shorter one is cut at once, within a couple of milliseconds.
    static constexpr qsizetype backgroundChunkingCharacters = 64 * 1024;

    using Clock = std::function<QDateTime()>;
    using BodyWriter = std::function<std::optional<NoteBodyError>(Note&, const AttributedText&)>;

    // The timer defaults to the event loop's, the clock to the system time, the body writer to
    // the store's encoder.
    NoteEditSession(Note& note, ModelContext& context, std::unique_ptr<AutosaveTimer> timer = {}, Clock clock = {},
                    QObject* parent = nullptr);
    // A large body goes to a worker to be freed.
    ~NoteEditSession() override;

    void setBodyWriter(BodyWriter writer) { m_writeBody = std::move(writer); }
    // The editor keeps the live body and gives it when asked (read at writing time only, so a
    // keystroke costs no conversion). Without a source the session's own copy is the body.
    void setBodySource(std::function<AttributedText()> source) { m_bodySource = std::move(source); }
    // With a snapshot source, the autosave takes the editor's body as a snapshot (the paragraphs
    // changed since the last one are read), and a worker puts it together and encodes it; the
    // note gets it when it is back. Leaving, deleting and other commits write at once.
    void setBodySnapshotSource(std::function<BodySnapshot()> source) { m_snapshotSource = std::move(source); }
    // The notes the body in the editor links to, when the last background write's worker found
    // them and nothing changed the body since; none otherwise (the caller reads the body).
    std::optional<QStringList> knownLinkedNoteIDs() const;
    void setBackgroundReadBytes(qsizetype bytes) { m_backgroundReadBytes = bytes; }
    void setBackgroundChunkingCharacters(qsizetype characters) { m_backgroundChunkingCharacters = characters; }
    // Asked when a body read on a worker starts: how the editor writes a body, so the worker
    // writes the editor's document too (none: the text alone is read).
    void setDocumentRecipe(std::function<std::optional<DocumentRecipe>()> recipe)
    {
        m_documentRecipe = std::move(recipe);
    }

    // The note, or none once it was deleted from the store.
    Note* note() const;
    ModelContext& context() const { return m_context; }
    // False while the note is in Deleted Notes (or gone): edits are not written.
    bool canEdit() const;

    const QString& editedTitle() const { return m_title; }
    // True while the body is being read, or after its read failed: editedBody() is empty and not
    // the note's.
    bool isBodyPending() const { return m_bodyPending; }
    // The stored body could not be read (notice() says so); it stays pending.
    bool isBodyUnreadable() const { return m_bodyUnreadable; }
    AttributedText editedBody() const;
    // The document written with the body that has just arrived from a worker, for the editor to
    // take; none for a body read at once.
    std::shared_ptr<PreparedBodyDocument> takePreparedDocument() { return std::move(m_preparedDocument); }
    bool hasUnsavedEdits() const { return m_hasUnsavedEdits; }
    bool needsReindex() const { return m_needsReindex; }
    bool isAutosavePending() const { return m_timer->isPending(); }
    // How long after the last key the autosave comes (see shortestAutosaveDelayMilliseconds).
    int autosaveDelay() const;
    // An autosave's body is being encoded on a worker.
    bool isBackgroundWritePending() const { return m_backgroundWrite.has_value(); }
    // The room the autosave's workers put a body's runs into, until the note is left (for tests
    // and measurements: its capacity, and whether it is still held).
    std::weak_ptr<const AutosaveRunRoom> autosaveRunRoom() const { return m_runRoom; }
    // Why the note's edits are not all in the file yet (a body too large to write, a save the
    // store refused); none when they are.
    const std::optional<QString>& notice() const { return m_notice; }
    QDateTime now() const { return m_clock(); }

    // Fills the title and body from the note and clears the unsaved state; a large body arrives
    // later (bodyReloaded, with isBodyPending() false).
    void load();
    // The title as typed. A line break is removed and the caret sent to the body
    // (focusBodyRequested); typing the stored title back starts no autosave.
    void setEditedTitle(const QString& title);
    // A change made by the pane itself (a formatting action, an inserted link, an assistant
    // answer): replaces the body and counts as an edit even when equal. Ignored while the body
    // is being read: the change was made to a body that is not the note's.
    void replaceBody(const AttributedText& body);
    // The editor changed its text (typing, paste, undo): an edit. Ignored while the body is
    // being read, for the same reason.
    void bodyEditedInEditor();
    // Writes pending edits; with reindex also renews updatedAt and the passages. Saves when
    // anything was written since the last renewal. The passages of a long body are cut on a
    // worker and swapped in (and saved) when they are back, also after this session is gone.
    void commitEdits(bool reindex);
    // The pane leaves the note, or the app goes inactive.
    void leave() { commitEdits(true); }
    // The pane is done with the note and waits, hidden, to be deleted: writes as leave() does,
    // then follows the note no more and takes no edit (what still reaches the hidden editor is
    // written nowhere).
    void leaveForGood();
    // The app quits: no worker's result would be taken any more, so the passages are cut here,
    // those of a cut still on a worker included (renewPassagesInFlightNow).
    void leaveAtQuit();
    // The note text size changed: write what is pending, then show the body at the new size.
    void noteTextSizeChanged();

signals:
    // The body was replaced by a load or an outside change, or a read of it began
    // (isBodyPending()); the editor shows it.
    void bodyReloaded();
    // The title was changed by the session (a line break removed, a load).
    void titleReloaded();
    void focusBodyRequested();
    // The note moved into or out of Deleted Notes.
    void editabilityChanged();
    void noticeChanged();
    // The title or body was edited (also while the edits cannot be saved).
    void edited();

private:
    void scheduleAutosave();
    void autosave();
    struct EncodedWrite {
        NoteBodyEncoding encoding;
        QString string; // the body's string, which the merge of an outside change starts from
        QStringList linkedNoteIDs; // the notes the body links to
    };
    void writeEditsInBackground();
    void backgroundWriteArrived(EncodedWrite written, quint64 write, quint64 edits, qint64 started);
    void noteChanged(const QStringList& properties);
    void outsideBodyChange();
    // The stored body (its rich text as read now) is the one this session last wrote, loaded or merged.
    bool isBodyAsLastSeen(const Note& note, const std::optional<QByteArray>& richTextData) const;
    // What a worker's read of the body brings back.
    struct ArrivedBody {
        bool ok = false;
        bool readHere = false; // the stored bytes were at hand: the note holds them already
        std::optional<QByteArray> data;
        AttributedText body;
        std::shared_ptr<PreparedBodyDocument> document;
        // At most this many runs in the body's paragraphs, which an autosave puts together.
        std::size_t paragraphRuns = 0;
    };
    void readBody();
    void bodyArrived(ArrivedBody arrived, quint64 version);
    void prepareRunRoomOnce();
    void showReadBody(AttributedText body, std::shared_ptr<PreparedBodyDocument> document);
    void showUnreadableBody();
    void setBodyUnreadable(bool unreadable);
    enum class PassageCut { inBackground, here };
    void commit(bool reindex, PassageCut cut);
    bool writeEdits();
    void renew(PassageCut cut);
    // In the background, a large save is written by the store's worker (ModelContext::saveInBackground).
    enum class SaveWay { inBackground, here };
    void save(SaveWay way);
    void saveDone(bool saved, const StoreError& error);
    void setNotice(std::optional<QString> notice, bool fromSave);

    QPointer<Note> m_note;
    ModelContext& m_context;
    std::unique_ptr<AutosaveTimer> m_timer;
    Clock m_clock;
    BodyWriter m_writeBody;
    std::function<AttributedText()> m_bodySource;
    std::function<BodySnapshot()> m_snapshotSource;
    std::function<std::optional<DocumentRecipe>()> m_documentRecipe;
    qsizetype m_backgroundReadBytes = backgroundReadBytes;
    qsizetype m_backgroundChunkingCharacters = backgroundChunkingCharacters;

    QString m_title;
    AttributedText m_body;
    // The room for a body's runs that the autosave's workers use again from one body to the
    // next; none once the note is left.
    std::shared_ptr<AutosaveRunRoom> m_runRoom;
    // The runs of a large body read on a worker, whose room is made ready at its first edit.
    std::size_t m_runRoomToPrepare = 0;
    void dropRunRoom();
    // How long the last autosave through a worker took, from its start until the store had it;
    // none before the first one.
    std::optional<qint64> m_autosaveWriteMilliseconds;
    // What the first one is expected to take, from the stored body's size.
    qint64 expectedFirstAutosaveMilliseconds() const;
    // True once the editor changed the body: its text is then read from the body source.
    bool m_bodyInEditor = false;
    // The body was edited since it was last loaded or written: a write without it (the title
    // alone was edited) encodes no body.
    bool m_bodyChanged = false;
    bool m_bodyPending = false;
    // The stored body could not be read: it stays pending, with a notice saying so.
    bool m_bodyUnreadable = false;
    // Counts the body reads; a worker's result is taken only when it is still the last one.
    quint64 m_bodyRead = 0;
    std::shared_ptr<PreparedBodyDocument> m_preparedDocument;
    // The stored body as this session last wrote, loaded or merged it, and its string (for a note
    // without rich text, its bodyText).
    std::optional<QByteArray> m_lastStoredData;
    QString m_lastStoredString;
    bool m_hasUnsavedEdits = false;
    // Counts the edits; a background write clears hasUnsavedEdits only when none came after it.
    quint64 m_edits = 0;
    // Counts the body's writes and reloads; a background write whose number is no longer the
    // last is dropped (a write at once, a reload or an outside change came after it).
    quint64 m_bodyWrites = 0;
    std::optional<quint64> m_backgroundWrite;
    // The notes the body links to, as the last background write's worker found them, with the
    // edit and write counts they belong to.
    struct KnownLinks {
        QStringList ids;
        quint64 edits = 0;
        quint64 bodyWrites = 0;
    };
    std::optional<KnownLinks> m_knownLinks;
    bool m_needsReindex = false;
    bool m_wasEditable = true;
    bool m_leftForGood = false;
    // True while the session itself writes into the note: its own changes are no outside ones.
    bool m_writing = false;
    std::optional<QString> m_notice;
    bool m_noticeFromSave = false;
};

} // namespace pellora
