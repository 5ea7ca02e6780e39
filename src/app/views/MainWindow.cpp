#include "app/views/MainWindow.h"

#include "app/AppServices.h"
#include "app/FocusedMainWindow.h"
#include "app/views/StoreBackedView.h"
#include "base/Settings.h"

#include <QPointer>
#include <QStackedWidget>

namespace pellora {

MainWindow::MainWindow(AppServices& services, const WindowContents& contents, FocusedMainWindow& focused,
                       Announcer& announcer, bool underTestHarness, std::function<void()> onMainContentShown,
                       QWidget* parent)
    : AppWindow(QString(), announcer, parent)
    , m_services(services)
    , m_contents(contents)
    , m_focused(focused)
    , m_onMainContentShown(std::move(onMainContentShown))
{
    setWindowTitle(QStringLiteral("Pellora AI"));
    resize(defaultWidth, defaultHeight);
    m_focused.publish(this, std::nullopt);
    m_storeView = new StoreBackedView(
        services.store(), [this](ModelContainer& store) { return buildContent(store); }, underTestHarness, this);
    setCentralWidget(m_storeView);
    connect(&services.settings(), &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKey::hasCompletedOnboarding && m_stack != nullptr)
            showFittingContent();
    });
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::buildContent(ModelContainer& store)
{
    m_store = &store;
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("mainWindowContent"));
    showFittingContent();
    return m_stack;
}

void MainWindow::showFittingContent()
{
    const bool onboarding = !m_services.hasCompletedOnboarding();
    if (m_shown != nullptr && onboarding == m_showsOnboarding)
        return;
    if (m_shown != nullptr) {
        m_stack->removeWidget(m_shown);
        m_shown->deleteLater();
        m_shown = nullptr;
    }
    m_focused.publish(this, std::nullopt);
    m_showsOnboarding = onboarding;
    if (onboarding) {
        OnboardingContext context {*m_store, m_services, [settings = &m_services.settings()] {
                                       settings->setHasCompletedOnboarding(true);
                                   }};
        m_shown = m_contents.onboarding ? m_contents.onboarding(context) : onboardingPlaceholder(context);
    } else {
        QPointer<MainWindow> self(this);
        MainContentContext context {*m_store, m_services, [self](std::optional<MainWindowActions> actions) {
                                        if (self)
                                            self->m_focused.publish(self, std::move(actions));
                                    }};
        m_shown = m_contents.mainContent ? m_contents.mainContent(context) : mainContentPlaceholder(context);
    }
    m_stack->addWidget(m_shown);
    m_stack->setCurrentWidget(m_shown);
    if (!onboarding && m_onMainContentShown)
        m_onMainContentShown();
}

} // namespace pellora
