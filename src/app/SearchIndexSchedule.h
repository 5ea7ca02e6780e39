#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

namespace pellora {

class Note;
class Settings;

// When a main window's notes go to the desktop-search index again: a wait of 3 s restarted by
// every change of the task's key (whether indexing is on, how many active notes there are and
// their latest edit), so a burst of edits or an import re-indexes once, after it.
//
// Lives on the GUI thread, like the window's model.
class SearchIndexSchedule : public QObject {
    Q_OBJECT
public:
    static constexpr int delayMilliseconds = 3000;

    using Reindexer = std::function<void(const std::vector<Note*>& activeNotes, bool enabled)>;

    // `activeNotes` lists the notes to index when the wait ends.
    SearchIndexSchedule(Settings& settings, std::function<std::vector<Note*>()> activeNotes, QObject* parent = nullptr);

    // Tests shorten the wait; 0 re-indexes on the next event-loop turn.
    void setDelay(int milliseconds);
    // None: nothing is indexed. A new one indexes once the wait is over.
    void setReindexer(Reindexer reindex);

    // The key of the wait, as it stands.
    QString taskId() const;
    // Restarts the wait when the key changed since it was last looked at.
    void refresh();

private:
    void reindexNow();

    Settings& m_settings;
    std::function<std::vector<Note*>()> m_activeNotes;
    Reindexer m_reindex;
    QTimer m_timer;
    QString m_taskId; // the key the running or last wait was for
};

} // namespace pellora
