#include "support/ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstring>
#include <malloc.h>

namespace pellora::test {

double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double resetPeakMemory(bool* restarted)
{
    // Memory freed before the count starts is handed back first, so it is not counted as held.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool done = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
    if (restarted != nullptr)
        *restarted = done;
    return statusMegabytes("VmRSS:");
}

} // namespace pellora::test
