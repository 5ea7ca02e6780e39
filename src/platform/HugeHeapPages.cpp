#include "platform/HugeHeapPages.h"

#include <QList>

#include <cstdlib>
#include <unistd.h>

namespace pellora {

namespace {
constexpr char tunablesVariable[] = "GLIBC_TUNABLES";
constexpr char hugePagesTunable[] = "glibc.malloc.hugetlb";
}

std::optional<QByteArray> tunablesWithHugeHeapPages(const QByteArray& current)
{
    // Tunables are "name=value" pairs joined by ':'.
    for (const QByteArray& pair : current.split(':'))
        if (pair.split('=').value(0).trimmed() == hugePagesTunable)
            return std::nullopt;
    // 1: madvise the heap for transparent huge pages, which the kernel then uses where it can.
    const QByteArray asked = QByteArray(hugePagesTunable) + "=1";
    return current.isEmpty() ? asked : current + ':' + asked;
}

void restartWithHugeHeapPages(char** argv)
{
    const char* current = std::getenv(tunablesVariable);
    const auto wanted = tunablesWithHugeHeapPages(current != nullptr ? QByteArray(current) : QByteArray());
    if (!wanted || argv == nullptr || argv[0] == nullptr)
        return;
    // Set before the exec, so the new image finds it and does not come back here.
    if (setenv(tunablesVariable, wanted->constData(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // The exec failed: go on as this process is, without asking again.
}

} // namespace pellora
