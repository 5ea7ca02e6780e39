/*
 * Assembles the settings window from a set of services, five tabs and a shared result sheet. The
 * constructor first fills the service functions the caller left empty, then builds the tabs on the
 * window's own copy of the services. Tabs that have outcomes to tell get a callback that leads
 * through report() to the sheet. Tab positions double as SettingsTab values, which selectedTab()
 * and selectTab() rely on.
 */
#include "integrations/views/SettingsWindow.h"

#include "base/AppPaths.h"
#include "integrations/FileManagerReveal.h"
#include "integrations/views/AIModelTab.h"
#include "integrations/views/AboutTab.h"
#include "integrations/views/Appearance.h"
#include "integrations/views/DataTab.h"
#include "integrations/views/GeneralTab.h"
#include "integrations/views/ResultSheet.h"
#include "base/views/SymbolIcon.h"
#include "base/views/WindowModal.h"
#include "integrations/views/PanelStyle.h"
#include "integrations/views/VoiceTab.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace pellora {

SettingsWindow::SettingsWindow(SettingsServices services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_services(std::move(services))
{
    // Functions supplied by the caller are kept; only empty ones are replaced. This comes before
    // the tabs are built, so they find the functions already in place.
    if (!m_services.applyAppearance)
        m_services.applyAppearance = applyAppearance;
    if (!m_services.revealFile)
        m_services.revealFile = revealInFileManager;
    // The panels are the window's own: closing it takes them along, and nothing is chosen.
    if (!m_services.chooseExportPath) {
        m_services.chooseExportPath = [this](const QString& proposedName, SettingsServices::PathChosen chosen) {
            auto* panel = new QFileDialog(this, QStringLiteral("Export Notes"),
                                          QDir(AppPaths::documentsDir()).filePath(proposedName),
                                          QStringLiteral("JSON (*.json)"));
            // QFileDialog is an open dialog by default; this makes it ask for a file to write.
            panel->setAcceptMode(QFileDialog::AcceptSave);
            openFileDialog(panel, std::move(chosen));
        };
    }
    if (!m_services.chooseImportPath) {
        m_services.chooseImportPath = [this](SettingsServices::PathChosen chosen) {
            auto* panel = new QFileDialog(this, QStringLiteral("Import Notes"), AppPaths::documentsDir(),
                                          QStringLiteral("JSON (*.json)"));
            // The default mode would accept a name that does not exist; an import needs one file
            // that is there.
            panel->setFileMode(QFileDialog::ExistingFile);
            openFileDialog(panel, std::move(chosen));
        };
    }
    if (!m_services.openUrl)
        m_services.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };

    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(fixedWidth, fixedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setAccessibleName(QStringLiteral("Settings"));
    layout->addWidget(m_tabs);

    // The sheet behind this callback is created at the end of the constructor, so a tab may store
    // the callback while it is being built but must not call it yet.
    const auto report = [this](const SettingsResult& result) { this->report(result); };
    m_general = new GeneralTab(m_services, m_tabs);
    m_aiModel = new AIModelTab(m_services, report, m_tabs);
    m_voice = new VoiceTab(m_services, report, m_tabs);
    m_data = new DataTab(m_services, report, m_tabs);
    m_about = new AboutTab(m_services, m_tabs);
    // In the order of SettingsTab.
    m_tabs->addTab(m_general, symbolIcon(QStringLiteral("gear")), QStringLiteral("General"));
    m_tabs->addTab(m_aiModel, symbolIcon(QStringLiteral("brain")), QStringLiteral("AI Model"));
    m_tabs->addTab(m_voice, symbolIcon(QStringLiteral("waveform")), QStringLiteral("Voice"));
    m_tabs->addTab(m_data, symbolIcon(QStringLiteral("cylinder")), QStringLiteral("Data"));
    m_tabs->addTab(m_about, symbolIcon(QStringLiteral("info.circle")), QStringLiteral("About"));
    // Takes the names from the tab titles, so a page added above is named without further code.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->widget(i)->setAccessibleName(m_tabs->tabText(i));

    m_resultSheet = new ResultSheet(this);
}

// The tabs are child widgets, deleted by the QWidget base after m_services is already destroyed. A
// tab's destructor must therefore not use the services.
SettingsWindow::~SettingsWindow() = default;

SettingsTab SettingsWindow::selectedTab() const
{
    // The cast holds only while the addTab() calls follow the order of the enum's values; a tab
    // inserted in one place alone would shift the ones after it.
    return static_cast<SettingsTab>(m_tabs->currentIndex());
}

void SettingsWindow::selectTab(SettingsTab tab)
{
    m_tabs->setCurrentIndex(static_cast<int>(tab));
}

void SettingsWindow::report(const SettingsResult& result)
{
    m_resultSheet->present(result);
}

} // namespace pellora
