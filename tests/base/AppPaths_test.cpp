/*
 * Checks the folders the app keeps its files in: where they lie, who may enter them and what comes
 * back when one cannot be made. Paths are derived from HOME, and modes put right, whenever a
 * folder is asked for, so a test can change HOME or a mode and simply call again. The temporary
 * folder differs: its random name is chosen once and then kept.
 */
#include "base/AppPaths.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using pellora::AppPaths;
using pellora::test::modeOf;

namespace {

// Points HOME elsewhere for one test; the folders are derived from it on every call.
class ScopedHome {
public:
    explicit ScopedHome(const QString& home)
        : m_previous(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
    }
    // Also runs when an ASSERT leaves the test early, so later tests find the previous HOME again.
    ~ScopedHome() { qputenv("HOME", m_previous); }

private:
    QByteArray m_previous;
};

} // namespace

TEST(AppPaths, FoldersExistInsideTheTestHomeAndPrivateOnesAreUserOnly)
{
    const QString home = pellora::test::testHomePath();
    const struct {
        const char* label;
        QString path;
        bool userOnly;
    } folders[] = {
        {"documents", AppPaths::documentsDir(), false},
        {"application data", AppPaths::applicationDataDir(), true},
        {"caches", AppPaths::cachesDir(), true},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.label);
        ASSERT_FALSE(folder.path.isEmpty());
        EXPECT_TRUE(QFileInfo(folder.path).isDir());
        // The added slash keeps a sibling whose name merely begins like the home folder's from
        // passing as inside it.
        EXPECT_TRUE(folder.path.startsWith(home + QLatin1Char('/'))) << folder.path.toStdString();
        if (folder.userOnly) {
            EXPECT_EQ(modeOf(folder.path), 0700u);
        }
    }
    EXPECT_NE(AppPaths::applicationDataDir(), AppPaths::cachesDir());
}

TEST(AppPaths, AnExistingDataFolderOpenToOthersIsTightened)
{
    const QString path = AppPaths::applicationDataDir();
    ASSERT_FALSE(path.isEmpty());
    // 0755 lets group and others in; the next call must return the same path with those bits gone.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    EXPECT_EQ(AppPaths::applicationDataDir(), path);
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST(AppPaths, PrivateTempFolderHasAnUnpredictableUserOnlyName)
{
    const QString path = AppPaths::privateTempDir();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(modeOf(path), 0700u);
    EXPECT_EQ(QFileInfo(path).ownerId(), ::getuid());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    // For user 1000 this accepts a name such as pellora-1000-aB3xYz, with six letters or digits at
    // the end.
    const QRegularExpression shape(QStringLiteral("^pellora-%1-[A-Za-z0-9]{6}$").arg(::getuid()));
    EXPECT_TRUE(shape.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    // Made once per process.
    EXPECT_EQ(AppPaths::privateTempDir(), path);
}

TEST(AppPaths, AFolderThatCannotBeMadeGivesAnEmptyPath)
{
    pellora::test::TemporaryFolder folder;
    // A plain file in the middle of the path makes creating folders fail even for root, which
    // removing a write permission would not.
    const QString blocker = folder.filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ScopedHome home(blocker + QStringLiteral("/home"));
    EXPECT_EQ(AppPaths::applicationDataDir(), QString());
    EXPECT_EQ(AppPaths::cachesDir(), QString());
    EXPECT_EQ(AppPaths::documentsDir(), QString());
}
