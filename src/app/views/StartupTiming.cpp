#include "app/views/StartupTiming.h"

#include "app/views/MainWindow.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTreeView>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pellora {

namespace {
Q_LOGGING_CATEGORY(lcStartup, "pellora.app.startup", QtWarningMsg)

// Milliseconds since the kernel started this process (before exec, the loader and main()), to the
// clock's tick (10 ms); -1 when /proc does not say.
long long millisecondsSinceProcessStart()
{
    std::ifstream file("/proc/self/stat");
    std::string line;
    if (!std::getline(file, line))
        return -1;
    // "pid (name) state ...": the name may hold spaces, the fields after it are counted from the
    // last ')'. The start time is field 22, the 20th after the name.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    size_t at = close + 1;
    for (int field = 0; field < 19 && at != std::string::npos; ++field)
        at = line.find(' ', at + 1);
    if (at == std::string::npos)
        return -1;
    const long long startTicks = std::atoll(line.c_str() + at + 1);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (ticksPerSecond <= 0 || startTicks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return nowMs - startTicks * 1000 / ticksPerSecond;
}
}

void logFirstPaint(const MainWindow& window, const QElapsedTimer& sinceStart)
{
    if (!lcStartup().isInfoEnabled())
        return;
    // The notes under their section headings (a row without rows under it counts itself).
    int rows = 0;
    for (const QTreeView* list : window.findChildren<QTreeView*>()) {
        const QAbstractItemModel* model = list->model();
        if (!list->isVisible() || model == nullptr)
            continue;
        for (int row = 0; row < model->rowCount(); ++row)
            rows += std::max(1, model->rowCount(model->index(row, 0)));
    }
    // From main() and from the process's start: the difference is what the kernel and the
    // dynamic loader did before main().
    qCInfo(lcStartup, "first paint after %lld ms, %d rows listed, %lld ms since the process started",
           static_cast<long long>(sinceStart.elapsed()), rows, millisecondsSinceProcessStart());
}

} // namespace pellora
