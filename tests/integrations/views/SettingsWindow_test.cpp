/*
 * Runs the Settings window on fake services and checks that its controls store settings or call a
 * service, and that its texts follow. A test fills the fixture, calls open(), then clicks or
 * drives a fake and reads the widgets. The fakes signal within the call, so their effects are read
 * at once; store counts, transfers and the index rebuild need the event loop and are awaited with
 * processEventsUntil. Results share one sheet, which a test closes before it looks for the next.
 */
#include "integrations/views/SettingsWindow.h"

#include "base/NotificationNames.h"
#include "integrations/LibraryActions.h"
#include "integrations/views/AIModelTab.h"
#include "integrations/views/AboutTab.h"
#include "integrations/views/DataTab.h"
#include "integrations/views/GeneralTab.h"
#include "integrations/views/ResultSheet.h"
#include "integrations/views/VoiceTab.h"
#include "integrations/views/FakeSettingsServices.h"
#include "store/Chunk.h"
#include "store/Note.h"
#include "store/chunking/ChunkingService.h"
#include "support/EventLoop.h"
#include "support/ModalAnswer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace pellora {
namespace {

// The name assistive technology reads for a widget.
QString heardName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface gives an empty name, so the comparison fails
    // instead of the test crashing.
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

class SettingsWindowTest : public testing::Test {
protected:
    test::SettingsFixture fixture;
    ModelContext& context = fixture.container->mainContext();
    // Declared last so that it is destroyed first: its services hold the fixture's address.
    std::unique_ptr<SettingsWindow> window;

    // Does not show the window. Whatever the tabs should find on opening has to be in the fixture
    // before this call.
    SettingsWindow& open()
    {
        window = std::make_unique<SettingsWindow>(fixture.services());
        return *window;
    }
    // Asks whether the widget itself was hidden, not whether it is on screen. isVisible() would be
    // false for everything in a window not yet shown and for pages of tabs that are not selected.
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }
    // A closed sheet gives a default result, so an old one cannot pass for new. It goes by
    // isVisible(), which is why tests using it show the window first.
    SettingsResult shownResult() const
    {
        return window->resultSheet()->isVisible() ? window->resultSheet()->result() : SettingsResult {};
    }
};

TEST_F(SettingsWindowTest, FiveTabsInAFixedWindowAndOneResultSheet)
{
    SettingsWindow& settings = open();
    settings.show();
    EXPECT_EQ(settings.size(), QSize(500, 560));
    QStringList titles;
    for (int i = 0; i < settings.tabs()->count(); ++i)
        titles << settings.tabs()->tabText(i);
    EXPECT_EQ(titles, (QStringList { "General", "AI Model", "Voice", "Data", "About" }));
    EXPECT_EQ(settings.selectedTab(), SettingsTab::general);

    settings.report({ true, QStringLiteral("Export Failed"), QStringLiteral("The disk is full.") });
    // Reported while the first result is still open: the sheet is reused and the later result
    // replaces the earlier one.
    settings.report({ false, QStringLiteral("Import Complete"), QStringLiteral("Imported 1 note.") });
    ASSERT_TRUE(settings.resultSheet()->isVisible());
    EXPECT_EQ(settings.resultSheet()->titleLabel()->text(), QStringLiteral("Import Complete"));
    EXPECT_EQ(settings.resultSheet()->messageLabel()->text(), QStringLiteral("Imported 1 note."));
    settings.resultSheet()->okButton()->click();
    EXPECT_FALSE(settings.resultSheet()->isVisible());
}

TEST_F(SettingsWindowTest, GeneralTabWritesTheSettingsOthersRead)
{
    fixture.settings.setValue(QStringLiteral("appearanceMode"), QStringLiteral("Dark"));
    // Shown as 15 below: the fraction is cut off, where rounding would give 16.
    fixture.settings.setMacNoteTextSize(15.9);
    GeneralTab& general = *open().generalTab();

    EXPECT_TRUE(general.appearanceButton(QStringLiteral("system"))->isChecked()) << "\"Dark\" is not \"dark\"";
    EXPECT_TRUE(general.textSizeCaption()->text().startsWith(QStringLiteral("Note text is shown at 15 points. You can also press ")));
    // The key is written with the minus sign U+2212, not with a hyphen.
    EXPECT_TRUE(general.textSizeCaption()->text().endsWith(QStringLiteral("+\u2212 while reading a note.")));

    general.appearanceButton(QStringLiteral("dark"))->click();
    general.appearanceButton(QStringLiteral("dark"))->click();
    general.appearanceButton(QStringLiteral("system"))->click();
    // Three clicks, two entries: the second click on Dark changes nothing and is not applied
    // again.
    EXPECT_EQ(fixture.appearancesApplied, (QStringList { "dark", "system" }));
    EXPECT_EQ(fixture.settings.value(QStringLiteral("appearanceMode")).toString(), QStringLiteral("system"));

    general.textSizeSlider()->setValue(22);
    EXPECT_EQ(fixture.settings.macNoteTextSize(), 22.0);
    EXPECT_TRUE(general.textSizeCaption()->text().startsWith(QStringLiteral("Note text is shown at 22 points.")));
    general.textSizeSlider()->setValue(99);
    // The slider limits 99 to its maximum of 36, and the limited value is what gets stored.
    EXPECT_EQ(fixture.settings.macNoteTextSize(), 36.0);

    // Nothing was stored for this switch, so it starts on by default.
    ASSERT_TRUE(general.searchToggle()->isChecked());
    general.searchToggle()->click();
    EXPECT_FALSE(fixture.settings.spotlightIndexingEnabled());
    // Switching off asks for the existing search entries to be removed.
    EXPECT_EQ(fixture.searchRemovals, 1);
    general.searchToggle()->click();
    EXPECT_TRUE(fixture.settings.spotlightIndexingEnabled());
    EXPECT_EQ(fixture.searchRemovals, 1) << "switching on adds nothing here";
}

// A screen reader checks a segmented choice with its Toggle action, which clicks nothing: the
// choice must be applied and stored as a click would.
TEST_F(SettingsWindowTest, SegmentedChoicesActOnTheAccessibleToggle)
{
    SettingsWindow& settings = open();
    // The order of the cases matters, because each button must be unchecked when its turn comes:
    // dark follows the default, light follows dark, and quick, itself the default, comes after
    // guided.
    const struct {
        const char* key;
        const char* value;
        std::function<QAbstractButton*(const char*)> button;
    } cases[] = {
        {"appearanceMode", "dark", [&](const char* v) { return settings.generalTab()->appearanceButton(QString::fromLatin1(v)); }},
        {"appearanceMode", "light", [&](const char* v) { return settings.generalTab()->appearanceButton(QString::fromLatin1(v)); }},
        {"voiceNoteStyle", "guided", [&](const char* v) { return settings.voiceTab()->styleButton(QString::fromLatin1(v)); }},
        {"voiceNoteStyle", "quick", [&](const char* v) { return settings.voiceTab()->styleButton(QString::fromLatin1(v)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        QAbstractButton* button = c.button(c.value);
        ASSERT_NE(button, nullptr);
        // Toggling a button that is already checked would prove nothing about what gets stored.
        ASSERT_FALSE(button->isChecked());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        // Checked first because doAction() with a name the widget does not offer would simply do
        // nothing.
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(fixture.settings.value(QString::fromLatin1(c.key)).toString(), QString::fromLatin1(c.value));
    }
    // The two voice styles add no entry, so only an appearance choice applies an appearance.
    EXPECT_EQ(fixture.appearancesApplied, (QStringList{"dark", "light"}));
}

TEST_F(SettingsWindowTest, GeneralTabFollowsTextSizeChangesMadeElsewhere)
{
    fixture.settings.setMacNoteTextSize(15);
    GeneralTab& general = *open().generalTab();
    // View ▸ Bigger Note Text while the window is open: the slider and the caption follow.
    fixture.settings.setMacNoteTextSize(16);
    EXPECT_EQ(general.textSizeSlider()->value(), 16);
    EXPECT_TRUE(general.textSizeCaption()->text().startsWith(QStringLiteral("Note text is shown at 16 points.")));
    fixture.settings.setMacNoteTextSize(20.7);
    // The slider holds whole numbers, so 20.7 is shown as 20.
    EXPECT_EQ(general.textSizeSlider()->value(), 20);
    // Moving the slider from code emits its change signal as well; storing on that signal would
    // turn 20.7 into 20.
    EXPECT_EQ(fixture.settings.macNoteTextSize(), 20.7) << "showing the size never rewrites it";
}

TEST_F(SettingsWindowTest, GeneralTabCountsFollowTheStore)
{
    GeneralTab& general = *open().generalTab();
    EXPECT_EQ(general.notesCount()->text(), QStringLiteral("0"));
    std::vector<Note*> notes;
    for (const char* body : { "One. Two.", "Three", "Binned" }) {
        // insert() takes ownership and returns a plain pointer, which the test keeps in order to
        // change the notes afterwards.
        notes.push_back(context.insert(std::make_unique<Note>(QString::fromLatin1(body))));
        ChunkingService::rechunk(*notes.back(), context);
    }
    // The extra chunk makes the two counts differ, 3 passages against 2 notes, so a row showing
    // the other row's number would be noticed.
    context.insert(std::make_unique<Chunk>(0, QStringLiteral("extra"), 0, 5, notes[0]));
    // A soft-deleted note stays in the store but leaves the count, which is why three notes give
    // 2.
    notes[2]->softDelete();
    ASSERT_TRUE(context.save());
    // The counts are refreshed from the event loop after the save, so reading them at once could
    // still find the old ones.
    ASSERT_TRUE(test::processEventsUntil([&] { return general.notesCount()->text() == QLatin1String("2"); }));
    EXPECT_EQ(general.indexedPassages()->text(), QStringLiteral("3"));
    // A screen reader hears each number with its row's name, not the name twice.
    EXPECT_EQ(heardName(general.notesCount()), QStringLiteral("Notes Count: 2"));
    EXPECT_EQ(heardName(general.indexedPassages()), QStringLiteral("Indexed Passages: 3"));
}

TEST_F(SettingsWindowTest, AIModelTabShowsItsThreeDisplays)
{
    SettingsWindow& settings = open();
    AIModelTab& tab = *settings.aiModelTab();
    auto& model = fixture.chatModel;

    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Not Downloaded"));
    EXPECT_TRUE(shown(tab.downloadButton()));
    // One visible widget among these is enough to fail the check.
    EXPECT_FALSE(shown(tab.deleteButton()) || shown(tab.showButton()) || shown(tab.sizeValue()) || shown(tab.locationValue()));

    tab.downloadButton()->click();
    model.report(0.427, 427, 1000);
    // 42.7 per cent is cut to 42; rounding would show 43.
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("42%"));
    EXPECT_TRUE(shown(tab.statusSpinner()));
    EXPECT_FALSE(shown(tab.downloadButton()) || shown(tab.deleteButton()) || shown(tab.showButton()));

    // Set before end(), because the signal sent from there makes the tab read the size.
    model.fileSize = 4'700'000'000;
    model.end(DownloadEnd::completed());
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Downloaded"));
    EXPECT_EQ(tab.sizeValue()->text(), QStringLiteral("4.7 GB"));
    EXPECT_EQ(tab.locationValue()->text(), model.modelFilePath());
    EXPECT_TRUE(shown(tab.deleteButton()) && shown(tab.showButton()));
    EXPECT_FALSE(shown(tab.downloadButton()) || shown(tab.statusSpinner()));
    tab.showButton()->click();
    // The fixture records the path in place of opening a file manager.
    EXPECT_EQ(fixture.revealed, QStringList { model.modelFilePath() });
    EXPECT_FALSE(settings.resultSheet()->isVisible()) << "a finished download reports nothing";

    // A file whose size cannot be read: no "Size" row, the rest as before.
    model.fileSize.reset();
    // Changing the fake's field signals nothing, so the tab is told to look again.
    tab.refresh();
    EXPECT_FALSE(shown(tab.sizeValue()));
    EXPECT_TRUE(shown(tab.locationValue()) && shown(tab.deleteButton()));
}

TEST_F(SettingsWindowTest, AIModelTabReportsFailuresInTheSheet)
{
    SettingsWindow& settings = open();
    settings.show();
    AIModelTab& tab = *settings.aiModelTab();
    auto& model = fixture.chatModel;
    model.fileOnDisk = true;
    model.deleteFailure = QStringLiteral("“model.gguf” couldn’t be removed: Permission denied.");
    // The file appeared after the window was opened and without a signal; until this call the tab
    // still offers the download.
    tab.refresh();
    tab.deleteButton()->click();
    EXPECT_EQ(shownResult(), (SettingsResult { true, QStringLiteral("Couldn't Delete Model"), *model.deleteFailure }));
    // A failed deletion leaves the file, so the tab goes on calling it downloaded.
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Downloaded"));
    // Closes the sheet, so that the next check of it speaks for the second deletion.
    settings.resultSheet()->accept();

    model.deleteFailure.reset();
    tab.deleteButton()->click();
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Not Downloaded"));
    EXPECT_FALSE(settings.resultSheet()->isVisible());

    tab.downloadButton()->click();
    // Ended directly and not through cancelDownload(), so no resume data is left and the next
    // click is a plain download.
    model.end(DownloadEnd::cancelled());
    EXPECT_FALSE(settings.resultSheet()->isVisible()) << "a cancellation is not a failure";
    tab.downloadButton()->click();
    model.end(DownloadEnd::failed(QStringLiteral("There isn’t enough free space.")));
    EXPECT_EQ(shownResult(), (SettingsResult { true, QStringLiteral("Download Failed"), QStringLiteral("There isn’t enough free space.") }));
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Not Downloaded"));
}

TEST_F(SettingsWindowTest, VoiceTabSwitchesSizeAndStoresTheVoice)
{
    // A style the tab does not know; Quick is checked in its place below.
    fixture.settings.setValue(QStringLiteral("voiceNoteStyle"), QStringLiteral("chatty"));
    auto& speech = fixture.speechModel;
    // Filled in before open(), so the tab finds a ready model when it is built.
    speech.sizesOnDisk = QStringList { "tiny.en" };
    speech.folderBytes = 75'000'000;
    fixture.voices.voices = { { "v1", "Ava", VoiceCatalog::Quality::premium },
                              { "v2", "Tom", VoiceCatalog::Quality::enhanced },
                              { "v3", "Kit", VoiceCatalog::Quality::standard } };
    VoiceTab& tab = *open().voiceTab();

    EXPECT_TRUE(tab.styleButton(QStringLiteral("quick"))->isChecked());
    tab.styleButton(QStringLiteral("guided"))->click();
    EXPECT_EQ(fixture.settings.voiceNoteStyle(), QStringLiteral("guided"));

    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Ready"));
    // Decimal units again: 75,000,000 bytes are 75.0 MB.
    EXPECT_EQ(tab.downloadedSize()->text(), QStringLiteral("75.0 MB"));
    EXPECT_TRUE(shown(tab.deleteButton()));
    EXPECT_EQ(tab.sizePicker()->itemText(0), QStringLiteral("Tiny (~75 MB)"));
    EXPECT_EQ(tab.sizePicker()->itemText(1), QStringLiteral("Small (~500 MB)"));

    // Only the tiny model is on disk: choosing small offers its download.
    tab.sizePicker()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for the user's own choice, so
    // the test emits it.
    emit tab.sizePicker()->activated(1);
    // A single entry shows that moving the index did not store the size a second time.
    EXPECT_EQ(speech.sizesChosen, QStringList { "small.en" });
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Not Downloaded"));
    // folderBytes still holds 75,000,000; the row is hidden because the selected size is not on
    // disk.
    EXPECT_FALSE(shown(tab.downloadedSize()));
    EXPECT_TRUE(shown(tab.downloadButton()));
    EXPECT_FALSE(shown(tab.deleteButton()));

    tab.downloadButton()->click();
    speech.progress = 0.5;
    speech.statusMessage = QStringLiteral("Downloading small.en…");
    // The two fields above were written silently, so the fake's signal is sent by hand to make the
    // tab read them.
    emit speech.stateChanged();
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("50%"));
    EXPECT_FALSE(tab.sizePicker()->isEnabled());
    // Passes if either the label or the row around it is not hidden.
    EXPECT_TRUE(shown(tab.actionStatus()) || shown(tab.actionStatus()->parentWidget()));
    EXPECT_EQ(tab.actionStatus()->text(), QStringLiteral("Downloading small.en…"));
    // The bar counts in thousandths, so half is 500.
    EXPECT_EQ(tab.actionBar()->value(), 500);
    EXPECT_FALSE(shown(tab.downloadButton()));
    // The fake adds the selected small.en to the sizes on disk, which makes the model ready again.
    speech.end(DownloadEnd::completed());
    EXPECT_EQ(tab.statusText()->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(tab.sizePicker()->isEnabled());

    QStringList voiceRows;
    for (int i = 0; i < tab.voicePicker()->count(); ++i)
        voiceRows << tab.voicePicker()->itemText(i);
    // The system default takes row 0, so the voices are shifted by one: row 2 is Tom, whose
    // identifier is v2.
    EXPECT_EQ(voiceRows, (QStringList { "System Default", "Ava (Premium)", "Tom (Enhanced)", "Kit (Default)" }));
    // The picker's current index is not moved here, so the tab has to go by the row the signal
    // carries.
    emit tab.voicePicker()->activated(2);
    EXPECT_EQ(fixture.settings.ttsVoiceIdentifier(), QStringLiteral("v2"));
    emit tab.voicePicker()->activated(0);
    // Going back to the default overwrites the stored identifier instead of removing its key.
    EXPECT_TRUE(fixture.settings.contains(QStringLiteral("ttsVoiceIdentifier"))) << "the key stays";
    EXPECT_EQ(fixture.settings.value(QStringLiteral("ttsVoiceIdentifier")).toString(), QString(""));

    tab.testButton()->click();
    // The fake goes on speaking until it is told to finish, so the button is still disabled for
    // the second click.
    EXPECT_FALSE(tab.testButton()->isEnabled());
    tab.testButton()->click();
    // One entry after two clicks: a disabled button ignores click().
    EXPECT_EQ(fixture.voices.spoken, QStringList { "Welcome to Pellora A.I., I'm your A.I. voice assistant." });
    fixture.voices.finishSpeaking();
    EXPECT_TRUE(tab.testButton()->isEnabled());
}

TEST_F(SettingsWindowTest, VoiceTabListsTheVoicesWhenTheyArriveAndShowsTheChosenOne)
{
    // The stored voice is unknown when the tab opens. It has to be kept until the list arrives,
    // not replaced by the default.
    fixture.settings.setTtsVoiceIdentifier(QStringLiteral("v2"));
    VoiceTab& tab = *open().voiceTab();
    // Reads the picker afresh at each call, so the same check serves before and after the voices
    // arrive.
    const auto rows = [&] {
        QStringList texts;
        for (int i = 0; i < tab.voicePicker()->count(); ++i)
            texts << tab.voicePicker()->itemText(i);
        return texts;
    };
    EXPECT_EQ(rows(), QStringList { "System Default" }) << "the voices are still being read";

    fixture.voices.arrive({ { "v1", "Ava", VoiceCatalog::Quality::premium }, { "v2", "Tom", VoiceCatalog::Quality::enhanced } });
    EXPECT_EQ(rows(), (QStringList { "System Default", "Ava (Premium)", "Tom (Enhanced)" }));
    // The selection is restored from the stored identifier once its voice is in the list.
    EXPECT_EQ(tab.voicePicker()->currentText(), QStringLiteral("Tom (Enhanced)"));
}

TEST_F(SettingsWindowTest, VoiceTabReportsFailures)
{
    SettingsWindow& settings = open();
    settings.show();
    VoiceTab& tab = *settings.voiceTab();
    auto& speech = fixture.speechModel;
    tab.downloadButton()->click();
    speech.end(DownloadEnd::failed(QStringLiteral("The server could not be reached.")));
    EXPECT_EQ(shownResult(), (SettingsResult { true, QStringLiteral("Download Failed"), QStringLiteral("The server could not be reached.") }));
    // The sheet must be closed here, or the deletion's result could not be told from a sheet left
    // open.
    settings.resultSheet()->accept();
    speech.sizesOnDisk = QStringList { "tiny.en" };
    speech.deleteFailure = QStringLiteral("The folder is read-only.");
    // The fake's fields changed without a signal, and the delete button belongs to a model on
    // disk.
    tab.refresh();
    tab.deleteButton()->click();
    EXPECT_EQ(shownResult(), (SettingsResult { true, QStringLiteral("Couldn't Delete Whisper Model"), QStringLiteral("The folder is read-only.") }));
}

TEST_F(SettingsWindowTest, DataTabExportsImportsRebuildsAndDeletes)
{
    SettingsWindow& settings = open();
    settings.show();
    DataTab& tab = *settings.dataTab();
    for (const char* body : { "one", "two" })
        context.insert(std::make_unique<Note>(QString::fromLatin1(body)));
    ASSERT_TRUE(context.save());

    // A cancelled panel changes nothing and shows nothing.
    tab.exportButton()->click();
    // The fixture's chooser has already answered with no path, so a transfer would be running by
    // now if one had been started.
    EXPECT_FALSE(tab.transfer().isRunning());
    EXPECT_FALSE(settings.resultSheet()->isVisible());

    fixture.exportPath = fixture.folder.filePath(QStringLiteral("out.json"));
    tab.exportButton()->click();
    // The path was given during the click, so the transfer has begun. The event loop has not run
    // since, which is why this must be checked before waiting.
    EXPECT_FALSE(tab.importButton()->isEnabled()) << "nothing else runs during a transfer";
    ASSERT_TRUE(test::processEventsUntil([&] { return settings.resultSheet()->isVisible(); }));
    // Both saved notes were written.
    EXPECT_EQ(shownResult(), LibraryActions::exportComplete(2));
    EXPECT_TRUE(tab.importButton()->isEnabled());
    settings.resultSheet()->accept();

    // Importing the file just exported finds both notes in the library, so none is added and two
    // are skipped.
    fixture.importPath = fixture.exportPath;
    tab.importButton()->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return settings.resultSheet()->isVisible(); }));
    EXPECT_EQ(shownResult(), (SettingsResult { false, QStringLiteral("Import Complete"),
                                               QStringLiteral("Imported 0 notes. Skipped 2 already in your library.") }));
    settings.resultSheet()->accept();

    tab.rebuildButton()->click();
    // Read straight after the click and before any events are processed, while the rebuild is sure
    // to be unfinished.
    EXPECT_TRUE(tab.rebuild().isRunning()) << "the window is not held while the passages are cut";
    EXPECT_FALSE(tab.rebuildProgress()->isHidden());
    EXPECT_FALSE(tab.rebuildStatus()->isHidden());
    EXPECT_FALSE(tab.rebuildButton()->isEnabled()) << "a second request cannot start meanwhile";
    // The red of Delete All Notes is for a button that can be pressed.
    EXPECT_NE(tab.deleteAllButton()->palette().color(QPalette::Disabled, QPalette::ButtonText),
              tab.deleteAllButton()->palette().color(QPalette::Active, QPalette::ButtonText));
    // Deleting every note is held back while their passages are being rebuilt.
    EXPECT_FALSE(tab.deleteAllButton()->isEnabled());
    ASSERT_TRUE(test::processEventsUntil([&] { return settings.resultSheet()->isVisible(); }));
    EXPECT_EQ(shownResult(), (SettingsResult { false, QStringLiteral("Search Index Rebuilt"), QStringLiteral("All notes were re-indexed.") }));
    EXPECT_TRUE(tab.rebuildProgress()->isHidden());
    EXPECT_TRUE(tab.rebuildButton()->isEnabled());
    settings.resultSheet()->accept();

    int told = 0;
    // Counts the announcement made for a deletion. The final count of 1 covers one cancelled and
    // one confirmed request, so cancelling announces nothing.
    fixture.notifications.addObserver(NotificationName::willDeleteAllNotes, nullptr, [&](const QVariant&) { ++told; });
    tab.deleteAllButton()->click();
    ASSERT_TRUE(tab.confirmation()->isVisible());
    EXPECT_EQ(tab.confirmation()->messageLabel()->text(), LibraryActions::deleteConfirmationText(2));
    tab.confirmation()->cancelButton()->click();
    // Cancelling leaves both notes in the store.
    EXPECT_EQ(context.fetchCount<Note>(), 2);
    tab.deleteAllButton()->click();
    tab.confirmation()->deleteButton()->click();
    EXPECT_FALSE(tab.confirmation()->isVisible());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(context.fetchCount<Note>(), 0);
    EXPECT_FALSE(settings.resultSheet()->isVisible()) << "success reports nothing";
    // The store is already empty, but the General tab's count follows through the event loop.
    ASSERT_TRUE(test::processEventsUntil([&] { return settings.generalTab()->notesCount()->text() == QLatin1String("0"); }));
}

TEST_F(SettingsWindowTest, TheExportAndImportPanelsGoWithTheWindowAndStartNothing)
{
    // On the second round the window pointer is already empty, because the first round destroyed
    // its window.
    for (const bool importing : {false, true}) {
        SCOPED_TRACE(importing ? "import" : "export");
        SettingsServices services = fixture.services();
        services.chooseExportPath = {}; // the window's own panels
        services.chooseImportPath = {};
        window = std::make_unique<SettingsWindow>(services);
        window->show();
        DataTab& tab = *window->dataTab();
        // QPointer becomes null when its widget is destroyed, which is how the last check knows
        // that the panel went with the window.
        QPointer<QWidget> panel;
        // Made before the click so that it is ready when the panel opens; the click itself may not
        // return until that panel has closed.
        const test::ModalAnswer closeTheWindow([&](QWidget* modal) {
            panel = modal;
            EXPECT_NE(modal, nullptr);
            // Destroys the window, and tab with it, while its panel is still open. After the
            // click, tab must not be used, and the window's own code must not go on to start a
            // transfer.
            window.reset();
        });
        (importing ? tab.importButton() : tab.exportButton())->click();
        // Fails if no panel ever appeared, in which case the null pointer checked next would prove
        // nothing.
        ASSERT_TRUE(closeTheWindow.wait());
        EXPECT_TRUE(panel.isNull());
    }
}

TEST_F(SettingsWindowTest, AboutTabShowsTheVersionAndOpensTheWebsite)
{
    AboutTab& about = *open().aboutTab();
    EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("Version 1.0"));
    about.websiteButton()->click();
    // The fixture records the address in place of starting a browser.
    EXPECT_EQ(fixture.opened, QStringList { "https://pellora.ai" });
}

} // namespace
} // namespace pellora
