// The `pellora` command: copied into a folder with a probe in the app's place (so that what it
// hands on can be read), alone, and as built, starting the real app.
#include "integrations/DesktopBusTypes.h"
#include "photos/PhotoTestSupport.h"
#include "photos/TesseractTextRecognizer.h"
#include "support/Deadline.h"
#include "support/LoadedLibraries.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <unistd.h>

namespace pellora {
namespace {

// A folder laid out as an installation: bin/pellora (a copy of the command) and, where the
// command looks for the app, `app` when given.
class Installation {
public:
    explicit Installation(const QString& app)
    {
        const QString bin = m_folder.filePath(QStringLiteral("bin"));
        EXPECT_TRUE(QDir().mkpath(bin));
        EXPECT_TRUE(QFile::copy(QStringLiteral(PELLORA_COMMAND), command()));
        if (!app.isEmpty()) {
            EXPECT_TRUE(QDir().mkpath(QFileInfo(appPlace()).path()));
            EXPECT_TRUE(QFile::copy(app, appPlace()));
        }
    }

    QString command() const { return m_folder.filePath(QStringLiteral("bin/pellora")); }
    QString appPlace() const
    {
        return QDir::cleanPath(m_folder.filePath(QStringLiteral("bin/") + QStringLiteral(PELLORA_APP_FROM_LAUNCHER)));
    }

private:
    test::TemporaryFolder m_folder;
};

struct CommandRun {
    int exitCode = -1;
    QStringList arguments;
    QStringList environment;
    QString error;
};

CommandRun runCommand(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    QProcessEnvironment variables; // only these
    for (const QString& entry : environment)
        variables.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(variables);
    process.start(program, arguments);
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished(5'000);
        ADD_FAILURE() << "the command did not end in 30 s";
        return {};
    }
    CommandRun result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("argument: ")))
            result.arguments.append(line.mid(10));
        else if (line.startsWith(QStringLiteral("environment: ")))
            result.environment.append(line.mid(13));
    }
    result.error = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

TEST(Launcher, handsTheAppItsArgumentsAndAddsOnlyTheDefaultsTheEnvironmentLacks)
{
    const Installation installed(QStringLiteral(PELLORA_LAUNCHER_PROBE));
    const QStringList arguments{QStringLiteral("--quick-note"), QStringLiteral("two words"), QString(),
                                QStringLiteral("pellora://note/1")};
    const struct {
        QStringList given;
        QStringList added;
        QStringList replaced; // entries of `given` the app does not get
    } cases[] = {
        {{"HOME=/home/ada"}, {"GOMP_SPINCOUNT=10000", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}, {}},
        {{"HOME=/home/ada", "OMP_WAIT_POLICY=active"}, {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}, {}},
        {{"GOMP_SPINCOUNT=123", "GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}, {}, {}},
        {{"LANG=C.UTF-8", "GLIBC_TUNABLES=glibc.malloc.arena_max=2"},
         {"GOMP_SPINCOUNT=10000", "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
         {"GLIBC_TUNABLES=glibc.malloc.arena_max=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.join(u' ').toStdString());
        const CommandRun started = runCommand(installed.command(), arguments, c.given);
        EXPECT_EQ(started.exitCode, 0) << started.error.toStdString();
        // The first argument too: the app still goes by the name it was started by.
        EXPECT_EQ(started.arguments, QStringList{installed.command()} + arguments);
        QStringList expected = c.given + c.added;
        for (const QString& gone : c.replaced)
            expected.removeOne(gone);
        EXPECT_EQ(sorted(started.environment), sorted(expected));
    }
}

TEST(Launcher, saysWhyWhenTheAppCannotBeStarted)
{
    const struct {
        QString app;
        const char* reason;
    } cases[] = {
        {{}, "No such file or directory"},
        // A file that may not be run.
        {QStringLiteral(PELLORA_FIXTURES_DIR "/../CMakeLists.txt"), "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Installation installed(c.app);
        const CommandRun started = runCommand(installed.command(), {QStringLiteral("--quick-note")}, {QStringLiteral("HOME=/home/ada")});
        EXPECT_NE(started.exitCode, 0);
        EXPECT_TRUE(started.arguments.isEmpty());
        EXPECT_EQ(started.error, QStringLiteral("pellora: cannot start Pellora AI: %1: %2. Reinstall the app or rebuild it.\n")
                                     .arg(installed.appPlace(), QString::fromLatin1(c.reason)));
    }
}

// Nothing heavy to load before the app's own start: the C library (and the sanitizers' runtimes
// in a sanitizer build, which adds UndefinedBehaviorSanitizer's to AddressSanitizer's) only.
TEST(Launcher, linksTheCLibraryOnly)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral(PELLORA_COMMAND)});
    ASSERT_TRUE(readelf.waitForFinished(30'000));
    QStringList needed;
    for (const QString& line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(u'\n'))
        if (line.contains(QStringLiteral("(NEEDED)")))
            needed.append(line.section(u'[', 1).section(u']', 0, 0));
#if defined(__SANITIZE_ADDRESS__)
    needed.removeIf([](const QString& library) {
        return library.startsWith(QStringLiteral("libasan.so")) || library.startsWith(QStringLiteral("libubsan.so"));
    });
#endif
    EXPECT_EQ(needed, QStringList{QStringLiteral("libc.so.6")});
}

// The real app's steps (loading its 158 MB binary, starting, handing over, quitting) and its
// installation take as long as the machine's other work lets them: their only bound is ctest's own
// timeout, never a wall-clock limit of this test that a busy disk could pass.
constexpr int boundByCtest = -1;
constexpr std::chrono::hours beyondCtestsTimeout { 1 };

QString processFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The folder the running process `pid` loaded llama.cpp's library from.
QString llamaLibraryFolder(qint64 pid)
{
    for (const QString& line : processFile(pid, "maps").split(u'\n'))
        if (const qsizetype at = line.indexOf(u'/'); at >= 0 && line.mid(at).contains(QStringLiteral("/libllama.so")))
            return QFileInfo(line.mid(at)).path();
    return {};
}

// `command` starts the real app in its own process, once: the app's binary runs under the
// command's process id with the defaults in its environment and the language engine's libraries
// from `libraries`, the process named after the app's binary (a start again through
// /proc/self/exe would be named "exe"), a second start hands over to it over the session bus,
// and a termination signal sent to that id ends it the normal way.
void expectTheAppRunsInTheCommandsProcess(const QString& command, const QString& appBinary, const QString& libraries)
{
    const test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "GLIBC_TUNABLES"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(command, {QStringLiteral("--background")});
    ASSERT_TRUE(app.waitForStarted(30'000));
    const qint64 pid = app.processId();

    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address(), QStringLiteral("launcher-test"));
    const bool onTheBus = test::pollUntil(
        [&] {
            return app.state() != QProcess::Running
                || watcher.interface()->isServiceRegistered(DesktopBusNames::service).value();
        },
        beyondCtestsTimeout) && app.state() == QProcess::Running;
    QDBusConnection::disconnectFromBus(QStringLiteral("launcher-test"));
    if (!onTheBus) {
        app.kill();
        app.waitForFinished(5'000);
        FAIL() << "the app did not appear on the session bus";
    }
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), QFileInfo(appBinary).canonicalFilePath());
    EXPECT_EQ(processFile(pid, "comm"), QFileInfo(appBinary).fileName() + u'\n');
    const QStringList started = processFile(pid, "environ").split(QChar(0));
    EXPECT_TRUE(started.contains(QStringLiteral("GOMP_SPINCOUNT=10000")));
    EXPECT_TRUE(started.contains(QStringLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=1")));
    EXPECT_EQ(llamaLibraryFolder(pid), QFileInfo(libraries).canonicalFilePath());

    QProcess later;
    later.setProcessEnvironment(environment);
    later.start(command, {QStringLiteral("--background")});
    EXPECT_TRUE(later.waitForFinished(boundByCtest) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0)
        << "a second start did not hand over: " << later.readAllStandardError().toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);

    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    EXPECT_TRUE(app.waitForFinished(boundByCtest));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "ended by the signal instead of quitting";
    EXPECT_EQ(app.exitCode(), 0);
}

TEST(Launcher, theBuiltCommandStartsTheAppInItsOwnProcessWithTheDefaults)
{
    expectTheAppRunsInTheCommandsProcess(QStringLiteral(PELLORA_COMMAND), QStringLiteral(PELLORA_APP_BINARY),
                                         QStringLiteral(PELLORA_DEPS_LIBDIR));
}

// Installed under a prefix chosen at install time, as the README says: the command finds the app,
// the app its libraries beside it, and the session bus's activation file names the command. The
// installation's own rules put everything in place but the app's binary, which the build makes as
// installed (it finds its libraries beside itself): installing it is a plain copy, made here a link
// to the built one, as a copy of 150 MB would load a busy disk for nothing.
TEST(Launcher, theInstalledCommandStartsTheInstalledApp)
{
    const test::TemporaryFolder prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(PELLORA_CMAKE), {QStringLiteral("--install"), QStringLiteral(PELLORA_BUILD_DIR),
                                                  QStringLiteral("--prefix"), prefix.path(),
                                                  QStringLiteral("--component"), QStringLiteral("Unspecified")});
    ASSERT_TRUE(install.waitForFinished(boundByCtest) && install.exitStatus() == QProcess::NormalExit
                && install.exitCode() == 0)
        << install.readAll().toStdString();

    const QString command = prefix.filePath(QStringLiteral(PELLORA_INSTALL_BINDIR "/pellora"));
    const QString app = QDir::cleanPath(QFileInfo(command).path() + QStringLiteral("/" PELLORA_APP_FROM_LAUNCHER));
    ASSERT_FALSE(QFileInfo::exists(app)) << "the app's binary is its own part of the installation";
    ASSERT_TRUE(::link(PELLORA_APP_BINARY, QFile::encodeName(app).constData()) == 0
                || QFile::copy(QStringLiteral(PELLORA_APP_BINARY), app));
    expectTheAppRunsInTheCommandsProcess(command, app, QFileInfo(app).path());
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(app).path() + QStringLiteral("/libpellora-ffmpeg.so")))
        << "the module that reads audio and video files is installed beside the app";
    // Photos' text is read by the module installed beside the app, which needs nothing of the build.
    const RecognitionOutput read = makeTesseractTextRecognizer({QFileInfo(app).path()})
                                       ->recognize(test::renderTextImage({QStringLiteral("Invoice 2024")}), RecognitionRequest{});
    ASSERT_FALSE(read.failure.has_value()) << read.failure->toStdString();
    ASSERT_EQ(read.observations.size(), 1u);
    ASSERT_TRUE(read.observations[0].topCandidate.has_value());
    EXPECT_EQ(read.observations[0].topCandidate->string, QStringLiteral("Invoice 2024"));
    EXPECT_EQ(QFileInfo(test::loadedLibrary("libpellora-tesseract")).path(), QFileInfo(app).path());

    QFile activation(prefix.filePath(QStringLiteral(PELLORA_INSTALL_DATADIR "/dbus-1/services/org.pellora.PelloraAI.service")));
    ASSERT_TRUE(activation.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(activation.readAll()).contains(QStringLiteral("\nExec=%1 --background\n").arg(command)));
}

} // namespace
} // namespace pellora
