/*
 * Shows one of two pages, onboarding or the main content, in a stack that is built once the store
 * view hands over an open store. The completed-onboarding setting alone decides the page:
 * finishing onboarding just writes it, and the settings' change signal brings control back here to
 * swap the pages. With each swap the window withdraws the old page's published actions and follows
 * the new page's title.
 */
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
    showContentTitle();
    // The title names the section or the note; the app's name stays with the window for screen
    // readers (and for whoever looks for the main window among the app's windows).
    setAccessibleDescription(appName());
    resize(defaultWidth, defaultHeight);
    // Comes before the store view is made: a nullopt published after the content has been built
    // would wipe the content's actions.
    m_focused.publish(this, std::nullopt);
    m_storeView = new StoreBackedView(
        services.store(), [this](ModelContainer& store) { return buildContent(store); }, underTestHarness, this);
    setCentralWidget(m_storeView);
    // Until the stack exists there is nothing to switch, and buildContent reads the setting itself
    // when it runs.
    connect(&services.settings(), &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKey::hasCompletedOnboarding && m_stack != nullptr)
            showFittingContent();
    });
}

MainWindow::~MainWindow() = default;

QString MainWindow::appName()
{
    return QStringLiteral("Pellora AI");
}

void MainWindow::showContentTitle()
{
    const QString title = m_shown != nullptr ? m_shown->windowTitle() : QString();
    setWindowTitle(title.isEmpty() ? appName() : title);
}

// The store and the stack must both be set before showFittingContent, which uses them without a
// check.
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
    // The flag starts false, so on a first run with onboarding done both sides are false; without
    // the null check no page would ever be built.
    if (m_shown != nullptr && onboarding == m_showsOnboarding)
        return;
    if (m_shown != nullptr) {
        m_stack->removeWidget(m_shown);
        // Deleted later, not now, because this can run inside the onboarding page's own completion
        // callback.
        m_shown->deleteLater();
        m_shown = nullptr;
    }
    // Must precede the factory call below, since new main content may publish its actions while it
    // is being built.
    m_focused.publish(this, std::nullopt);
    m_showsOnboarding = onboarding;
    if (onboarding) {
        OnboardingContext context {*m_store, m_services, [settings = &m_services.settings()] {
                                       settings->setHasCompletedOnboarding(true);
                                   }};
        m_shown = m_contents.onboarding ? m_contents.onboarding(context) : onboardingPlaceholder(context);
    } else {
        // The content keeps this callback, so a call that comes after the window is gone does
        // nothing.
        QPointer<MainWindow> self(this);
        MainContentContext context {*m_store, m_services, [self](std::optional<MainWindowActions> actions) {
                                        if (self)
                                            self->m_focused.publish(self, std::move(actions));
                                    }};
        m_shown = m_contents.mainContent ? m_contents.mainContent(context) : mainContentPlaceholder(context);
    }
    m_stack->addWidget(m_shown);
    m_stack->setCurrentWidget(m_shown);
    // The main content titles itself (the section or the note); onboarding leaves the app's name.
    connect(m_shown, &QWidget::windowTitleChanged, this, &MainWindow::showContentTitle);
    // A title set while the page was being built came before the connection, so it is read once
    // here.
    showContentTitle();
    if (!onboarding && m_onMainContentShown)
        m_onMainContentShown();
}

} // namespace pellora
