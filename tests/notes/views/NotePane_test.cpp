// The note pane over an in-memory store: the header's menu, the inspector's sections, Delete
// after typing, and a picture of the whole pane (PELLORA_NOTE_PANE_PNG names the file).
#include "notes/views/NoteHeaderBar.h"
#include "notes/views/NoteInspector.h"
#include "notes/views/NotePane.h"
#include "notes/views/NoteTitleField.h"
#include "notes/NoteLinks.h"
#include "photos/OCRService.h"
#include "photos/PhotoOCRRunner.h"
#include "photos/PhotoTestSupport.h"
#include "photos/RecognitionImage.h"
#include "store/PhotoAttachment.h"
#include "support/ControlPresses.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextDisplayView.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/Chunk.h"
#include "store/NoteColorPalette.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/ChunkingService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

namespace pellora {
namespace {

// One run of body attributes at size 15, for tests in which the formatting does not matter.
AttributedText plain(const QString& text)
{
    return AttributedText(text, bodyAttributes(15));
}

// One saved note and a pane over it. The pane's callbacks write into the fixture's members, so a
// test reads there whether Delete arrived, what the body held at that moment, which note was
// selected and how often Move was asked for. The store owns the notes; the pointers here merely
// refer to them.
class NotePaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        store = test::openMemoryStore();
        context = &store.container->mainContext();
        note = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Garden plan")));
        // The text is 21 characters long, which is why tests put the cursor at TextRange{21, 0} to
        // type at its end.
        ASSERT_FALSE(storeAttributedText(*note, plain(QStringLiteral("Seedlings and stakes."))).has_value());
        // Saving here leaves the context without pending changes, which the test that nothing is
        // written relies on when it checks hasChanges.
        ASSERT_TRUE(context->save());
    }

    // A menu entry that needs a sheet appears when its hook is set, so empty functions are enough
    // for the picker and the exports. Move counts its calls because a test triggers it. The photo
    // runner stays unset until a photo test adds one.
    NotePaneHooks allHooks()
    {
        NotePaneHooks hooks;
        hooks.moveNote = [this](QWidget*, Note&) { ++moves; };
        hooks.pickNoteLink = [](QWidget*, const QString&, std::function<void(Note&)>) {};
        hooks.exportMarkdown = [](QWidget*, const QString&, const AttributedText&) {};
        hooks.exportPDF = [](QWidget*, const QString&, const AttributedText&) {};
        return hooks;
    }

    std::unique_ptr<NotePane> open(NotePaneHooks hooks)
    {
        NotePaneInputs inputs{*context, note->id(), false, [this] { deleted = true; },
                              [this](const QString& id) { selected = id; }, {}};
        inputs.onDelete = [this] {
            deleted = true;
            // The body is copied before the soft delete, so the test learns whether the typed
            // words had reached the note when the callback ran.
            bodyAtDelete = note->bodyText();
            note->softDelete();
        };
        std::unique_ptr<NotePane> pane(NotePane::create(inputs, std::move(hooks)));
        // The pane gets a size but is not shown; tests that need focus, painting or a finished
        // layout call show themselves.
        pane->resize(1000, 760);
        return pane;
    }

    // Text and enabled state of every item, submenus by their title.
    static std::vector<std::pair<QString, bool>> items(QMenu& menu)
    {
        std::vector<std::pair<QString, bool>> result;
        // Separators count as actions too, so they take a place in the list and in the indexes
        // used with menu.actions().
        for (QAction* action : menu.actions())
            result.emplace_back(action->isSeparator() ? QStringLiteral("—") : action->text(), action->isEnabled());
        return result;
    }

    // Finds a control as assistive technology would, by its accessible name. Hidden matches are
    // passed over, and a null result means none is showing. Visibility is judged relative to the
    // root, so this also works in a pane that was never shown.
    template <class W>
    static W* findNamed(QWidget& root, const QString& name)
    {
        for (W* widget : root.findChildren<W*>())
            if (widget->accessibleName() == name && widget->isVisibleTo(&root))
                return widget;
        return nullptr;
    }

    // The text must match in full, so a label that merely contains it does not count.
    static bool showsLabel(QWidget& root, const QString& text)
    {
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&root))
                return true;
        return false;
    }

    ModelContainerResult store;
    ModelContext* context = nullptr;
    Note* note = nullptr;
    bool deleted = false;
    QString bodyAtDelete;
    QString selected;
    int moves = 0;
};

TEST_F(NotePaneTest, MoreActionsForAnActiveNoteAndInDeletedNotes)
{
    auto pane = open(allHooks());
    QMenu menu;
    pane->fillMoreActionsMenu(menu);
    using Items = std::vector<std::pair<QString, bool>>;
    const QString dash = QStringLiteral("—");
    EXPECT_EQ(items(menu), (Items{{QStringLiteral("Pin"), true},
                                  {QStringLiteral("Star"), true},
                                  {dash, true},
                                  {QStringLiteral("Link to Another Note…"), true},
                                  {QStringLiteral("Move to..."), true},
                                  {QStringLiteral("Share"), true},
                                  {QStringLiteral("Export as Markdown…"), true},
                                  {QStringLiteral("Export as PDF…"), true},
                                  {dash, true},
                                  {QStringLiteral("Delete"), true}}));
    // Pinning leaves the edit date alone; the menu then offers Unpin.
    const QDateTime updated = note->updatedAt();
    menu.actions().at(0)->trigger();
    EXPECT_TRUE(note->pinned());
    EXPECT_EQ(note->updatedAt(), updated);
    // Index 4 is Move: Pin, Star, the separator and Link come before it as 0 to 3.
    menu.actions().at(4)->trigger();
    EXPECT_EQ(moves, 1);

    // The same pane stays open over the note. Filling a fresh menu reads the note's state again,
    // so Link and Move come out disabled, and Pin reads Unpin because of the trigger above.
    note->softDelete();
    QMenu deletedMenu;
    pane->fillMoreActionsMenu(deletedMenu);
    EXPECT_EQ(items(deletedMenu), (Items{{QStringLiteral("Unpin"), true},
                                         {QStringLiteral("Star"), true},
                                         {dash, true},
                                         {QStringLiteral("Link to Another Note…"), false},
                                         {QStringLiteral("Move to..."), false},
                                         {QStringLiteral("Share"), true},
                                         {QStringLiteral("Export as Markdown…"), true},
                                         {QStringLiteral("Export as PDF…"), true},
                                         {dash, true},
                                         {QStringLiteral("Delete"), true}}));
    // No new pane and no round of events in between: the header has to swap the title for the
    // notice as soon as the note is deleted.
    EXPECT_TRUE(pane->headerBar()->trashNotice()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->titleField()->isVisibleTo(pane.get()));
}

TEST_F(NotePaneTest, EntriesWithoutTheirSheetAreNotShown)
{
    // With no hooks at all, Link, Move and both exports drop out, while Share and Delete remain
    // because they need none.
    auto pane = open({});
    QMenu menu;
    pane->fillMoreActionsMenu(menu);
    QStringList texts;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Pin"), QStringLiteral("Star"), QStringLiteral("Share"),
                                  QStringLiteral("Delete")}));
}

TEST_F(NotePaneTest, ShareCopiesTheTextAsStored)
{
    auto pane = open(allHooks());
    pane->show();
    QApplication::processEvents();
    // An empty range at the end of the text is a plain cursor, so the typing adds to the body and
    // replaces nothing.
    pane->editor()->setSelectedRange(TextRange{21, 0});
    QTest::keyClicks(pane->editor()->textView(), QStringLiteral(" Unsaved"));
    ASSERT_TRUE(pane->session().hasUnsavedEdits());
    QMenu menu;
    pane->fillMoreActionsMenu(menu);
    QMenu* share = nullptr;
    for (QAction* action : menu.actions())
        if (action->text() == QStringLiteral("Share"))
            share = action->menu();
    ASSERT_NE(share, nullptr);
    QStringList items;
    for (QAction* action : share->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Copy Text"), QStringLiteral("Email…")}));
    share->actions().at(0)->trigger();
    // The typed " Unsaved" is missing on the clipboard because Copy Text takes the note's stored
    // body and not the editor's.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Seedlings and stakes."));
}

TEST_F(NotePaneTest, DeleteRightAfterTypingKeepsTheTypedWordsInTheDeletedNote)
{
    auto pane = open(allHooks());
    pane->show();
    QApplication::processEvents();
    pane->editor()->setSelectedRange(TextRange{21, 0});
    QTest::keyClicks(pane->editor()->textView(), QStringLiteral(" Water daily"));
    EXPECT_TRUE(pane->session().hasUnsavedEdits());
    QMenu menu;
    pane->fillMoreActionsMenu(menu);
    // Delete is the last entry of the menu, after the separator.
    menu.actions().last()->trigger();
    // Checked before any event runs: the trigger itself must write the pending words to the note,
    // without waiting for a later save. The chunks must exist by then as well.
    EXPECT_EQ(note->bodyText(), QStringLiteral("Seedlings and stakes. Water daily"));
    EXPECT_FALSE(note->chunks().empty());
    // The delete callback is looked for after a round of events, so it may arrive later than the
    // trigger. What matters is the order: bodyAtDelete shows that the words were written first.
    QApplication::processEvents();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(bodyAtDelete, QStringLiteral("Seedlings and stakes. Water daily"));
}

TEST_F(NotePaneTest, ShowingAndLeavingANoteWritesNothing)
{
    const QDateTime updated = note->updatedAt();
    // The spy is in place before the pane opens, so a save made while opening, showing or leaving
    // would be counted.
    QSignalSpy saved(context, &ModelContext::didSave);
    auto pane = open(allHooks());
    pane->show();
    // Several rounds, so that work the pane puts off until after it is shown gets its chance to
    // run, and to write, before the check.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(pane->session().hasUnsavedEdits());
    pane.reset();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(note->updatedAt(), updated);
    // Catches a change that was made to a record but not saved, which the count of saves would
    // miss.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(NotePaneTest, ReturnInTheTitleGoesToTheBody)
{
    auto pane = open(allHooks());
    pane->show();
    QApplication::processEvents();
    pane->titleField()->setFocus();
    // The cursor goes to the end first, so that " 2026" follows the old title wherever the focus
    // change had put it.
    pane->titleField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(pane->titleField(), QStringLiteral(" 2026"));
    QTest::keyClick(pane->titleField(), Qt::Key_Return);
    // Equality with the plain text shows that Return left no line break in the title.
    EXPECT_EQ(pane->titleField()->toPlainText(), QStringLiteral("Garden plan 2026"));
    // The session holds the new title while the pane is open; the note's own title is checked
    // after the pane is destroyed, which is when it must have been written.
    EXPECT_EQ(pane->session().editedTitle(), QStringLiteral("Garden plan 2026"));
    pane.reset();
    EXPECT_EQ(note->title(), QStringLiteral("Garden plan 2026"));
}

TEST_F(NotePaneTest, ATitleOfThreeOrFourLinesShowsWholeAndPushesTheBodyDown)
{
    struct Case {
        int lines;
        bool inTrash;
    };
    // Three lines are tried both in the editable field and in the read-only label of a deleted
    // note, four lines in the field alone.
    for (const Case& c : {Case{3, false}, Case{3, true}, Case{4, false}}) {
        const bool inTrash = c.inTrash;
        QString title;
        // Starts far longer than four lines need; the numbered words are then taken off the end
        // until the wanted width is reached.
        for (int word = 0; title.size() < 800; ++word)
            title += QStringLiteral("Seedling%1 ").arg(word);
        // This first pane serves to measure: the title's font and the width it really gets are
        // known only after layout.
        auto pane = open(allHooks());
        pane->show();
        QApplication::processEvents();
        // Half a line less than the lines wanted, in words at the width the title has.
        const QFontMetrics metrics(pane->titleField()->font());
        const int width = pane->titleField()->viewport()->width();
        while (metrics.horizontalAdvance(title.trimmed()) > (2 * c.lines - 1) * width / 2)
            title.chop(title.size() - title.lastIndexOf(QLatin1Char(' '), title.size() - 2) - 1);
        note->setTitle(title.trimmed());
        if (inTrash)
            note->softDelete();
        // A new pane is built from the changed note, and the measuring pane is destroyed when this
        // assignment replaces it.
        pane = open(allHooks());
        pane->show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // A deleted note shows its title in a label found by object name, an active one in the
        // title field. The cast gives both branches one type.
        QWidget* shown = inTrash ? static_cast<QWidget*>(pane->findChild<QLabel*>(QStringLiteral("readOnlyTitle")))
                                 : pane->titleField();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isVisible()) << inTrash;
        if (!inTrash) {
            // Adds up the wrapped lines of each block's layout, because a title without line
            // breaks is a single block however many lines it takes.
            int lines = 0;
            for (QTextBlock block = pane->titleField()->document()->begin(); block.isValid(); block = block.next())
                lines += block.layout()->lineCount();
            EXPECT_EQ(lines, c.lines);
            // All of it at once: nothing to scroll.
            EXPECT_EQ(pane->titleField()->verticalScrollBar()->maximum(), 0) << c.lines;
            EXPECT_FALSE(pane->titleField()->verticalScrollBar()->isVisible()) << c.lines;
        }
        // The metrics come from the title field's font in the first pane and serve as the lower
        // bound for the read-only label too.
        EXPECT_GE(shown->height(), c.lines * metrics.lineSpacing()) << inTrash;
        // Nothing of it is cut by what holds it, and the body starts below it.
        EXPECT_EQ(shown->visibleRegion().boundingRect().height(), shown->height()) << inTrash;
        QWidget* body = inTrash ? static_cast<QWidget*>(pane->readOnlyBody()) : pane->toolbar();
        // Both edges are mapped to the pane's coordinates, as the two widgets may have different
        // parents. The top of what follows must not lie above the title's bottom.
        EXPECT_GE(body->mapTo(pane.get(), QPoint()).y(), shown->mapTo(pane.get(), QPoint(0, shown->height())).y())
            << inTrash;
        // The rows share one note, so it leaves Deleted Notes again before the next row needs an
        // editable title.
        note->restore();
    }
}

TEST_F(NotePaneTest, TheBodyInDeletedNotesLiesOnARoundedPanelOfTheNotesColour)
{
    note->setColor(QStringLiteral("#3b82f6"));
    note->softDelete();
    auto pane = open(allHooks());
    pane->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    auto* panel = pane->findChild<QWidget*>(QStringLiteral("readOnlyPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    // The text is inset 16 on every side.
    EXPECT_EQ(pane->readOnlyBody()->geometry().topLeft(), QPoint(16, 16));
    // QRect's right() is the last column inside the rectangle, hence the further 1: in a panel 600
    // wide, a body 568 wide at 16 ends at column 583, and 600 - 583 - 1 is 16.
    EXPECT_EQ(panel->width() - pane->readOnlyBody()->geometry().right() - 1, 16);
    // The picture is cut out of the pane instead of grabbed from the panel, so the pixels outside
    // the rounded corners show the pane's own background.
    const QImage picture = pane->grab(QRect(panel->mapTo(pane.get(), QPoint()), panel->size())).toImage();
    const QColor behind = pane->palette().color(QPalette::Window);
    // Eight pixels in is half of the inset of 16, where the panel's colour shows and no text can
    // lie.
    const QColor inside = picture.pixelColor(8, picture.height() / 2);
    // 15 % of the blue over what lies behind: bluer than the window, far from the blue itself.
    EXPECT_GT(inside.blue() - inside.red(), behind.blue() - behind.red() + 10);
    EXPECT_LT(inside.blue() - inside.red(), 60);
    // The corners are rounded off: the very corner shows what lies behind.
    EXPECT_EQ(picture.pixelColor(0, 0).rgb(), behind.rgb());

    // Without a body there is no panel at all.
    ASSERT_FALSE(storeAttributedText(*note, plain(QString())).has_value());
    pane = open(allHooks());
    pane->show();
    QApplication::processEvents();
    // The panel is still found by name, since it is dereferenced here; having no panel means that
    // it is hidden.
    EXPECT_FALSE(pane->findChild<QWidget*>(QStringLiteral("readOnlyPanel"))->isVisible());
}

TEST_F(NotePaneTest, TheEditableBodyIsOutlinedWithRoundedCornersInTheNotesColour)
{
    auto pane = open(allHooks());
    pane->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    auto* block = pane->findChild<QWidget*>(QStringLiteral("editingBlock"));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->isVisible());
    const QColor behind = pane->palette().color(QPalette::Window);
    struct Case {
        QString hex;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        int (*leaning)(const QColor&); // how far a colour leans towards the note's
    };
    const Case cases[] = {
        {QStringLiteral("#3b82f6"), [](const QColor& c) { return c.blue() - c.red(); }},
        {QStringLiteral("#ef4444"), [](const QColor& c) { return c.red() - c.blue(); }},
    };
    for (const Case& c : cases) {
        // The colour changes while the pane is open, and after one round of events the outline
        // must follow without a new pane.
        note->setColor(c.hex);
        QApplication::processEvents();
        const QImage picture = pane->grab(QRect(block->mapTo(pane.get(), QPoint()), block->size())).toImage();
        // The one-pixel line on the left edge, half-way down, leans to the note's colour.
        const QColor line = picture.pixelColor(0, picture.height() / 2);
        // Measured against the window's own leaning, so a tinted palette does not pass for the
        // note's colour. For the red, 239 - 68 gives 171 at full strength, and a faint line still
        // clears the margin of 10.
        EXPECT_GT(c.leaning(line), c.leaning(behind) + 10) << c.hex.toStdString();
        // The very corner is rounded off and shows what lies behind.
        EXPECT_EQ(picture.pixelColor(0, 0).rgb(), behind.rgb()) << c.hex.toStdString();
    }
}

TEST_F(NotePaneTest, InspectorSectionsFollowTheNote)
{
    auto pane = open(allHooks());
    NoteInspector& inspector = *pane->inspector();
    for (const char* title : {"Color", "Tags", "No tags", "Photos", "No photos", "Sub-Notes", "No sub-notes", "Info",
                              "Sticky Note"})
        EXPECT_TRUE(showsLabel(inspector, QString::fromUtf8(title))) << title;
    // No other note links here yet, so the whole section is missing, unlike tags, photos and
    // sub-notes, which show a line saying there are none.
    EXPECT_FALSE(showsLabel(inspector, QStringLiteral("Linked Notes")));
    for (const char* colour : {"Yellow", "Blue", "Green", "Pink", "Purple", "Orange", "Red", "Teal"})
        ASSERT_NE(findNamed<QAbstractButton>(inspector, QString::fromUtf8(colour)), nullptr) << colour;
    // The fixture sets no colour, so this is the swatch a fresh note starts with.
    EXPECT_TRUE(findNamed<QAbstractButton>(inspector, QStringLiteral("Yellow"))->isChecked());

    findNamed<QAbstractButton>(inspector, QStringLiteral("Blue"))->click();
    EXPECT_EQ(note->color(), noteColorPalette().at(1).hex);
    // The inspector is rebuilt after a choice, so events run first and the swatch is looked up
    // again instead of keeping the earlier pointer.
    QApplication::processEvents();
    EXPECT_TRUE(findNamed<QAbstractButton>(inspector, QStringLiteral("Blue"))->isChecked());

    // A tag through the popover: trimmed and lower-cased; a second time it is refused.
    findNamed<QAbstractButton>(inspector, QStringLiteral("Add Tag"))->click();
    ASSERT_NE(inspector.tagField(), nullptr);
    // With an empty field there is no tag to add, so the button must start out disabled.
    EXPECT_FALSE(inspector.addTagButton()->isEnabled());
    inspector.tagField()->setText(QStringLiteral("  Garden "));
    inspector.addTagButton()->click();
    EXPECT_EQ(note->tags(), QStringList{QStringLiteral("garden")});
    EXPECT_TRUE(inspector.tagField()->text().isEmpty());
    QApplication::processEvents();
    // The tag's own remove button is the sign that the inspector shows the stored, lower-cased
    // name.
    EXPECT_NE(findNamed<QAbstractButton>(inspector, QStringLiteral("Remove tag garden")), nullptr);

    // A sub-note and a note linking here, then the pane shown again.
    Note* child = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Bean rows")));
    child->setParentNote(note);
    Note* linking = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Shopping")));
    AttributedText body = plain(QStringLiteral("for "));
    // What makes the other note a linking one is this link inside its stored body; no relation
    // between the two records is set.
    body.append(*noteLink(*note, TextFont::system(15)));
    ASSERT_FALSE(storeAttributedText(*linking, body).has_value());
    // A second pane on the same note, opened once the sub-note and the link exist, so that its
    // inspector starts out with both in place.
    auto again = open(allHooks());
    again->show();
    // The links to the note are looked for once the pane has painted.
    ASSERT_TRUE(test::processEventsUntil([&again] {
        return findNamed<QPushButton>(*again->inspector(), QStringLiteral("Linked from Shopping")) != nullptr;
    }));
    EXPECT_NE(findNamed<QPushButton>(*again->inspector(), QStringLiteral("Bean rows")), nullptr);
    EXPECT_TRUE(showsLabel(*again->inspector(), QStringLiteral("Linked Notes")));
    QPushButton* from = findNamed<QPushButton>(*again->inspector(), QStringLiteral("Linked from Shopping"));
    ASSERT_NE(from, nullptr);
    from->click();
    // The selection is checked after a round of events, so the pane may report it later than the
    // click itself.
    QApplication::processEvents();
    EXPECT_EQ(selected, linking->id());
}

TEST_F(NotePaneTest, EveryWayOfPressingASwatchSetsTheColour)
{
    auto pane = open(allHooks());
    const std::vector<test::ControlPress> ways = test::pressWays();
    const std::vector<NoteColor>& palette = noteColorPalette();
    // The loop below uses the entries 1 to ways.size(), so the palette needs at least one more
    // colour than there are ways of pressing.
    ASSERT_GT(palette.size(), ways.size());
    for (size_t i = 0; i < ways.size(); ++i) {
        // Entry 0 is skipped because it is the note's starting colour: pressing it would change
        // nothing, and the check would pass without a working press.
        const NoteColor& colour = palette[i + 1];
        QApplication::processEvents(); // the inspector as rebuilt after the last choice
        QAbstractButton* swatch = findNamed<QAbstractButton>(*pane->inspector(), colour.name);
        ASSERT_NE(swatch, nullptr) << colour.name.toStdString();
        ways[i].press(*swatch);
        // Some ways of pressing may take effect only while events run, so the colour is waited for
        // instead of read at once.
        EXPECT_TRUE(test::processEventsUntil([&] { return note->color() == colour.hex; }, 5000)) << ways[i].way;
    }

    // Pressing the note's own colour again keeps it, ringed.
    const NoteColor& chosen = palette[ways.size()];
    for (const test::ControlPress& way : ways) {
        QApplication::processEvents();
        QAbstractButton* swatch = findNamed<QAbstractButton>(*pane->inspector(), chosen.name);
        ASSERT_NE(swatch, nullptr);
        way.press(*swatch);
        QApplication::processEvents();
        // A checkable button can switch itself off when pressed again, so the ring is checked
        // apart from the colour.
        EXPECT_TRUE(swatch->isChecked()) << way.way;
        EXPECT_EQ(note->color(), chosen.hex) << way.way;
    }
}

TEST_F(NotePaneTest, MoreActionsOpensItsMenuHoweverItIsPressed)
{
    auto pane = open(allHooks());
    pane->show();
    NoteHeaderBar& header = *pane->headerBar();
    QMenu& menu = *header.moreActionsMenu();
    // Sees the menu open and closes it, also from inside a menu that runs its own event loop.
    QStringList seenItems;
    // A press that runs the menu's own event loop does not return until the menu closes. A timer
    // still fires inside that loop, so it can note the first entry and hide the menu, where code
    // after the press would never be reached.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (menu.isVisible()) {
            seenItems = {menu.actions().value(0)->text()};
            menu.hide();
        }
    });
    watcher.start();
    for (const test::ControlPress& way : test::pressWays()) {
        // Emptied before each press, so that a menu seen for the previous way does not count for
        // this one.
        seenItems.clear();
        way.press(*header.moreActionsButton());
        EXPECT_TRUE(test::processEventsUntil([&] { return !seenItems.isEmpty(); }, 5000)) << way.way;
        EXPECT_EQ(seenItems, QStringList {QStringLiteral("Pin")}) << way.way;
    }
}

TEST_F(NotePaneTest, PickedPhotosAttachAfterTheNotesOwnAndALateTextRunFindsADeletedPhotoGone)
{
    // The recognizer holds back its result until open() is called further down, which keeps the
    // text runs going for as long as the test needs.
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput>{test::recognised({test::line(QStringLiteral("receipt"), 0.9F)})}, true);
    OCRService service(recognizer);
    PhotoOCRRunner runner(*context, service);
    // Two photos of the note's own take sort orders 0 and 1, so the picked ones have to continue
    // at 2.
    for (int i = 0; i < 2; ++i)
        context->insert(std::make_unique<PhotoAttachment>(QByteArray("jpeg"), QByteArray("thumb"), i, note));
    // A date long past makes a change of the edit date certain to show, however fast the test
    // runs.
    const QDateTime past(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    note->setUpdatedAt(past);
    NotePaneHooks hooks = allHooks();
    hooks.photoRunner = &runner;
    auto pane = open(hooks);

    QImage picked(300, 200, QImage::Format_RGB32);
    picked.fill(Qt::white);
    for (int i = 0; i < 3; ++i)
        pane->pendingPhotos().append(preparePhoto(picked));
    // Two photos were there and three are picked, hence five; the pending list must be empty by
    // then.
    ASSERT_TRUE(test::processEventsUntil([&] { return note->photos().size() == 5; }, 5000));
    EXPECT_TRUE(pane->pendingPhotos().isEmpty());
    EXPECT_NE(note->updatedAt(), past);
    std::vector<qint64> orders;
    for (PhotoAttachment* photo : note->photos())
        orders.push_back(photo->sortOrder());
    // The note's photos come back in order without gaps or repeats: 0 and 1 from before, 2 to 4
    // from the picked ones.
    EXPECT_EQ(orders, (std::vector<qint64>{0, 1, 2, 3, 4}));

    // Deleted while its text is being read: the result has no photo to go to.
    PhotoAttachment* newest = note->photos().back();
    // The id is copied because the record is gone after the deletion, while the runner and the
    // final check still need a name for it.
    const QString newestId = newest->id();
    // Without this the test could pass with a run that had already ended before the photo was
    // deleted.
    ASSERT_TRUE(runner.isRunning(newestId));
    context->deleteRecord(newest);
    ASSERT_TRUE(context->save());
    // Only now may the recognizer answer, after the deletion has been saved, so the result comes
    // in for a photo that no longer exists.
    recognizer->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return runner.runningCount() == 0; }, 10'000));
    EXPECT_EQ(note->photos().size(), 4u);
    for (PhotoAttachment* photo : note->photos())
        EXPECT_NE(photo->id(), newestId);
}

TEST_F(NotePaneTest, PickedFilesAttachAsTheyArriveAndAPaneClosedMeanwhileIsLeftAlone)
{
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(
        std::deque<RecognitionOutput>{test::recognised({test::line(QStringLiteral("receipt"), 0.9F)})}, true);
    OCRService service(recognizer);
    PhotoOCRRunner runner(*context, service);
    NotePaneHooks hooks = allHooks();
    hooks.photoRunner = &runner;
    auto pane = open(hooks);
    test::TemporaryFolder folder;
    // Writes real JPEG files, as the import under test reads and decodes them from disk. The
    // colour varies with the index so that the pictures differ.
    const auto pictures = [&folder](const QString& prefix, int count) {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            QImage image(2400, 1800, QImage::Format_RGB32);
            image.fill(QColor(40 * i, 120, 200));
            const QString path = folder.filePath(QStringLiteral("%1-%2.jpg").arg(prefix).arg(i));
            EXPECT_TRUE(image.save(path, "JPEG"));
            urls.append(QUrl::fromLocalFile(path));
        }
        return urls;
    };
    // Looks the label up afresh at each call. It asks isHidden and not isVisible because the pane
    // is not shown in this test.
    const auto importStatus = [&pane]() -> QString {
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->accessibleName() == QLatin1String("Photo import status") && !label->isHidden())
                return label->text();
        return {};
    };

    pane->pendingPhotos().importFiles(pictures(QStringLiteral("first"), 2), 10);
    EXPECT_TRUE(note->photos().empty()) << "the files are read on the workers";
    // Fast workers may attach both photos before the status is ever seen, so either state lets the
    // test go on.
    ASSERT_TRUE(test::processEventsUntil([&] { return importStatus() == QStringLiteral("Adding 2 photos…") || note->photos().size() == 2; }));
    ASSERT_TRUE(test::processEventsUntil([&] { return note->photos().size() == 2; }, 20'000));
    EXPECT_EQ(note->photos()[0]->sortOrder(), 0);
    EXPECT_EQ(note->photos()[1]->sortOrder(), 1);
    ASSERT_TRUE(note->photos()[0]->imageData().has_value());
    // The longer side is brought down to 2048 and the shape kept: 2400 by 1800 scaled by 2048 /
    // 2400 gives 2048 by 1536.
    EXPECT_EQ(decodeImage(*note->photos()[0]->imageData())->size(), QSize(2048, 1536));
    ASSERT_TRUE(test::processEventsUntil([&] { return importStatus().isEmpty(); }));

    pane->pendingPhotos().importFiles(pictures(QStringLiteral("second"), 3), 10);
    pane.reset(); // another note chosen while the files are read
    recognizer->open();
    // The wait is expected to run out: within that time no file of the closed pane may change the
    // note's two photos.
    EXPECT_FALSE(test::processEventsUntil([&] { return note->photos().size() != 2; }, 300));
}

TEST_F(NotePaneTest, TheInspectorSaysWhatIsBeingAddedAndWhyAFileWasSkipped)
{
    OCRService service(std::make_shared<test::FakeTextRecognizer>());
    PhotoOCRRunner runner(*context, service);
    NotePaneHooks hooks = allHooks();
    hooks.photoRunner = &runner;
    auto pane = open(hooks);
    pane->resize(900, 700);
    pane->show();
    // The test decides when each file is done by keeping its promise. A deque takes new elements
    // at the end without moving the ones it has, which suits promises that cannot be copied.
    std::deque<QPromise<PhotoLoad>> loads;
    // Takes the place of reading from disk, so the paths below need not exist. Promises are added
    // in the order of the calls, which makes loads[0] the first file and loads[1] the second.
    pane->pendingPhotos().setFileLoader([&loads](const QUrl&) {
        loads.emplace_back();
        loads.back().start();
        return loads.back().future();
    });
    const auto importStatus = [&pane]() -> QString {
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->accessibleName() == QLatin1String("Photo import status") && !label->isHidden())
                return label->text();
        return {};
    };
    const auto keepScreenshot = [&pane](const QString& name) {
        if (const QString folder = qEnvironmentVariable("PELLORA_SCREENSHOT_DIR"); !folder.isEmpty()) {
            EXPECT_TRUE(pane->grab().save(QDir(folder).filePath(name)));
        }
    };

    pane->pendingPhotos().importFiles({ QUrl::fromLocalFile(QStringLiteral("/pictures/scan.tif")),
                                        QUrl::fromLocalFile(QStringLiteral("/pictures/beach.jpg")) },
                                      10);
    ASSERT_TRUE(test::processEventsUntil([&] { return importStatus() == QStringLiteral("Adding 2 photos…"); }));
    keepScreenshot(QStringLiteral("inspector-adding-photos.png"));

    // A load without a photo but with a message stands for a file that could not be read.
    loads[0].addResult(PhotoLoad { std::nullopt, QStringLiteral("“scan.tif” wasn't added: it couldn't be read as an image.") });
    loads[0].finish();
    // One file is still under way, so the status counts it, in the singular, and holds the message
    // back for now.
    ASSERT_TRUE(test::processEventsUntil([&] { return importStatus() == QStringLiteral("Adding a photo…"); }));
    QImage beach(640, 480, QImage::Format_RGB32);
    beach.fill(QColor(240, 200, 120));
    loads[1].addResult(PhotoLoad { preparePhoto(beach), {} });
    loads[1].finish();
    // With nothing left to load, the good picture is attached and the message about the other file
    // appears: one failure does not hold up the rest.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return note->photos().size() == 1
            && importStatus() == QStringLiteral("“scan.tif” wasn't added: it couldn't be read as an image.");
    }));
    keepScreenshot(QStringLiteral("inspector-photo-skipped.png"));
}

TEST_F(NotePaneTest, PictureOfTheWholePane)
{
    note->setTags({QStringLiteral("garden"), QStringLiteral("spring"), QStringLiteral("to-do")});
    note->setColor(QStringLiteral("#86efac"));
    // The lambda is called on the spot to make a heading's attributes: those of the body with a
    // larger font in place of the usual one.
    AttributedText body(QStringLiteral("Beds\n"), [] {
        TextAttributes heading = bodyAttributes(15);
        heading.font = TextFont::system(22, true);
        return heading;
    }());
    body.append(plain(QStringLiteral("Notes from Saturday's walk about the north beds.\n• Tomato seedlings\n"
                                     "• Mulch, two bags\n")));
    // The length so far is the offset at which "Water the herbs" will begin; it has to be taken
    // before that line is appended.
    const int box = body.length();
    body.append(plain(QStringLiteral("Water the herbs\nSee ")));
    // The checkbox goes in once the line is there, and before the note link is appended behind it.
    insertCheckbox(body, box, 15);
    Note* seeds = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Seed order")));
    body.append(*noteLink(*seeds, TextFont::system(15)));
    ASSERT_FALSE(storeAttributedText(*note, body).has_value());
    // Follows the storing of the body, so that the chunks are made from the text the picture
    // shows.
    ChunkingService::rechunk(*note, *context);
    // A sub-note and a linking note give two more of the inspector's sections something to show.
    Note* child = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Bean rows")));
    child->setParentNote(note);
    child->setColor(QStringLiteral("#93c5fd"));
    Note* linking = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Weekend errands")));
    AttributedText other = plain(QStringLiteral("then "));
    other.append(*noteLink(*note, TextFont::system(15)));
    ASSERT_FALSE(storeAttributedText(*linking, other).has_value());
    ASSERT_TRUE(context->save());

    auto pane = open(allHooks());
    pane->show();
    // Extra rounds before the grab let layout, painting and the search for links, which waits for
    // the first paint, get done.
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    const QImage picture = pane->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The fixed width belongs to the container two levels above the inspector, so that is where it
    // is measured.
    EXPECT_EQ(pane->inspector()->parentWidget()->parentWidget()->width(), NotePane::inspectorWidth);
    if (const QString path = qEnvironmentVariable("PELLORA_NOTE_PANE_PNG"); !path.isEmpty()) {
        EXPECT_TRUE(picture.save(path));
    }
}

} // namespace
} // namespace pellora
