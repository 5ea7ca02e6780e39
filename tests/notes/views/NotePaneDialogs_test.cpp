// The note pane's sheets and dialogs when the pane goes while one is open (another note opened
// from outside replaces it): the dialog goes with the pane, and what it was asked for lands in no
// note and no file. The same answers given while the pane stays do land, so the answers work.
// Also: a click on a note link opens the note through the pane's own hook.
#include "notes/views/NoteChoiceSheet.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "notes/NoteLinks.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/MacRichTextDisplayView.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/LargeImages.h"
#include "support/ModalAnswer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace pellora {
namespace {

AttributedText plain(const QString& text)
{
    return AttributedText(text, bodyAttributes(15));
}

// What the store holds of a note: its body as stored and its parent.
struct Stored {
    QString body;
    QString parentId;
    // Compares member by member, so a change to either the body or the parent makes two snapshots
    // differ.
    bool operator==(const Stored&) const = default;
};

// Takes the attributed body when the note has one and falls back to its plain text. A note without
// a parent gives an empty id. Holding strings instead of pointers lets a snapshot be compared
// after the note has changed.
Stored stored(const Note& note)
{
    const std::optional<AttributedText> body = attributedText(note);
    return {body ? body->string() : note.bodyText(), note.parentNote() != nullptr ? note.parentNote()->id() : QString()};
}

// The folders a dialog's answer picks from or writes to.
struct Folders {
    QString pictures;
    QString exports;
};

class PaneDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        store = test::openMemoryStore();
        context = &store.container->mainContext();
        // The trip plan is the note opened in the pane, the packing list is the one that replaces
        // it, and the budget stands by to show that a third note is not touched either.
        packing = add(QStringLiteral("Packing list"), QStringLiteral("Passport and chargers."));
        trip = add(QStringLiteral("Trip plan"), QStringLiteral("Rome in May."));
        budget = add(QStringLiteral("Budget"), QStringLiteral("Flights and hotels."));
        ASSERT_TRUE(context->save());
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(pictures.filePath(QStringLiteral("view.png"))));
    }

    Note* add(const QString& title, const QString& body)
    {
        Note* note = context->insert(std::make_unique<Note>(QString(), title));
        // Checked with EXPECT because this function returns a value, which ASSERT does not allow.
        EXPECT_FALSE(storeAttributedText(*note, plain(body)).has_value());
        return note;
    }

    // A pane as the app makes it: the app's own sheets, and `selected` hearing its onSelectNote.
    std::unique_ptr<NotePane> paneFor(Note& note)
    {
        NotePaneHooks hooks;
        addNoteSheets(hooks, *context);
        // The selection callback captures the fixture, so a pane made here must not outlive it.
        // The tests hold their panes in locals, which are gone before the fixture is.
        NotePaneInputs inputs{*context, note.id(), false, {}, [this](const QString& id) { selected << id; }, {}};
        std::unique_ptr<NotePane> pane(NotePane::create(inputs, std::move(hooks)));
        pane->resize(1000, 700);
        pane->show();
        return pane;
    }

    Folders folders() const { return {pictures.path(), exports.path()}; }
    // Lists file names directly in the export folder; subfolders are left out.
    QStringList writtenFiles() const { return QDir(exports.path()).entryList(QDir::Files); }

    ModelContainerResult store;
    ModelContext* context = nullptr;
    Note* packing = nullptr;
    Note* trip = nullptr;
    Note* budget = nullptr;
    QStringList selected;
    test::TemporaryFolder pictures;
    test::TemporaryFolder exports;
};

void chooseFromMoreActions(NotePane& pane, const QString& item)
{
    // The menu is a local one, filled by the pane for this single choice and dropped afterwards.
    QMenu menu;
    pane.fillMoreActionsMenu(menu);
    for (QAction* action : menu.actions())
        if (action->text() == item) {
            // The pane may be destroyed while its dialog is open, and that can be before trigger()
            // returns. Nothing here touches the pane or goes on with the loop after it.
            action->trigger();
            return;
        }
    ADD_FAILURE() << "no menu item " << item.toStdString();
}

// Describes one dialog as steps the tests can run in their own order: open it from a pane, answer
// it, and if needed wait for the effect. An empty done means the effect needs no wait beyond the
// answer itself.
struct PaneDialog {
    const char* name;
    std::function<void(NotePane& pane)> open;
    // What a user does in the dialog to have something done.
    std::function<void(QWidget& dialog, const Folders& folders)> answer;
    // When the answer's effect comes a moment later (a picture read on a worker): it has come.
    std::function<bool(NotePane& pane)> done = {};
};

void pickFile(QWidget& dialog, const QString& folder, const QString& name)
{
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    ASSERT_NE(files, nullptr);
    // The folder is set before the name, because a bare file name is taken relative to the
    // dialog's current directory.
    files->setDirectory(folder);
    files->selectFile(name);
    // QFileDialog declares accept() protected while QDialog has it public, so the call goes
    // through the base class. It is virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(files)->accept(); // the dialog's own Open or Save
}

// Moves the choice one step and takes it without naming a note. The tests therefore compare what
// is stored before and after instead of expecting a particular target.
void chooseFirstRow(QWidget& dialog)
{
    auto* sheet = qobject_cast<NoteChoiceSheet*>(&dialog);
    ASSERT_NE(sheet, nullptr);
    sheet->step(+1);
    sheet->chooseCurrent();
}

const std::vector<PaneDialog>& paneDialogs()
{
    // Built once and shared by both dialog tests. The functions capture nothing and get the pane,
    // dialog and folders as arguments, so no state passes from one use to the next.
    static const std::vector<PaneDialog> dialogs{
        {"Insert Photo", [](NotePane& pane) { pane.applyFormattingAction(FormattingAction::insertPhoto); },
         [](QWidget& dialog, const Folders& folders) {
             pickFile(dialog, folders.pictures, QStringLiteral("view.png"));
         },
         [](NotePane& pane) { return pane.editor()->attributedText().string().contains(QChar(0xFFFC)); }},
        {"Link to Another Note…", [](NotePane& pane) { chooseFromMoreActions(pane, QStringLiteral("Link to Another Note…")); },
         [](QWidget& dialog, const Folders&) { chooseFirstRow(dialog); }},
        {"Move to...", [](NotePane& pane) { chooseFromMoreActions(pane, QStringLiteral("Move to...")); },
         [](QWidget& dialog, const Folders&) { chooseFirstRow(dialog); }},
        {"Export as Markdown…", [](NotePane& pane) { chooseFromMoreActions(pane, QStringLiteral("Export as Markdown…")); },
         [](QWidget& dialog, const Folders& folders) {
             pickFile(dialog, folders.exports, QStringLiteral("Trip.md"));
         }},
        {"Export as PDF…", [](NotePane& pane) { chooseFromMoreActions(pane, QStringLiteral("Export as PDF…")); },
         [](QWidget& dialog, const Folders& folders) {
             pickFile(dialog, folders.exports, QStringLiteral("Trip.pdf"));
         }},
    };
    return dialogs;
}

TEST_F(PaneDialogsTest, AnsweredWhileThePaneStaysTheDialogActsOnItsNote)
{
    for (const PaneDialog& dialog : paneDialogs()) {
        SCOPED_TRACE(dialog.name);
        // Taken again for each dialog, because the note and the export folder keep what earlier
        // rounds did. Once Trip.md exists, for example, the PDF round has to add Trip.pdf to count
        // as having done something.
        const Stored before = stored(*trip);
        const QStringList filesBefore = writtenFiles();
        auto pane = paneFor(*trip);
        // Set up before the dialog is opened, since opening may not return until the dialog has
        // been answered.
        const test::ModalAnswer answer([&](QWidget* modal) {
            ASSERT_NE(modal, nullptr);
            dialog.answer(*modal, folders());
        });
        dialog.open(*pane);
        ASSERT_TRUE(answer.wait());
        if (dialog.done) {
            // Without this wait the pane could be closed before the picture has been read and
            // inserted, and there would be nothing to save.
            ASSERT_TRUE(test::processEventsUntil([&] { return dialog.done(*pane); }));
        }
        pane.reset(); // the pane writes what was inserted
        // Either kind of effect will do: the inserting and moving dialogs change the note, the
        // exporting ones add a file.
        EXPECT_TRUE(stored(*trip) != before || writtenFiles() != filesBefore) << "nothing was done";
    }
}

TEST_F(PaneDialogsTest, AnotherNoteOpenedWhileADialogIsOpenGetsNothingFromIt)
{
    for (const PaneDialog& dialog : paneDialogs()) {
        SCOPED_TRACE(dialog.name);
        const Stored packingBefore = stored(*packing);
        const Stored tripBefore = stored(*trip);
        const Stored budgetBefore = stored(*budget);
        auto pane = paneFor(*trip);
        std::unique_ptr<NotePane> replacement;
        // Recorded inside the answer and checked after the wait, when the dialog's own call has
        // been left.
        bool dialogWentWithThePane = false;
        const test::ModalAnswer answer([&](QWidget* modal) {
            ASSERT_NE(modal, nullptr);
            // This pointer turns null when the widget is destroyed, so it can be asked about the
            // dialog after the pane has gone. The plain pointer could not.
            QPointer<QWidget> open(modal);
            // Packing list opened from outside: the window replaces the pane.
            pane.reset();
            replacement = paneFor(*packing);
            dialogWentWithThePane = open.isNull();
            // A dialog that outlived its pane is answered all the same, so that anything it still
            // does shows up in the notes or the export folder below.
            if (open)
                dialog.answer(*open, folders());
        });
        dialog.open(*pane);
        ASSERT_TRUE(answer.wait());
        // Gives late effects a chance to arrive. The replacement pane is then closed, so anything
        // that landed in it is written to its note before the comparison.
        QApplication::processEvents();
        replacement.reset();

        EXPECT_TRUE(dialogWentWithThePane);
        EXPECT_EQ(stored(*packing), packingBefore);
        EXPECT_EQ(stored(*trip), tripBefore);
        EXPECT_EQ(stored(*budget), budgetBefore);
        // No answer in this test may write, so the folder stays empty through all the rounds
        // instead of being compared with an earlier listing.
        EXPECT_TRUE(writtenFiles().isEmpty()) << writtenFiles().join(u' ').toStdString();
    }
}

TEST_F(PaneDialogsTest, InsertPhotoWithAnImagePastTheBoundSaysWhyAndInsertsNothing)
{
    QFile huge(pictures.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(test::zeroPng({9000, 8000}, 8, 2, false)); // 72 megapixels, as its header says
    huge.close();
    auto pane = paneFor(*trip);
    const test::ModalAnswer answer([&](QWidget* modal) {
        ASSERT_NE(modal, nullptr);
        pickFile(*modal, pictures.path(), QStringLiteral("huge.png"));
    });
    pane->applyFormattingAction(FormattingAction::insertPhoto);
    ASSERT_TRUE(answer.wait());
    // The message may come some time after the file dialog has closed, so the pane's children are
    // searched on each turn of the event loop. The guarded pointer turns null if the box goes
    // away.
    QPointer<QMessageBox> told;
    ASSERT_TRUE(test::processEventsUntil([&] {
        const QList<QMessageBox*> boxes = pane->findChildren<QMessageBox*>();
        told = boxes.isEmpty() ? nullptr : boxes.first();
        return !told.isNull();
    }));
    EXPECT_EQ(told->text(), QStringLiteral("“huge.png” wasn't added: the image is larger than 64 megapixels."));
    // The placeholder character U+FFFC stands for an attachment in the text, so its absence means
    // no image was inserted.
    EXPECT_FALSE(pane->editor()->attributedText().string().contains(QChar(0xFFFC)));
}

// ---- note links ---------------------------------------------------------------------------------

void clickCharacter(RichTextView& view, int index)
{
    // A cursor at an index stands just before that character, and its rectangle is in viewport
    // coordinates. Clicking 3 pixels to the right of its middle lands on the character instead of
    // on the boundary with the one before.
    QTextCursor cursor(view.document());
    cursor.setPosition(index);
    QRect rect = view.cursorRect(cursor);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center() + QPoint(3, 0));
}

TEST_F(PaneDialogsTest, ANoteLinkOpensItsNoteThroughThePaneAloneAndALinkToTheTrashOpensNothing)
{
    NotificationCenter centre;
    // Replaces the shared centre with a local one, so that a post made through it is counted here.
    // It is set back before the local centre goes out of scope.
    NotificationCenter::setSharedForTesting(&centre);
    int posted = 0;
    centre.addObserver(NotificationName::openNote, nullptr, [&posted](const QVariant&) { ++posted; });

    Note* trashed = add(QStringLiteral("Old plan"), QStringLiteral("Gone."));
    trashed->softDelete();
    AttributedText body = plain(QStringLiteral("See "));
    body.append(*noteLink(*packing, TextFont::system(15)));
    body.append(plain(QStringLiteral(" and ")));
    // One past the length reached so far, which puts the click one character into the link
    // appended next, away from its edge.
    const int trashedAt = body.length() + 1;
    body.append(*noteLink(*trashed, TextFont::system(15)));
    ASSERT_FALSE(storeAttributedText(*trip, body).has_value());
    ASSERT_TRUE(context->save());

    auto pane = paneFor(*trip);
    // The click positions come from the laid-out text, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    // "See " takes indexes 0 to 3 and the first link starts at 4, so index 6 is two characters
    // into it.
    clickCharacter(*pane->editor()->textView(), 6);
    clickCharacter(*pane->editor()->textView(), trashedAt);
    NotificationCenter::setSharedForTesting(nullptr);

    // Two clicks but a single entry: the live link reported its note and the one to the deleted
    // note reported nothing.
    EXPECT_EQ(selected, QStringList{packing->id()});
    EXPECT_EQ(posted, 0) << "no other window hears of it";
}

} // namespace
} // namespace pellora
