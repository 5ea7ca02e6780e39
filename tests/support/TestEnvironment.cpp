/*
 * Gives the test process a throwaway home and a fixed locale and time zone, and lets a test change
 * the last two for a while. Qt, the C library and ICU keep defaults of their own, so the two apply
 * helpers set them together.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QFile>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace pellora::test {

namespace {
// Created on the first call and removed at process exit.
QTemporaryDir* homeDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pellora-test-home-XXXXXX"));
    return &dir;
}

void applyZone(const QByteArray& zone)
{
    // TZ has to be set before tzset, which reads it. ICU takes ownership of the new zone object.
    qputenv("TZ", zone);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
}

void applyLocale(const QString& name)
{
    QLocale::setDefault(QLocale(name));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name.toUtf8().constData()), status);
}
} // namespace

void isolateProcessForTests()
{
    const QString home = homeDir()->path();
    const QByteArray homeBytes = QFile::encodeName(home);
    qputenv("HOME", homeBytes);
    qputenv("XDG_CONFIG_HOME", homeBytes + "/.config");
    qputenv("XDG_DATA_HOME", homeBytes + "/.local/share");
    qputenv("XDG_CACHE_HOME", homeBytes + "/.cache");
    qputenv("XDG_DOCUMENTS_DIR", homeBytes + "/Documents");
    // A platform chosen by the caller is kept. This must run before QApplication is constructed,
    // which reads the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    applyLocale(QStringLiteral("en_US"));
    applyZone("UTC");
}

QString testHomePath() { return homeDir()->path(); }

// The old values are captured before the body overwrites them, so nested objects must end in
// reverse order.
ScopedLocaleAndZone::ScopedLocaleAndZone(const QString& localeName, const QByteArray& ianaZone)
    : m_previousLocale(QLocale().name())
    , m_previousZone(qgetenv("TZ"))
    , m_hadZone(qEnvironmentVariableIsSet("TZ"))
{
    applyLocale(localeName);
    applyZone(ianaZone);
}

ScopedLocaleAndZone::~ScopedLocaleAndZone()
{
    applyLocale(m_previousLocale);
    applyZone(m_hadZone ? m_previousZone : QByteArray("UTC"));
}

TemporaryFolder::TemporaryFolder()
    : m_dir(std::make_unique<QTemporaryDir>(testHomePath() + QStringLiteral("/tmp-XXXXXX")))
{
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // Follows symbolic links, so a link reports its target's bits.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

} // namespace pellora::test
