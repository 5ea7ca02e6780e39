/*
 * Steps that settings tabs share for a downloadable model: starting the download and deleting the
 * model pass a failure to the caller's report callback, and the status row is drawn from a plain
 * flag, so no state is kept here.
 */
#include "integrations/views/ModelDownloadActions.h"

#include "integrations/ModelDownloadState.h"
#include "base/views/LabelledValue.h"
#include "base/views/SymbolIcon.h"
#include "integrations/views/PanelStyle.h"

#include <QLabel>
#include <QPointer>

namespace pellora {

void startReportedDownload(ModelDownloadState& model, QWidget* tab, const ReportResult& report,
                           const std::function<void()>& refresh)
{
    // The download can end after the tab is destroyed. The guarded pointer is null by then, and
    // neither callback runs, since both may reach into the tab.
    QPointer<QWidget> guard(tab);
    model.downloadModel([guard, report, refresh](const DownloadEnd& end) {
        if (!guard)
            return;
        if (end.kind == DownloadEnd::Kind::failed)
            report({ true, QStringLiteral("Download Failed"), end.message });
        refresh();
    });
    refresh();
}

void deleteReported(ModelDownloadState& model, const QString& failureTitle, const ReportResult& report)
{
    if (const auto failure = model.deleteModel())
        report({ true, failureTitle, *failure });
}

void showModelPresence(QLabel* icon, QLabel* text, bool present, const QString& presentText)
{
    icon->setPixmap(symbolIcon(present ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle")).pixmap(16, 16));
    showLabelledValue(*text, QStringLiteral("Status"), present ? presentText : QStringLiteral("Not Downloaded"));
    setTone(text, present ? Tone::success : Tone::secondary);
}

} // namespace pellora
