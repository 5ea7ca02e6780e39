#pragma once

#include "store/retrieval/NoteTextFilter.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellora {

class Note;

// The note list's text search. Over a screenful's worth of text it runs at once; over more it
// runs on a worker, so a keystroke never waits for 10,000 notes to be looked through. The worker
// gets copies of the notes' texts (`NoteSearchText`: shared strings, so the copy is cheap), never
// a record, and answers with positions in the list it was given. The copies serve every
// keystroke until the notes change; they are made ahead of the first keystroke, a slice of notes
// per event-loop turn once the notes have been quiet for a moment (`prepareFrom`), or else when
// the notes are handed over. Each search has a number: starting one stops the one running, and
// only the latest search's result is delivered. Lives on the GUI thread.
class NoteListSearch : public QObject {
    Q_OBJECT
public:
    using Positions = std::vector<qsizetype>;
    using Job = std::function<Positions()>;
    // Runs a job off the GUI thread; tests hold jobs back with a runner of their own.
    using Runner = std::function<QFuture<Positions>(Job)>;

    // Texts of up to this many characters in all are searched at once: well under a frame, and
    // no later than the worker's answer would come.
    static constexpr qsizetype defaultInlineLimit = qsizetype(1) << 17;

    // Receives the result of a search that ran on the worker, if it is still the latest: the
    // notes found, in order, less those deleted or moved to Deleted Notes meanwhile.
    using Receiver = std::function<void(const std::vector<Note*>& notes, const QString& searchText)>;

    NoteListSearch(Receiver found, QObject* parent);
    ~NoteListSearch() override;

    // The shared thread pool unless set.
    void setRunner(Runner runner);
    void setInlineLimit(qsizetype characters) { m_inlineLimit = characters; }

    // Notes copied per event-loop turn ahead of a search: a fraction of a millisecond, about
    // what a screenful of rows costs to build.
    static constexpr std::size_t preparedPerTurn = 256;
    // How long the notes stay unchanged before their copies are made ahead.
    static constexpr int quietMomentMilliseconds = 500;

    // The notes the searches look through, in the list's order; their texts are copied here.
    void setNotes(const std::vector<Note*>& notes);
    // Makes the copies ahead whenever there are none, of the notes `list` gives (read on the
    // turn the copying starts), once they have been quiet for a moment.
    void prepareFrom(std::function<std::vector<Note*>()> list);
    // Tests shorten the quiet moment.
    void setQuietMoment(int milliseconds) { m_quietMoment = milliseconds; }
    // The notes or their texts changed: stops the running search, and the next one needs the
    // notes handed over again (or made ahead).
    void forgetNotes();
    bool hasNotes() const { return m_texts != nullptr; }

    // Searches the notes handed over for `searchText`, stopping the search running. The notes
    // found when the search ran at once; none when it runs on the worker, whose result goes to
    // the receiver.
    std::optional<std::vector<Note*>> start(const QString& searchText);
    // Stops the running search; its result is dropped.
    void cancel();
    bool isRunning() const { return m_stop != nullptr; }
    // What the running search looks for; meaningful while one runs.
    const QString& runningSearchText() const { return m_searchText; }

private:
    struct Preparation;
    void deliver(quint64 number, const QFuture<Positions>& done);
    std::vector<Note*> notesAt(const Positions& positions) const;
    void prepareSlice();

    Receiver m_found;
    Runner m_runner;
    qsizetype m_inlineLimit = defaultInlineLimit;
    quint64 m_number = 0; // the latest search's
    // The notes handed over and copies of their texts, in the same order (the positions a
    // search answers with); none until handed over.
    std::vector<QPointer<Note>> m_notes;
    std::shared_ptr<const std::vector<NoteSearchText>> m_texts;
    qsizetype m_characters = 0;
    // The running search's stop flag (read by its worker) and text; no flag while none runs.
    std::shared_ptr<std::atomic<bool>> m_stop;
    QString m_searchText;
    // The copies being made ahead, and when their next slice is made.
    std::function<std::vector<Note*>()> m_list;
    std::unique_ptr<Preparation> m_preparation;
    QTimer m_prepareTimer;
    int m_quietMoment = quietMomentMilliseconds;
};

} // namespace pellora
