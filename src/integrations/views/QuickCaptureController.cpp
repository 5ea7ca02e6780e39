/*
 * Ties one draft to one panel: the panel is built over the draft, and its save and close requests
 * come back here. Hiding destroys neither, so the next show finds the same panel and draft.
 */
#include "integrations/views/QuickCaptureController.h"

#include "base/Announcer.h"
#include "base/Settings.h"
#include "integrations/views/QuickCapturePanel.h"
#include "store/SharedStore.h"

#include <QGuiApplication>
#include <QScreen>

namespace pellora {
namespace {

QuickCaptureController* g_replacement = nullptr;

} // namespace

QuickCaptureController& QuickCaptureController::shared()
{
    if (g_replacement)
        return *g_replacement;
    // Made on first use and not deleted, so it is not torn down among the statics at exit. A
    // replacement returns earlier, without creating this instance.
    static QuickCaptureController* controller =
        new QuickCaptureController(sharedModelContainer(), Settings::shared(), nullptr);
    return *controller;
}

void QuickCaptureController::setSharedForTesting(QuickCaptureController* replacement) { g_replacement = replacement; }

QuickCaptureController::QuickCaptureController(const ModelContainerResult& store, Settings& settings,
                                               Announcer* announcer, QObject* parent)
    : QObject(parent), m_store(store), m_settings(settings), m_announcer(announcer)
{
}

QuickCaptureController::~QuickCaptureController()
{
    // The panel is created without a parent, so it is freed here; if it was never shown, deleting
    // null does nothing.
    delete m_panel;
}

void QuickCaptureController::showQuickCapture()
{
    if (!m_panel) {
        m_panel = new QuickCapturePanel(m_draft, m_settings);
        connect(m_panel, &QuickCapturePanel::saveRequested, this, &QuickCaptureController::saveQuickCapture);
        connect(m_panel, &QuickCapturePanel::closeRequested, this, &QuickCaptureController::hideQuickCapture);
    }
    // Centred on every show: a panel moved away comes back in the middle.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_panel->move(frame.topLeft());
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_draft.requestFocus();
}

void QuickCaptureController::toggleQuickCapture()
{
    // A visible panel behind another window is not active, so toggling brings it forward instead
    // of hiding it.
    if (m_panel && m_panel->isVisible() && m_panel->isActiveWindow()) {
        hideQuickCapture();
        return;
    }
    showQuickCapture();
}

void QuickCaptureController::hideQuickCapture()
{
    if (m_panel)
        m_panel->hide();
}

void QuickCaptureController::saveQuickCapture()
{
    // The qualifier selects the free function; the plain name would find this method. Any other
    // outcome leaves the panel open.
    if (pellora::saveQuickCapture(m_draft, m_store, m_announcer) == QuickCaptureSaveOutcome::hidePanel)
        hideQuickCapture();
}

} // namespace pellora
