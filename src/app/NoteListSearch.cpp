/*
 * Turns a search text into the list of matching notes. Copies of the texts come from setNotes or
 * from timer-driven slices, and both paths fill m_notes, m_texts and m_characters, where entry i
 * of the first two is the same note. start reads these and either answers directly or launches a
 * job whose positions come back through deliver; notesAt maps positions to notes in both cases.
 * The copies do not follow later edits, so forgetNotes has to be called whenever a note changes.
 */
#include "app/NoteListSearch.h"

#include "base/FutureDelivery.h"
#include "store/Note.h"
#include "store/retrieval/NoteTextFilter.h"

#include <QtConcurrent/QtConcurrentRun>

namespace pellora {

namespace {

QFuture<NoteListSearch::Positions> runOnSharedPool(NoteListSearch::Job job)
{
    return QtConcurrent::run(std::move(job));
}

// Sizes are UTF-16 units, which is enough for weighing the total against the inline limit. The
// title is a pointer and may be null, counting as 0.
qsizetype characterCount(const NoteSearchText& text)
{
    qsizetype count = text.bodyText.size() + (text.title ? text.title->size() : 0);
    for (const QString& tag : text.tags)
        count += tag.size();
    for (const QString& photoText : text.photoTexts)
        count += photoText.size();
    return count;
}

} // namespace

// Copies made so far ahead of a search. The notes are held bare: any note coming, going or
// changing drops the whole preparation (forgetNotes) before a later slice could read it.
struct NoteListSearch::Preparation {
    std::vector<Note*> notes;
    std::vector<QPointer<Note>> guarded; // as m_notes will hold them
    std::vector<NoteSearchText> texts;
    qsizetype characters = 0;
};

NoteListSearch::NoteListSearch(Receiver found, QObject* parent)
    : QObject(parent)
    , m_found(std::move(found))
    , m_runner(runOnSharedPool)
{
    m_prepareTimer.setSingleShot(true);
    connect(&m_prepareTimer, &QTimer::timeout, this, &NoteListSearch::prepareSlice);
}

NoteListSearch::~NoteListSearch()
{
    cancel();
}

void NoteListSearch::prepareFrom(std::function<std::vector<Note*>()> list)
{
    m_list = std::move(list);
    // A half-made preparation belongs to the previous list and is dropped. Finished copies stay in
    // use, so the new list is first read after the next forgetNotes.
    m_preparation.reset();
    if (!hasNotes())
        m_prepareTimer.start(m_quietMoment);
}

void NoteListSearch::prepareSlice()
{
    if (hasNotes() || !m_list)
        return;
    if (!m_preparation) {
        m_preparation = std::make_unique<Preparation>();
        m_preparation->notes = m_list();
        m_preparation->texts.reserve(m_preparation->notes.size());
        m_preparation->guarded.reserve(m_preparation->notes.size());
    }
    Preparation& made = *m_preparation;
    // The number of texts made so far doubles as the position to resume from: 600 notes are copied
    // up to 256, then 512, then 600, in three turns.
    const std::size_t end = std::min(made.notes.size(), made.texts.size() + preparedPerTurn);
    for (std::size_t at = made.texts.size(); at < end; ++at) {
        made.texts.push_back(NoteSearchText::of(*made.notes[at]));
        made.guarded.emplace_back(made.notes[at]);
        made.characters += characterCount(made.texts.back());
    }
    if (made.texts.size() < made.notes.size()) {
        // A zero timeout lets waiting events run between slices. hasNotes stays false until the
        // last slice, so no search sees a partial list.
        m_prepareTimer.start(0);
        return;
    }
    m_notes = std::move(made.guarded);
    m_texts = std::make_shared<const std::vector<NoteSearchText>>(std::move(made.texts));
    m_characters = made.characters;
    // Last, because `made` refers into the object released here.
    m_preparation.reset();
}

void NoteListSearch::setRunner(Runner runner)
{
    m_runner = runner ? std::move(runner) : Runner(runOnSharedPool);
}

void NoteListSearch::setNotes(const std::vector<Note*>& notes)
{
    forgetNotes();
    // After forgetNotes, which starts this timer again when a list is set.
    m_prepareTimer.stop();
    std::vector<NoteSearchText> texts;
    texts.reserve(notes.size());
    m_characters = 0;
    for (const Note* note : notes) {
        texts.push_back(NoteSearchText::of(*note));
        m_characters += characterCount(texts.back());
    }
    m_notes.assign(notes.begin(), notes.end());
    m_texts = std::make_shared<const std::vector<NoteSearchText>>(std::move(texts));
}

void NoteListSearch::forgetNotes()
{
    cancel();
    m_notes.clear();
    m_texts.reset();
    m_characters = 0;
    m_preparation.reset();
    // Made again once the notes are quiet: a note being typed into restarts the wait.
    if (m_list)
        m_prepareTimer.start(m_quietMoment);
}

std::optional<std::vector<Note*>> NoteListSearch::start(const QString& searchText)
{
    cancel();
    // Counted for inline searches too, so each start outdates the results of those before it.
    const quint64 number = ++m_number;
    if (m_texts == nullptr)
        return std::vector<Note*>();
    if (m_characters <= m_inlineLimit)
        return notesAt(NoteTextFilter::matchingPositions(searchText, *m_texts));

    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    m_searchText = searchText;
    // The job owns its text, copies and flag by value or shared pointer, so forgetNotes or the
    // destruction of this object cannot take them away while it runs.
    const QFuture<Positions> running = m_runner([searchText, texts = m_texts, stop] {
        return NoteTextFilter::matchingPositions(searchText, *texts, stop.get());
    });
    whenFinished(this, running, [this, number](const QFuture<Positions>& done) { deliver(number, done); });
    return std::nullopt;
}

void NoteListSearch::cancel()
{
    if (m_stop)
        m_stop->store(true);
    // The flag only asks the worker to end early. Dropping it here is what makes deliver ignore an
    // answer that still arrives.
    m_stop.reset();
}

void NoteListSearch::deliver(quint64 number, const QFuture<Positions>& done)
{
    // A newer search started, or this one was stopped: its result is out of date.
    if (number != m_number || !m_stop)
        return;
    // Cleared before the receiver is called, so that isRunning is already false there. A cancelled
    // or empty future ends the search without calling it.
    m_stop.reset();
    if (!done.isCanceled() && done.resultCount() > 0)
        m_found(notesAt(done.result()), m_searchText);
}

std::vector<Note*> NoteListSearch::notesAt(const Positions& positions) const
{
    std::vector<Note*> notes;
    notes.reserve(positions.size());
    for (const qsizetype at : positions) {
        if (at < 0 || std::size_t(at) >= m_notes.size())
            continue;
        // Null once the note object has been destroyed.
        Note* note = m_notes[std::size_t(at)].data();
        if (note != nullptr && !note->isDeleted() && !note->isSoftDeleted())
            notes.push_back(note);
    }
    return notes;
}

} // namespace pellora
