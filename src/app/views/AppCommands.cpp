/*
 * Creates the application's menu actions once, keeps their labels and states current, and places
 * the same actions in the menu bar of each window it is given. The constructor builds the actions
 * and the two choice groups, then connects refreshStates to changes of the focused main window. A
 * chosen action takes one of several routes: a posted notification, a call on the window manager
 * or quit guard, a settings change, or a function offered by the focused main window. The
 * quick-capture and update-check functions are plugged in later, and their items stay disabled
 * until then.
 */
#include "app/views/AppCommands.h"

#include "app/NoteTextSize.h"
#include "app/views/QuitGuard.h"
#include "app/views/WindowManager.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/views/WindowModal.h"
#include "integrations/SettingsDisplay.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

namespace pellora {

namespace {

void post(QLatin1StringView name)
{
    NotificationCenter::shared().post(QString(name));
}

} // namespace

AppCommands::AppCommands(WindowManager& windows, Settings& settings, QuitGuard& quitGuard, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_settings(settings)
    , m_quitGuard(quitGuard)
{
    using C = MenuCommand;
    // Handlers that post a notification need no focused main window; whoever listens for the name
    // does the work.
    make(C::newNote, [] { post(NotificationName::createNewNote); });
    make(C::newMeetingMinutes, [] { post(NotificationName::createNewMinutes); });
    // The recorder window is opened at once by the first notification, so its content already
    // listens when the second arrives.
    make(C::transcribeAudioRecording, [] {
        post(NotificationName::openMeetingRecorder);
        post(NotificationName::transcribeAudioFile);
    });
    make(C::settings, [this] { m_windows.openSettings(); });
    // Acts on whichever window of the application is active, which may be the chat or settings
    // window rather than a main one.
    make(C::closeWindow, [this] { activeWindowDo([](QWidget& window) { window.close(); }); });
    make(C::quit, [this] { m_quitGuard.quitApplication(); });
    action(C::quit)->setMenuRole(QAction::QuitRole);

    // The selection and the function are both tested again here, because the item's enabled state
    // may be older than the window's current actions. An empty std::function would throw when
    // called.
    make(C::togglePin, [this] { withMainWindow([](const MainWindowActions& a) { if (a.hasSelectedNote && a.togglePin) a.togglePin(); }); });
    make(C::toggleVoiceNote, [this] { withMainWindow([](const MainWindowActions& a) { if (a.toggleVoiceNote) a.toggleVoiceNote(); }); });
    make(C::recordMeeting, [] { post(NotificationName::openMeetingRecorder); });
    // The member is read when the item is chosen, not now, so the function may be plugged in after
    // construction.
    make(C::quickNote, [this] { if (m_quickCapture) m_quickCapture(); });
    make(C::deleteNote, [this] {
        withMainWindow([](const MainWindowActions& a) { if (a.hasSelectedNote && a.deleteSelectedNote) a.deleteSelectedNote(); });
    });

    // The text-size handlers work on the settings, not on the focused main window's actions, so
    // they need no main window in focus.
    make(C::biggerNoteText, [this] { adjustNoteTextSize(m_settings, +1); });
    // Ctrl+= too: on most layouts "+" needs Shift.
    action(C::biggerNoteText)->setShortcuts({menuCommandInfo(C::biggerNoteText).shortcut, QKeySequence(QStringLiteral("Ctrl+="))});
    make(C::smallerNoteText, [this] { adjustNoteTextSize(m_settings, -1); });
    make(C::standardNoteTextSize, [this] { resetNoteTextSize(m_settings); });
    // Paired by position with SidebarItem::libraryItems(): command i shows item i. The two orders
    // must stay the same, and the library must have at least these five items, or a command would
    // open the wrong list or the index would run past the end.
    const std::array<C, 5> sidebarCommands {C::showAllNotes, C::showStickyNotes, C::showMeetingMinutes, C::showPinned,
                                            C::showStarred};
    for (std::size_t i = 0; i < sidebarCommands.size(); ++i) {
        const SidebarItem item = SidebarItem::libraryItems()[i];
        // The item is captured by value because the handler runs long after this loop variable is
        // gone.
        make(sidebarCommands[i], [this, item] {
            withMainWindow([&item](const MainWindowActions& a) { if (a.showSidebarItem) a.showSidebarItem(item); });
        });
    }
    make(C::fullScreen, [this] {
        activeWindowDo([](QWidget& window) { window.isFullScreen() ? window.showNormal() : window.showFullScreen(); });
    });
    action(C::fullScreen)->setCheckable(false);

    make(C::minimize, [this] { activeWindowDo([](QWidget& window) { window.showMinimized(); }); });
    make(C::aiChat, [this] { m_windows.openChatWindow(); });
    make(C::mainWindow, [this] { m_windows.showMainWindow(); });
    make(C::help, [] { QDesktopServices::openUrl(helpPage()); });
    make(C::checkForUpdates, [this] { if (m_updateCheck) m_updateCheck(); });
    make(C::about, [] {
        // Over the active window and its own: it goes if that window goes.
        QMessageBox* box = showMessage(QApplication::activeWindow(), QMessageBox::NoIcon, tr("About Pellora AI"),
                                       tr("Pellora AI %1\nYour notes, with an assistant that runs on this computer.")
                                           .arg(QCoreApplication::applicationVersion()));
        box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    });
    action(C::about)->setMenuRole(QAction::AboutRole);

    // An action group is exclusive by default, so one grouping at most is checked. Creating an
    // action with the group as its parent also adds it to the group.
    m_grouping = new QActionGroup(this);
    for (NoteGrouping grouping : note_grouping::allCases) {
        auto* item = new QAction(grouping == NoteGrouping::date ? tr("Date") : tr("Tag"), m_grouping);
        item->setCheckable(true);
        // The enum value travels with the action, so refreshStates can find the item to check
        // without relying on order or label.
        item->setData(static_cast<int>(grouping));
        connect(item, &QAction::triggered, this, [this, grouping] {
            withMainWindow([grouping](const MainWindowActions& a) { if (a.grouping.set) a.grouping.set(grouping); });
            // Qt has already checked the clicked item by now. Reading the state back makes the
            // check mark show what the window really uses, for instance when no main window took
            // the choice.
            refreshStates();
        });
    }
    m_sorting = new QActionGroup(this);
    for (NoteSortOrder order : note_sort_order::allCases) {
        const QString label = order == NoteSortOrder::edited ? tr("Date Edited")
            : order == NoteSortOrder::created                ? tr("Date Created")
                                                             : tr("Title");
        auto* item = new QAction(label, m_sorting);
        item->setCheckable(true);
        item->setData(static_cast<int>(order));
        connect(item, &QAction::triggered, this, [this, order] {
            withMainWindow([order](const MainWindowActions& a) { if (a.sortOrder.set) a.sortOrder.set(order); });
            refreshStates();
        });
    }

    // This must follow the make calls and both groups: refreshStates uses the actions and groups
    // without null checks, so an earlier call would dereference a null pointer.
    connect(&m_windows.focusedMainWindow(), &FocusedMainWindow::changed, this, &AppCommands::refreshStates);
    refreshStates();
}

QUrl AppCommands::helpPage()
{
    return QUrl(SettingsDisplay::websiteUrl);
}

// Creates the action, fills it from the command's table entry and files it under the command,
// where action() finds it. A command that never passes through here gives a null action, so one
// added to a menu or to refreshStates needs its make call in the constructor too.
QAction* AppCommands::make(MenuCommand command, std::function<void()> handler)
{
    const MenuCommandInfo& info = menuCommandInfo(command);
    auto* item = new QAction(info.label, this);
    item->setShortcut(info.shortcut);
    // One action in every window's menu bar: its shortcut works whichever of our windows is active.
    item->setShortcutContext(Qt::ApplicationShortcut);
    item->setStatusTip(info.description);
    item->setToolTip(info.description);
    connect(item, &QAction::triggered, this, std::move(handler));
    m_actions.insert(command, item);
    return item;
}

QList<QAction*> AppCommands::groupingActions() const
{
    return m_grouping->actions();
}

QList<QAction*> AppCommands::sortActions() const
{
    return m_sorting->actions();
}

// Does nothing when no main window is focused. The actions are held in a local copy, so the
// callback's reference stays valid even if the focus changes while it runs.
void AppCommands::withMainWindow(const std::function<void(const MainWindowActions&)>& act) const
{
    // Read again when chosen: a shortcut may race a change of focus.
    const std::optional<MainWindowActions> focused = m_windows.focusedMainWindow().current();
    if (focused)
        act(*focused);
}

// Qt reports no active window when the focus is in another application, and then the command has
// no effect.
void AppCommands::activeWindowDo(const std::function<void(QWidget&)>& act) const
{
    if (QWidget* window = QApplication::activeWindow())
        act(*window);
}

// An empty function disables the item again, since refreshStates derives its enabled state from
// whether one is set.
void AppCommands::setQuickCapture(std::function<void()> show)
{
    m_quickCapture = std::move(show);
    refreshStates();
}

void AppCommands::setUpdateCheck(std::function<void()> check)
{
    m_updateCheck = std::move(check);
    refreshStates();
}

void AppCommands::refreshStates()
{
    using C = MenuCommand;
    // The states are computed even without a focused main window, so the items also get a defined
    // label and state then.
    const MenuCommandStates states = menuCommandStates(m_windows.focusedMainWindow().current());
    action(C::togglePin)->setText(states.pinLabel);
    action(C::togglePin)->setEnabled(states.pinEnabled);
    action(C::toggleVoiceNote)->setText(states.voiceNoteLabel);
    action(C::toggleVoiceNote)->setEnabled(states.voiceNoteEnabled);
    action(C::deleteNote)->setEnabled(states.deleteEnabled);
    for (C command : {C::showAllNotes, C::showStickyNotes, C::showMeetingMinutes, C::showPinned, C::showStarred})
        action(command)->setEnabled(states.sidebarItemsEnabled);
    // Enabling or disabling a group passes on to its actions, so the Group and Sort items follow
    // together.
    m_grouping->setEnabled(states.pickersEnabled);
    m_sorting->setEnabled(states.pickersEnabled);
    for (QAction* item : m_grouping->actions())
        item->setChecked(item->data().toInt() == static_cast<int>(states.grouping));
    for (QAction* item : m_sorting->actions())
        item->setChecked(item->data().toInt() == static_cast<int>(states.sortOrder));
    action(C::quickNote)->setEnabled(static_cast<bool>(m_quickCapture));
    action(C::checkForUpdates)->setEnabled(static_cast<bool>(m_updateCheck));
}

// The menus belong to the window's bar, but the actions stay owned by this object: a closing
// window takes its menus along and leaves the actions for the others. Call it once per window,
// since a second call would append a second set of menus.
void AppCommands::installMenus(QMainWindow& window)
{
    using C = MenuCommand;
    QMenuBar* bar = window.menuBar();
    const auto add = [this](QMenu* menu, std::initializer_list<C> commands) {
        for (C command : commands)
            menu->addAction(action(command));
    };
    QMenu* file = bar->addMenu(tr("&File"));
    add(file, {C::newNote, C::newMeetingMinutes});
    file->addSeparator();
    add(file, {C::transcribeAudioRecording});
    file->addSeparator();
    add(file, {C::settings});
    file->addSeparator();
    add(file, {C::closeWindow, C::quit});

    QMenu* notes = bar->addMenu(tr("&Notes"));
    add(notes, {C::togglePin, C::toggleVoiceNote, C::recordMeeting, C::quickNote});
    notes->addSeparator();
    add(notes, {C::deleteNote});

    QMenu* view = bar->addMenu(tr("&View"));
    add(view, {C::biggerNoteText, C::smallerNoteText, C::standardNoteTextSize});
    view->addSeparator();
    QMenu* groupBy = view->addMenu(tr("Group Notes By"));
    groupBy->addActions(m_grouping->actions());
    QMenu* sortBy = view->addMenu(tr("Sort By"));
    sortBy->addActions(m_sorting->actions());
    view->addSeparator();
    add(view, {C::showAllNotes, C::showStickyNotes, C::showMeetingMinutes, C::showPinned, C::showStarred});
    view->addSeparator();
    add(view, {C::fullScreen});
    // These two menus hold the items that depend on the focused main window. Refreshing as they
    // open catches changes inside that window, such as another selection, that came without a
    // focus change.
    for (QMenu* menu : {notes, view})
        connect(menu, &QMenu::aboutToShow, this, &AppCommands::refreshStates);

    QMenu* windowMenu = bar->addMenu(tr("&Window"));
    add(windowMenu, {C::minimize});
    windowMenu->addSeparator();
    add(windowMenu, {C::aiChat, C::mainWindow});

    QMenu* help = bar->addMenu(tr("&Help"));
    add(help, {C::help});
    help->addSeparator();
    add(help, {C::checkForUpdates, C::about});
}

} // namespace pellora
