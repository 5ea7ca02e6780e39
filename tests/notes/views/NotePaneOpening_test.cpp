// Opening a note in the pane without holding the window up: a large body read on a worker while
// the title shows, the pane saying so and taking no key meanwhile, the read-only view written only when shown,
// and links to the note looked for a slice of the store at a time.
#include "notes/NoteLinks.h"
#include "notes/views/NoteHeaderBar.h"
#include "notes/views/NotePane.h"
#include "notes/views/NoteTitleField.h"
#include "QuietPane.h"
#include "richtext/NoteTextStyle.h"
#include "richtext/editing/DocumentParagraphs.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextDisplayView.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Stored in more bytes than a pane reads at once.
AttributedText largeBody()
{
    // Builds the same text on each call, so tests can call it again for the expected value instead
    // of keeping a copy. Paragraphs are numbered from 0 to 5999 and the last one ends in a newline
    // too, which leaves an empty paragraph at the end.
    AttributedText body;
    for (int paragraph = 0; paragraph < 6000; ++paragraph)
        body.append(QStringLiteral("Paragraph %1 of the long read, with enough words to fill a line or two of the pane.\n")
                        .arg(paragraph),
                    bodyAttributes(15));
    return body;
}

class NotePaneOpeningTest : public testing::Test {
protected:
    void SetUp() override
    {
        store = test::openMemoryStore();
        context = &store.container->mainContext();
        note = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Long read")));
        ASSERT_FALSE(storeAttributedText(*note, largeBody()).has_value());
        // Guards the whole suite: a body at or under the threshold would not take the background
        // route, and the tests would no longer cover it.
        ASSERT_GT(note->richTextData()->size(), NoteEditSession::backgroundReadBytes);
        ASSERT_TRUE(context->save());
    }

    // Returns without waiting for the body, so that tests can look at the pane while the read is
    // still going on.
    std::unique_ptr<NotePane> open(Note& shown) { return test::quietPane(*context, shown.id()); }

    static bool bodyArrives(NotePane& pane)
    {
        // Turns the event loop until the session has its body. False means the time limit passed
        // first.
        return test::processEventsUntil([&pane] { return !pane.session().isBodyPending(); });
    }

    // PELLORA_SCREENSHOT_DIR keeps a picture of the pane.
    static void keepScreenshot(QWidget& widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("PELLORA_SCREENSHOT_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            widget.grab().save(QDir(folder).filePath(name));
    }

    static void letWorkersFinish()
    {
        // Waits for the pool's threads, then runs the event loop once, because a result that a
        // worker posted to this thread is delivered only when events are processed.
        QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
        QCoreApplication::processEvents();
    }

    ModelContainerResult store;
    ModelContext* context = nullptr;
    Note* note = nullptr;
};

TEST_F(NotePaneOpeningTest, TheTitleShowsAtOnceAndALargeBodyWhenItsReadEnds)
{
    auto pane = open(*note);
    EXPECT_EQ(pane->titleField()->toPlainText(), QStringLiteral("Long read"));
    // Checked before this test turns the event loop, so the body has had no chance to arrive
    // through it.
    EXPECT_TRUE(pane->session().isBodyPending());
    EXPECT_TRUE(pane->editor()->isBodyPending());
    EXPECT_TRUE(pane->editor()->textView()->isReadOnly());
    EXPECT_FALSE(static_cast<QWidget*>(pane->toolbar())->isEnabled());
    // What works on the body waits for it.
    const QStringList bodyItems = {QStringLiteral("Link to Another Note…"), QStringLiteral("Export as Markdown…"),
                                   QStringLiteral("Export as PDF…")};
    // Fills a new menu on each call, since the enabled states are those of the moment it was
    // filled. The names are collected in menu order, so the list can be compared with bodyItems as
    // a whole.
    const auto enabledItems = [&pane, &bodyItems] {
        QMenu menu;
        pane->fillMoreActionsMenu(menu);
        QStringList enabled;
        for (QAction* action : menu.actions())
            if (bodyItems.contains(action->text()) && action->isEnabled())
                enabled.append(action->text());
        return enabled;
    };
    EXPECT_EQ(enabledItems(), QStringList());

    ASSERT_TRUE(bodyArrives(*pane));
    EXPECT_EQ(enabledItems(), bodyItems);
    EXPECT_EQ(pane->editor()->attributedText().string(), largeBody().string());
    EXPECT_FALSE(pane->editor()->isBodyPending());
    EXPECT_FALSE(pane->editor()->textView()->isReadOnly());
    EXPECT_TRUE(static_cast<QWidget*>(pane->toolbar())->isEnabled());
    // Putting the loaded text into the editor is a change to its document, but it must not count
    // as an edit by the user, or opening a note would be enough to save it.
    EXPECT_FALSE(pane->session().hasUnsavedEdits());
}

TEST_F(NotePaneOpeningTest, KeysTypedBeforeTheBodyArrivesChangeNothingAndThePaneSaysItIsLoading)
{
    auto pane = open(*note);
    pane->show();
    keepScreenshot(*pane, QStringLiteral("note-pane-reading.png"));
    RichTextView* view = pane->editor()->textView();
    view->setFocus();
    // Makes sure the body is still on its way; otherwise the keys below would be ordinary typing
    // and prove nothing.
    ASSERT_TRUE(pane->session().isBodyPending());
    EXPECT_TRUE(pane->loadingNotice()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->loadingNotice()->text().isEmpty());
    // Typing, and the keys the editor handles itself, which would change even a read-only text.
    QTest::keyClicks(view, QStringLiteral("Hi "));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab})
        QTest::keyClick(view, key);
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    // Checked before the event loop runs again, so an empty text means the keys were dropped and
    // not merely overwritten by the arriving body.
    EXPECT_TRUE(pane->editor()->attributedText().isEmpty());

    ASSERT_TRUE(bodyArrives(*pane));
    // Lets the pane finish what follows the arrival before it is photographed and checked.
    QApplication::processEvents();
    keepScreenshot(*pane, QStringLiteral("note-pane-read.png"));
    // The body as stored, with nothing put before it or anywhere else.
    EXPECT_EQ(pane->editor()->attributedText().string(), largeBody().string());
    EXPECT_FALSE(pane->loadingNotice()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->session().hasUnsavedEdits());
    // Now typing works, where the caret is.
    view->setFocus();
    // Goes to the very end, the empty paragraph after the last newline, so the expected text is
    // the stored one with "Hi" appended.
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, QStringLiteral("Hi"));
    // Leaving the session writes the typed text to the note, so it can be read from there without
    // waiting for an autosave.
    pane->session().leave();
    EXPECT_EQ(note->bodyText(), largeBody().string() + QStringLiteral("Hi"));
}

// Clicked while its body loads, the text takes the focus from the note list, tells a screen
// reader it is read-only until then, and the first key after the load lands in the note.
TEST_F(NotePaneOpeningTest, AClickWhileTheBodyLoadsFocusesTheTextForTheKeysAfterIt)
{
    // The pane shares a window with a list that holds the focus at first, as a click has to win it
    // from another widget for the test to mean anything.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* list = new QListWidget(&window);
    list->addItems({QStringLiteral("Long read"), QStringLiteral("Other")});
    list->setCurrentRow(0);
    row->addWidget(list);
    auto pane = open(*note);
    row->addWidget(pane.get(), 1);
    window.resize(1000, 700);
    window.show();
    // A widget has the keyboard focus only while its window is the active one, so the window is
    // activated before the list is focused.
    QApplication::setActiveWindow(&window);
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(pane->session().isBodyPending());
    RichTextView* view = pane->editor()->textView();
    // Qt keeps this interface for the widget, so it is not deleted here. Its state is worked out
    // on each call, which lets the same pointer be asked again after the load.
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->state().readOnly);
    EXPECT_FALSE(text->state().editable);

    // Mouse events on a scrolling text view land on its viewport, so the click is sent there and
    // not to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_TRUE(view->hasFocus()) << "the click left the focus in "
                                  << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    ASSERT_TRUE(bodyArrives(*pane));
    QApplication::processEvents();
    EXPECT_FALSE(text->state().readOnly);
    EXPECT_TRUE(text->state().editable);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The focus must survive the load, during which the view goes from read-only to editable.
    EXPECT_EQ(QApplication::focusWidget(), view);
    // The keys go to whichever widget has the focus and not straight to the view, as they would
    // from a real keyboard. Sent to the view directly, they would arrive even with the focus
    // elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi"));
    EXPECT_EQ(list->currentRow(), 0);
    pane->session().leave();
    EXPECT_TRUE(note->bodyText().contains(QStringLiteral("Hi"))) << "the keys never reached the note";
    // Being in the layout made the window the pane's parent while the unique_ptr owns it as well.
    // Destroying it here, with the window still alive, takes it off the parent's list, so the
    // window does not delete it a second time.
    row->removeWidget(pane.get());
    pane.reset();
}

TEST_F(NotePaneOpeningTest, TheAutosaveOfALargeBodyReadsOnlyTheParagraphTypedIn)
{
    auto pane = open(*note);
    pane->show();
    ASSERT_TRUE(bodyArrives(*pane));
    RichTextView* view = pane->editor()->textView();
    view->setFocus();
    // Blocks count from 0, as the paragraphs of the text do, so block 3000 is the one that reads
    // "Paragraph 3000". It lies in the middle, far from either end of the document.
    QTextCursor caret(view->document()->findBlockByNumber(3000));
    caret.movePosition(QTextCursor::EndOfBlock);
    view->setTextCursor(caret);
    QTest::keyClicks(view, QStringLiteral(" More."));
    // Both have to be over: the session may have no unsaved edits left while the write it handed
    // to the background is still going on.
    ASSERT_TRUE(test::processEventsUntil([&pane] {
        return !pane->session().hasUnsavedEdits() && !pane->session().isBackgroundWritePending();
    }));
    // The count belongs to the last reading of the document, so it has to be asked before anything
    // else reads the text. Out of some 6000 paragraphs at most two may have been read.
    EXPECT_LE(DocumentParagraphs::of(*view->document()).lastParagraphsRead(), 2)
        << "the document was read whole for the autosave";
    QString expected = largeBody().string();
    // The character just before "Paragraph 3001 " is the newline that ends paragraph 3000.
    // Inserting at its index puts the words in front of it, where the caret stood.
    expected.insert(largeBody().string().indexOf(QStringLiteral("Paragraph 3001 ")) - 1, QStringLiteral(" More."));
    EXPECT_EQ(note->bodyText(), expected);
    // The autosave has to reach the store too, leaving no change waiting in the context.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(NotePaneOpeningTest, ABodyThatCannotBeReadSaysSoInThePaneAndTakesNoEdit)
{
    // The note in a store file, opened again so that its body is unread; then the file is moved
    // away, so the worker's own connection finds nothing to read.
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("store/default.store"));
    {
        // The inner block ends the first container's life before the file is opened again, so
        // nothing it had in memory is shared with the second.
        auto first = test::openFileStore(path);
        ASSERT_TRUE(first.isOpen());
        Note* stored = first.container->mainContext().insert(std::make_unique<Note>(QString(), QStringLiteral("Long read")));
        ASSERT_FALSE(storeAttributedText(*stored, largeBody()).has_value());
        ASSERT_TRUE(first.container->mainContext().save());
    }
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    // The helper that opens panes uses this member, so it is pointed at the reopened store. That
    // container is declared before the pane and outlives it.
    context = &reopened.container->mainContext();
    // Fetched while the file is still in place; the store holds just this one note.
    Note& unread = *context->fetch<Note>().front();
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));

    auto pane = open(unread);
    pane->show();
    // Waiting on isBodyPending() would not tell a failed read from a finished one, so the failure
    // is waited for by name.
    ASSERT_TRUE(test::processEventsUntil([&pane] { return pane->session().isBodyUnreadable(); }));
    keepScreenshot(*pane, QStringLiteral("note-pane-unreadable.png"));
    EXPECT_TRUE(pane->headerBar()->saveNotice()->text().contains(QStringLiteral("couldn’t be read")));
    EXPECT_TRUE(pane->headerBar()->saveNotice()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->loadingNotice()->isVisibleTo(pane.get())); // it is not coming
    EXPECT_TRUE(pane->editor()->textView()->isReadOnly());
    EXPECT_FALSE(static_cast<QWidget*>(pane->toolbar())->isEnabled());
    QTest::keyClicks(pane->editor()->textView(), QStringLiteral("Hi "));
    EXPECT_TRUE(pane->editor()->attributedText().isEmpty());
    // The editor is empty at this point. Leaving must not save that emptiness over the stored
    // body, which the last check would show.
    pane->session().leave();
    EXPECT_EQ(unread.bodyText(), largeBody().string());
}

TEST_F(NotePaneOpeningTest, APaneClosedWhileItsBodyIsReadLeavesTheNoteAsItWas)
{
    auto pane = open(*note);
    ASSERT_TRUE(pane->session().isBodyPending());
    // Destroys the pane while a worker may still be reading for it. The wait that follows lets the
    // result come in with no pane left to take it.
    pane.reset();
    letWorkersFinish();
    EXPECT_EQ(note->bodyText(), largeBody().string());
    EXPECT_EQ(note->title(), QStringLiteral("Long read"));
}

TEST_F(NotePaneOpeningTest, TheReadOnlyViewIsWrittenOnlyWhenTheNoteIsInDeletedNotes)
{
    Note* small = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Short")));
    ASSERT_FALSE(storeAttributedText(*small, AttributedText(QStringLiteral("A few words."), bodyAttributes(15))).has_value());
    ASSERT_TRUE(context->save());
    auto pane = open(*small);
    // The note is not deleted, so the editor shows its text and the read-only view has been given
    // none.
    EXPECT_TRUE(pane->readOnlyBody()->document()->isEmpty());
    // The pane follows the note's state: the text is expected in the view right after this call,
    // with no event processed in between.
    small->softDelete();
    EXPECT_EQ(pane->readOnlyBody()->toPlainText(), QStringLiteral("A few words."));
}

TEST_F(NotePaneOpeningTest, LinksFromEveryNoteAreFoundASliceAtATime)
{
    // Far more notes than one slice; the oldest links to the note, so it comes in the last.
    const std::optional<AttributedText> link = noteLink(*note, fontForTextStyle(NoteTextStyle::body));
    ASSERT_TRUE(link.has_value());
    // With the note itself there are 2 × slice + 11 notes to look through, so at least three
    // slices are needed and a search that stopped after the first would miss the link.
    const std::size_t count = 2 * NotePane::backlinkSlice + 10;
    for (std::size_t i = 0; i < count; ++i) {
        Note* other = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Other %1").arg(i)));
        AttributedText body(QStringLiteral("Words "), bodyAttributes(15));
        if (i == 0)
            body.append(*link);
        ASSERT_FALSE(storeAttributedText(*other, body).has_value());
        // Note i gets a time count − i seconds ago, so "Other 0" is the oldest and the last one is
        // a second old. The difference is turned into a signed number before the minus, as
        // negating an unsigned value would wrap round.
        other->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-qint64(count - i)));
    }
    ASSERT_TRUE(context->save());
    auto pane = open(*note);
    pane->show();
    // Looks no further than a non-empty list; the checks below then make sure that it holds the
    // one linking note and no other.
    ASSERT_TRUE(test::processEventsUntil([&pane] { return !pane->linkedFrom().empty(); }));
    ASSERT_EQ(pane->linkedFrom().size(), 1u);
    EXPECT_EQ(pane->linkedFrom().front()->displayTitle(), QStringLiteral("Other 0"));
}

TEST_F(NotePaneOpeningTest, ALinkInALargeStoredBodyIsFoundWithoutReadingThatBodyHere)
{
    // A store file opened again, so that every body is unread: the large body that links is
    // looked through on a worker, and the links show in the order of the notes' last changes.
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("store/default.store"));
    // Read once, so that the gaps between the notes' times are exactly those in the table.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        auto first = test::openFileStore(path);
        ASSERT_TRUE(first.isOpen());
        ModelContext& writing = first.container->mainContext();
        Note* target = writing.insert(std::make_unique<Note>(QString(), QStringLiteral("Target")));
        const std::optional<AttributedText> link = noteLink(*target, fontForTextStyle(NoteTextStyle::body));
        ASSERT_TRUE(link.has_value());
        AttributedText large = largeBody();
        large.append(*link);
        AttributedText small(QStringLiteral("See "), bodyAttributes(15));
        small.append(*link);
        // The older note is inserted before the newer one, so the expected order, newest change
        // first, cannot come from insertion order by chance. The third note has the latest change
        // but no link, and must not appear.
        const struct {
            QString title;
            AttributedText body;
            int minutesAgo;
        } linking[] = {
            {QStringLiteral("Small older"), small, 10},
            {QStringLiteral("Large newer"), large, 5},
            {QStringLiteral("Unrelated"), AttributedText(QStringLiteral("Words"), bodyAttributes(15)), 1},
        };
        for (const auto& each : linking) {
            Note* other = writing.insert(std::make_unique<Note>(QString(), each.title));
            ASSERT_FALSE(storeAttributedText(*other, each.body).has_value());
            // Minutes become seconds back from now: 10 gives −600 and 5 gives −300.
            other->setUpdatedAt(now.addSecs(-60 * each.minutesAgo));
        }
        ASSERT_TRUE(writing.save());
    }
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    context = &reopened.container->mainContext();
    // Looks the note up again in the reopened store, because pointers from the first container
    // ended with it. A title that matches nothing would leave front() with an empty result, so it
    // is called with titles known to exist.
    auto titled = [this](const QString& title) {
        return context->fetch<Note>([&title](const Note& n) { return n.title() == title; }).front();
    };

    auto pane = open(*titled(QStringLiteral("Target")));
    pane->show();
    // The two bodies are looked through in different ways and may be found at different times, so
    // the wait is for both before the order is checked.
    ASSERT_TRUE(test::processEventsUntil([&pane] { return pane->linkedFrom().size() == 2; }));
    EXPECT_EQ(pane->linkedFrom(), (std::vector<Note*>{titled(QStringLiteral("Large newer")), titled(QStringLiteral("Small older"))}));
    // A reader still being offered means the body has not been loaded into this context, even
    // though its link has been found.
    EXPECT_TRUE(titled(QStringLiteral("Large newer"))->richTextDataAccess(0).reader)
        << "the large body was read on the GUI thread";
}

} // namespace
} // namespace pellora
