// The voice note's overlay and toolbar button, and the read-aloud controls, as widgets over a
// scripted dialogue and player: what each state shows, what each control does. Draws the
// overlay while it listens into PELLORA_VOICE_OVERLAY_PNG, and with a save the store refused into
// PELLORA_VOICE_SAVE_REFUSED_PNG, when they name a file.
#include "speech/voice/FakeVoiceWorld.h"

#include "base/Color.h"
#include "base/Settings.h"
#include "base/views/DarkPalette.h"
#include "base/views/DrawnSymbol.h"
#include "base/views/SymbolIcon.h"
#include "platform/DesktopPreferences.h"
#include "platform/SilentAudioOutput.h"
#include "speech/WhisperModelService.h"
#include "speech/readaloud/ReadAloudPlayer.h"
#include "speech/views/ListenButton.h"
#include "speech/views/ReadAloudBar.h"
#include "speech/views/VoiceAgentOverlay.h"
#include "speech/views/VoiceToolbarButton.h"
#include "speech/views/WaveformBars.h"
#include "speech/voice/VoiceAgentService.h"
#include "store/Note.h"
#include "support/AppPaletteSwitch.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/ScriptedSynthesisEngine.h"
#include "support/StandInSettingsPortal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace pellora {
namespace {

using Kind = VoiceAgentState::Kind;
using test::FakeVoiceWorld;
using test::said;

// Places the overlay on a real host window over a scripted dialogue. Tests step the dialogue with
// the world's held promises and settle(), then read the overlay's widgets.
class VoiceOverlayTest : public ::testing::Test {
protected:
    VoiceOverlayTest()
    {
        host.resize(900, 700);
        host.show();
    }

    VoiceAgentOverlay& overlay()
    {
        // Built at the first call and not in the constructor, so a test can bring the agent into a
        // state first; the overlay must then show a state it did not see begin.
        if (!m_overlay)
            m_overlay = std::make_unique<VoiceAgentOverlay>(agent, &host);
        m_overlay->show();
        return *m_overlay;
    }
    // Goes through overlay(), so asking for a label also builds and shows the overlay if that has
    // not happened yet.
    QLabel* label(const char* name) { return overlay().findChild<QLabel*>(QString::fromLatin1(name)); }
    // Asks whether the widget would be seen if the host is, so the answer follows the overlay's
    // own hiding and showing and not that of the host window.
    bool shows(QWidget* widget) { return widget->isVisibleTo(&host); }

    FakeVoiceWorld world;
    VoiceAgentService agent{world.ports()};
    QWidget host;
    // The host is the overlay's Qt parent, yet this pointer owns it. Being declared last, it is
    // destroyed first and takes itself off the host's children, so the host does not delete it
    // again; the agent it refers to is also still alive then.
    std::unique_ptr<VoiceAgentOverlay> m_overlay;
};

TEST_F(VoiceOverlayTest, eachStateShowsItsOwnParts)
{
    // Set before the start, so the permission question stays open and the agent can be looked at
    // in its preparing state.
    world.holdPermission = true;
    agent.start();
    world.settle();
    VoiceAgentOverlay& view = overlay();
    const auto waveform = view.findChild<WaveformBars*>();
    const auto working = view.findChild<QProgressBar*>();
    EXPECT_EQ(label("voiceStatus")->text(), QStringLiteral("Getting ready…"));
    EXPECT_FALSE(shows(waveform));
    EXPECT_FALSE(shows(working));
    EXPECT_FALSE(shows(view.nextButton()));
    EXPECT_TRUE(shows(view.cancelButton()));
    EXPECT_EQ(view.geometry(), host.rect()) << "the overlay covers the content";

    // The answer must be added before finish(), because a finished promise takes no more results.
    // settle() then lets the agent act on it.
    world.permissions[0].promise->addResult(true);
    world.permissions[0].promise->finish();
    world.settle();
    ASSERT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningBody));
    EXPECT_TRUE(shows(waveform));
    EXPECT_TRUE(shows(view.nextButton()));
    EXPECT_FALSE(shows(working));

    view.nextButton()->click(); // the take is held: the transcription works
    world.settle();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::processingBody));
    EXPECT_TRUE(shows(working));
    EXPECT_FALSE(shows(waveform));
    EXPECT_FALSE(shows(view.nextButton()));
    EXPECT_FALSE(shows(label("voiceError")));

    // An outcome with no text but an error sentence. The overlay puts its own words in front of
    // it, stops showing work and keeps Cancel as the way back to idle.
    world.heldTakes[0].promise->addResult(TakeOutcome{{}, QStringLiteral("Whisper model is not loaded")});
    world.heldTakes[0].promise->finish();
    world.settle();
    EXPECT_TRUE(shows(label("voiceError")));
    EXPECT_EQ(label("voiceError")->text(), QStringLiteral("Transcription error: Whisper model is not loaded"));
    EXPECT_FALSE(shows(working));
    EXPECT_TRUE(shows(view.cancelButton()));

    view.cancelButton()->click();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
}

TEST_F(VoiceOverlayTest, aNoteTheStoreCannotWriteYetShowsTheStoresSentenceNotSaved)
{
    const QString refusal = QStringLiteral("Your changes couldn’t be saved because your notes store is read-only. "
                                           "They’re kept and will be saved as soon as it can be written to.");
    // The returned sentence stands for a store that refused the write, and the overlay must show
    // it word for word.
    agent.setOnNoteSaved([&](std::unique_ptr<Note>) { return std::optional(refusal); });
    world.takes = {said("buy milk")};
    agent.start();
    world.settle();
    overlay();
    // Held from here on, after the opening prompt has passed. The closing prompt then keeps the
    // agent from going idle, which leaves time to look at the refusal; releasing it below ends the
    // dialogue.
    world.holdPrompts = true;
    world.endOfSpeech();
    world.settle();
    EXPECT_TRUE(shows(label("voiceError")));
    EXPECT_EQ(label("voiceError")->text(), refusal);
    // The note is kept but not written, so the status must not claim that it was saved.
    EXPECT_NE(label("voiceStatus")->text(), QStringLiteral("Saved"));
    const QString path = qEnvironmentVariable("PELLORA_VOICE_SAVE_REFUSED_PNG");
    if (!path.isEmpty()) {
        EXPECT_TRUE(host.grab().save(path));
    }
    world.releaseHeldPrompts();
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
}

TEST_F(VoiceOverlayTest, keysAndTheMicrophoneWarning)
{
    agent.start();
    world.settle();
    VoiceAgentOverlay& view = overlay();
    // There is no warning at first: the missing sound has to last a while, which is why the next
    // line waits for up to two seconds.
    EXPECT_EQ(view.audioLevel(), QString());
    ASSERT_TRUE(test::processEventsUntil([&] { return !view.audioLevel().isEmpty(); }, 2000));
    EXPECT_EQ(label("voiceWarning")->text(), QStringLiteral("No sound from the microphone"));
    EXPECT_TRUE(shows(label("voiceWarning")));
    // A hair above the -160 dB that a block of zeros gives. Any signal at all, however faint,
    // shows that the microphone works and takes the warning away.
    world.powerDB = -159.9f;
    ASSERT_TRUE(test::processEventsUntil([&] { return view.audioLevel().isEmpty(); }, 2000));
    EXPECT_FALSE(shows(label("voiceWarning")));

    // The key is sent to the Cancel button on purpose: even there Return must finish the take and
    // not cancel it, while Escape ends the dialogue.
    QTest::keyClick(view.cancelButton(), Qt::Key_Return);
    world.settle();
    EXPECT_EQ(world.transcriptions, 1) << "Return acts as Next";
    QTest::keyClick(view.cancelButton(), Qt::Key_Escape);
    EXPECT_EQ(agent.state(), VoiceAgentState::of(Kind::idle));
}

TEST_F(VoiceOverlayTest, previewShowsTheNoteBeingBuilt)
{
    world.style = VoiceNoteStyle::guided;
    // One take for each of the five turns below: title, body, two tags and a colour. After the
    // fifth the agent waits for a command, with the whole note in the preview.
    world.takes = {said("Groceries"), said("milk and eggs"), said("tag work"), said("tag weekend"), said("green")};
    agent.start();
    world.settle();
    for (int turn = 0; turn < 5; ++turn) {
        world.endOfSpeech();
        world.settle();
    }
    ASSERT_EQ(agent.state(), VoiceAgentState::of(Kind::listeningCommand));
    VoiceAgentOverlay& view = overlay();
    QStringList names;
    // The parts of the preview are found by their accessible names, which say what each one is, as
    // in "Title: Groceries". Hidden labels are left out, so a part that exists but is not shown
    // fails the test.
    for (const QLabel* each : view.findChildren<QLabel*>())
        if (!each->accessibleName().isEmpty() && shows(const_cast<QLabel*>(each)))
            names << each->accessibleName();
    EXPECT_TRUE(names.contains(QStringLiteral("Title: Groceries"))) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Body: milk and eggs")));
    EXPECT_TRUE(names.contains(QStringLiteral("Tag Work")));
    EXPECT_TRUE(names.contains(QStringLiteral("Tag Weekend")));
    EXPECT_TRUE(names.contains(QStringLiteral("Color: Green")));

    const QString path = qEnvironmentVariable("PELLORA_VOICE_OVERLAY_PNG");
    if (!path.isEmpty()) {
        // The condition never holds, so this simply runs the event loop for the full 700 ms.
        test::processEventsUntil([] { return false; }, 700); // the bars swing a little
        EXPECT_TRUE(host.grab().save(path));
    }
}

// Whether every pixel the button's symbol covers is red (none, for an empty symbol).
bool symbolIsRed(const QToolButton& button)
{
    // In this format the colour is not multiplied by the alpha, so a faded red still reads as full
    // red and the limits below hold on either beat of the pulse.
    const QImage symbol = button.icon().pixmap(button.iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < symbol.height(); ++y) {
        for (int x = 0; x < symbol.width(); ++x) {
            const QColor pixel = symbol.pixelColor(x, y);
            // Faint edge pixels are passed over, since their colour is too coarsely rounded to
            // judge.
            if (pixel.alpha() < 64)
                continue;
            ++covered;
            // One pixel off the red is enough to fail: (200, 40, 40) passes, while a grey of (200,
            // 200, 200) does not.
            if (pixel.red() < 160 || pixel.green() > 90 || pixel.blue() > 90)
                return false;
        }
    }
    return covered > 0;
}

// The voice-note button's world: a voice agent over the fake devices and a model service whose
// Documents folder is empty (no model downloaded).
struct VoiceButtonWorld {
    // Static because it runs while the members are still being set up; it needs nothing but the
    // folder it is given.
    static WhisperModelService::Environment inFolder(const QTemporaryDir& folder)
    {
        WhisperModelService::Environment environment;
        environment.documentsFolder = folder.path();
        return environment;
    }

    FakeVoiceWorld world;
    VoiceAgentService agent{world.ports()};
    QTemporaryDir documents;
    // Must stay below documents, whose path it is built from. In this order the folder also
    // outlasts the service and is removed after it.
    WhisperModelService models{inFolder(documents)};
};

TEST(VoiceToolbarButtonTest, showsTheStateAndRunsTheWindowsAction)
{
    VoiceButtonWorld voice;
    auto& [world, agent, documents, models] = voice;
    int pressed = 0;
    VoiceToolbarButton button(agent, models, [&] { ++pressed; });
    EXPECT_EQ(button.text(), QStringLiteral("Voice Note"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Download Whisper model in Settings to enable voice dictation"));
    // Without a model the button stays usable and the click still runs the window's action; the
    // tooltip says what is needed.
    EXPECT_TRUE(button.isEnabled());
    button.click();
    EXPECT_EQ(pressed, 1);

    // Started on the agent directly, without a click, so the new text and the pulse prove that the
    // button follows the agent's state.
    agent.start();
    world.settle();
    EXPECT_EQ(button.text(), QStringLiteral("Stop Voice Note"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Stop Voice Note"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Stop voice dictation"));
    EXPECT_TRUE(button.isPulsing());
    // The stop look is red in its symbol as well as its title, also on the faded beat.
    EXPECT_TRUE(symbolIsRed(button));
    // Long enough for the pulse to move on, so the symbol is looked at a second time at another
    // moment of the beat.
    test::processEventsUntil([] { return false; }, 700);
    EXPECT_TRUE(symbolIsRed(button));
    // Ends the movement but not the meaning: the button still shows the red stop symbol while the
    // agent runs.
    button.setReduceMotion(true);
    EXPECT_FALSE(button.isPulsing());
    EXPECT_TRUE(symbolIsRed(button));
    agent.stop();
    EXPECT_EQ(button.text(), QStringLiteral("Voice Note"));
    EXPECT_FALSE(symbolIsRed(button));
}

// The voice-note button over a desktop whose settings portal, on a private bus, announces that
// it wants less motion: the listening pulse stops without the app being restarted.
TEST(VoiceToolbarButtonTest, stopsPulsingWhenTheDesktopAsksForLessMotion)
{
    test::PrivateBus bus;
    // Without a bus daemon there is no portal to listen to, so the test is skipped and not failed.
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    test::StandInSettingsPortal portal(bus.address());
    ASSERT_TRUE(portal.isServing());
    // Set before the preferences are created, so they start with motion allowed and the pulse can
    // be seen running first.
    portal.preset(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("motion-client"));
    {
        // The inner block destroys the preferences and the button before the named connection is
        // closed below.
        DesktopPreferences preferences(client);
        VoiceButtonWorld voice;
        auto& [world, agent, documents, models] = voice;
        VoiceToolbarButton button(agent, models, [] {});
        // Passes each change of the desktop's wish on to the button for as long as the test runs.
        preferences.followMotion(&button, [&button](bool reduce) { button.setReduceMotion(reduce); });
        agent.start();
        world.settle();
        ASSERT_TRUE(button.isPulsing());

        // The value is sent as an unsigned number, 1 for less motion and 0 for no wish. The long
        // limit of 30 seconds is used up only if the change never arrives.
        portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"), 1u);
        EXPECT_TRUE(test::processEventsUntil([&] { return !button.isPulsing(); }, 30'000)) << "still pulsing";
        portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"), 0u);
        EXPECT_TRUE(test::processEventsUntil([&] { return button.isPulsing(); }, 30'000)) << "the pulse is back";
        agent.stop();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("motion-client"));
}

// Where the icon theme has no microphone, the voice note's microphones are drawn, in the text
// colour of the look shown, never the style's loudspeaker.
class WithoutIconTheme : public ::testing::Test {
protected:
    WithoutIconTheme()
    {
        // Pointing the theme search at an empty folder makes icon lookups fail, so the drawn
        // symbols have to step in.
        QIcon::setThemeSearchPaths({empty.path()});
        QIcon::setFallbackSearchPaths({});
    }
    ~WithoutIconTheme() override
    {
        // The search paths belong to the whole process, so leaving them empty would change the
        // icons of the tests that run later.
        QIcon::setThemeSearchPaths(themePaths);
        QIcon::setFallbackSearchPaths(fallbackPaths);
    }

    static QImage image(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }
    // The most opaque pixel's colour: what the symbol is drawn in.
    static QColor inkOf(const QImage& picture)
    {
        // Starts fully transparent, so an empty picture gives a colour of alpha 0, which drawnIn
        // below turns down.
        QColor ink(0, 0, 0, 0);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y).alpha() > ink.alpha())
                    ink = picture.pixelColor(x, y);
        return ink;
    }

    QTemporaryDir empty;
    // Read while the members are set up, before the constructor's body replaces the paths; the
    // destructor needs the old values.
    const QStringList themePaths = QIcon::themeSearchPaths();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
};

TEST_F(WithoutIconTheme, theMicrophonesAreDrawnNotTheLoudspeaker)
{
    // A precondition: if the theme still offered a microphone, the checks below would not reach
    // the drawn symbols.
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("audio-input-microphone")));
    const QImage speaker = image(QApplication::style()->standardIcon(QStyle::SP_MediaVolume).pixmap(28, 28));
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    for (const char* name : {"mic", "mic.fill", "mic.slash", "mic.circle.fill"}) {
        SCOPED_TRACE(name);
        const QImage shown = image(symbolIcon(QString::fromLatin1(name)).pixmap(28, 28));
        EXPECT_NE(shown, speaker);
        // Pixel for pixel the drawn symbol in the active text colour, so a wrong colour fails as
        // well as a wrong shape.
        EXPECT_EQ(shown, image(drawnSymbolPixmap(QString::fromLatin1(name), 28, text)));
    }
}

TEST_F(WithoutIconTheme, theOverlaysMicrophoneAndTheIdleButtonFollowASwitchToDark)
{
    VoiceButtonWorld voice;
    auto& [world, agent, documents, models] = voice;
    VoiceToolbarButton button(agent, models, [] {});
    VoiceAgentOverlay overlay(agent, nullptr);
    auto* microphone = overlay.findChild<QLabel*>(QStringLiteral("voiceMicrophone"));
    ASSERT_NE(microphone, nullptr);

    // Allows 40 steps per channel for smoothing and asks for nearly solid ink. Black text
    // therefore cannot pass for white, nor a faint trace for a symbol.
    const auto drawnIn = [](const QImage& picture, const QColor& colour) {
        const QColor ink = inkOf(picture);
        return ink.alpha() > 200 && std::abs(ink.red() - colour.red()) < 40 && std::abs(ink.green() - colour.green()) < 40
            && std::abs(ink.blue() - colour.blue()) < 40;
    };
    const QColor light = QApplication::palette().color(QPalette::WindowText);
    EXPECT_TRUE(drawnIn(image(microphone->pixmap()), light));
    EXPECT_TRUE(drawnIn(image(button.icon().pixmap(button.iconSize())), light));
    {
        // The palette switch lasts until the end of this block. The text colour is read after it,
        // and both symbols must already have been redrawn, although neither widget was built
        // again.
        const test::AppPaletteSwitch dark(test::AppPaletteSwitch::dark());
        const QColor shownText = QApplication::palette().color(QPalette::WindowText);
        EXPECT_TRUE(drawnIn(image(microphone->pixmap()), shownText)) << "the overlay's microphone";
        EXPECT_TRUE(drawnIn(image(button.icon().pixmap(button.iconSize())), shownText)) << "the idle button";
    }
}

// The overlay's Cancel shows its cross on its disc as clearly in the dark look as in the light.
TEST_F(WithoutIconTheme, theOverlaysCancelCrossStandsOutOnItsDiscInEitherLook)
{
    VoiceButtonWorld voice;
    VoiceAgentOverlay overlay(voice.agent, nullptr);
    QPushButton* cancel = overlay.cancelButton();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Filled in just for the dark pass and destroyed at the end of each turn of the loop. The
        // same button goes through both looks, so its icon has to follow the switch.
        std::optional<test::AppPaletteSwitch> look;
        if (dark)
            look.emplace(darkPalette());
        const QImage symbol = image(cancel->icon().pixmap(cancel->iconSize()));
        const int side = symbol.width();
        // The strokes of the cross meet in the centre, and an eighth of the way down the middle
        // column there is bare disc: with a side of 32 the points are (16, 16) and (16, 4).
        const QColor cross = symbol.pixelColor(side / 2, side / 2);
        const QColor disc = symbol.pixelColor(side / 2, side / 8);
        // If the second point missed the disc, the contrast would be measured against nothing, so
        // the test stops here instead.
        ASSERT_EQ(disc.alpha(), 255);
        EXPECT_GE(Color::contrastRatio(cross, disc), 4.5) << cross.name().toStdString() << " on " << disc.name().toStdString();
    }
}

class ReadAloudControlsTest : public ::testing::Test {
protected:
    ReadAloudControlsTest()
    {
        // The speed is kept in the shared settings. It is cleared before the player is built, so
        // the bar begins at Normal, and again afterwards, so the choice of Faster does not reach
        // other tests.
        Settings::shared().remove(SettingsKey::readAloudSpeed);
        ReadAloudPlayer::Environment environment;
        environment.engine = std::make_shared<test::ScriptedSynthesisEngine>();
        // The lambda holds its own share of the clock, so outputs can be made for as long as the
        // player keeps the environment.
        environment.makeOutput = [clock = clock] { return std::make_unique<SilentAudioOutput>(clock); };
        player = std::make_unique<ReadAloudPlayer>(environment);
    }
    ~ReadAloudControlsTest() override { Settings::shared().remove(SettingsKey::readAloudSpeed); }

    std::shared_ptr<VirtualAudioClock> clock = std::make_shared<VirtualAudioClock>();
    std::unique_ptr<ReadAloudPlayer> player;
};

TEST_F(ReadAloudControlsTest, barDrivesThePlayerAndFollowsIt)
{
    ReadAloudBar bar(*player);
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Read aloud controls"));
    EXPECT_EQ(bar.previousButton()->accessibleName(), QStringLiteral("Previous paragraph"));
    EXPECT_EQ(bar.nextButton()->accessibleName(), QStringLiteral("Next paragraph"));
    EXPECT_EQ(bar.stopButton()->accessibleName(), QStringLiteral("Stop reading"));
    EXPECT_EQ(bar.speedMenu()->accessibleName(), QStringLiteral("Reading speed"));
    EXPECT_EQ(bar.speedMenu()->text(), QStringLiteral("Normal"));

    // Two lines of text give two passages, so Next can move to index 1 and Previous back to 0.
    player->start(QStringLiteral("n"), QStringLiteral("T"), ReadAloudPlayer::passages(QString(), QStringLiteral("a\nb")));
    EXPECT_EQ(bar.pauseButton()->accessibleName(), QStringLiteral("Pause reading"));
    // One button serves both ways: its accessible name tells what the next click will do, so it
    // changes together with the player's state.
    bar.pauseButton()->click();
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(bar.pauseButton()->accessibleName(), QStringLiteral("Resume reading"));
    bar.pauseButton()->click();
    EXPECT_FALSE(player->isPaused());
    bar.nextButton()->click();
    EXPECT_EQ(player->index(), 1);
    bar.previousButton()->click();
    EXPECT_EQ(player->index(), 0);

    const QList<QAction*> speeds = bar.speedMenu()->menu()->actions();
    ASSERT_EQ(speeds.size(), 4);
    EXPECT_EQ(speeds[3]->text(), QStringLiteral("Faster"));
    // Triggering the action stands for choosing it in the menu. The player's speed, the menu's
    // text and the check mark must all agree afterwards.
    speeds[3]->trigger();
    EXPECT_EQ(player->speed(), ReadAloudSpeed::faster);
    EXPECT_EQ(bar.speedMenu()->text(), QStringLiteral("Faster"));
    EXPECT_TRUE(speeds[3]->isChecked());

    bar.stopButton()->click();
    EXPECT_FALSE(player->isActive());
}

TEST_F(ReadAloudControlsTest, controlSideFollowsTheTextSizeWithinItsBounds)
{
    // The side is kept between 44 and 68: 80 is cut to 68, 40 is raised to 44, and values inside
    // or on the bounds pass unchanged.
    const std::pair<double, double> rows[] = {{80, 68}, {40, 44}, {48, 48}, {44, 44}, {68, 68}};
    for (const auto& [scaled, side] : rows)
        EXPECT_EQ(ReadAloudBar::controlSide(scaled), side) << scaled;
    ReadAloudBar bar(*player);
    bar.setScaledSide(80);
    EXPECT_EQ(bar.pauseButton()->size(), QSize(68, 68));
    // The pause symbol takes half of the limited side, 68 / 2 = 34, not of the 80 asked for. The
    // symbol of Next is smaller.
    EXPECT_EQ(bar.pauseButton()->iconSize(), QSize(34, 34));
    EXPECT_EQ(bar.nextButton()->iconSize(), QSize(27, 27));
}

TEST_F(ReadAloudControlsTest, barFollowsASwitchBetweenLightAndDark)
{
    ReadAloudBar bar(*player);
    bar.show();
    const QString lightAccent = QApplication::palette().color(QPalette::Highlight).name();
    // The style sheet carries the accent as a written-out colour, which does not follow the
    // palette by itself, so the bar has to write it anew at each switch.
    EXPECT_TRUE(bar.pauseButton()->styleSheet().contains(lightAccent));
    const QPalette dark = test::AppPaletteSwitch::dark();
    {
        const test::AppPaletteSwitch switched(dark);
        const QColor accent = dark.color(QPalette::Highlight);
        EXPECT_TRUE(bar.pauseButton()->styleSheet().contains(accent.name())) << bar.pauseButton()->styleSheet().toStdString();
        // The speed menu uses the same accent at 15 percent opacity, spelled out from its three
        // channels.
        EXPECT_TRUE(bar.speedMenu()->styleSheet().contains(
            QStringLiteral("rgba(%1,%2,%3,0.15)").arg(accent.red()).arg(accent.green()).arg(accent.blue())));
        // The strip itself is painted from the palette.
        const QImage picture = bar.grab().toImage();
        // Two pixels in from the left edge at half height, where the strip's own background shows.
        EXPECT_EQ(picture.pixelColor(2, picture.height() / 2).rgb(), dark.color(QPalette::AlternateBase).rgb());
    }
    // The switch ended with the block above, so the bar must also find its way back to the light
    // accent.
    EXPECT_TRUE(bar.pauseButton()->styleSheet().contains(lightAccent));
}

TEST_F(ReadAloudControlsTest, listenButtonFlipsBetweenListenAndStop)
{
    // Both buttons share one player, so at most one answer is read at a time, and each button
    // tells by its own id whether that is its answer.
    ListenButton first(*player, QStringLiteral("a1"), QStringLiteral("First [1] answer."));
    ListenButton second(*player, QStringLiteral("a2"), QStringLiteral("Second answer."));
    EXPECT_EQ(first.text(), QStringLiteral("Listen"));
    EXPECT_EQ(first.accessibleName(), QStringLiteral("Listen to this answer"));
    first.click();
    EXPECT_EQ(first.text(), QStringLiteral("Stop"));
    EXPECT_EQ(first.accessibleName(), QStringLiteral("Stop reading this answer"));
    // The reference mark "[1]" is not spoken. Just the mark is cut out, so the spaces on either
    // side of it remain as two.
    EXPECT_EQ(player->currentPassages()[0].spoken, QStringLiteral("First  answer."));
    // Starting the second answer takes the player over from the first, whose button must return to
    // Listen without being clicked.
    second.click();
    EXPECT_EQ(first.text(), QStringLiteral("Listen"));
    EXPECT_EQ(second.text(), QStringLiteral("Stop"));
    // A click on the button whose answer is being read stops the player altogether and does not
    // start the answer again.
    second.click();
    EXPECT_EQ(second.text(), QStringLiteral("Listen"));
    EXPECT_FALSE(player->isActive());
}

} // namespace
} // namespace pellora
