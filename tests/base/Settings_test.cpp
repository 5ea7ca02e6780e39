#include "base/Settings.h"

#include "support/EventLoop.h"
#include "support/TestChild.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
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

// Every key with a typed accessor: its default, a value other than the default, and a stored text
// the key does not accept (which reads as the default).
struct KeyRow {
    QLatin1StringView key;
    std::function<QVariant(const Settings&)> read;
    std::function<void(Settings&)> write;
    QVariant defaultValue;
    QVariant written;
    const char* unknown;
};

template <class V, class Arg>
KeyRow row(QLatin1StringView key, V (Settings::*get)() const, void (Settings::*set)(Arg), V defaultValue, V written,
           const char* unknown = nullptr)
{
    return {key, [get](const Settings& s) { return QVariant::fromValue((s.*get)()); },
            [set, written](Settings& s) { (s.*set)(written); }, QVariant::fromValue(defaultValue),
            QVariant::fromValue(written), unknown};
}

const std::vector<KeyRow>& keyTable()
{
    using S = Settings;
    static const std::vector<KeyRow> rows = {
        row(Key::hasCompletedOnboarding, &S::hasCompletedOnboarding, &S::setHasCompletedOnboarding, false, true, "maybe"),
        row(Key::appearanceMode, &S::appearanceMode, &S::setAppearanceMode, QString("system"), QString("dark"), "Dark"),
        row(Key::spotlightIndexingEnabled, &S::spotlightIndexingEnabled, &S::setSpotlightIndexingEnabled, true, false, "5"),
        row(Key::macNoteTextSize, &S::macNoteTextSize, &S::setMacNoteTextSize, 15.0, 17.5, "large"),
        row(Key::readingLineSpacing, &S::readingLineSpacing, &S::setReadingLineSpacing, QString("normal"),
            QString("extraRoomy"), "extra roomy"),
        row(Key::notesListSort, &S::notesListSort, &S::setNotesListSort, QString("edited"), QString("title"), "modified"),
        row(Key::notesListGrouping, &S::notesListGrouping, &S::setNotesListGrouping, QString("date"), QString("tag"), ""),
        // Free text: the sidebar decides what an unknown entry means.
        row(Key::sidebarSelection, &S::sidebarSelection, &S::setSidebarSelection, QString("allNotes"),
            QString("tag:work, home")),
        row(Key::sidebarLibraryExpanded, &S::sidebarLibraryExpanded, &S::setSidebarLibraryExpanded, true, false, "no"),
        row(Key::sidebarTagsExpanded, &S::sidebarTagsExpanded, &S::setSidebarTagsExpanded, true, false, "no"),
        row(Key::voiceNoteStyle, &S::voiceNoteStyle, &S::setVoiceNoteStyle, QString("quick"), QString("guided"), "Guided"),
        // An unquoted comma makes the file hold a list, which is not a voice identifier.
        row(Key::ttsVoiceIdentifier, &S::ttsVoiceIdentifier, &S::setTtsVoiceIdentifier, QString(""),
            QString("en-us+f3, variant=\"x\""), "a, b"),
        row(Key::whisperModelSize, &S::whisperModelSize, &S::setWhisperModelSize, QString("tiny.en"), QString("small.en"),
            "TINY.EN"),
        row(Key::readAloudSpeed, &S::readAloudSpeed, &S::setReadAloudSpeed, QString("normal"), QString("faster"), "fastest"),
        row(Key::uiTestingInMemoryStore, &S::uiTestingInMemoryStore, &S::setUiTestingInMemoryStore, false, true, "yes"),
        row(Key::modelHubHost, &S::modelHubHost, &S::setModelHubHost, QString("https://huggingface.co"),
            QString("http://127.0.0.1:4567"), "ftp://example.org"),
    };
    return rows;
}

TEST_F(SettingsTest, EveryKeyReadsItsDefaultWhenNothingIsStored)
{
    auto ini = openIni();
    Settings settings(ini.get());
    for (const KeyRow& row : keyTable())
        EXPECT_EQ(row.read(settings).toString(), row.defaultValue.toString()) << row.key.data();
    EXPECT_EQ(settings.noteTextSize(), 15.0);
    // Reading never writes a default into the file.
    EXPECT_TRUE(ini->allKeys().isEmpty());
}

TEST_F(SettingsTest, ValuesSurviveTheFileUnderTheirExactKeys)
{
    {
        auto ini = openIni();
        Settings settings(ini.get());
        for (const KeyRow& row : keyTable())
            row.write(settings);
        ini->sync();
        ASSERT_EQ(ini->status(), QSettings::NoError);
    }

    auto ini = openIni();
    const QStringList keys = ini->allKeys();
    Settings settings(ini.get());
    for (const KeyRow& row : keyTable()) {
        EXPECT_TRUE(keys.contains(QString(row.key))) << row.key.data();
        EXPECT_EQ(row.read(settings).toString(), row.written.toString()) << row.key.data();
    }
}

TEST_F(SettingsTest, UnknownOrMistypedStoredValuesReadAsTheDefault)
{
    // A hand-edited file from an older or newer version.
    QByteArray content("[General]\n");
    for (const KeyRow& row : keyTable()) {
        if (row.unknown != nullptr)
            content += QByteArray(row.key.data(), row.key.size()) + '=' + row.unknown + '\n';
    }
    writeIni(content);
    auto ini = openIni();
    Settings settings(ini.get());
    for (const KeyRow& row : keyTable()) {
        if (row.unknown == nullptr)
            continue;
        EXPECT_EQ(row.read(settings).toString(), row.defaultValue.toString()) << row.key.data() << " stored as " << row.unknown;
    }
}

TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideAndNamed)
{
    const QByteArray garbage = "hasCompletedOnboarding=true\n\x01\x02 binary junk \xff\xfe\n[unclosed section\nno equals sign\n";
    writeIni(garbage);
    {
        QSettings backing(iniPath(), QSettings::IniFormat);
        Settings settings(&backing);
        const QString kept = settings.keptAsideFile();
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(kept.startsWith(iniPath() + QStringLiteral(".corrupt-"))) << kept.toStdString();
        // Nothing half read from the junk: onboarding is not taken as done.
        EXPECT_FALSE(settings.hasCompletedOnboarding());
        settings.setAppearanceMode(QStringLiteral("dark"));
        backing.sync();
        QFile keptFile(kept);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), garbage) << "the next write leaves the kept file alone";
    }
    // The fresh file reads back; nothing more is kept aside.
    QSettings again(iniPath(), QSettings::IniFormat);
    Settings reopened(&again);
    EXPECT_TRUE(reopened.keptAsideFile().isEmpty());
    EXPECT_EQ(reopened.appearanceMode(), QStringLiteral("dark"));
}

TEST(Settings, TheAppsOwnFileLiesInsideTheTestHome)
{
    // What Settings::shared() writes when no test replaced it.
    const QString file = QSettings().fileName();
    EXPECT_TRUE(file.startsWith(pellora::test::testHomePath() + QLatin1Char('/'))) << file.toStdString();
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

namespace {

// What the settings file holds now, as bytes: a QSettings of this process would also show
// values not written yet.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Clicking through the sidebar writes the file once, after the clicks; readers see each click at once.
TEST_F(SettingsTest, TheSidebarSelectionReachesTheFileAfterAQuietMoment)
{
    auto ini = openIni();
    Settings settings(ini.get());
    QSignalSpy spy(&settings, &Settings::changed);
    for (const char* item : {"starred", "pinned", "tag:work"})
        settings.setSidebarSelection(QString::fromLatin1(item));
    EXPECT_EQ(settings.sidebarSelection(), "tag:work");
    EXPECT_TRUE(settings.contains(Key::sidebarSelection));
    EXPECT_EQ(spy.count(), 3);

    QCoreApplication::processEvents(); // the turn on which the file used to be written
    EXPECT_FALSE(fileText(iniPath()).contains("sidebarSelection"));
    EXPECT_TRUE(settings.hasPendingValues());

    ASSERT_TRUE(pellora::test::processEventsUntil([&] { return fileText(iniPath()).contains("tag:work"); }));
    EXPECT_FALSE(settings.hasPendingValues());
    // A value set at once replaces one waiting.
    settings.setSidebarSelection(QStringLiteral("starred"));
    settings.setValue(Key::sidebarSelection, QStringLiteral("allNotes"));
    EXPECT_FALSE(settings.hasPendingValues());
    EXPECT_EQ(settings.sidebarSelection(), "allNotes");
}

constexpr char quitChildFile[] = "PELLORA_SETTINGS_QUIT_CHILD_FILE";

TEST(SettingsQuitChild, ChoosesASidebarItemAndQuitsAtOnce)
{
    if (!qEnvironmentVariableIsSet(quitChildFile))
        GTEST_SKIP() << "runs only as the child of SettingsTest.TheLastSidebarItemSurvivesAQuitRightAfterIt";
    // As the app's own settings: made once, gone after the event loop has ended.
    static QSettings store(qEnvironmentVariable(quitChildFile), QSettings::IniFormat);
    static Settings settings(&store);
    settings.setSidebarSelection(QStringLiteral("starred"));
    settings.setSidebarSelection(QStringLiteral("tag:work"));
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(SettingsTest, TheLastSidebarItemSurvivesAQuitRightAfterIt)
{
    const auto child = pellora::test::startTestChild(QStringLiteral("SettingsQuitChild.*"),
                                                     {{QString::fromLatin1(quitChildFile), iniPath()}});
    ASSERT_TRUE(child->waitForFinished(60'000));
    ASSERT_EQ(child->exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child->exitCode(), 0) << child->readAll().constData();
    auto ini = openIni();
    Settings settings(ini.get());
    EXPECT_EQ(settings.sidebarSelection(), "tag:work");
}
