/*
 * Drives the main window's content much as a user would, over fake services, and checks both what
 * is shown and what reaches the store. ContentFixture owns the services, adds notes and builds the
 * view; a test then changes the model, clicks or types, and reads widgets and notes again. Actions
 * the view publishes land in the fixture, where tests call them as the menu would. Work is often
 * posted or deferred, so tests turn the event loop or wait for a condition before they look. Tests
 * that need real editors pass realPanes().
 */
#include "app/views/MainContentView.h"

#include "app/MainWindowModel.h"
#include "app/MeetingRecordingStatus.h"
#include "app/NoteListModel.h"
#include "app/shell/FakeServiceFactory.h"
#include "app/views/NoteContextMenu.h"
#include "app/views/NoteListColumn.h"
#include "app/views/SidebarView.h"
#include "app/views/UndoNotice.h"
#include "chat/views/ChatInputField.h"
#include "chat/views/MacChatView.h"
#include "notes/views/MoveToNoteSheet.h"
#include "notes/views/NewNoteSheet.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/RichTextView.h"
#include "store/ModelContainer.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "notes/views/NoteRowDelegate.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/ModalAnswer.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace pellora {
namespace {

struct ContentFixture {
    ContentFixture()
    {
        settings.settings.setHasCompletedOnboarding(true);
        services = std::make_unique<AppServices>(settings.settings, factory, false);
        context().setAutosaveDelay(0);
    }

    ModelContext& context() { return services->store().container->mainContext(); }

    // Takes the title first, while Note's constructor takes the body first; both are strings, so a
    // mix-up would compile. The context owns the note, and the save leaves nothing pending when a
    // test begins.
    Note* addNote(const QString& title, const QString& body)
    {
        Note* note = context().insert(std::make_unique<Note>(body, title));
        context().save();
        return note;
    }

    // The view reports its actions into this fixture through the captured this, so the fixture
    // must outlive the view. Tests declare the fixture first for that reason.
    std::unique_ptr<MainContentView> make(NotePaneFactory panes = {})
    {
        MainContentContext mainContext {*services->store().container, *services,
                                        [this](std::optional<MainWindowActions> actions) { published = std::move(actions); }};
        auto view = std::make_unique<MainContentView>(mainContext, nullptr, std::move(panes));
        view->resize(1400, 800);
        view->show();
        // One turn of the loop lets the show and layout events through before a test measures or
        // clicks.
        QCoreApplication::processEvents();
        return view;
    }

    test::TestSettings settings;
    test::FakeServiceFactory factory;
    std::unique_ptr<AppServices> services;
    // The latest actions the view reported, or nullopt when it reported none; tests assert on it
    // before calling through it.
    std::optional<MainWindowActions> published;
};

QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The note pane as the app builds it, with its sheets.
NotePaneFactory realPanes()
{
    // Hooks are built anew for each pane, because the pane takes them over by move.
    return [](const NotePaneContext& pane) -> QWidget* {
        NotePaneHooks hooks;
        addNoteSheets(hooks, pane.context);
        return NotePane::create(NotePaneInputs {pane.context, pane.noteId, pane.startsFocused, pane.onDelete,
                                                pane.onSelectNote, pane.onCreateSubNote},
                                std::move(hooks));
    };
}

// Null while the detail area shows something other than a note pane, such as the placeholder or
// the chat.
NotePane* shownPane(const MainContentView& view)
{
    return qobject_cast<NotePane*>(view.detail()->currentWidget());
}

// Compares addresses, so another note with the same text does not pass.
bool showsNote(const MainContentView& view, const Note& note)
{
    const NotePane* pane = shownPane(view);
    return pane != nullptr && pane->note() == &note;
}

// Reads the note, not the editor, so it tells what was written. A note without formatted text, as
// addNote makes them, falls back to its plain body.
QString storedBody(const Note& note)
{
    const std::optional<AttributedText> body = attributedText(note);
    return body ? body->string() : note.bodyText();
}

QAbstractButton* buttonNamed(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Separators become "-", so one comparison of lists checks the items, their order and their
// grouping.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

TEST(MainContentView, DeleteShowsTheDarkNoticeAndCtrlAltZBringsTheNoteBack)
{
    ContentFixture fixture;
    Note* note = fixture.addNote("Groceries", "milk");
    auto view = fixture.make();
    UndoNotice* notice = view->notesList()->undoNotice();
    EXPECT_FALSE(notice->isVisible());

    view->model().setSelectedNoteId(note->id());
    ASSERT_TRUE(fixture.published);
    EXPECT_TRUE(fixture.published->hasSelectedNote);
    // Goes through the published action, the route a menu command takes, not through the model.
    fixture.published->deleteSelectedNote();
    EXPECT_TRUE(note->isSoftDeleted());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->textLabel()->text(), "Note deleted");
    EXPECT_FALSE(notice->undoButton()->accessibleName().isEmpty());

    // A shortcut fires only in the active window, so the key press has to wait for the activation.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    // A button's shortcut clicks it visibly, a moment later.
    EXPECT_TRUE(test::processEventsUntil([&] { return !note->isSoftDeleted(); }));
    EXPECT_FALSE(notice->isVisible());
    // Undo brings back the selection as well as the note.
    EXPECT_EQ(view->model().selectedNoteId(), note->id());
}

TEST(MainContentView, NoteFromAPhotosTextOpensTheSheetWhoseNoteIsStoredAndSelected)
{
    ContentFixture fixture;
    Note* tagged = fixture.addNote("Earlier", "text");
    tagged->setTags({"work", "Home"});
    fixture.context().save();
    auto view = fixture.make();
    // Kept to show that creating a note through the sheet leaves the search as it was.
    const QString before = view->model().searchText();

    QMenu* menu = view->newNoteButton()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(*menu), (QStringList {"Sticky Note", "Meeting Minutes", "-", "Note from a Photo's Text…"}));
    menu->actions().last()->trigger();
    NewNoteSheet* sheet = view->newNoteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().noteType(), NoteType::sticky);
    // Set as work, Home and offered as Home, work: the sheet gets the tags sorted, not in the
    // order they were given.
    EXPECT_EQ(sheet->model().existingTags(), (QStringList {"Home", "work"}));

    sheet->model().setTitle("From the sheet");
    sheet->model().setBody(AttributedText("Body\n", bodyAttributes(15)));
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::white);
    sheet->model().pendingPhotos().append(preparePhoto(photo));
    sheet->model().createNote();

    // The new note is found through the selection, which proves in one step that it was both
    // stored and selected.
    const std::optional<QString> selected = view->model().selectedNoteId();
    ASSERT_TRUE(selected.has_value());
    Note* made = view->model().note(*selected);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->title(), std::optional<QString>("From the sheet"));
    EXPECT_FALSE(made->chunks().empty()) << "its passages are built";
    ASSERT_EQ(made->photos().size(), 1u);
    EXPECT_EQ(made->photos()[0]->sortOrder(), 0);
    EXPECT_FALSE(fixture.context().hasChanges()) << "saved";
    EXPECT_EQ(view->model().searchText(), before);
    // The sheet closes through the event loop, so its pointer clears only after some turns.
    EXPECT_TRUE(test::processEventsUntil([&] { return view->newNoteSheet() == nullptr; }, 5000));
}

TEST(MainContentView, NewNoteAnswersAScreenReadersPressAndShowMenuAtOnce)
{
    ContentFixture fixture;
    auto view = fixture.make();
    QToolButton* button = view->newNoteButton();
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    // Its menu is reachable in the tree, under the button.
    ASSERT_EQ(accessible->childCount(), 1);
    EXPECT_EQ(accessible->child(0)->object(), menu);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

    // The screen reader waits for each action's answer: nothing may open before it has it.
    bool acting = false;
    bool opened = false;
    bool openedWhileActing = false;
    QTimer watcher;
    watcher.setInterval(20);
    // Should the menu run an event loop of its own while open, this timer still fires inside it,
    // and hide() ends that loop; without it the test could hang.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (menu->isVisible()) {
            opened = true;
            // Once set it stays set: a later opening at the right time must not hide an early one.
            openedWhileActing = openedWhileActing || acting;
            menu->hide();
        }
    });
    watcher.start();
    acting = true;
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    acting = false;
    EXPECT_TRUE(test::processEventsUntil([&] { return opened; }, 5000));
    EXPECT_FALSE(openedWhileActing);

    // Press is a click on the button itself: a sticky note at once.
    const size_t before = fixture.context().fetch<Note>().size();
    // The sticky note is made through the event loop, so the count of notes is polled until it has
    // grown by one.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::processEventsUntil([&] { return fixture.context().fetch<Note>().size() == before + 1; }, 5000));
}

TEST(MainContentView, ContextMenuFollowsTheNotesFlags)
{
    ContentFixture fixture;
    Note* note = fixture.addNote("Trip", "passport");
    note->setPinned(true);
    auto view = fixture.make();
    std::unique_ptr<QMenu> menu(makeNoteContextMenu(view->model(), note->id(), nullptr));
    EXPECT_EQ(actionTexts(*menu),
              (QStringList {"Unpin", "Star", "-", "Move Under Another Note…", "Share", "-", "Delete"}));
    // Index 4 counts the separator: Unpin 0, Star 1, separator 2, Move 3, Share 4. The comparison
    // above guards these positions.
    const QAction* share = menu->actions()[4];
    ASSERT_NE(share->menu(), nullptr);
    EXPECT_EQ(actionTexts(*share->menu()), (QStringList {"Copy Text", "Email…"}));

    // Starring is not an edit: the note's date must stay exactly as it was.
    const QDateTime edited = note->updatedAt();
    menu->actions()[1]->trigger();
    EXPECT_TRUE(note->starred());
    EXPECT_EQ(note->updatedAt(), edited);
}

TEST(MainContentView, MoveUnderAnotherNoteOpensTheMoveSheetOverTheWindow)
{
    ContentFixture fixture;
    Note* parent = fixture.addNote("Projects", "all of them");
    Note* note = fixture.addNote("Launch", "budget");
    auto view = fixture.make();
    // The view is passed as the menu's parent widget, yet the unique_ptr decides when the menu
    // goes, so the test can delete it before the sheet is used.
    auto menu = std::unique_ptr<QMenu>(makeNoteContextMenu(view->model(), note->id(), view.get()));
    QAction* move = actionNamed(*menu, "Move Under Another Note…");
    ASSERT_NE(move, nullptr);
    move->trigger();
    menu.reset(); // the menu closes; the sheet stays with the window

    auto* sheet = view->findChild<MoveToNoteSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet->minimumWidth(), 400);
    EXPECT_GE(sheet->minimumHeight(), 300);
    const auto& rows = sheet->shownRows();
    // Looked up by note id, because the position of the parent among the offered rows is not what
    // is tested.
    const auto target = std::find_if(rows.begin(), rows.end(), [&](const NoteChoiceRow& row) { return row.noteId == parent->id(); });
    ASSERT_NE(target, rows.end());
    // Choosing a row moves the note at once, with no confirming step; only the sheet's own removal
    // waits for the event loop.
    sheet->chooseRow(*target);
    EXPECT_EQ(note->parentNote(), parent);
    EXPECT_TRUE(test::processEventsUntil([&] { return view->findChild<MoveToNoteSheet*>() == nullptr; }));
}

// The list's rows as the window's own delegate measures them, counted.
class CountingRowDelegate : public NoteRowDelegate {
public:
    using NoteRowDelegate::NoteRowDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++measured;
        return NoteRowDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const in Qt's interface.
    mutable int measured = 0;
};

TEST(MainContentView, ANoteSelectedFarDownTheListCostsTheRowsNearItOnly)
{
    ContentFixture fixture;
    constexpr int noteCount = 400;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Note* oldest = nullptr;
    for (int i = 0; i < noteCount; ++i) {
        oldest = fixture.context().insert(std::make_unique<Note>(QStringLiteral("Body %1").arg(i), QStringLiteral("Note %1").arg(i)));
        // Each note is a minute older than the one before, so the last one made, 399 minutes old,
        // is the last row of the list.
        oldest->setUpdatedAt(now.addSecs(-60 * i));
    }
    ASSERT_TRUE(fixture.context().save());
    auto view = fixture.make();
    QTreeView* list = view->notesList()->listView();
    // setItemDelegate does not take ownership; the list given as parent is what deletes the
    // delegate.
    auto* delegate = new CountingRowDelegate(NoteListModel::RowInputsRole, list);
    list->setItemDelegate(delegate);
    QCoreApplication::processEvents();
    // The new delegate's first layout has been processed by now, so from here on only the work
    // caused by the selection is counted.
    delegate->measured = 0;

    // Chosen from outside the list (a link, the window's own choice), as the last row.
    ASSERT_TRUE(view->model().selectNote(oldest->id()));
    QCoreApplication::processEvents();
    const QModelIndex current = list->currentIndex();
    EXPECT_EQ(current.data(NoteListModel::NoteIdRole).toString(), oldest->id());
    EXPECT_TRUE(list->selectionModel()->isSelected(current));
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(current)));
    // A few screens of rows at most; every row above it would be some 400.
    EXPECT_LT(delegate->measured, noteCount / 4);
}

TEST(MainContentView, EmptyStatesFitTheSituation)
{
    ContentFixture fixture;
    auto view = fixture.make();
    NoteListColumn* list = view->notesList();
    EXPECT_EQ(list->emptyTitle()->text(), "No Notes");
    EXPECT_EQ(list->emptyDescription()->text(), "Write your first note to get started.");
    EXPECT_TRUE(list->emptyNewNoteButton()->isVisible());
    EXPECT_TRUE(view->placeholder()->isVisible());

    fixture.addNote("Trip", "passport");
    // The store holds a note, but none with a star, so this is the text for an empty section and
    // not the one for an empty store.
    view->model().setSelectedSidebarItem(SidebarItem::starred());
    QCoreApplication::processEvents();
    EXPECT_EQ(list->emptyDescription()->text(), "There are no notes in this section yet.");

    view->model().setSelectedSidebarItem(SidebarItem::deletedNotes());
    EXPECT_EQ(list->emptyTitle()->text(), "No Deleted Notes");
    EXPECT_EQ(list->emptyDescription()->text(), "Deleted notes will appear here for 30 days.");
    EXPECT_FALSE(list->emptyNewNoteButton()->isVisible());

    view->model().setSelectedSidebarItem(SidebarItem::allNotes());
    list->emptyNewNoteButton()->click(); // not shown now; the list is
    view->model().setSearchText("zzz");
    EXPECT_EQ(list->emptyTitle()->text(), "No Results for “zzz”");
}

TEST(MainContentView, SidebarShowsTagsWithCountsAndTheDeletedBadge)
{
    ContentFixture fixture;
    Note* a = fixture.addNote("A", "x");
    a->setTags({"work"});
    Note* b = fixture.addNote("B", "y");
    b->setTags({"work", "home"});
    fixture.context().save();
    auto view = fixture.make();
    QCoreApplication::processEvents();
    QTreeWidgetItem* work = view->sidebar()->rowFor(SidebarItem::tag("work"));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(SidebarView::countOf(*work), "2");
    EXPECT_EQ(work->data(0, Qt::AccessibleTextRole).toString(), "work, 2 notes");
    EXPECT_EQ(view->sidebar()->rowFor(SidebarItem::tag("home"))->data(0, Qt::AccessibleTextRole).toString(),
              "home, 1 note");
    // This pointer is used again after the delete below, so the test relies on the sidebar
    // updating the row in place and not rebuilding it.
    QTreeWidgetItem* deleted = view->sidebar()->rowFor(SidebarItem::deletedNotes());
    // With nothing deleted the badge is blank, not "0".
    EXPECT_EQ(SidebarView::countOf(*deleted), "");
    view->model().deleteNote(a->id());
    // The sidebar catches up with the model a little later, so the new count is waited for.
    EXPECT_TRUE(test::processEventsUntil([&] { return SidebarView::countOf(*deleted) == "1"; }));

    // Choosing a row selects the item; hiding the list lowers the minimum width.
    view->sidebar()->tree()->setCurrentItem(view->sidebar()->rowFor(SidebarItem::deletedNotes()));
    EXPECT_EQ(view->model().selectedSidebarItem(), SidebarItem::deletedNotes());
    EXPECT_TRUE(view->notesList()->emptyTrashButton()->isVisible());
    view->notesListToggle()->trigger();
    EXPECT_EQ(view->minimumWidth(), 840);
    EXPECT_EQ(view->notesListToggle()->text(), "Show Notes List");
}

TEST(MainContentView, InDeletedNotesTheDeleteKeyAndThePanesDeleteAskToDeletePermanently)
{
    ContentFixture fixture;
    Note* note = fixture.addNote("Old plans", "x");
    note->softDelete();
    // Twenty of the 30 days have passed. Had asking deleted the note a second time, the date would
    // have moved to now and the comparison in the loop would show it.
    const QDateTime deletedAt = QDateTime::currentDateTimeUtc().addDays(-20);
    note->setDeletedAt(deletedAt);
    fixture.context().save();
    // Filled by the pane factory below when the note is selected, so the test can call the pane's
    // Delete without a real pane.
    std::function<void()> paneDelete;
    auto view = fixture.make([&](const NotePaneContext& pane) {
        paneDelete = pane.onDelete;
        return new QWidget;
    });
    view->model().setSelectedSidebarItem(SidebarItem::deletedNotes());
    view->model().setSelectedNoteId(note->id());
    ASSERT_TRUE(paneDelete);
    QTreeView* deletedList = view->notesList()->deletedView();
    // Counts visible boxes only, because a closed one may remain a child of the view until it is
    // deleted. Null means that no question is open.
    const auto confirmation = [&]() -> QMessageBox* {
        for (QMessageBox* box : view->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ways {
        {"the Delete key",
         [&] {
             view->activateWindow();
             // A failed ASSERT in this lambda returns from the lambda only; the wait for the
             // question in the loop then fails as well.
             ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
             deletedList->setFocus();
             QTest::keyClick(deletedList, Qt::Key_Delete);
         }},
        {"the note pane's Delete", [&] { paneDelete(); }},
    };

    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        press();
        ASSERT_TRUE(test::processEventsUntil([&] { return confirmation() != nullptr; }, 10'000));
        EXPECT_EQ(confirmation()->text(), "Delete Permanently");
        EXPECT_EQ(confirmation()->informativeText(), "\"Old plans\" will be deleted from all your devices. This can't be undone.");
        // Asking changed nothing: still in Deleted Notes, its 30 days running on, no undo notice.
        EXPECT_TRUE(note->isSoftDeleted());
        EXPECT_EQ(note->deletedAt(), deletedAt);
        EXPECT_FALSE(view->notesList()->undoNotice()->isVisible());
        EXPECT_FALSE(view->model().recentlyDeletedId());
        // Cancelling puts everything back to where it was, so the second way starts from the same
        // state as the first.
        confirmation()->button(QMessageBox::Cancel)->click();
        ASSERT_TRUE(test::processEventsUntil([&] { return confirmation() == nullptr; }, 10'000));
        EXPECT_EQ(view->model().deletedCount(), 1);
    }

    // Confirmed, the note goes for good.
    ways.front().second();
    ASSERT_TRUE(test::processEventsUntil([&] { return confirmation() != nullptr; }, 10'000));
    for (QAbstractButton* button : confirmation()->buttons())
        if (button->text() == "Delete Permanently")
            button->click();
    // Read straight after the click: the note must be gone, and that change saved, before the
    // click returns.
    EXPECT_EQ(view->model().deletedCount(), 0);
    EXPECT_FALSE(fixture.context().hasChanges());
}

TEST(MainContentView, DeleteNoteWhileEditingTextDeletesToTheLineStartInstead)
{
    ContentFixture fixture;
    Note* note = fixture.addNote("Groceries", "milk");
    auto view = fixture.make();
    view->model().setSelectedNoteId(note->id());
    // A bare text editor outside any note pane: what counts is that a text field has the focus,
    // not whose it is.
    auto* editor = new QTextEdit(view.get());
    editor->setPlainText("first line\nsecond line");
    editor->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    editor->setFocus();
    // From the end of the second line, deleting to the line start removes "second line" and leaves
    // "first line" with its line break.
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor->setTextCursor(cursor);
    ASSERT_TRUE(test::processEventsUntil([&] { return editor->hasFocus(); }));

    // The same action deletes the selected note when no text is being edited, so here the focus
    // alone decides, although a note is selected.
    fixture.published->deleteSelectedNote();
    EXPECT_EQ(editor->toPlainText(), "first line\n");
    EXPECT_FALSE(note->isSoftDeleted());
}

TEST(MainContentView, OneNoticeWhileSavingFailsGoneAfterASave)
{
    ContentFixture fixture;
    auto view = fixture.make();
    EXPECT_FALSE(view->saveNotice()->isVisible());
    // The store's sentences are whole: each is shown as it is.
    const QString sentence = saveFailureSentence(StoreFailure::diskFull);
    // Emitted by hand, so no disk has to be full. The second, equal report must not add to the
    // text already shown.
    emit fixture.context().saveFailed(sentence);
    emit fixture.context().saveFailed(sentence);
    EXPECT_TRUE(view->saveNotice()->isVisible());
    EXPECT_EQ(view->saveNotice()->text(), sentence);
    // Asks for visibility relative to the view, so the answer is about the button being hidden
    // inside it and not about the window on screen.
    EXPECT_FALSE(view->saveIntoFileNowButton()->isVisibleTo(view.get())) << "nothing to offer for a full disk";
    fixture.addNote("After", "the disk has room again"); // a save that gets through
    EXPECT_FALSE(view->saveNotice()->isVisible());
}

TEST(MainContentView, ClickingTheRowThatMovedIntoADeletedNotesPlaceOpensThatNote)
{
    ContentFixture fixture;
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<Note*> notes;
    for (int i = 0; i < 3; ++i) {
        notes.push_back(fixture.addNote(QStringLiteral("Note %1").arg(i + 1), "text"));
        // A minute between the notes leaves no ties, so the rows stand as Note 1, 2, 3 under the
        // default order.
        notes.back()->setUpdatedAt(now.addSecs(-60 * i)); // listed in this order
    }
    fixture.context().save();
    auto view = fixture.make();
    QTreeView* list = view->notesList()->listView();
    view->model().setSelectedNoteId(notes[1]->id());
    ASSERT_TRUE(fixture.published);
    fixture.published->deleteSelectedNote();
    // The row may leave the list some time after the note is deleted, and the rows have to be in
    // their final places before one is clicked.
    ASSERT_TRUE(test::processEventsUntil([&] { return !view->notesList()->model()->indexOfNote(notes[1]->id()).isValid(); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(view->model().selectedNoteId().has_value());

    const QModelIndex next = view->notesList()->model()->indexOfNote(notes[2]->id());
    ASSERT_TRUE(next.isValid());
    // When its current row is removed, a Qt view moves the current index to a neighbour, so this
    // click may hit a row that is current already. Opening the note must not depend on a change of
    // the current row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(next).center());
    EXPECT_EQ(view->model().selectedNoteId(), notes[2]->id());
    EXPECT_NE(view->detail()->currentWidget(), view->placeholder()) << "its pane shows";
    EXPECT_TRUE(fixture.published->hasSelectedNote);
}

TEST(MainContentView, SidebarRowsHaveTheirSymbolsOnAnyDesktop)
{
    ContentFixture fixture;
    Note* tagged = fixture.addNote("Trip", "passport");
    tagged->setTags({"travel"});
    fixture.context().save();
    auto view = fixture.make();
    QCoreApplication::processEvents();
    int rows = 0;
    for (QTreeWidgetItemIterator it(view->sidebar()->tree()); *it != nullptr; ++it) {
        QTreeWidgetItem* row = *it;
        const bool selectable = row->flags().testFlag(Qt::ItemIsSelectable);
        // The Sort row cannot be selected but has a symbol too, so it is recognised by its
        // accessible text.
        const bool isSortRow = row->data(0, Qt::AccessibleTextRole).toString() == QLatin1String("Sort");
        if (!selectable && !isSortRow)
            continue; // section headers and "No tags yet"
        ++rows;
        // An icon can exist and still draw nothing, so the pixels are searched for the first one
        // that is not fully transparent.
        const QImage image = row->icon(0).pixmap(16, 16).toImage();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << row->text(0).toStdString() << " has no symbol";
    }
    EXPECT_EQ(rows, 9) << "five library rows, Sort, AI Chat, one tag, Deleted Notes";
}

TEST(MainContentView, TagNamesLikePlaceholdersAreLabelledAsWritten)
{
    ContentFixture fixture;
    // Names that contain QString::arg() markers. In a label built by chained calls, "%1, %2 note"
    // with the tag "%2" becomes "%2, %2 note", and the count then replaces both: "1, 1 note".
    const QStringList names {"%1", "%2", "50%3 off", "%L1"};
    for (const QString& name : names) {
        Note* note = fixture.addNote(name, "x");
        note->setTags({name});
    }
    fixture.context().save();
    auto view = fixture.make();
    QCoreApplication::processEvents();
    for (const QString& name : names) {
        QTreeWidgetItem* row = view->sidebar()->rowFor(SidebarItem::tag(name));
        ASSERT_NE(row, nullptr) << name.toStdString();
        EXPECT_EQ(row->data(0, Qt::AccessibleTextRole).toString(), name + ", 1 note");
    }
}

TEST(MainContentView, RecordMeetingShowsWhenAMeetingIsBeingRecorded)
{
    ContentFixture fixture;
    auto view = fixture.make();
    QToolButton* record = view->recordMeetingButton();
    using Kind = MeetingRecorderState::Kind;
    // The steps run in order on one button, so they also check that the recording look goes away
    // on pausing and comes back on resuming.
    const struct {
        Kind kind;
        bool recording;
    } cases[] = {{Kind::starting, false}, {Kind::recording, true}, {Kind::paused, false},
                 {Kind::recording, true}, {Kind::finishing, false}, {Kind::idle, false}};
    for (const auto& step : cases) {
        // Set on the shared status object; the button has to follow before the call returns, as no
        // event is processed before the checks.
        fixture.services->meetingRecording().setState(MeetingRecorderState::of(step.kind));
        const QString help = step.recording ? QStringLiteral("Recording a meeting — open the recorder")
                                            : QStringLiteral("Record a call and transcribe it into a note (Ctrl+Alt+R)");
        EXPECT_EQ(record->text(), "Record Meeting");
        EXPECT_EQ(record->toolTip(), help) << debugName(step.kind).toStdString();
        EXPECT_EQ(record->accessibleDescription(), help);
        EXPECT_EQ(record->styleSheet().contains("color"), step.recording) << "the whole label red while recording";
        EXPECT_FALSE(record->icon().isNull());
    }
}

TEST(MainContentView, CtrlFGoesToTheSearchFieldButNotFromTheNotesText)
{
    ContentFixture fixture;
    Note* note = fixture.addNote("Groceries", "milk");
    // Set by the factory when the pane is made, and cleared by Qt if the pane goes. It stays null
    // until the note is selected.
    QPointer<QTextEdit> editor;
    auto view = fixture.make([&editor](const NotePaneContext&) {
        auto* pane = new QWidget;
        editor = new QTextEdit(pane);
        (new QVBoxLayout(pane))->addWidget(editor);
        return pane;
    });
    view->model().setSelectedNoteId(note->id());
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The focus starts in the list, so finding it in the search field later proves that the
    // shortcut moved it.
    view->notesList()->listView()->setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return view->notesList()->listView()->hasFocus(); }));
    view->searchField()->setText("milk");
    // Sent to the widget that has the focus, where a real key press would arrive, so the window's
    // shortcut is resolved from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->searchField()->hasFocus());
    EXPECT_EQ(view->searchField()->selectedText(), "milk") << "typing replaces the last search";

    // In the note's text Ctrl+F is the editor's own: the window's shortcut steps aside.
    view->searchField()->clear();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return editor->hasFocus(); }));
    // An enabled window shortcut would take Ctrl+F before the editor saw it, so the action is
    // disabled while the note's text has the focus.
    EXPECT_FALSE(view->findAction()->isEnabled());
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(editor->hasFocus());
    view->searchField()->setFocus();
    EXPECT_TRUE(view->findAction()->isEnabled());
}

TEST(MainContentView, LeavingAIChatDiscardsTheTypedQuestionAndTheOpenSource)
{
    ContentFixture fixture;
    auto view = fixture.make();
    auto chatShown = [&] { return qobject_cast<MacChatView*>(view->detail()->currentWidget()); };
    view->model().setSelectedSidebarItem(SidebarItem::chat());
    MacChatView* chat = chatShown();
    ASSERT_NE(chat, nullptr);
    chat->inputField()->setPlainText("half a question");
    // The contents are only filler; the test needs a source that counts as selected.
    chat->selectSource(CitationSource {"id", 1, ParentType::note, "note-1", "Note: Trip", 0, 8, "passport", "passport", {}, 1.0});
    ASSERT_TRUE(chat->selectedSource().has_value());

    view->model().setSelectedSidebarItem(SidebarItem::allNotes());
    EXPECT_EQ(chatShown(), nullptr);
    view->model().setSelectedSidebarItem(SidebarItem::chat());
    // Looked up again, because the first pointer may no longer be valid once the chat was left.
    // Whether the chat is rebuilt or cleared does not matter here.
    MacChatView* again = chatShown();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->inputField()->toPlainText().isEmpty());
    EXPECT_FALSE(again->selectedSource().has_value());
}

TEST(MainContentView, AnImagePickedAfterAnotherNoteWasOpenedFromOutsideLandsNowhere)
{
    ContentFixture fixture;
    Note* packing = fixture.addNote("Packing list", "passport");
    Note* trip = fixture.addNote("Trip plan", "Rome");
    test::TemporaryFolder pictures;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // A real picture on disk, so that picking it would work if the dialog were still open.
    ASSERT_TRUE(picture.save(pictures.filePath("view.png")));
    auto view = fixture.make(realPanes());
    view->model().setSelectedNoteId(trip->id());
    ASSERT_TRUE(showsNote(*view, *trip));

    QPointer<QWidget> picker;
    // Runs while the file dialog is open. Opening the other note replaces the pane that asked, and
    // sending the deferred deletes carries out its teardown before a picture is chosen.
    const test::ModalAnswer answer([&](QWidget* modal) {
        picker = modal;
        ASSERT_NE(modal, nullptr);
        // A desktop search result opens Packing list while Trip plan's file dialog is open.
        NotificationCenter::shared().post(QString(NotificationName::openNote), packing->id());
        ASSERT_TRUE(test::processEventsUntil([&] { return showsNote(*view, *packing); }, 10'000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Null once the dialog is gone, and then nothing is picked. If the dialog were still
        // there, the picture would be accepted and the bodies compared at the end would show where
        // it landed.
        if (auto* files = qobject_cast<QFileDialog*>(picker.data())) {
            files->setDirectory(pictures.path());
            files->selectFile("view.png");
            // QFileDialog makes accept() protected; through the QDialog base it is public, and the
            // virtual call still reaches the file dialog.
            static_cast<QDialog*>(files)->accept();
        }
    });
    shownPane(*view)->applyFormattingAction(FormattingAction::insertPhoto);
    ASSERT_TRUE(answer.wait());
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker.isNull()) << "the dialog went with Trip plan's pane";
    view.reset(); // every pane writes what it holds

    EXPECT_EQ(storedBody(*packing), "passport");
    EXPECT_EQ(storedBody(*trip), "Rome");
}

TEST(MainContentView, TheLeftPaneGoesOnceTheNextHasPaintedAndABlankNoteWithIt)
{
    ContentFixture fixture;
    Note* packing = fixture.addNote("Packing list", "passport");
    auto view = fixture.make(realPanes());
    // Creating the note also selects it, so its pane is the one shown next and becomes the pane
    // that is left.
    const std::optional<QString> blank = view->model().createNote(NoteType::sticky);
    ASSERT_TRUE(blank);
    QPointer<NotePane> left = shownPane(*view);
    ASSERT_NE(left, nullptr);

    view->model().setSelectedNoteId(packing->id());
    EXPECT_TRUE(showsNote(*view, *packing));
    ASSERT_FALSE(left.isNull()) << "not deleted under the event that chose another note";
    EXPECT_FALSE(left->isVisible());
    // The posted events (the next pane's paint among them) come first; the old pane's teardown
    // has a turn of its own after them.
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(left.isNull()) << "taken apart only after the posted events";
    // The old pane still refers to the blank note until it is destroyed, so the note has to
    // outlast it.
    EXPECT_NE(view->model().note(*blank), nullptr) << "removed once its pane is gone";
    EXPECT_TRUE(test::processEventsUntil([&] { return left.isNull(); }));
    EXPECT_EQ(view->model().note(*blank), nullptr) << "a note left blank is removed";
}

// What may follow at once when a note is left with its last typing not written yet, while its
// pane still waits to be taken apart.
struct RightAfterLeaving {
    const char* name;
    // Takes the owning pointer by reference, so that a case can destroy the view itself.
    std::function<void(std::unique_ptr<MainContentView>& view, Note& left)> then;
};

TEST(MainContentView, ANoteLeftHasItsLastEditWrittenAtOnceWhateverFollows)
{
    const QString typed = QStringLiteral("passport and tickets");
    const std::vector<RightAfterLeaving> cases {
        {"back to it at once",
         [&typed](std::unique_ptr<MainContentView>& view, Note& left) {
             view->model().setSelectedNoteId(left.id());
             ASSERT_TRUE(showsNote(*view, left));
             EXPECT_EQ(shownPane(*view)->editor()->attributedText().string(), typed) << "the body as typed";
         }},
        {"the window closes at once (the app quits)",
         [](std::unique_ptr<MainContentView>& view, Note&) { view.reset(); }},
        {"nothing: the old pane is taken apart", [](std::unique_ptr<MainContentView>&, Note&) {}},
    };
    // Each case gets its own store and window, so an edit written in one cannot make another pass.
    for (const RightAfterLeaving& next : cases) {
        SCOPED_TRACE(next.name);
        ContentFixture fixture;
        Note* packing = fixture.addNote("Packing list", "passport");
        Note* trip = fixture.addNote("Trip plan", "Rome");
        auto view = fixture.make(realPanes());
        view->model().setSelectedNoteId(packing->id());
        QPointer<NotePane> left = shownPane(*view);
        ASSERT_TRUE(left != nullptr && left->note() == packing);
        // Without this the words would be typed at the start and the body would not match the
        // expected text.
        left->editor()->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(left->editor()->textView(), QStringLiteral(" and tickets"));
        ASSERT_TRUE(left->session().hasUnsavedEdits()) << "the autosave has not run yet";

        view->model().setSelectedNoteId(trip->id());
        ASSERT_TRUE(showsNote(*view, *trip));
        ASSERT_FALSE(left.isNull()) << "the old pane is taken apart later";
        // Checked without a turn of the event loop in between: leaving the note does the writing,
        // not the autosave or the old pane's teardown.
        EXPECT_EQ(storedBody(*packing), typed) << "written as the note was left";

        next.then(view, *packing);
        // When the case closed the window there is nothing to wait for: the old pane must have
        // gone with it.
        if (view) {
            EXPECT_TRUE(test::processEventsUntil([&] { return left.isNull(); }));
        }
        EXPECT_TRUE(left.isNull());
        EXPECT_EQ(storedBody(*packing), typed);
        EXPECT_EQ(storedBody(*trip), "Rome");
        // Only the case that went back gets here. The old pane was taken apart while a new one
        // showed the same note, and its end must not put older text into the new editor.
        if (view && showsNote(*view, *packing)) {
            EXPECT_EQ(shownPane(*view)->editor()->attributedText().string(), typed) << "still, once the old pane is gone";
        }
    }
}

// The destructive questions of the note list, and their answers.
struct ListQuestion {
    // Also the text of the button that confirms the question; the test finds that button by this
    // name.
    const char* name;
    std::function<void(MainContentView& view, const QString& deletedId)> ask;
};

// Built once and handed out by reference. Each entry only opens its question; the answer is given
// by the test.
const std::vector<ListQuestion>& listQuestions()
{
    static const std::vector<ListQuestion> questions {
        {"Empty Trash", [](MainContentView& view, const QString&) { view.notesList()->emptyTrashButton()->click(); }},
        {"Delete Permanently",
         [](MainContentView& view, const QString& deletedId) {
             QTreeView* list = view.notesList()->deletedView();
             const QModelIndex row = view.notesList()->model()->indexOfNote(deletedId);
             ASSERT_TRUE(row.isValid());
             // Emits the signal a right click would cause. Both visualRect and the signal's
             // position are in viewport coordinates, so no mapping is needed.
             emit list->customContextMenuRequested(list->visualRect(row).center());
             // Reached only because the menu opens without blocking; a menu run with exec() would
             // keep the emit above from returning until it closed.
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             ASSERT_NE(menu, nullptr);
             for (QAction* action : menu->actions())
                 if (action->text() == "Delete Permanently")
                     action->trigger();
             menu->close();
         }},
    };
    return questions;
}

TEST(MainContentView, TheListsDestructiveQuestionsActOnlyOnTheirAnswerAndGoWithTheWindow)
{
    // Two questions with two endings each make four runs, every one with its own fixture.
    for (const ListQuestion& question : listQuestions()) {
        for (const bool windowCloses : {false, true}) {
            SCOPED_TRACE(std::string(question.name) + (windowCloses ? ", the window closes" : ", answered"));
            ContentFixture fixture;
            Note* old = fixture.addNote("Old plan", "gone");
            auto view = fixture.make();
            view->model().deleteNote(old->id());
            view->model().setSelectedSidebarItem(SidebarItem::deletedNotes());
            QCoreApplication::processEvents();

            QPointer<QWidget> asked;
            const test::ModalAnswer answer([&](QWidget* modal) {
                asked = modal;
                ASSERT_NE(modal, nullptr);
                if (windowCloses) {
                    // The window is destroyed while its own question is open, so the question has
                    // to go with it and must not act as if confirmed.
                    view.reset();
                } else if (QAbstractButton* confirm = buttonNamed(modal, question.name)) {
                    confirm->click();
                }
            });
            question.ask(*view, old->id());
            ASSERT_TRUE(answer.wait());
            if (windowCloses) {
                EXPECT_TRUE(asked.isNull()) << "the question went with the window";
            }
            // Asks the store and not the view, which no longer exists in the runs where the window
            // closes.
            const bool stillInTrash = fixture.context().fetch<Note>([](const Note& n) { return n.isSoftDeleted(); }).size() == 1;
            // One comparison serves both endings: the note is still in the trash if the window
            // closed and gone if the question was confirmed.
            EXPECT_EQ(stillInTrash, windowCloses);
        }
    }
}

} // namespace
} // namespace pellora
