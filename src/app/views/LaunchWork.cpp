#include "app/views/LaunchWork.h"

#include "app/views/AppCommands.h"
#include "base/Settings.h"
#include "base/views/WindowModal.h"
#include "platform/GlobalHotKey.h"

#include <QApplication>
#include <QDesktopServices>

namespace pellora {

LaunchWork::LaunchWork(Settings& settings, AppCommands& commands, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_commands(commands)
    , m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
}

LaunchWork::~LaunchWork() = default;

void LaunchWork::run()
{
    if (m_ran)
        return;
    m_ran = true;
    registerHotKey();
    if (m_updater || m_settings.uiTestingInMemoryStore())
        return;
    m_updater = std::make_unique<UpdateChecker>(UpdateChecker::feedFrom(m_settings),
                                                QVersionNumber::fromString(QCoreApplication::applicationVersion()));
    connect(m_updater.get(), &UpdateChecker::finished, this, &LaunchWork::showResult);
    m_commands.setUpdateCheck([this] {
        m_userAsked = true;
        m_updater->check();
    });
    // The check the updater makes by itself at start: it only speaks up when there is news.
    m_updater->check();
}

void LaunchWork::setQuickCapture(std::function<void()> show, std::function<void()> toggle)
{
    m_commands.setQuickCapture(std::move(show));
    m_toggleQuickCapture = std::move(toggle);
    if (m_ran)
        registerHotKey();
}

void LaunchWork::registerHotKey()
{
    // Grabbing a key that would do nothing helps nobody: only once there is a panel to show.
    if (m_hotKey || !m_toggleQuickCapture)
        return;
    m_hotKey = std::make_unique<GlobalHotKey>();
    // Without X11 (Wayland, no display) the key works only inside the app, through the menu.
    if (m_hotKey->registerQuickCaptureKey())
        connect(m_hotKey.get(), &GlobalHotKey::pressed, this, [this] { m_toggleQuickCapture(); });
}

QMessageBox* LaunchWork::showResult(const UpdateCheckResult& result)
{
    const bool userAsked = m_userAsked;
    m_userAsked = false;
    // Free-standing and the launch work's own: the update check belongs to no window, and any
    // window may close while the box is open.
    QMessageBox* box = nullptr;
    switch (result.kind) {
    case UpdateCheckResult::Kind::available: {
        Question question;
        question.icon = QMessageBox::Information;
        question.windowTitle = tr("Software Update");
        question.text = tr("A new version of Pellora AI is available");
        question.informativeText = tr("Pellora AI %1 is available; you have %2. The download page opens in your browser.")
                                       .arg(result.info.version.toString(), QCoreApplication::applicationVersion());
        question.action = tr("Open Download Page");
        question.actionDescription = tr("Opens the page where you can download the new version");
        question.actionRole = QMessageBox::AcceptRole;
        question.actionIsDefault = true;
        question.keep = tr("Not Now");
        box = askQuestion(nullptr, question, this, [page = result.info.downloadPage, this](bool open) {
            if (open)
                m_openUrl(page);
        });
        break;
    }
    case UpdateCheckResult::Kind::upToDate:
        if (userAsked)
            box = showMessage(nullptr, QMessageBox::Information, tr("Software Update"),
                              tr("You're up to date. Pellora AI %1 is the newest version.")
                                  .arg(QCoreApplication::applicationVersion()));
        break;
    case UpdateCheckResult::Kind::failed:
        if (userAsked)
            box = showMessage(nullptr, QMessageBox::Warning, tr("Software Update"), result.message);
        break;
    }
    if (box != nullptr)
        closeWithOwner(box, this);
    return box;
}

} // namespace pellora
