/*
 * Drives the move sheet and the link picker as a user would, with keys and clicks sent to shown
 * windows, and checks the outcome in the store or in the caller's callback. Each test starts from
 * the same small tree of notes and opens a sheet on one of them; typing filters the rows, arrows
 * move the highlight, and Return or a click makes the choice. The two sheets share these controls
 * but offer different rows: the move sheet lists possible parents, the picker lists link targets.
 * The last tests go through the functions that open a sheet without waiting, where the sheet
 * deletes itself on closing.
 */
#include "notes/views/MoveToNoteSheet.h"
#include "notes/views/NoteChoiceListModel.h"
#include "notes/views/NoteLinkPicker.h"

#include "notes/notepane/NoteChoiceFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace pellora {
namespace {

using Kind = NoteChoiceRow::Kind;

// The number given with each note decides its place in the lists, highest first: Shopping 9,
// Minutes 7, Agenda 6, Meeting 5, Ideas 1. Agenda and Minutes sit under Meeting, the other three
// at the top level. Tests rely on this order when they pick a row by index or by counting key
// presses.
class NoteChoiceSheetsTest : public test::NoteChoiceFixture {
protected:
    void SetUp() override
    {
        meeting = add(QStringLiteral("Meeting"), QStringLiteral("Weekly sync\nRoom 4"), 5, QStringLiteral("#93c5fd"));
        agenda = addUnder(meeting, QStringLiteral("Agenda"), 6);
        minutes = addUnder(meeting, QStringLiteral("Minutes"), 7);
        shopping = add(QStringLiteral("Shopping"), QStringLiteral("\u2610 milk\n\u2611 bread"), 9, QStringLiteral("#86efac"));
        ideas = add(QStringLiteral("Ideas for the garden"), QStringLiteral("Tomatoes along the south wall"), 1);
    }

    // Clicks need laid-out rows and keys need focus, so the sheet must be on screen before a test
    // goes on. A failed assertion here leaves only this helper, not the test that called it.
    static void show(QDialog& sheet)
    {
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }

    static QStringList shownTitles(const NoteChoiceSheet& sheet) { return titles(sheet.shownRows()); }

    // Every control a user (or a screen reader) can reach says what it is.
    static void expectNamedControls(const QWidget& sheet)
    {
        // The search goes through all levels of children, and only buttons, line edits and item
        // views are checked. Labels and plain containers are passed over.
        for (const QWidget* widget : sheet.findChildren<QWidget*>()) {
            const bool control = qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
                                 || qobject_cast<const QAbstractItemView*>(widget);
            if (control) {
                EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
            }
        }
    }

    // Captions are rows of the model as well, so they too must have a text for screen readers.
    static void expectNamedRows(const QListView& list)
    {
        for (int row = 0; row < list.model()->rowCount(); ++row)
            EXPECT_FALSE(list.model()->index(row, 0).data(Qt::AccessibleTextRole).toString().isEmpty()) << row;
    }

    static void clickRow(const QListView& list, int row)
    {
        // The rectangle is in the viewport's coordinates, so the click has to go to the viewport
        // and not to the list.
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Saves a picture of the sheet where PELLORA_SCREENSHOT_DIR points, for people to look at.
    static void keepScreenshot(QWidget& widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("PELLORA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        widget.grab().save(QDir(folder).filePath(name));
    }

    Note* meeting = nullptr;
    Note* agenda = nullptr;
    Note* minutes = nullptr;
    Note* shopping = nullptr;
    Note* ideas = nullptr;
};

// ---- the move sheet ------------------------------------------------------------------------------

TEST_F(NoteChoiceSheetsTest, MoveSheetShowsItsTitleRowsAndNamesEveryControl)
{
    MoveToNoteSheet sheet(context(), agenda->id());
    show(sheet);
    keepScreenshot(sheet, QStringLiteral("move-sheet.png"));

    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Move \"Agenda\""));
    EXPECT_EQ(sheet.navigationTitle(), QStringLiteral("Move \"Agenda\""));
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Move \"Agenda\""));
    EXPECT_EQ(sheet.searchField()->placeholderText(), QStringLiteral("Search notes..."));
    EXPECT_EQ(sheet.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet.minimumWidth(), 400);
    EXPECT_GE(sheet.minimumHeight(), 300);
    // Agenda has a parent, so the top level is offered first. Neither Agenda itself nor its
    // sibling Minutes appears among the possible parents.
    EXPECT_EQ(shownTitles(sheet),
              QStringList({"No Parent (Top Level)", "Move under", "Shopping", "Meeting", "Ideas for the garden"}));
    // Nothing is highlighted on opening, although the search field already has the focus, so the
    // first arrow press decides where the highlight starts.
    EXPECT_FALSE(sheet.currentRow());
    EXPECT_TRUE(sheet.searchField()->hasFocus());
    expectNamedControls(sheet);
    expectNamedRows(*sheet.list());
    // Row 3 is Meeting, after the top-level row, the caption and Shopping. The line break in its
    // body is read as two spaces, and the two sub-notes are Agenda and Minutes.
    EXPECT_EQ(sheet.list()->model()->index(3, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Meeting, Weekly sync  Room 4, 2 sub-notes"));
}

TEST_F(NoteChoiceSheetsTest, ALongTitleIsCutToTheSheetInsteadOfWideningIt)
{
    // The title becomes 216 characters long. The visible label is cut and ends in an ellipsis,
    // while its accessible name stays equal to the navigation title.
    agenda->setTitle(QStringLiteral("A very long title ").repeated(12));
    MoveToNoteSheet sheet(context(), agenda->id());
    show(sheet);
    EXPECT_LT(sheet.width(), 600);
    EXPECT_TRUE(sheet.titleLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(sheet.titleLabel()->accessibleName(), sheet.navigationTitle());
}

TEST_F(NoteChoiceSheetsTest, MoveSheetFiltersAsYouTypeAndArrowsSkipTheCaption)
{
    MoveToNoteSheet sheet(context(), agenda->id());
    QSignalSpy moved(&sheet, &MoveToNoteSheet::noteMoved);
    show(sheet);

    // Capitals still find "Shopping", so case does not matter. The top-level row and the caption
    // stay whatever is typed; only the notes are filtered.
    QTest::keyClicks(sheet.searchField(), QStringLiteral("SHOP"));
    EXPECT_EQ(shownTitles(sheet), QStringList({"No Parent (Top Level)", "Move under", "Shopping"}));

    // The keys go to the search field, yet they move the highlight in the list. The first press
    // reaches row 0, and the second passes over the caption in row 1 to land on Shopping in row 2.
    QTest::keyClick(sheet.searchField(), Qt::Key_Down);
    EXPECT_EQ(sheet.currentRow()->kind, Kind::topLevel);
    QTest::keyClick(sheet.searchField(), Qt::Key_Down);
    EXPECT_EQ(sheet.currentRow()->noteId, shopping->id());
    QTest::keyClick(sheet.searchField(), Qt::Key_Down);  // the end: stays
    EXPECT_EQ(sheet.currentRow()->noteId, shopping->id());
    QTest::keyClick(sheet.searchField(), Qt::Key_Return);

    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(agenda->parentNote(), shopping);
    // The moved note takes on its new parent's colour: this is the one Shopping was created with.
    EXPECT_EQ(agenda->color(), QStringLiteral("#86efac"));
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(NoteChoiceSheetsTest, MoveSheetTakesASubNoteToTheTopLevelByClick)
{
    MoveToNoteSheet sheet(context(), agenda->id());
    show(sheet);
    // No filter is set, so row 0 is the top-level choice. One click both chooses it and closes the
    // sheet.
    clickRow(*sheet.list(), 0);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(agenda->parentNote(), nullptr);
}

TEST_F(NoteChoiceSheetsTest, EscapeAndCancelLeaveTheNoteAsItWas)
{
    // Moving the highlight or closing without a choice must not count as an edit, so the time of
    // the last change is compared as well as the parent.
    const QDateTime before = agenda->updatedAt();
    {
        MoveToNoteSheet sheet(context(), agenda->id());
        show(sheet);
        QTest::keyClick(sheet.searchField(), Qt::Key_Down);
        // The focus leaves the search field first, to show that Escape closes the sheet from the
        // list too.
        sheet.list()->setFocus();
        QTest::keyClick(sheet.list(), Qt::Key_Escape);
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        EXPECT_FALSE(sheet.isVisible());
    }
    {
        MoveToNoteSheet sheet(context(), agenda->id());
        show(sheet);
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
    EXPECT_EQ(agenda->parentNote(), meeting);
    EXPECT_EQ(agenda->updatedAt(), before);
}

TEST_F(NoteChoiceSheetsTest, MoveSheetFollowsTheStoreAndExplainsARefusedChoice)
{
    MoveToNoteSheet sheet(context(), ideas->id());
    show(sheet);
    // Ideas is already at the top level, so no top-level row is offered. The caption is then the
    // first row, and one press of Down skips it and lands on Shopping.
    QTest::keyClick(sheet.searchField(), Qt::Key_Down);
    ASSERT_EQ(sheet.currentRow()->noteId, shopping->id());

    // Elsewhere, while the sheet is open: a new note arrives and Shopping goes under Ideas.
    add(QStringLiteral("Later"), {}, 30);
    // With Shopping now under Ideas, putting Ideas under Shopping would close a circle.
    ASSERT_TRUE(shopping->setParentNote(ideas));
    // The row is copied and chosen straight away, before the event loop has run, so it still
    // describes the choice as it stood before the store changed. The sheet has to check the move
    // when it is chosen and not trust the row.
    const NoteChoiceRow stale = *sheet.currentRow();
    sheet.chooseRow(stale);

    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.problemLabel()->isHidden());
    EXPECT_EQ(sheet.problemLabel()->text(),
              QStringLiteral("A note can't go under itself or one of its own sub-notes. Nothing was moved."));
    EXPECT_EQ(ideas->parentNote(), nullptr);
    QTest::qWait(1);
    // The list is compared only after the event loop has had a turn. Shopping has gone because it
    // is now a sub-note of Ideas, and Later, with 30, stands before Meeting with 5.
    EXPECT_EQ(shownTitles(sheet), QStringList({"Move under", "Later", "Meeting"}));
    expectNamedControls(sheet);
}

// ---- the link picker -----------------------------------------------------------------------------

TEST_F(NoteChoiceSheetsTest, LinkPickerListsFiltersAndChoosesWithTheKeyboard)
{
    QStringList chosen;
    NoteLinkPicker picker(context(), meeting->id(), [&chosen](const QString& id) { chosen.append(id); });
    show(picker);
    keepScreenshot(picker, QStringLiteral("link-picker.png"));

    EXPECT_EQ(picker.titleLabel()->text(), QStringLiteral("Link to a Note"));
    EXPECT_EQ(picker.searchField()->placeholderText(), QStringLiteral("Search notes"));
    EXPECT_GE(picker.minimumWidth(), 420);
    EXPECT_GE(picker.minimumHeight(), 440);
    // Only Meeting, the note the link starts from, is left out. Its sub-notes are listed here,
    // unlike in the move sheet, in the same flat order as the rest.
    EXPECT_EQ(shownTitles(picker), QStringList({"Shopping", "Minutes", "Agenda", "Ideas for the garden"}));
    expectNamedControls(picker);
    expectNamedRows(*picker.list());

    // The word occurs only in the body of the garden note, so the filter searches bodies as well
    // as titles.
    QTest::keyClicks(picker.searchField(), QStringLiteral("tomato"));
    EXPECT_EQ(shownTitles(picker), QStringList({"Ideas for the garden"}));
    QTest::keyClick(picker.searchField(), Qt::Key_Return);  // nothing highlighted yet: nothing happens
    EXPECT_TRUE(picker.isVisible());
    // With nothing highlighted, Up also starts a highlight, and here it falls on the single row
    // left. Return then has something to choose.
    QTest::keyClick(picker.searchField(), Qt::Key_Up);
    QTest::keyClick(picker.searchField(), Qt::Key_Return);

    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(chosen, QStringList({ideas->id()}));
}

TEST_F(NoteChoiceSheetsTest, LinkPickerArrowsWorkInTheListTooAndAClickChooses)
{
    QStringList chosen;
    NoteLinkPicker picker(context(), meeting->id(), [&chosen](const QString& id) { chosen.append(id); });
    show(picker);
    picker.list()->setFocus();
    // Down, Down, Up goes to row 0, row 1 and back to row 0, which is Shopping.
    QTest::keyClick(picker.list(), Qt::Key_Down);
    QTest::keyClick(picker.list(), Qt::Key_Down);
    QTest::keyClick(picker.list(), Qt::Key_Up);
    EXPECT_EQ(picker.currentRow()->noteId, shopping->id());

    // The click goes to Minutes while Shopping is highlighted, so the result shows that the
    // clicked row is chosen and not the current one.
    clickRow(*picker.list(), 1);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(chosen, QStringList({minutes->id()}));
}

TEST_F(NoteChoiceSheetsTest, LinkPickerShowsItsEmptyStateAndEscapeChoosesNothing)
{
    bool called = false;
    NoteLinkPicker picker(context(), meeting->id(), [&called](const QString&) { called = true; });
    show(picker);

    QTest::keyClicks(picker.searchField(), QStringLiteral("no such words"));
    EXPECT_TRUE(picker.showsEmptyState());
    keepScreenshot(picker, QStringLiteral("link-picker-empty.png"));
    // Only labels that are visible and not empty are gathered, so a message that exists but is
    // hidden would not pass the checks below.
    const QStringList texts = [&picker] {
        QStringList found;
        for (const QLabel* label : picker.findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                found.append(label->text());
        return found;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("No Notes to Link")));
    EXPECT_TRUE(texts.contains(QStringLiteral("No notes match that search.")));

    picker.searchField()->clear();
    EXPECT_FALSE(picker.showsEmptyState());

    // A row is highlighted first, so that Escape has a possible choice to pass over.
    QTest::keyClick(picker.searchField(), Qt::Key_Down);
    QTest::keyClick(picker.searchField(), Qt::Key_Escape);
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_FALSE(called);
}

TEST_F(NoteChoiceSheetsTest, LinkPickerWithNoOtherNotesSaysSo)
{
    // Minutes is not named here, yet the picker must come up empty: deleting Meeting has to take
    // its remaining sub-note out of the choices as well.
    for (Note* note : {agenda, shopping, ideas})
        note->softDelete();
    meeting->softDelete();
    Note* only = add(QStringLiteral("Only note"), {}, 50);
    NoteLinkPicker picker(context(), only->id());
    show(picker);
    EXPECT_TRUE(picker.showsEmptyState());
    bool saysNoOtherNotes = false;
    // The empty state has a different explanation here than after a search without matches, so its
    // wording is checked and not just its presence.
    for (const QLabel* label : picker.findChildren<QLabel*>())
        saysNoOtherNotes |= label->isVisible() && label->text() == QStringLiteral("There are no other notes yet.");
    EXPECT_TRUE(saysNoOtherNotes);
}

// ---- the entry points the note pane calls ---------------------------------------------------------

// Opened over their caller without waiting: window-modal, deleted once closed, the caller's own.
void expectOpenedWithoutWaiting(QDialog& sheet, QWidget& caller)
{
    // As the sheet is deleted after it closes, a pointer to it must not be used once a choice or
    // Escape has closed it. The test below therefore reads the outcome from the callback and the
    // store, not from the sheet.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(sheet.parentWidget(), &caller);
}

TEST_F(NoteChoiceSheetsTest, EntryPointsOpenTheSheetWithoutWaitingAndReportTheChoice)
{
    QWidget caller;
    QStringList chosen;
    // This entry point hands over the chosen note itself, while the picker built directly in the
    // tests above passes only its id.
    const auto choose = [&chosen](Note& note) { chosen << note.id(); };

    NoteLinkPicker* picker = openNoteLinkPicker(&caller, context(), meeting->id(), choose);
    expectOpenedWithoutWaiting(*picker, caller);
    // One step forward does what Down does: from no highlight it goes to the first row, Shopping.
    picker->step(+1);
    picker->chooseCurrent();
    EXPECT_EQ(chosen, QStringList{shopping->id()});

    // The first picker has closed itself by now, so the pointer is given a new one. Escape must
    // leave the list of chosen notes at its single entry.
    picker = openNoteLinkPicker(&caller, context(), meeting->id(), choose);
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    EXPECT_EQ(chosen.size(), 1);

    MoveToNoteSheet* sheet = openMoveToNoteSheet(&caller, context(), agenda->id());
    expectOpenedWithoutWaiting(*sheet, caller);
    QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
    EXPECT_EQ(agenda->parentNote(), meeting);

    sheet = openMoveToNoteSheet(&caller, context(), agenda->id());
    // Agenda still has its parent after the Escape above, so the first step lands on the top-level
    // row and choosing it takes the note out from under Meeting.
    sheet->step(+1);
    sheet->chooseCurrent();
    EXPECT_EQ(agenda->parentNote(), nullptr);
}

} // namespace
} // namespace pellora
