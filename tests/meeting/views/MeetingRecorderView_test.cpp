// The recorder window, offscreen, over a recorder with a scripted recogniser and captures: the
// area, texts and buttons in each situation, discarding through the confirmation, and saving.
// PELLORA_MEETING_SCREENSHOTS=<folder> writes the start, live and review views as PNGs.
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/views/DarkPalette.h"
#include "base/views/SymbolLabel.h"
#include "meeting/RecorderRig.h"
#include "meeting/views/LevelMeter.h"
#include "meeting/views/MeetingRecorderView.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/AppPaletteSwitch.h"
#include "support/DrawnContrast.h"
#include "support/ModalAnswer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QAccessible>
#include <QImage>

#include <optional>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = MeetingRecorderState::Kind;

// Drives the recorder window the way a user does, by clicking buttons and pressing keys, and then
// reads back labels, the current page and the recorder's state. The view works on the rig's
// recorder and an in-memory store, while its environment callbacks read plain flags of the
// fixture. Work that ends in the background is awaited with the rig's settle(), and closed gates
// hold a passing state still while it is examined. The store and the rig are declared before the
// view, so the view, which uses both, is destroyed first.
class MeetingRecorderViewTest : public ::testing::Test {
protected:
    ModelContainerResult store = test::openMemoryStore();
    test::RecorderRig rig;
    bool modelReady = true;
    bool soundServer = true;
    QString pickedFile;
    std::function<void()> modelReadyChanged; // what the view asked to be told
    std::unique_ptr<MeetingRecorderView> view;

    void SetUp() override
    {
        // The callbacks are, in order: is the model there, is there a sound server, pick a file,
        // and tell me when the model changes. The picker answers at once with pickedFile, so no
        // dialog opens.
        view = std::make_unique<MeetingRecorderView>(
            rig.recorder, store.container->mainContext(),
            MeetingRecorderView::Environment{[this] { return modelReady; }, [this] { return soundServer; },
                                             [this](std::function<void(const QString&)> chosen) { chosen(pickedFile); },
                                             [this](QObject*, std::function<void()> changed) {
                                                 // Kept so that a test can play the model service and
                                                 // call it whenever it likes.
                                                 modelReadyChanged = std::move(changed);
                                             }});
        view->resize(680, 640);
        view->show();
    }

    // Matches the exact text, including any ellipsis character, and skips buttons on hidden pages.
    // Gives nullptr when none matches, which tests also use to show that a button is gone.
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* candidate : view->findChildren<QPushButton*>())
            if (candidate->text() == text && candidate->isVisibleTo(view.get()))
                return candidate;
        return nullptr;
    }
    // Compares the whole text of a label, so a part of a sentence does not match.
    bool shows(const QString& text) const
    {
        QApplication::processEvents(); // rows added to a shown list appear on the next turn
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(view.get()))
                return true;
        return false;
    }
    // Names the page by the buttons it shows, since the pages themselves are not told apart by
    // name. "file" is what remains when none of the three known buttons is visible, so a new page
    // without them would also be reported as "file".
    QString page() const
    {
        QWidget* current = view->findChild<QStackedWidget*>()->currentWidget();
        // If no such button is visible, button() gives nullptr, which the list never contains, and
        // the search moves on to the next page.
        if (current->findChildren<QPushButton*>().contains(button(QStringLiteral("Start Recording"))))
            return QStringLiteral("start");
        if (button(QStringLiteral("Save as Meeting Minutes")))
            return QStringLiteral("review");
        if (button(QStringLiteral("Stop")))
            return QStringLiteral("live");
        return QStringLiteral("file");
    }
    void screenshot(const char* name)
    {
        const QString folder = qEnvironmentVariable("PELLORA_MEETING_SCREENSHOTS");
        if (!folder.isEmpty())
            view->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
};

TEST_F(MeetingRecorderViewTest, TheStartViewOffersRecordingOnlyWithAModelAndASoundServer)
{
    EXPECT_EQ(page(), QStringLiteral("start"));
    EXPECT_TRUE(shows(QStringLiteral("Record a Call")));
    EXPECT_TRUE(button(QStringLiteral("Start Recording"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Transcribe a Recording\u2026"))->isEnabled());
    screenshot("meeting-start");

    modelReady = false;
    // Changing the flag does nothing by itself: the view asks its environment again here.
    view->refreshEnvironment();
    EXPECT_TRUE(shows(QStringLiteral("Download the Whisper voice model in Settings \u25B8 Voice before recording.")));
    EXPECT_FALSE(button(QStringLiteral("Start Recording"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Transcribe a Recording\u2026"))->isEnabled());

    // Transcribing a file needs the model but no sound server, so that button stays usable while
    // recording is off.
    modelReady = true;
    soundServer = false;
    view->refreshEnvironment();
    EXPECT_FALSE(button(QStringLiteral("Start Recording"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Transcribe a Recording\u2026"))->isEnabled());
    // Goes through the hidden pages too, so buttons of the live and review pages need an
    // accessible name as well.
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(widget) || qobject_cast<QLineEdit*>(widget)) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
        }
    }
}

TEST_F(MeetingRecorderViewTest, AModelDownloadedWhileTheWindowIsOpenEnablesStartAtOnce)
{
    modelReady = false;
    // Calling an empty std::function throws, so the test stops here if the view never subscribed.
    ASSERT_TRUE(modelReadyChanged);
    modelReadyChanged();
    // The callback says that something changed, not that the model is ready. The view has to ask
    // again, and the answer is still no.
    EXPECT_FALSE(button(QStringLiteral("Start Recording"))->isEnabled());

    // No show, no rebuild: only the service's word that the model is there.
    modelReady = true;
    modelReadyChanged();
    EXPECT_TRUE(button(QStringLiteral("Start Recording"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Transcribe a Recording\u2026"))->isEnabled());
    EXPECT_FALSE(shows(QStringLiteral("Download the Whisper voice model in Settings \u25B8 Voice before recording.")));
}

TEST_F(MeetingRecorderViewTest, TheStartViewShowsItsSymbolAndItsSentences)
{
    auto* symbol = view->findChild<QLabel*>(QStringLiteral("startSymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->isVisibleTo(view.get()));
    // The longer side is measured, so the symbol may have any proportions as long as it fills 56
    // pixels one way.
    EXPECT_EQ(std::max(symbol->pixmap().width(), symbol->pixmap().height()), 56);
    EXPECT_TRUE(shows(QStringLiteral("Records your microphone and the sound of the call, and writes a transcript as people "
                                     "speak. Works with Teams, Zoom, Jitsi and calls in a browser. Everything stays on this "
                                     "computer.")));
    EXPECT_TRUE(shows(QStringLiteral("The first recording asks for permission to record system audio. Let the other people "
                                     "on the call know you're recording.")));
}

TEST_F(MeetingRecorderViewTest, RecordingCarriesAPulsingSymbolThatStandsStillWithReducedMotion)
{
    // The label exists from the start and is merely hidden, so this pointer stays usable through
    // the whole test.
    auto* symbol = view->findChild<QLabel*>(QStringLiteral("statusSymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_FALSE(symbol->isVisibleTo(view.get()));
    rig.startRecording();
    EXPECT_TRUE(symbol->isVisibleTo(view.get()));
    EXPECT_FALSE(symbol->pixmap().isNull());
    // Pulsing needs both a running recording and motion allowed. Each of the two is switched off
    // in turn below, and the symbol must stay visible without the pulse.
    EXPECT_TRUE(view->isStatusPulsing());
    view->setReduceMotion(true);
    EXPECT_FALSE(view->isStatusPulsing());
    view->setReduceMotion(false);
    EXPECT_TRUE(view->isStatusPulsing());

    button(QStringLiteral("Pause"))->click();
    EXPECT_TRUE(shows(QStringLiteral("Paused")));
    EXPECT_TRUE(symbol->isVisibleTo(view.get()));
    EXPECT_FALSE(symbol->pixmap().isNull());
    EXPECT_FALSE(view->isStatusPulsing());
    // Set during the pause, when nothing pulses anyway: resuming must still respect it.
    view->setReduceMotion(true);
    button(QStringLiteral("Resume"))->click();
    EXPECT_FALSE(view->isStatusPulsing());
}

// Where a push button draws its icon: before its text, the two centred together.
QRect iconArea(const QPushButton& button)
{
    // Icon, a gap of 4 and text are centred as one block. With a 16 pixel icon and 40 pixels of
    // text the block is 60 wide, so in a button 100 wide it starts at 20. The returned area starts
    // at 19 and is 18 wide, one pixel more on each side.
    const QSize icon = button.iconSize();
    const int together = icon.width() + 4 + button.fontMetrics().horizontalAdvance(button.text());
    const int left = (button.width() - together) / 2;
    return QRect(left - 1, (button.height() - icon.height()) / 2 - 1, icon.width() + 2, icon.height() + 2);
}

// The live page as drawn in the light look and the dark one: Pause and Stop show their symbols
// as clearly as their words, and each meter shows its symbol ("You" a microphone, "Others" a
// speaker).
TEST_F(MeetingRecorderViewTest, TheLiveControlsAndMetersShowTheirSymbolsInEitherLook)
{
    rig.startRecording();
    ASSERT_EQ(page(), QStringLiteral("live"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The optional keeps the palette switch alive to the end of the pass. In the light pass,
        // which comes first, it stays empty.
        std::optional<test::AppPaletteSwitch> look;
        if (dark)
            look.emplace(darkPalette());
        // Lets events caused by the new palette reach the widgets before they are grabbed.
        QApplication::processEvents();
        for (const QString& name : {QStringLiteral("Pause"), QStringLiteral("Stop")}) {
            QPushButton* control = button(name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            const QImage drawn = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The buttons' icons have to reach 4.5, a stricter bound than the 3.0 asked of the
            // meters' symbols below.
            EXPECT_GE(test::standsOut(drawn, iconArea(*control)), 4.5) << name.toStdString();
        }
        for (LevelMeter* meter : view->findChildren<LevelMeter*>()) {
            SCOPED_TRACE(meter->accessibleName().toStdString());
            auto* symbol = meter->findChild<SymbolLabel*>();
            ASSERT_NE(symbol, nullptr) << "the meter shows no symbol";
            const QImage drawn = meter->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_GE(test::standsOut(drawn, symbol->geometry()), 3.0);
        }
    }
    // The loop's own switch has ended with its pass, so the dark look is set once more for the
    // picture.
    if (!qEnvironmentVariableIsEmpty("PELLORA_MEETING_SCREENSHOTS")) {
        const test::AppPaletteSwitch dark(darkPalette());
        screenshot("meeting-live-dark");
    }
}

// The start page's symbol follows a switch of look: drawn in the dark look's text colour, it
// stands out on the dark window as on the light one.
TEST_F(MeetingRecorderViewTest, TheStartSymbolFollowsASwitchOfLook)
{
    auto* symbol = view->findChild<QLabel*>(QStringLiteral("startSymbol"));
    ASSERT_NE(symbol, nullptr);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::optional<test::AppPaletteSwitch> look;
        if (dark)
            look.emplace(darkPalette());
        QApplication::processEvents();
        const QImage drawn = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grab covers the whole view, so the symbol's corner has to be translated from its own
        // coordinates into the view's.
        const QRect area(symbol->mapTo(view.get(), QPoint(0, 0)), symbol->size());
        EXPECT_GE(test::standsOut(drawn, area), 3.0);
    }
}

TEST(MeetingRecorderFileFilter, OffersEveryFormatTheDecoderOpensAndAllFiles)
{
    const QString filter = MeetingRecorderView::recordingFileFilter();
    const QStringList parts = filter.split(QStringLiteral(";;"));
    // Stops the test here if the split went wrong, as both parts are indexed below.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1], QStringLiteral("All files (*)"));
    const QString media = parts[0];
    for (const char* pattern : {"*.wav", "*.mp3", "*.m4a", "*.mp4", "*.mov", "*.flac", "*.ogg", "*.mkv", "*.webm", "*.avi",
                                "*.aiff", "*.amr", "*.wma", "*.opus", "*.wv", "*.ts", "*.flv", "*.caf", "*.ac3", "*.ape"}) {
        // The pattern must be bounded by a space or bracket on both sides. A plain search for
        // *.avi would also be satisfied by *.avif, which must not be in the list.
        EXPECT_TRUE(media.contains(QStringLiteral(" ") + QLatin1String(pattern) + QStringLiteral(" "))
                    || media.contains(QStringLiteral("(") + QLatin1String(pattern) + QStringLiteral(" "))
                    || media.contains(QStringLiteral(" ") + QLatin1String(pattern) + QStringLiteral(")")))
            << pattern << " missing from " << media.toStdString();
    }
    // Playlists name other files: they are not offered.
    EXPECT_FALSE(media.contains(QStringLiteral("*.m3u")));
    EXPECT_FALSE(media.contains(QStringLiteral("*.avif"))) << "a still picture is no recording";
    // Counts both possible endings, a space or the closing bracket, to show that the pattern is
    // listed exactly once.
    EXPECT_EQ(media.count(QStringLiteral("*.wav ")) + media.count(QStringLiteral("*.wav)")), 1);
}

TEST_F(MeetingRecorderViewTest, ReturnStartsARecordingAndSavesTheMinutesAlsoFromTheTitleField)
{
    view->activateWindow();
    // Keyboard focus belongs to an active window, so the title field could not reliably take it
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* title = view->findChild<QLineEdit*>();
    // Qt reports the main Return key and the keypad's Enter as different keys, so both go through
    // the whole round.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        // Without a model Return does what the disabled button would: nothing.
        modelReady = false;
        view->refreshEnvironment();
        title->setFocus();
        QTest::keyClick(title, key);
        EXPECT_EQ(rig.kind(), Kind::idle);

        modelReady = true;
        view->refreshEnvironment();
        title->setFocus();
        QTest::keyClick(title, key);
        // Starting passes through a state of its own while the engine loads, so the recording is
        // awaited and not expected at once.
        ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::recording; }));
        // Four steps of half a second, each feeding 8000 samples per source and moving the clock
        // by 500 ms.
        rig.seconds(2, 0.3f);
        rig.recorder.stop();
        ASSERT_TRUE(rig.settle([&] { return rig.recorder.completedTranscript().has_value(); }));
        ASSERT_EQ(page(), QStringLiteral("review"));

        // Counted afresh in each pass, because the note saved with Return is still in the store
        // when Enter is tried.
        const size_t before = store.container->mainContext().fetch<Note>().size();
        title->setFocus();
        QTest::keyClick(title, key);
        EXPECT_EQ(store.container->mainContext().fetch<Note>().size(), before + 1);
        EXPECT_EQ(page(), QStringLiteral("start"));
    }
}

TEST_F(MeetingRecorderViewTest, RecordingPausingAndStoppingFromTheButtons)
{
    button(QStringLiteral("Start Recording"))->click();
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::recording; }));
    EXPECT_EQ(page(), QStringLiteral("live"));
    EXPECT_TRUE(shows(QStringLiteral("Recording")));
    EXPECT_TRUE(shows(QStringLiteral("Listening\u2026 the transcript appears here a few seconds after people speak.")));
    // Set before any sound is fed, so that the first chunk sent to the recogniser already gets the
    // scripted sentence.
    rig.script->texts = {QStringLiteral("Let's start with the budget."), QStringLiteral("Sounds good to us.")};
    rig.seconds(7, 0.3f, 0.0f);
    rig.seconds(1, 0.0f, 0.3f);
    ASSERT_TRUE(rig.settle([&] { return rig.recorder.entries().size() == 1; }));
    // Blocks of a constant 0.95 / 8 make the meter read 95 percent, so the displayed level is
    // eight times the fed one. This is also the ninth second fed (7 + 1 + 1), which gives the 0:09
    // checked below.
    rig.seconds(1, 0.95f / 8, 0.4f / 8);
    EXPECT_TRUE(shows(QStringLiteral("Let's start with the budget.")));
    EXPECT_TRUE(shows(QStringLiteral("0:09")));
    const auto meters = view->findChildren<LevelMeter*>();
    ASSERT_EQ(meters.size(), 2);
    EXPECT_EQ(meters[0]->accessibleName(), QStringLiteral("You level"));
    EXPECT_EQ(meters[0]->accessibleDescription(), QStringLiteral("95 percent"));
    screenshot("meeting-live");

    button(QStringLiteral("Pause"))->click();
    EXPECT_EQ(rig.kind(), Kind::paused);
    EXPECT_TRUE(shows(QStringLiteral("Paused")));
    EXPECT_EQ(button(QStringLiteral("Pause")), nullptr);
    ASSERT_NE(button(QStringLiteral("Resume")), nullptr);

    button(QStringLiteral("Resume"))->click();
    EXPECT_EQ(rig.kind(), Kind::recording);
    rig.seconds(1, 0.3f);
    // Holds the last chunk in the recogniser. Otherwise the finishing state could be over before
    // its texts and buttons are checked, as shows() itself runs the event loop.
    rig.script->closeGate();
    button(QStringLiteral("Stop"))->click();
    EXPECT_EQ(rig.kind(), Kind::finishing);
    EXPECT_TRUE(shows(QStringLiteral("Finishing transcript\u2026")));
    EXPECT_TRUE(shows(QStringLiteral("Transcribing\u2026")));
    // Stop and Discard stay on the page but are disabled, so button() still finds them.
    EXPECT_FALSE(button(QStringLiteral("Stop"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Discard"))->isEnabled());
    rig.script->openGate();
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::idle; }));
    EXPECT_EQ(page(), QStringLiteral("review"));
    EXPECT_TRUE(shows(QStringLiteral("%1 passages").arg(rig.recorder.entries().size())));
    EXPECT_GE(rig.recorder.entries().size(), 2);
    screenshot("meeting-review");
}

TEST_F(MeetingRecorderViewTest, SavingOpensTheNoteAndShowsTheNoticeAndAFailureShowsAnError)
{
    ModelContext& context = store.container->mainContext();
    QVariant opened;
    NotificationCenter::shared().addObserver(QString(NotificationName::openNote), view.get(),
                                             [&](const QVariant& id) { opened = id; });
    const QString saved = QStringLiteral("Saved \u201CBudget sync\u201D to your notes");
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the store refuses" : "the store writes");
        // Cleared so that the id from the first pass can't pass for one announced in the second.
        opened = QVariant();
        // Set in each pass, since the discard that ends a pass also empties the title.
        rig.recorder.setTitle(QStringLiteral("Budget sync"));
        rig.startRecording();
        rig.seconds(2, 0.3f);
        rig.recorder.stop();
        ASSERT_TRUE(rig.settle([&] { return rig.recorder.completedTranscript().has_value(); }));
        // Switched just before the save, so the recording itself runs the same way in both passes.
        test::setRefusingWrites(context, refused);
        button(QStringLiteral("Save as Meeting Minutes"))->click();

        // Either way the minutes are a note, listed and opened; only a written one is called saved.
        ASSERT_TRUE(opened.isValid());
        // The fetch also finds a note that is not yet written. hasPendingInsert() then tells the
        // two cases apart.
        const auto notes = context.fetch<Note>([&](const Note& note) { return note.id() == opened.toString(); });
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->hasPendingInsert(), refused);
        EXPECT_EQ(page(), QStringLiteral("start"));
        EXPECT_EQ(shows(saved), !refused);
        auto* failure = view->findChild<QLabel*>(QStringLiteral("failureNotice"));
        EXPECT_EQ(failure->isVisibleTo(view.get()), refused);
        if (refused) {
            EXPECT_EQ(failure->text(), context.saveFailure()->message);
            EXPECT_EQ(failure->accessibleName(), QStringLiteral("Saving failed: ") + context.saveFailure()->message);
            screenshot("meeting-save-refused");
            // The store writes it once it can: from then on it is called saved.
            test::setRefusingWrites(context, false);
            // No button is pressed here: the view has to notice the successful save by itself and
            // swap the error for the notice.
            ASSERT_TRUE(context.save());
            EXPECT_TRUE(shows(saved));
            EXPECT_FALSE(failure->isVisibleTo(view.get()));
        }
        // A new recording clears whichever notice the save left behind.
        button(QStringLiteral("Start Recording"))->click();
        EXPECT_FALSE(shows(saved));
        EXPECT_FALSE(failure->isVisibleTo(view.get()));
        ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::recording; }));
        // Brings the recorder back to idle for the next pass without adding a third note.
        rig.recorder.discard();
    }
    EXPECT_EQ(context.fetchCount<Note>(), 2);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(MeetingRecorderViewTest, DiscardAsksFirstAndKeepKeepsTheRecording)
{
    rig.startRecording();
    // Keep has to come first: the second pass needs the recording that it leaves running.
    for (const QString& choice : {QStringLiteral("Keep"), QStringLiteral("Discard Recording")}) {
        button(QStringLiteral("Discard"))->click();
        // The click has already returned, so the confirmation is open without blocking its caller
        // and can be looked up by name.
        auto* dialog = view->findChild<QMessageBox*>(QStringLiteral("discardConfirmation"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->text(), QStringLiteral("Discard this recording?"));
        EXPECT_EQ(dialog->informativeText(), QStringLiteral("The transcript so far will be lost."));
        for (QAbstractButton* b : dialog->buttons())
            if (b->text() == choice)
                b->click();
        QApplication::processEvents();
        // Removes a dialog that may linger after its answer, so the next pass can't find the old
        // one. Deleting nullptr does nothing if it is already gone.
        delete view->findChild<QMessageBox*>(QStringLiteral("discardConfirmation"));
        EXPECT_EQ(rig.kind(), choice == QStringLiteral("Keep") ? Kind::recording : Kind::idle);
    }
    EXPECT_EQ(page(), QStringLiteral("start"));
}

TEST_F(MeetingRecorderViewTest, AFileShowsItsProgressAndTheMenuCommandOpensThePickerOnlyWhenNotRecording)
{
    *rig.fileGateOpen = false;
    pickedFile = QStringLiteral("/recordings/interview.m4a");
    // The fixture's picker answers during the post, so the file is already being transcribed when
    // this returns.
    NotificationCenter::shared().post(QString(NotificationName::transcribeAudioFile));
    ASSERT_EQ(rig.kind(), Kind::transcribingFile);
    EXPECT_EQ(page(), QStringLiteral("file"));
    EXPECT_TRUE(shows(QStringLiteral("Transcribing recording\u2026 0%")));
    // Cancelling also ends the held read, which waits only while the gate is closed and the cancel
    // flag is unset.
    button(QStringLiteral("Cancel"))->click();
    EXPECT_EQ(rig.kind(), Kind::idle);
    // Lets a late result of the cancelled file arrive now and not in the middle of the recording
    // started next.
    rig.drain();

    rig.startRecording();
    // pickedFile is still set, so a command that was obeyed would have a file to work on and would
    // show in the state.
    NotificationCenter::shared().post(QString(NotificationName::transcribeAudioFile));
    EXPECT_EQ(rig.kind(), Kind::recording) << "ignored while recording";
}

TEST_F(MeetingRecorderViewTest, TheRecordingPickerGoesWithTheWindowAndTranscribesNothing)
{
    // An empty picker callback makes the view open its own dialog, which the fixture's ready
    // answer normally avoids. The assignment also destroys the view made in SetUp.
    view = std::make_unique<MeetingRecorderView>(rig.recorder, store.container->mainContext(),
                                                 MeetingRecorderView::Environment{[] { return true; }, [] { return true; }, {}, {}});
    view->show();
    QPointer<QWidget> picker;
    // Has to be in place before the click, because the answer is given while the dialog is open.
    const test::ModalAnswer closeTheWindow([&](QWidget* modal) {
        picker = modal;
        EXPECT_NE(modal, nullptr);
        // Destroys the window in the middle of its own button's click. Nothing after that click
        // may touch the view, so the checks use the picker pointer and the rig.
        view.reset();
    });
    button(QStringLiteral("Transcribe a Recording\u2026"))->click();
    ASSERT_TRUE(closeTheWindow.wait());
    // QPointer turns null when its widget is destroyed, so this shows that the dialog did not
    // outlive the window.
    EXPECT_TRUE(picker.isNull());
    EXPECT_EQ(rig.kind(), Kind::idle);
}

TEST_F(MeetingRecorderViewTest, AFailureShowsItsMessageAndTheTitleIsBoundBothWays)
{
    // Set before Start is pressed, so the scripted microphone refuses when the recorder tries to
    // open it.
    rig.microphone->failStart = true;
    QLineEdit* title = view->findChild<QLineEdit*>();
    // Typing covers the way from the field to the recorder. The discard at the end covers the way
    // back, where the recorder's emptied title must clear the field.
    QTest::keyClicks(title, QStringLiteral("Retro"));
    EXPECT_EQ(rig.recorder.title(), QStringLiteral("Retro"));
    button(QStringLiteral("Start Recording"))->click();
    ASSERT_TRUE(rig.settle([&] { return rig.kind() == Kind::failed; }));
    EXPECT_TRUE(shows(QStringLiteral("No microphone was found.")));
    // A screen reader hears what failed and what the box says.
    QLabel* failure = view->findChild<QLabel*>(QStringLiteral("failureNotice"));
    ASSERT_NE(failure, nullptr);
    // Asks the accessibility interface and not the label, because the name carries the "Recording
    // failed: " prefix that the visible text leaves out.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(failure)->text(QAccessible::Name),
              QStringLiteral("Recording failed: No microphone was found."));
    rig.recorder.discard();
    EXPECT_TRUE(view->findChild<QLineEdit*>()->text().isEmpty());
}

} // namespace
} // namespace pellora
