/*
 * Hands the active notes to the reindexer once their key has stopped changing. refresh compares
 * the current key with the remembered one and starts the timer on a difference; reindexNow then
 * reads notes and setting afresh, so the index gets their state at the end of the wait.
 */
#include "app/SearchIndexSchedule.h"

#include "base/Settings.h"
#include "integrations/NoteSearchIndex.h"

namespace pellora {

SearchIndexSchedule::SearchIndexSchedule(Settings& settings, std::function<std::vector<Note*>()> activeNotes,
                                         QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_activeNotes(std::move(activeNotes))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &SearchIndexSchedule::reindexNow);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKey::spotlightIndexingEnabled)
            refresh();
    });
}

void SearchIndexSchedule::setDelay(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void SearchIndexSchedule::setReindexer(Reindexer reindex)
{
    m_reindex = std::move(reindex);
    // With the key forgotten, refresh takes a non-empty key as new even if no note changed.
    m_taskId.clear();
    refresh();
}

QString SearchIndexSchedule::taskId() const
{
    return spotlightTaskID(isSpotlightIndexingEnabled(m_settings), m_activeNotes());
}

void SearchIndexSchedule::refresh()
{
    if (!m_reindex)
        return;
    const QString id = taskId();
    if (id == m_taskId)
        return;
    m_taskId = id;
    // Starting a running timer begins its interval again: key changes at 0 s and 2 s give one run,
    // at 5 s.
    m_timer.start();
}

void SearchIndexSchedule::reindexNow()
{
    if (m_reindex)
        m_reindex(m_activeNotes(), isSpotlightIndexingEnabled(m_settings));
}

} // namespace pellora
