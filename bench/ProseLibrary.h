#pragma once

// The library the start-up and window benches open: notes of about 2,500 characters of prose
// from a small vocabulary, each with a title and a tag, chunked as the app chunks them, kept in a
// private home of the benchmark's own.

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/ChunkingService.h"

#include <QApplication>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pellora::bench {

// The names the store's folder is derived from, as main() sets them.
inline void setAppNames()
{
    QApplication::setApplicationName(QStringLiteral("Pellora AI"));
    QApplication::setOrganizationName(QStringLiteral("Pellora"));
}

// Inserts `count` prose notes; `shape` may set more on each, given its index.
inline void insertProseNotes(ModelContext& context, int count, quint32 seed,
                             const std::function<void(Note&, int)>& shape = {})
{
    const QStringList vocabulary {"meeting", "budget", "garden", "travel", "review", "draft", "kitchen", "project",
                                  "notes", "plan", "call", "invoice", "summer", "design", "list", "ideas",
                                  "vendor", "quarterly", "decide", "team", "customer", "deadline", "recipe", "walk"};
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        QString body;
        for (int w = 0; w < 400; ++w)
            body += vocabulary[random.bounded(vocabulary.size())] + (w % 14 == 13 ? QStringLiteral(". ") : QStringLiteral(" "));
        Note* note = context.insert(std::make_unique<Note>(body, vocabulary[random.bounded(vocabulary.size())]
                                                                     + QStringLiteral(" ") + QString::number(i)));
        note->setTags({vocabulary[random.bounded(vocabulary.size())]});
        if (shape)
            shape(*note, i);
        ChunkingService::rechunk(*note, context);
    }
}

// The list the window benches show: `count` prose notes, every tenth pinned and every fifth
// starred, the newest edited `newestAgeSeconds` ago and each next one 6,300 s before it.
inline void insertListedNotes(ModelContext& context, int count, qint64 newestAgeSeconds)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    insertProseNotes(context, count, 20241217, [&](Note& note, int i) {
        note.setPinned(i % 10 == 0);
        note.setStarred(i % 5 == 0);
        const QDateTime at = now.addSecs(-qint64(i) * 6300 - newestAgeSeconds);
        note.setCreatedAt(at);
        note.setUpdatedAt(at);
    });
}

// This environment with the home and the XDG data, settings and cache folders in `home`.
inline QProcessEnvironment privateHome(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    return env;
}

} // namespace pellora::bench
