#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <memory>

namespace pellora::test {

// Installed by the shared test main before any test runs: HOME and the XDG folders point into
// one temporary folder, QStandardPaths is in test mode, the locale is en_US and the time zone UTC.
void isolateProcessForTests();

// The temporary folder that stands in for the user's home during this test run.
QString testHomePath();

// Pins the process locale and time zone for the lifetime of the object, then restores them.
class ScopedLocaleAndZone {
public:
    ScopedLocaleAndZone(const QString& localeName, const QByteArray& ianaZone);
    ~ScopedLocaleAndZone();
    ScopedLocaleAndZone(const ScopedLocaleAndZone&) = delete;
    ScopedLocaleAndZone& operator=(const ScopedLocaleAndZone&) = delete;

private:
    QString m_previousLocale;
    QByteArray m_previousZone;
    bool m_hadZone = false;
};

// A fresh temporary folder per test, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder();
    QString path() const { return m_dir->path(); }
    QString filePath(const QString& name) const { return m_dir->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The permission bits (0777 mask) of a file or folder; 0 when it cannot be examined.
mode_t modeOf(const QString& path);

} // namespace pellora::test
