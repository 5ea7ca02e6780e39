#pragma once

#include <QStringList>

class QMessageBox;
class QWidget;

namespace pellora {

// Tells the user once, over `window`, about files start-up could not read and kept aside
// (AppServices::startupNotices). Opens a window-modal box and returns at once; nothing when
// there is nothing to tell. The box goes when closed, or with the window.
QMessageBox* showStartupNotices(QWidget& window, const QStringList& notices);

} // namespace pellora
