#pragma once

class QElapsedTimer;

namespace pellora {

class MainWindow;

// Logs (category "pellora.app.startup", info, off unless the logging rules turn it on) how long
// the start took to the first painted main window and how many rows its note list showed, so
// the start can be timed from outside as a user meets it.
void logFirstPaint(const MainWindow& window, const QElapsedTimer& sinceStart);

} // namespace pellora
