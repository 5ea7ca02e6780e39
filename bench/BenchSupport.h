#pragma once

// Helpers shared by the benchmarks that generate a library: random words and bytes with a
// fixed seed, and the process's memory figures.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstring>
#include <iterator>

namespace pellora::bench {

// `count` words of a small note-like vocabulary.
inline QString randomWords(QRandomGenerator& random, int count)
{
    static const char* vocabulary[] = { "meeting", "budget", "garden", "travel", "review", "draft", "kitchen", "project",
                                        "notes", "plan", "call", "invoice", "summer", "design", "list", "ideas" };
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(vocabulary[random.bounded(static_cast<int>(std::size(vocabulary)))]);
    return out.join(QLatin1Char(' '));
}

// `size` random bytes (a multiple of 4).
inline QByteArray randomBytes(QRandomGenerator& random, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// A figure of /proc/self/status in megabytes: "VmRSS:" (now) or "VmHWM:" (peak).
inline double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace pellora::bench
