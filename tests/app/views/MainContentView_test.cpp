#include "app/views/MainContentView.h"

#include "app/MainWindowModel.h"
#include "app/NoteListModel.h"
#include "app/shell/FakeServiceFactory.h"
#include "app/views/NoteContextMenu.h"
#include "app/views/NoteListColumn.h"
#include "app/views/SidebarView.h"
#include "app/views/UndoNotice.h"
#include "notes/views/NewNoteSheet.h"
#include "richtext/editing/BodyEditing.h"
#include "store/ModelContainer.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/ModalAnswer.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrlQuery>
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

    Note* addNote(const QString& title, const QString& body)
    {
        Note* note = context().insert(std::make_unique<Note>(body, title));
        context().save();
        return note;
    }

    std::unique_ptr<MainContentView> make(NotePaneFactory panes = {})
    {
        MainContentContext mainContext {*services->store().container, *services,
                                        [this](std::optional<MainWindowActions> actions) { published = std::move(actions); }};
        auto view = std::make_unique<MainContentView>(mainContext, nullptr, std::move(panes));
        view->resize(1400, 800);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    test::TestSettings settings;
    test::FakeServiceFactory factory;
    std::unique_ptr<AppServices> services;
    std::optional<MainWindowActions> published;
};

// The note pane as the app builds it, with its sheets.
NotePaneFactory realPanes()
{
    return [](const NotePaneContext& pane) -> QWidget* {
        NotePaneHooks hooks;
        addNoteSheets(hooks, pane.context);
        return NotePane::create(NotePaneInputs {pane.context, pane.noteId, pane.startsFocused, pane.onDelete,
                                                pane.onSelectNote, pane.onCreateSubNote},
                                std::move(hooks));
    };
}

NotePane* shownPane(const MainContentView& view)
{
    return qobject_cast<NotePane*>(view.detail()->currentWidget());
}

bool showsNote(const MainContentView& view, const Note& note)
{
    const NotePane* pane = shownPane(view);
    return pane != nullptr && pane->note() == &note;
}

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
    fixture.published->deleteSelectedNote();
    EXPECT_TRUE(note->isSoftDeleted());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->textLabel()->text(), "Note deleted");
    EXPECT_FALSE(notice->undoButton()->accessibleName().isEmpty());

    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    // A button's shortcut clicks it visibly, a moment later.
    EXPECT_TRUE(test::processEventsUntil([&] { return !note->isSoftDeleted(); }));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(view->model().selectedNoteId(), note->id());
}

TEST(MainContentView, NoteFromAPhotosTextOpensTheSheetWhoseNoteIsStoredAndSelected)
{
    ContentFixture fixture;
    Note* tagged = fixture.addNote("Earlier", "text");
    tagged->setTags({"work", "Home"});
    fixture.context().save();
    auto view = fixture.make();
    const QString before = view->model().searchText();

    QMenu* menu = view->newNoteButton()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(*menu), (QStringList {"Sticky Note", "Meeting Minutes", "-", "Note from a Photo's Text…"}));
    menu->actions().last()->trigger();
    NewNoteSheet* sheet = view->newNoteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().noteType(), NoteType::sticky);
    EXPECT_EQ(sheet->model().existingTags(), (QStringList {"Home", "work"}));

    sheet->model().setTitle("From the sheet");
    sheet->model().setBody(AttributedText("Body\n", bodyAttributes(15)));
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::white);
    sheet->model().pendingPhotos().append(photo);
    sheet->model().createNote();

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
    EXPECT_TRUE(test::processEventsUntil([&] { return view->newNoteSheet() == nullptr; }, 5000));
}

TEST(MainContentView, ContextMenuFollowsTheNotesFlags)
{
    ContentFixture fixture;
    Note* note = fixture.addNote("Trip", "passport");
    note->setPinned(true);
    auto view = fixture.make();
    std::unique_ptr<QMenu> menu(makeNoteContextMenu(view->model(), note->id(), nullptr));
    EXPECT_EQ(actionTexts(*menu), (QStringList {"Unpin", "Star", "-", "Share", "-", "Delete"}));
    const QAction* share = menu->actions()[3];
    ASSERT_NE(share->menu(), nullptr);
    EXPECT_EQ(actionTexts(*share->menu()), (QStringList {"Copy Text", "Email…"}));

    const QDateTime edited = note->updatedAt();
    menu->actions()[1]->trigger();
    EXPECT_TRUE(note->starred());
    EXPECT_EQ(note->updatedAt(), edited);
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
    QTreeWidgetItem* deleted = view->sidebar()->rowFor(SidebarItem::deletedNotes());
    EXPECT_EQ(SidebarView::countOf(*deleted), "");
    view->model().deleteNote(a->id());
    EXPECT_TRUE(test::processEventsUntil([&] { return SidebarView::countOf(*deleted) == "1"; }));

    // Choosing a row selects the item; hiding the list lowers the minimum width.
    view->sidebar()->tree()->setCurrentItem(view->sidebar()->rowFor(SidebarItem::deletedNotes()));
    EXPECT_EQ(view->model().selectedSidebarItem(), SidebarItem::deletedNotes());
    EXPECT_TRUE(view->notesList()->emptyTrashButton()->isVisible());
    view->notesListToggle()->trigger();
    EXPECT_EQ(view->minimumWidth(), 840);
    EXPECT_EQ(view->notesListToggle()->text(), "Show Notes List");
}

TEST(MainContentView, DeleteNoteWhileEditingTextDeletesToTheLineStartInstead)
{
    ContentFixture fixture;
    Note* note = fixture.addNote("Groceries", "milk");
    auto view = fixture.make();
    view->model().setSelectedNoteId(note->id());
    auto* editor = new QTextEdit(view.get());
    editor->setPlainText("first line\nsecond line");
    editor->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor->setTextCursor(cursor);
    ASSERT_TRUE(test::processEventsUntil([&] { return editor->hasFocus(); }));

    fixture.published->deleteSelectedNote();
    EXPECT_EQ(editor->toPlainText(), "first line\n");
    EXPECT_FALSE(note->isSoftDeleted());
}

TEST(MainContentView, OneNoticeWhileSavingFailsGoneAfterASave)
{
    ContentFixture fixture;
    auto view = fixture.make();
    EXPECT_FALSE(view->saveNotice()->isVisible());
    emit fixture.context().saveFailed(QStringLiteral("The disk is full."));
    emit fixture.context().saveFailed(QStringLiteral("The disk is full."));
    EXPECT_TRUE(view->saveNotice()->isVisible());
    EXPECT_EQ(view->saveNotice()->text(), "Your notes couldn't be saved: The disk is full.");
    fixture.addNote("After", "the disk has room again"); // a save that gets through
    EXPECT_FALSE(view->saveNotice()->isVisible());
}

TEST(MainContentView, AnImagePickedAfterAnotherNoteWasOpenedFromOutsideLandsNowhere)
{
    ContentFixture fixture;
    Note* packing = fixture.addNote("Packing list", "passport");
    Note* trip = fixture.addNote("Trip plan", "Rome");
    test::TemporaryFolder pictures;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(pictures.filePath("view.png")));
    auto view = fixture.make(realPanes());
    view->model().setSelectedNoteId(trip->id());
    ASSERT_TRUE(showsNote(*view, *trip));

    QPointer<QWidget> picker;
    const test::ModalAnswer answer([&](QWidget* modal) {
        picker = modal;
        ASSERT_NE(modal, nullptr);
        // A desktop search result opens Packing list while Trip plan's file dialog is open.
        NotificationCenter::shared().post(QString(NotificationName::openNote), packing->id());
        ASSERT_TRUE(test::processEventsUntil([&] { return showsNote(*view, *packing); }, 10'000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (auto* files = qobject_cast<QFileDialog*>(picker.data())) {
            files->setDirectory(pictures.path());
            files->selectFile("view.png");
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

TEST(MainContentView, TheLeftPaneGoesOnceTheEventThatLeftItIsOverAndABlankNoteWithIt)
{
    ContentFixture fixture;
    Note* packing = fixture.addNote("Packing list", "passport");
    auto view = fixture.make(realPanes());
    const std::optional<QString> blank = view->model().createNote(NoteType::sticky);
    ASSERT_TRUE(blank);
    QPointer<NotePane> left = shownPane(*view);
    ASSERT_NE(left, nullptr);

    view->model().setSelectedNoteId(packing->id());
    EXPECT_TRUE(showsNote(*view, *packing));
    ASSERT_FALSE(left.isNull()) << "not deleted under the event that chose another note";
    EXPECT_FALSE(left->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(left.isNull());
    EXPECT_EQ(view->model().note(*blank), nullptr) << "a note left blank is removed";
}

// The destructive questions of the note list, and their answers.
struct ListQuestion {
    const char* name;
    std::function<void(MainContentView& view, const QString& deletedId)> ask;
};

const std::vector<ListQuestion>& listQuestions()
{
    static const std::vector<ListQuestion> questions {
        {"Empty Trash", [](MainContentView& view, const QString&) { view.notesList()->emptyTrashButton()->click(); }},
        {"Delete Permanently",
         [](MainContentView& view, const QString& deletedId) {
             QTreeView* list = view.notesList()->deletedView();
             const QModelIndex row = view.notesList()->model()->indexOfNote(deletedId);
             ASSERT_TRUE(row.isValid());
             emit list->customContextMenuRequested(list->visualRect(row).center());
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
            const bool stillInTrash = fixture.context().fetch<Note>([](const Note& n) { return n.isSoftDeleted(); }).size() == 1;
            EXPECT_EQ(stillInTrash, windowCloses);
        }
    }
}

} // namespace
} // namespace pellora
