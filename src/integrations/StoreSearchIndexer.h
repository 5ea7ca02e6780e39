#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace pellora {

class ModelContext;
class NoteSearchIndex;
class Settings;

// Fills the desktop search index from the store: once at start-up (at the latest when the index
// is first read, so that the first search of the desktop, which may be what started the app,
// already finds the notes), and then 3 s after the
// store's last save for as long as no main window keeps the index itself (the app started by the
// session bus, or showing only the quick-note panel), the items made on a worker. GUI thread.
class StoreSearchIndexer : public QObject {
    Q_OBJECT

public:
    static constexpr int followDelayMs = 3000;

    StoreSearchIndexer(ModelContext& context, NoteSearchIndex& index, const Settings& settings,
                       int afterSaveMs = followDelayMs, QObject* parent = nullptr);

    // Rebuilds the index from the active notes, newest edited first (when indexing is on).
    void reindexNow();
    // The same, with the items made on a worker (see NoteSearchIndex::reindexInBackground).
    void reindexInBackground();
    // The same, put off until the index is first read (or re-indexed by someone else).
    void reindexWhenFirstRead();
    // Saves re-index only while this says so; by default always.
    void setFollowsSaves(std::function<bool()> followsSaves) { m_followsSaves = std::move(followsSaves); }

private:
    ModelContext& m_context;
    NoteSearchIndex& m_index;
    const Settings& m_settings;
    std::function<bool()> m_followsSaves;
    QTimer m_afterSave;
};

} // namespace pellora
