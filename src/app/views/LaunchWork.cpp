#include "app/views/LaunchWork.h"

#include "app/views/AppCommands.h"
#include "base/Settings.h"
#include "platform/GlobalHotKey.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace pellora {

LaunchWork::LaunchWork(Settings& settings, AppCommands& commands, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_commands(commands)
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

void LaunchWork::showResult(const UpdateCheckResult& result)
{
    const bool userAsked = m_userAsked;
    m_userAsked = false;
    QWidget* parent = QApplication::activeWindow();
    switch (result.kind) {
    case UpdateCheckResult::Kind::available: {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(tr("Software Update"));
        box.setText(tr("A new version of Pellora AI is available"));
        box.setInformativeText(tr("Pellora AI %1 is available; you have %2. The download page opens in your browser.")
                                   .arg(result.info.version.toString(), QCoreApplication::applicationVersion()));
        QPushButton* open = box.addButton(tr("Open Download Page"), QMessageBox::AcceptRole);
        open->setAccessibleDescription(tr("Opens the page where you can download the new version"));
        box.addButton(tr("Not Now"), QMessageBox::RejectRole);
        box.setDefaultButton(open);
        box.exec();
        if (box.clickedButton() == open)
            QDesktopServices::openUrl(result.info.downloadPage);
        break;
    }
    case UpdateCheckResult::Kind::upToDate:
        if (userAsked)
            QMessageBox::information(parent, tr("Software Update"),
                                     tr("You're up to date. Pellora AI %1 is the newest version.")
                                         .arg(QCoreApplication::applicationVersion()));
        break;
    case UpdateCheckResult::Kind::failed:
        if (userAsked)
            QMessageBox::warning(parent, tr("Software Update"), result.message);
        break;
    }
}

} // namespace pellora
