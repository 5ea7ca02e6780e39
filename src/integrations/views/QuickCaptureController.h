#pragma once

#include "base/Announcer.h"
#include "integrations/QuickCaptureDraft.h"
#include "integrations/views/QuickCapturePanel.h"

#include <QObject>
#include <QPointer>

namespace pellora {

class Settings;
struct ModelContainerResult;

// Owns the quick-note panel and its draft for the life of the process. The global hot key
// toggles the panel; the "Quick Note…" menu command always shows it. GUI thread only.
class QuickCaptureController : public QObject {
    Q_OBJECT

public:
    // Over the app's shared store and settings; `announcer` may be null.
    static QuickCaptureController& shared();
    // Makes shared() return `replacement` (not owned); nullptr restores the app's instance.
    static void setSharedForTesting(QuickCaptureController* replacement);

    QuickCaptureController(const ModelContainerResult& store, Settings& settings, Announcer* announcer,
                           QObject* parent = nullptr);
    ~QuickCaptureController() override;

    void setAnnouncer(Announcer* announcer) { m_announcer = announcer; }

    QuickCaptureDraft& draft() { return m_draft; }
    // Made on the first show and kept.
    QuickCapturePanel* panel() const { return m_panel; }

    // Makes the panel if needed, centres it, brings it forward and focuses the editor.
    void showQuickCapture();
    // Hides the panel when it is shown and active; shows it in every other case.
    void toggleQuickCapture();
    void hideQuickCapture();
    void saveQuickCapture();

private:
    const ModelContainerResult& m_store;
    Settings& m_settings;
    QPointer<Announcer> m_announcer;
    QuickCaptureDraft m_draft;
    QPointer<QuickCapturePanel> m_panel;
};

} // namespace pellora
