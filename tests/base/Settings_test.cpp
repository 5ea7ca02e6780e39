#include "base/Settings.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using pellora::Settings;
namespace Key = pellora::SettingsKey;

namespace {

class SettingsTest : public testing::Test {
protected:
    QString iniPath() const { return m_folder.filePath(QStringLiteral("settings.ini")); }

    // A fresh view of the file, as the next launch would read it.
    std::unique_ptr<QSettings> openIni() const
    {
        return std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
    }

    void writeIni(const QByteArray& content) const
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    pellora::test::TemporaryFolder m_folder;
};

} // namespace

TEST_F(SettingsTest, EveryKeyReadsItsDefaultWhenNothingIsStored)
{
    auto ini = openIni();
    Settings settings(ini.get());

    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_EQ(settings.appearanceMode(), "system");
    EXPECT_TRUE(settings.spotlightIndexingEnabled());
    EXPECT_EQ(settings.macNoteTextSize(), 15.0);
    EXPECT_EQ(settings.noteTextSize(), 15.0);
    EXPECT_EQ(settings.readingLineSpacing(), "normal");
    EXPECT_EQ(settings.notesListSort(), "edited");
    EXPECT_EQ(settings.notesListGrouping(), "date");
    EXPECT_EQ(settings.sidebarSelection(), "allNotes");
    EXPECT_TRUE(settings.sidebarLibraryExpanded());
    EXPECT_TRUE(settings.sidebarTagsExpanded());
    EXPECT_EQ(settings.voiceNoteStyle(), "quick");
    EXPECT_EQ(settings.ttsVoiceIdentifier(), "");
    EXPECT_EQ(settings.whisperModelSize(), "tiny.en");
    EXPECT_EQ(settings.readAloudSpeed(), "normal");
    EXPECT_FALSE(settings.uiTestingInMemoryStore());
    EXPECT_EQ(settings.modelHubHost(), "https://huggingface.co");
    // Reading never writes a default into the file.
    EXPECT_TRUE(ini->allKeys().isEmpty());
}

TEST_F(SettingsTest, ValuesSurviveTheFileUnderTheirExactKeys)
{
    {
        auto ini = openIni();
        Settings settings(ini.get());
        settings.setHasCompletedOnboarding(true);
        settings.setAppearanceMode(QStringLiteral("dark"));
        settings.setSpotlightIndexingEnabled(false);
        settings.setMacNoteTextSize(17.5);
        settings.setReadingLineSpacing(QStringLiteral("extraRoomy"));
        settings.setNotesListSort(QStringLiteral("title"));
        settings.setNotesListGrouping(QStringLiteral("tag"));
        settings.setSidebarSelection(QStringLiteral("tag:work, home"));
        settings.setSidebarLibraryExpanded(false);
        settings.setSidebarTagsExpanded(false);
        settings.setVoiceNoteStyle(QStringLiteral("guided"));
        settings.setTtsVoiceIdentifier(QStringLiteral("en-us+f3, variant=\"x\""));
        settings.setWhisperModelSize(QStringLiteral("small.en"));
        settings.setReadAloudSpeed(QStringLiteral("faster"));
        settings.setUiTestingInMemoryStore(true);
        settings.setModelHubHost(QStringLiteral("http://127.0.0.1:4567"));
        ini->sync();
        ASSERT_EQ(ini->status(), QSettings::NoError);
    }

    auto ini = openIni();
    const QStringList keys = ini->allKeys();
    for (const auto key : {Key::hasCompletedOnboarding, Key::appearanceMode, Key::spotlightIndexingEnabled,
                           Key::macNoteTextSize, Key::readingLineSpacing, Key::notesListSort,
                           Key::notesListGrouping, Key::sidebarSelection, Key::sidebarLibraryExpanded,
                           Key::sidebarTagsExpanded, Key::voiceNoteStyle, Key::ttsVoiceIdentifier,
                           Key::whisperModelSize, Key::readAloudSpeed, Key::uiTestingInMemoryStore,
                           Key::modelHubHost}) {
        EXPECT_TRUE(keys.contains(QString(key))) << key.data();
    }

    Settings settings(ini.get());
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(settings.appearanceMode(), "dark");
    EXPECT_FALSE(settings.spotlightIndexingEnabled());
    EXPECT_EQ(settings.macNoteTextSize(), 17.5);
    EXPECT_EQ(settings.noteTextSize(), 17.5);
    EXPECT_EQ(settings.readingLineSpacing(), "extraRoomy");
    EXPECT_EQ(settings.notesListSort(), "title");
    EXPECT_EQ(settings.notesListGrouping(), "tag");
    EXPECT_EQ(settings.sidebarSelection(), "tag:work, home");
    EXPECT_FALSE(settings.sidebarLibraryExpanded());
    EXPECT_FALSE(settings.sidebarTagsExpanded());
    EXPECT_EQ(settings.voiceNoteStyle(), "guided");
    EXPECT_EQ(settings.ttsVoiceIdentifier(), "en-us+f3, variant=\"x\"");
    EXPECT_EQ(settings.whisperModelSize(), "small.en");
    EXPECT_EQ(settings.readAloudSpeed(), "faster");
    EXPECT_TRUE(settings.uiTestingInMemoryStore());
    EXPECT_EQ(settings.modelHubHost(), "http://127.0.0.1:4567");
}

TEST_F(SettingsTest, UnknownOrMistypedStoredValuesReadAsTheDefault)
{
    // A hand-edited file from an older or newer version.
    writeIni("[General]\n"
             "appearanceMode=Dark\n"
             "readingLineSpacing=extra roomy\n"
             "notesListSort=modified\n"
             "notesListGrouping=\n"
             "voiceNoteStyle=Guided\n"
             "whisperModelSize=TINY.EN\n"
             "readAloudSpeed=fastest\n"
             "ttsVoiceIdentifier=a, b\n"
             "hasCompletedOnboarding=maybe\n"
             "spotlightIndexingEnabled=5\n"
             "sidebarTagsExpanded=no\n");
    auto ini = openIni();
    Settings settings(ini.get());

    EXPECT_EQ(settings.appearanceMode(), "system");
    EXPECT_EQ(settings.readingLineSpacing(), "normal");
    EXPECT_EQ(settings.notesListSort(), "edited");
    EXPECT_EQ(settings.notesListGrouping(), "date");
    EXPECT_EQ(settings.voiceNoteStyle(), "quick");
    EXPECT_EQ(settings.whisperModelSize(), "tiny.en");
    EXPECT_EQ(settings.readAloudSpeed(), "normal");
    // An unquoted comma makes the file hold a list, which is not a voice identifier.
    EXPECT_EQ(settings.ttsVoiceIdentifier(), "");
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_TRUE(settings.spotlightIndexingEnabled());
    EXPECT_TRUE(settings.sidebarTagsExpanded());
}

TEST_F(SettingsTest, BooleansAcceptTheFormsAFileOrTheAppWrites)
{
    auto ini = openIni();
    Settings settings(ini.get());
    struct Case {
        QVariant stored;
        bool expected;
    };
    // Spotlight defaults to true, so a false result shows the value was understood.
    const Case cases[] = {
        {QVariant(false), false},          {QVariant(true), true},
        {QStringLiteral("false"), false},  {QStringLiteral("FALSE"), false},
        {QStringLiteral("0"), false},      {QVariant(0), false},
        {QStringLiteral("true"), true},    {QStringLiteral(""), true},
        {QStringLiteral("off"), true},     {QVariant(2), true},
        {QStringList{QStringLiteral("false")}, true},
    };
    for (const Case& c : cases) {
        ini->setValue(Key::spotlightIndexingEnabled, c.stored);
        EXPECT_EQ(settings.spotlightIndexingEnabled(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST_F(SettingsTest, NoteTextSizeReadingRule)
{
    auto ini = openIni();
    Settings settings(ini.get());
    struct Case {
        QVariant stored;
        double effective;
        double raw;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {QVariant(), 15, 15},
        {QVariant(0.0), 15, 0},
        {QVariant(-4.0), 15, -4},
        {QVariant(5.0), 11, 5},
        {QVariant(11.0), 11, 11},
        {QVariant(11.25), 11.25, 11.25},
        {QVariant(20), 20, 20},
        {QVariant(36.0), 36, 36},
        {QVariant(36.5), 36, 36.5},
        {QVariant(inf), 36, 15},
        {QStringLiteral("18.5"), 18.5, 18.5},
        {QStringLiteral("large"), 15, 15},
        {QStringLiteral("nan"), 15, 15},
        {QVariant(true), 15, 15},
    };
    for (const Case& c : cases) {
        if (c.stored.isValid())
            ini->setValue(Key::macNoteTextSize, c.stored);
        else
            ini->remove(Key::macNoteTextSize);
        const std::string label = c.stored.toString().toStdString();
        EXPECT_EQ(settings.noteTextSize(), c.effective) << label;
        EXPECT_EQ(Settings::effectiveNoteTextSize(c.stored), c.effective) << label;
        EXPECT_EQ(settings.macNoteTextSize(), c.raw) << label;
    }
}

TEST_F(SettingsTest, ModelHubHostAcceptsOnlyAWebAddress)
{
    auto ini = openIni();
    Settings settings(ini.get());
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080")},
        {QStringLiteral("https://mirror.example.org/hub/"), QStringLiteral("https://mirror.example.org/hub")},
        {QStringLiteral(" https://huggingface.co "), QStringLiteral("https://huggingface.co")},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("https://huggingface.co")},
        {QStringLiteral("ftp://files.example.org"), QStringLiteral("https://huggingface.co")},
        {QStringLiteral("huggingface.co"), QStringLiteral("https://huggingface.co")},
        {QStringLiteral("https://"), QStringLiteral("https://huggingface.co")},
        {QStringLiteral("https://user:secret@example.org"), QStringLiteral("https://huggingface.co")},
        {QStringLiteral("https://example.org/?x=1"), QStringLiteral("https://huggingface.co")},
        {QString(), QStringLiteral("https://huggingface.co")},
    };
    for (const auto& [stored, expected] : cases) {
        settings.setModelHubHost(stored);
        EXPECT_EQ(settings.modelHubHost(), expected) << stored.toStdString();
    }
}

TEST_F(SettingsTest, ChangedIsEmittedOncePerRealChangeWithTheKey)
{
    {
        auto ini = openIni();
        ini->setValue(Key::macNoteTextSize, 18.0);
        ini->setValue(Key::spotlightIndexingEnabled, false);
    }
    // Read back from the file, the stored values are text; writing the same values again is no change.
    auto ini = openIni();
    Settings settings(ini.get());
    QSignalSpy spy(&settings, &Settings::changed);

    settings.setMacNoteTextSize(18.0);
    settings.setSpotlightIndexingEnabled(false);
    EXPECT_EQ(spy.count(), 0);

    settings.setMacNoteTextSize(19.0);
    settings.setMacNoteTextSize(19.0);
    settings.setAppearanceMode(QStringLiteral("light"));
    settings.setValue(QStringLiteral("someLaterKey"), 3);
    settings.remove(QStringLiteral("someLaterKey"));
    settings.remove(QStringLiteral("someLaterKey"));

    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.at(0).at(0).toString(), "macNoteTextSize");
    EXPECT_EQ(spy.at(1).at(0).toString(), "appearanceMode");
    EXPECT_EQ(spy.at(2).at(0).toString(), "someLaterKey");
    EXPECT_EQ(spy.at(3).at(0).toString(), "someLaterKey");
    EXPECT_FALSE(settings.contains(QStringLiteral("someLaterKey")));
}

TEST_F(SettingsTest, RawValuesForKeysAddedLater)
{
    auto ini = openIni();
    Settings settings(ini.get());
    EXPECT_FALSE(settings.value(QStringLiteral("windowGeometry")).isValid());
    EXPECT_EQ(settings.value(QStringLiteral("windowGeometry"), 7).toInt(), 7);
    settings.setValue(QStringLiteral("windowGeometry"), QByteArray("\x01\x02", 2));
    EXPECT_EQ(settings.value(QStringLiteral("windowGeometry")).toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(settings.contains(QStringLiteral("windowGeometry")));
}

TEST_F(SettingsTest, SharedInstanceCanBeReplacedInTests)
{
    Settings& original = Settings::shared();
    EXPECT_EQ(&Settings::shared(), &original);

    auto ini = openIni();
    Settings replacement(ini.get());
    Settings::setSharedForTesting(&replacement);
    EXPECT_EQ(&Settings::shared(), &replacement);
    Settings::shared().setAppearanceMode(QStringLiteral("dark"));
    EXPECT_EQ(ini->value(Key::appearanceMode).toString(), "dark");

    Settings::setSharedForTesting(nullptr);
    EXPECT_EQ(&Settings::shared(), &original);
}
