// Reading a note aloud from its pane, over a scripted engine and a silent output whose clock the
// test moves: the header button and the control strip follow the player, the spoken word is
// marked in the editor (and selected, for assistive technology) without touching the text, and
// the mark goes when the reading ends, is stopped, moves elsewhere or the note is edited or left.
// Draws the pane while it reads into PELLORA_NOTE_READING_PNG when that names a file.
#include "notes/views/NoteHeaderBar.h"
#include "notes/views/NotePane.h"
#include "notes/views/NoteTitleField.h"
#include "base/Settings.h"
#include "platform/SilentAudioOutput.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "speech/readaloud/ReadAloudPlayer.h"
#include "speech/views/ReadAloudBar.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/ScriptedSynthesisEngine.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The offsets the tests expect come from this text: "Seedlings" is 0 to 9, "and" starts at 10,
// "stakes." at 14, the line break sits at 21 and "Water" starts at 22. Changing a word here means
// working out those ranges again.
const QString body = QStringLiteral("Seedlings and stakes.\nWater the herbs.");

// Two notes in a memory store and one player, so a test can move the reading from the shown note
// to the other. Panes hold the bare player pointer; as locals of the test body they are gone
// before TearDown drops the player.
class NotePaneReadAloudTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A speed left in the shared settings would carry over into these tests, so it is cleared
        // here and again in TearDown.
        Settings::shared().remove(SettingsKey::readAloudSpeed);
        store = test::openMemoryStore();
        context = &store.container->mainContext();
        note = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Garden plan")));
        ASSERT_FALSE(storeAttributedText(*note, AttributedText(body, bodyAttributes(15))).has_value());
        other = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Errands")));
        ASSERT_TRUE(context->save());

        ReadAloudPlayer::Environment environment;
        environment.engine = std::make_shared<test::ScriptedSynthesisEngine>();
        // The capture copies the shared pointer, so whichever output the player makes runs on the
        // same clock that playUntil advances.
        environment.makeOutput = [clock = clock] { return std::make_unique<SilentAudioOutput>(clock); };
        player = std::make_unique<ReadAloudPlayer>(environment);
    }
    void TearDown() override
    {
        player.reset();
        Settings::shared().remove(SettingsKey::readAloudSpeed);
    }

    // Reading aloud is the one hook given. The caller owns the pane, and destroying it stands for
    // leaving the note.
    std::unique_ptr<NotePane> open(Note& shown)
    {
        NotePaneInputs inputs{*context, shown.id(), false, {}, {}, {}};
        NotePaneHooks hooks;
        hooks.readAloud = player.get();
        std::unique_ptr<NotePane> pane(NotePane::create(inputs, std::move(hooks)));
        pane->resize(1000, 640);
        pane->show();
        return pane;
    }

    // Lets virtual time pass in twentieths of a second until the condition holds.
    bool playUntil(const std::function<bool()>& condition, double limitSeconds = 30)
    {
        // Thirty virtual seconds make about 600 steps. The condition is tried before the clock
        // moves, so the reading stands still at the first step where it holds and the caller can
        // examine that very word.
        for (double passed = 0; passed < limitSeconds; passed += 0.05) {
            if (test::processEventsUntil(condition, 20))
                return true;
            clock->advance(0.05);
        }
        // The last advance has not been looked at yet, hence one more check before giving up.
        return condition();
    }

    // The marks are the text view's extra selections, turned from start and end into start and
    // length so that they compare directly with the player's spokenRange.
    static std::vector<TextRange> marks(NotePane& pane)
    {
        std::vector<TextRange> result;
        for (const QTextEdit::ExtraSelection& selection : pane.editor()->textView()->extraSelections())
            result.push_back(TextRange{selection.cursor.selectionStart(),
                                       selection.cursor.selectionEnd() - selection.cursor.selectionStart()});
        return result;
    }

    // isVisibleTo tells whether the widget would show if the pane did, so the answer does not
    // depend on the window itself.
    static bool shows(NotePane& pane, QWidget* widget) { return widget->isVisibleTo(&pane); }

    ModelContainerResult store;
    ModelContext* context = nullptr;
    Note* note = nullptr;
    Note* other = nullptr;
    std::shared_ptr<VirtualAudioClock> clock = std::make_shared<VirtualAudioClock>();
    std::unique_ptr<ReadAloudPlayer> player;
};

TEST_F(NotePaneReadAloudTest, ReadingMarksEachSpokenWordAndTheEndRemovesTheMarkAndTheStrip)
{
    auto pane = open(*note);
    QToolButton* button = pane->headerBar()->readAloudButton();
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Read Aloud"));
    EXPECT_FALSE(shows(*pane, pane->readAloudBar()));

    button->click();
    EXPECT_TRUE(player->isReading(note->id()));
    EXPECT_EQ(player->title(), QStringLiteral("Garden plan"));
    EXPECT_EQ(player->currentPassages().size(), 3) << "the title, then each paragraph";
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Stop Reading"));
    EXPECT_TRUE(shows(*pane, pane->readAloudBar()));
    EXPECT_TRUE(marks(*pane).empty()) << "the title has no place in the body";

    // Every word of the body is marked in turn, exactly where the player says it is.
    std::vector<TextRange> seen;
    // The lambda runs inside the player's signal, so the pane must have moved its mark by the time
    // it is called. With the pane as context object, the connection ends when the pane is
    // destroyed.
    QObject::connect(player.get(), &ReadAloudPlayer::spokenRangeChanged, pane.get(), [&] {
        if (const std::optional<TextRange>& range = player->spokenRange()) {
            EXPECT_EQ(marks(*pane), std::vector<TextRange>{*range});
            EXPECT_EQ(pane->editor()->selectedRange(), *range);
            seen.push_back(*range);
        }
    });
    // One step of the clock may bring more than one word, hence at least four: three words of the
    // first paragraph and the first of the second.
    ASSERT_TRUE(playUntil([&] { return seen.size() >= 4; }));
    EXPECT_EQ(seen[0], (TextRange{0, 9}));
    EXPECT_EQ(seen[3], (TextRange{22, 5})) << "the second paragraph's first word";
    EXPECT_EQ(pane->editor()->attributedText().string(), body) << "the mark is no change of the text";
    EXPECT_FALSE(pane->session().hasUnsavedEdits());

    pane->readAloudBar()->pauseButton()->click();
    EXPECT_EQ(marks(*pane).size(), 1) << "a pause keeps the word marked";

    pane->readAloudBar()->nextButton()->click(); // past the last paragraph: the reading ends
    EXPECT_FALSE(player->isActive());
    EXPECT_TRUE(marks(*pane).empty());
    // A selection left behind would be overwritten by the next key pressed, so it has to collapse
    // along with the mark.
    EXPECT_EQ(pane->editor()->selectedRange().length, 0);
    EXPECT_FALSE(shows(*pane, pane->readAloudBar()));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Read Aloud"));
    EXPECT_FALSE(pane->session().hasUnsavedEdits());
}

TEST_F(NotePaneReadAloudTest, ReadingEndsOrLeavesWhenTheNoteIsEditedLeftOrAnotherIsRead)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<NotePane>&)> act;
        // When true, the player must still be active after the act, though not with the note in
        // the pane.
        bool stillActive; // another reading took over
    };
    const Case cases[] = {
        {"typing in the body", [](std::unique_ptr<NotePane>& pane) {
             pane->editor()->setFocus();
             QTest::keyClicks(pane->editor()->textView(), QStringLiteral("x"));
         }, false},
        {"typing in the title", [](std::unique_ptr<NotePane>& pane) {
             QTest::keyClicks(pane->titleField(), QStringLiteral("s"));
         }, false},
        {"pressing the header button again", [](std::unique_ptr<NotePane>& pane) {
             pane->headerBar()->readAloudButton()->click();
         }, false},
        {"another note being read", [this](std::unique_ptr<NotePane>&) {
             player->start(other->id(), QStringLiteral("Errands"), ReadAloudPlayer::passages(QString(), QStringLiteral("Post office")));
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pane = open(*note);
        pane->toggleReadAloud();
        // The title is read first and has no mark, so waiting for one makes sure the act falls in
        // the middle of the body.
        ASSERT_TRUE(playUntil([&] { return !marks(*pane).empty(); }));
        c.act(pane);
        EXPECT_EQ(player->isActive(), c.stillActive);
        EXPECT_FALSE(player->isReading(note->id()));
        // The body has no "x" of its own, so removing that letter gives back the original exactly
        // when the key was inserted beside the text. It also covers later rows, should they load a
        // body that kept the letter.
        EXPECT_EQ(QString(pane->editor()->attributedText().string()).remove(QLatin1Char('x')), body)
            << "a key never replaces the spoken word";
        EXPECT_TRUE(marks(*pane).empty());
        EXPECT_FALSE(shows(*pane, pane->readAloudBar()));
        EXPECT_EQ(pane->headerBar()->readAloudButton()->accessibleName(), QStringLiteral("Read Aloud"));
        if (c.stillActive) {
            // Its words belong to the other note: none is marked here.
            ASSERT_TRUE(playUntil([&] { return player->spokenRange().has_value(); }));
            EXPECT_TRUE(marks(*pane).empty());
        }
        // Ends the other note's reading from the last row, so that what follows starts with an
        // idle player.
        player->stop();
    }

    // Leaving the note ends its reading; a reading of something else goes on.
    auto pane = open(*note);
    pane->toggleReadAloud();
    pane.reset();
    EXPECT_FALSE(player->isActive());
    pane = open(*note);
    player->start(other->id(), QString(), ReadAloudPlayer::passages(QString(), QStringLiteral("Post office")));
    pane.reset();
    EXPECT_TRUE(player->isReading(other->id()));
}

TEST_F(NotePaneReadAloudTest, ANoteWithNothingToReadStartsNothing)
{
    Note* blank = context->insert(std::make_unique<Note>(QString(), QStringLiteral("  ")));
    auto pane = open(*blank);
    // The other reading starts before the click, which shows that a blank note neither begins a
    // reading nor stops the one under way.
    player->start(other->id(), QStringLiteral("Errands"), ReadAloudPlayer::passages(QString(), QStringLiteral("Post office")));
    pane->headerBar()->readAloudButton()->click();
    EXPECT_TRUE(player->isReading(other->id())) << "nothing to read leaves the other reading alone";
}

TEST_F(NotePaneReadAloudTest, PictureOfANoteBeingRead)
{
    auto pane = open(*note);
    pane->toggleReadAloud();
    // "stakes." at 14 with its full stop, 7 characters long, is the third word, so the picture has
    // a mark in mid-paragraph.
    ASSERT_TRUE(playUntil([&] { return player->spokenRange() == TextRange{14, 7}; }));
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    const QImage picture = pane->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    if (const QString path = qEnvironmentVariable("PELLORA_NOTE_READING_PNG"); !path.isEmpty()) {
        EXPECT_TRUE(picture.save(path));
    }
}

} // namespace
} // namespace pellora
