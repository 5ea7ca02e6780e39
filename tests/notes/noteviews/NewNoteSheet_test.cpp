// The new-note sheet as a window (offscreen): its size and controls, Create and Cancel with the
// discard question, the toolbar on the sheet's body, colours and tags. With
// PELLORA_NOTEVIEWS_PNG_DIR set it also writes a picture of the sheet.
#include "notes/views/NewNoteColorSwatches.h"
#include "notes/views/NewNoteSheet.h"
#include "notes/views/NewNoteTagsSection.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/body/NoteRichText.h"
#include "support/ControlPresses.h"
#include "support/EventLoop.h"
#include "support/AppPaletteSwitch.h"
#include "support/ModalAnswer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace pellora;

namespace {

// Collects what a sheet hands to its create callback. `note` stays null until the callback has
// run, so tests check `calls` before they dereference it; a count of 0 also proves that a closed
// sheet handed nothing over.
struct Saved {
    std::unique_ptr<Note> note;
    QList<PreparedPhoto> images;
    int calls = 0;
};

// The callback holds `saved` by reference, so the Saved must outlive the sheet. The tests declare
// it first, which means it is destroyed last. The sheet gets no parent, leaving the returned
// pointer as its only owner, and it is shown at once because the tests need real focus, key
// presses and visibility.
std::unique_ptr<NewNoteSheet> makeSheet(Saved& saved, NoteType type = NoteType::sticky,
                                        QStringList tags = {"Work", "work-log", "homework", "network"})
{
    auto sheet = std::make_unique<NewNoteSheet>(type, tags, [&saved](std::unique_ptr<Note> note, const QList<PreparedPhoto>& images) {
        saved.note = std::move(note);
        saved.images = images;
        ++saved.calls;
    }, nullptr);
    sheet->show();
    return sheet;
}

// Replaces the body by typing, as the user would: the editor reports what it sees.
void typeBody(NewNoteSheet& sheet, const QString& text)
{
    QWidget* view = sheet.editor()->textView();
    view->setFocus();
    // Select all and delete first, so a second call replaces the earlier text instead of adding to
    // it.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Delete);
    // Each line feed becomes a press of Return between two pieces. "Decisions\n" splits into
    // "Decisions" and an empty piece, so the word is typed, then Return, then nothing, and the
    // body ends with the line feed.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, lines[i]);
    }
}

} // namespace

TEST(NewNoteSheet, LayoutAndCreate)
{
    Saved saved;
    auto sheet = makeSheet(saved, NoteType::minutes);
    EXPECT_EQ(sheet->size(), QSize(750, 550));
    EXPECT_EQ(sheet->header()->text(), "New Meeting Minutes");
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_EQ(sheet->toolbar()->textStyleMenuButton(), nullptr) << "no text styles in the sheet";
    // Focus may arrive only through the event loop, so the test waits up to five seconds for it
    // instead of looking once.
    ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::focusWidget() == sheet->titleField(); }, 5000));

    typeBody(*sheet, "   \n  ");
    EXPECT_FALSE(sheet->createButton()->isEnabled()) << "blanks and line breaks are no body text";
    typeBody(*sheet, "Decisions\n");
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    // The blanks around the title are deliberate: the saved note is expected to carry " Sync "
    // exactly as typed.
    QTest::keyClicks(sheet->titleField(), " Sync ");

    // Blue tints the writing area and is the note's colour.
    NewNoteSwatch* blue = nullptr;
    for (NewNoteSwatch* swatch : sheet->swatches()->swatches())
        if (swatch->accessibleName() == "Blue")
            blue = swatch;
    // The loop leaves the pointer null when no swatch is named "Blue", and the test must stop here
    // before clicking through it.
    ASSERT_NE(blue, nullptr);
    blue->click();
    EXPECT_TRUE(blue->isChecked());
    sheet->starredSwitch()->setChecked(true);

    // A suggested tag.
    QLineEdit* tagField = sheet->tagsSection()->field();
    tagField->setFocus();
    // All four tags given to makeSheet contain "wo": "Work", "work-log", "homework" and "network".
    // Four rows therefore show that a match ignores case and may lie in the middle of a tag.
    QTest::keyClicks(tagField, "wo");
    const auto suggestions = sheet->tagsSection()->suggestionButtons();
    ASSERT_EQ(suggestions.size(), 4);
    EXPECT_EQ(suggestions[0]->accessibleName(), "Work");
    EXPECT_TRUE(sheet->tagsSection()->suggestionList()->isVisible());
    // Each row leads with the tag symbol; the list casts a soft shadow downwards.
    for (QPushButton* row : suggestions)
        EXPECT_FALSE(row->icon().isNull()) << row->text().toStdString();
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(sheet->tagsSection()->suggestionList()->graphicsEffect());
    // The cast gives null both for a missing effect and for one of another kind, so this one check
    // covers both before the offset and colour are read.
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->offset(), QPointF(0, 2));
    EXPECT_EQ(shadow->color().alpha(), 26);
    // The second row is chosen, not the first, so the result shows that the clicked row's tag is
    // taken and not simply the best match or the typed "wo".
    suggestions[1]->click();
    EXPECT_EQ(sheet->model().tags(), (QStringList {"work-log"}));
    ASSERT_EQ(sheet->tagsSection()->removeButtons().size(), 1);
    EXPECT_EQ(sheet->tagsSection()->removeButtons()[0]->accessibleName(), "Remove tag work-log");

    // Create calls the callback once, then hides the sheet with the result Accepted. The sheet
    // object itself lives on, which is why its visibility and result can still be read below.
    sheet->createButton()->click();
    ASSERT_EQ(saved.calls, 1);
    EXPECT_EQ(saved.note->title(), std::optional<QString>(" Sync "));
    // The line feed typed at the end is kept. Blank text only decides whether Create is enabled;
    // it isn't trimmed from the stored body.
    EXPECT_EQ(saved.note->bodyText(), "Decisions\n");
    EXPECT_EQ(saved.note->color(), "#93c5fd");
    EXPECT_EQ(saved.note->tags(), (QStringList {"work-log"}));
    EXPECT_TRUE(saved.note->starred());
    EXPECT_EQ(saved.note->noteTypeRaw(), "minutes");
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST(NewNoteSheet, EveryWayOfPressingASwatchChoosesItsColour)
{
    Saved saved;
    auto sheet = makeSheet(saved);
    const QList<NewNoteSwatch*>& swatches = sheet->swatches()->swatches();
    const std::vector<test::ControlPress> ways = test::pressWays();
    // Way number i presses swatch i + 1, so the highest index used is ways.size(). With three
    // ways, swatches 1, 2 and 3 are pressed, and this check keeps those indexes in range.
    ASSERT_GT(size_t(swatches.size()), ways.size() + 1);
    for (size_t i = 0; i < ways.size(); ++i) {
        // Every way gets a swatch that no earlier way has pressed. Otherwise a press without
        // effect could pass because the colour was already chosen.
        NewNoteSwatch* swatch = swatches[qsizetype(i) + 1];
        ways[i].press(*swatch);
        // The press may take effect only once events have run, so the model is polled until it
        // holds the swatch's colour.
        EXPECT_TRUE(test::processEventsUntil([&] { return sheet->model().selectedColor() == swatch->hex(); }, 5000))
            << ways[i].way;
        // Exactly one swatch may be checked at a time: the pressed one is on, and the one chosen
        // in the round before must have gone off.
        for (NewNoteSwatch* other : swatches)
            EXPECT_EQ(other->isChecked(), other == swatch) << ways[i].way << " " << other->accessibleName().toStdString();
    }
    // The chosen colour pressed again stays chosen.
    NewNoteSwatch* chosen = swatches[qsizetype(ways.size())];
    // The last round above pressed index ways.size(), so `chosen` is already checked here. A
    // toggle that switched off on a second press would fail.
    for (const test::ControlPress& way : ways) {
        way.press(*chosen);
        // There is no change to wait for, as the expected state is the same before and after the
        // press. Pending events are run once so that a late uncheck would show.
        QApplication::processEvents();
        EXPECT_TRUE(chosen->isChecked()) << way.way;
        EXPECT_EQ(sheet->model().selectedColor(), chosen->hex()) << way.way;
    }
}

TEST(NewNoteSheet, CancelAsksOnlyWhenSomethingWouldBeLost)
{
    Saved saved;
    auto sheet = makeSheet(saved);
    int asked = 0;
    bool answer = false;
    // The confirmer stands in for the question on screen. It reads `answer` by reference, so
    // setting that variable later changes the reply without installing a new confirmer; false
    // keeps the sheet open.
    sheet->setDiscardConfirmer([&] {
        ++asked;
        return answer;
    });

    // Tags and switches alone: closes at once.
    sheet->model().setNewTag("x");
    sheet->model().addTag();
    sheet->pinnedSwitch()->setChecked(true);
    // Escape takes the same way out as Cancel. The count of 0 shows that a tag and a switch don't
    // count as work worth asking about.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(sheet->isVisible());

    sheet = makeSheet(saved);
    // The confirmer belongs to one sheet, so the new sheet needs its own. Both add to the same
    // `asked`, which is still 0 at this point.
    sheet->setDiscardConfirmer([&] {
        ++asked;
        return answer;
    });
    QTest::keyClicks(sheet->titleField(), "Draft");
    // Keep Editing: everything stays.
    sheet->cancelButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->titleField()->text(), "Draft");
    // Closing the window asks too.
    sheet->close();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(sheet->isVisible());
    // Discard Note: closed, nothing handed over.
    answer = true;
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(sheet->isVisible());
    // Covers both sheets, since they share `saved`: neither the one closed without a question nor
    // the discarded one may deliver a note.
    EXPECT_EQ(saved.calls, 0);
}

// Finds the first button below the dialog whose whole text equals `text`, or returns null. The
// comparison is exact, so a mnemonic ampersand in the label would prevent a match.
QAbstractButton* buttonNamed(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST(NewNoteSheet, TheDiscardQuestionIsTheSheetsOwnAndGoesWithIt)
{
    Saved saved;
    auto sheet = makeSheet(saved);
    QTest::keyClicks(sheet->titleField(), "Draft");

    // Keep Editing, then Discard Note, in the question the user sees.
    for (const QString& choice : {QStringLiteral("Keep Editing"), QStringLiteral("Discard Note")}) {
        // No confirmer is set in this test, so the sheet puts up its real question. The answer has
        // to be in place before Cancel is clicked, because the question appears as a result of
        // that click.
        const test::ModalAnswer answer([&](QWidget* question) {
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(question->parentWidget(), sheet.get());
            QAbstractButton* button = buttonNamed(question, choice);
            // An ASSERT inside the lambda leaves only the lambda, not the test. The wait below is
            // checked separately for that reason.
            ASSERT_NE(button, nullptr);
            button->click();
        });
        sheet->cancelButton()->click();
        ASSERT_TRUE(answer.wait());
        QApplication::processEvents();
        // The order of the choices matters: "Keep Editing" must leave the sheet visible with its
        // draft so that the second round can ask again, and "Discard Note" then closes it.
        EXPECT_EQ(sheet->isVisible(), choice == "Keep Editing");
    }

    // The sheet closed (its window went) while the question is open: no answer reaches it.
    sheet = makeSheet(saved);
    QTest::keyClicks(sheet->titleField(), "Second draft");
    QPointer<QWidget> asked;
    const test::ModalAnswer closeTheSheet([&](QWidget* question) {
        // A QPointer turns null when its widget is destroyed, which lets the test see below
        // whether the question went together with the sheet.
        asked = question;
        // Destroys the sheet while its own question is still open. Code that runs after the
        // question returns must not touch the sheet any more.
        sheet.reset();
    });
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    ASSERT_TRUE(closeTheSheet.wait());
    EXPECT_TRUE(asked.isNull());
    EXPECT_EQ(saved.calls, 0);
}

TEST(NewNoteSheet, ThePhotoPickerGoesWithTheSheet)
{
    Saved saved;
    auto sheet = makeSheet(saved);
    QPointer<QWidget> picker;
    const test::ModalAnswer closeTheSheet([&](QWidget* modal) {
        picker = modal;
        EXPECT_NE(modal, nullptr);
        sheet.reset();
    });
    // Opens the picker from the toolbar, and the lambda above destroys the sheet while that picker
    // is up. `sheet` is null from then on, so only `picker` is looked at afterwards.
    sheet->toolbar()->button(FormattingAction::insertPhoto)->click();
    ASSERT_TRUE(closeTheSheet.wait());
    EXPECT_TRUE(picker.isNull());
}

TEST(NewNoteSheet, ToolbarActsOnTheSheetsBody)
{
    Saved saved;
    auto sheet = makeSheet(saved);
    QApplication::processEvents();
    // Every button is on the strip, or the strip shows that it continues.
    const std::vector<FormattingAction> cut = sheet->toolbar()->overflowActions();
    // Holds for any strip width: the overflow button shows exactly when at least one action was
    // cut.
    EXPECT_EQ(sheet->toolbar()->overflowButton()->isVisible(), !cut.empty());
    typeBody(*sheet, "milk");
    // Puts the caret between "mi" and "lk" with nothing selected. The bullet adds two characters
    // at the start of the line, so the caret must move from 2 to 4 to stay at the same place in
    // the word.
    sheet->editor()->setSelectedRange({2, 0});
    sheet->toolbar()->button(FormattingAction::bulletList)->click();
    EXPECT_EQ(sheet->editor()->attributedText().string(), "• milk");
    EXPECT_EQ(sheet->editor()->selectedRange(), (TextRange {4, 0}));
    // The model has to follow the editor after a toolbar action too, because the note is created
    // from the sheet's state and not only from typed keys.
    EXPECT_EQ(sheet->model().body().string(), "• milk");
    // Undo goes through the editor's history.
    sheet->toolbar()->button(FormattingAction::undo)->click();
    EXPECT_EQ(sheet->model().body().string(), "milk");

    // Insert Date while the title has the focus: appended to the title.
    sheet->titleField()->setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return sheet->titleField()->hasFocus(); }, 5000));
    QTest::keyClicks(sheet->titleField(), "Day ");
    sheet->toolbar()->button(FormattingAction::insertDate)->click();
    EXPECT_TRUE(sheet->titleField()->text().startsWith("Day "));
    // The date's wording changes with the day, so the test checks only that something follows the
    // four characters of "Day ".
    EXPECT_GT(sheet->titleField()->text().size(), 4);
    // The body must stay untouched: the toolbar writes the date to the field that has the focus.
    EXPECT_EQ(sheet->model().body().string(), "milk");

    if (const QByteArray dir = qgetenv("PELLORA_NOTEVIEWS_PNG_DIR"); !dir.isEmpty()) {
        sheet->model().setNewTag("wo");
        sheet->model().setTagFieldFocused(true);
        sheet->model().setNewTag("w");
        sheet->model().selectTagSuggestion("Work");
        sheet->model().setNewTag("work");
        for (int i = 0; i < 5; ++i) {
            // Calling processEvents outside a running event loop leaves objects released with
            // deleteLater alive, so their deletion is delivered explicitly. Several rounds let the
            // layout settle after widgets have gone, before the picture is taken.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
        sheet->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("new-note-sheet.png"));
    }
}

TEST(NewNoteSheet, WordsTypedAfterAPhotoAreStoredInTheFontTheyShowIn)
{
    Saved saved;
    auto sheet = makeSheet(saved);
    typeBody(*sheet, "before ");
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(40, 110, 60));
    sheet->editor()->insertImage(photo); // what the sheet does with the photo chosen
    QTest::keyClicks(sheet->editor()->textView(), " after words typed next to the photo");
    // Taken before Create closes the sheet, so the text as shown can be compared with the text as
    // stored.
    const AttributedText written = sheet->editor()->attributedText();
    sheet->createButton()->click();
    ASSERT_EQ(saved.calls, 1);
    ASSERT_TRUE(saved.note->richTextData().has_value());

    const std::optional<AttributedText> stored = attributedText(*saved.note->richTextData());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->string(), written.string());
    // Every position is compared, including the photo's own character, and on both sides. A font
    // lost at the photo would otherwise spread unnoticed to the words typed after it.
    for (int at = 0; at < stored->length(); ++at) {
        EXPECT_EQ(stored->attributesAt(at).font, TextFont::system(15)) << at;
        EXPECT_EQ(written.attributesAt(at).font, TextFont::system(15)) << at;
    }
}

// The writing area shows the chosen colour's tint over the window's base colour, light and dark:
// what is painted, not only the palette the editor was given.
TEST(NewNoteSheet, TheWritingAreaIsTintedWithTheChosenColour)
{
    const struct {
        const char* look;
        std::optional<QPalette> palette;
    } looks[] = {{"light", std::nullopt}, {"dark", pellora::test::AppPaletteSwitch::dark()}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.look);
        // Declared before the sheet, so the sheet is built under the dark palette and destroyed
        // before the switch is. In the light round it stays empty and the application's palette is
        // left alone.
        std::optional<pellora::test::AppPaletteSwitch> switched;
        if (look.palette)
            switched.emplace(*look.palette);
        Saved saved;
        auto sheet = makeSheet(saved);
        QApplication::processEvents();
        const QColor base = sheet->palette().color(QPalette::Base);
        for (NewNoteSwatch* swatch : sheet->swatches()->swatches()) {
            SCOPED_TRACE(swatch->accessibleName().toStdString());
            swatch->click();
            QApplication::processEvents();
            const QColor chosen(swatch->hex());
            // Mixes 85% of the base with 15% of the chosen colour, channel by channel. For a white
            // base and a red value of 147: 0.85 × 255 + 0.15 × 147 = 238.8, which rounds to 239.
            auto blend = [&](double b, double c) { return int(std::lround((b * 0.85 + c * 0.15) * 255)); };
            const QColor tint(blend(base.redF(), chosen.redF()), blend(base.greenF(), chosen.greenF()),
                              blend(base.blueF(), chosen.blueF()));
            QWidget* area = sheet->editor()->textView()->viewport();
            const QImage painted = sheet->grab().toImage();
            // Below the (empty) text, inside the writing area.
            const QPoint inside = area->mapTo(sheet.get(), QPoint(area->width() / 2, area->height() - 12));
            // The grabbed picture is in device pixels while `inside` is in the sheet's own units.
            // At a ratio of 2, the point (100, 50) is read at pixel (200, 100).
            const QColor shown = painted.pixelColor(inside * painted.devicePixelRatio());
            // A difference of up to 3 in a channel is accepted, which leaves room for rounding
            // when the tint is painted.
            EXPECT_NEAR(shown.red(), tint.red(), 3) << shown.name().toStdString() << " for " << tint.name().toStdString();
            EXPECT_NEAR(shown.green(), tint.green(), 3) << shown.name().toStdString();
            EXPECT_NEAR(shown.blue(), tint.blue(), 3) << shown.name().toStdString();
        }
    }
}
