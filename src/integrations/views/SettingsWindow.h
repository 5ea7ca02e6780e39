#pragma once

#include "integrations/SettingsDisplay.h"
#include "integrations/SettingsResult.h"
#include "integrations/SettingsServices.h"

#include <QWidget>

class QTabWidget;

namespace pellora {

class AboutTab;
class AIModelTab;
class DataTab;
class GeneralTab;
class ResultSheet;
class VoiceTab;

// The settings window: five tabs over the app's services and one result sheet in which every
// action reports its outcome. Fixed at 500 × 560. Empty functions of `services` get their
// desktop defaults (Fusion palettes, the file manager, file dialogs, the browser).
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 500;
    static constexpr int fixedHeight = 560;

    explicit SettingsWindow(SettingsServices services, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    SettingsTab selectedTab() const;
    void selectTab(SettingsTab tab);

    // Shows `result` in the result sheet, replacing one already shown.
    void report(const SettingsResult& result);

    QTabWidget* tabs() const { return m_tabs; }
    ResultSheet* resultSheet() const { return m_resultSheet; }
    GeneralTab* generalTab() const { return m_general; }
    AIModelTab* aiModelTab() const { return m_aiModel; }
    VoiceTab* voiceTab() const { return m_voice; }
    DataTab* dataTab() const { return m_data; }
    AboutTab* aboutTab() const { return m_about; }

private:
    SettingsServices m_services;
    QTabWidget* m_tabs = nullptr;
    ResultSheet* m_resultSheet = nullptr;
    GeneralTab* m_general = nullptr;
    AIModelTab* m_aiModel = nullptr;
    VoiceTab* m_voice = nullptr;
    DataTab* m_data = nullptr;
    AboutTab* m_about = nullptr;
};

} // namespace pellora
