#include "app/views/StartupTiming.h"

#include "app/views/MainWindow.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTreeView>

#include <algorithm>

namespace pellora {

namespace {
Q_LOGGING_CATEGORY(lcStartup, "pellora.app.startup", QtWarningMsg)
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
    qCInfo(lcStartup, "first paint after %lld ms, %d rows listed", static_cast<long long>(sinceStart.elapsed()), rows);
}

} // namespace pellora
