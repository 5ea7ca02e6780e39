#pragma once

#include "integrations/SettingsResult.h"

#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace pellora {

class ModelDownloadState;

using ReportResult = std::function<void(const SettingsResult&)>;

// Starts the model's download from a settings tab: a failure other than a cancellation is
// reported as "Download Failed" with its sentence, and `refresh` draws the tab again either
// way (unless the tab is gone by then).
void startReportedDownload(ModelDownloadState& model, QWidget* tab, const ReportResult& report,
                           const std::function<void()>& refresh);

// Deletes the model; a failure is reported under `failureTitle` with its sentence.
void deleteReported(ModelDownloadState& model, const QString& failureTitle, const ReportResult& report);

// The "Status" row's symbol and text: present (green check, `presentText`) or not downloaded.
void showModelPresence(QLabel* icon, QLabel* text, bool present, const QString& presentText);

} // namespace pellora
