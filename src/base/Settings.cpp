/*
 * Keeps preferences under string keys on top of a QSettings store, with typed accessors that
 * replace unusable values by defaults on reading. Reads look first in a map of pending values,
 * then in the store. setValue() hands a value to the store at once; setValueLater() puts it in the
 * map, and a timer, the application's quit or the destructor moves it on. One mutex guards map and
 * store on these paths, and changed() is emitted after it is released.
 */
#include "base/Settings.h"

#include "base/AtomicFile.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <optional>

namespace pellora {

namespace {

std::atomic<Settings*> sharedOverride{nullptr};

const QString defaultModelHubHost = QStringLiteral("https://huggingface.co");

// Bool is left out, so numberFrom() gives nothing for a stored true instead of reading it as 1.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A stored number, or nothing. Files written by QSettings hand every scalar back as text, so
// text that parses as a number counts (the parse is locale-independent).
std::optional<double> numberFrom(const QVariant& value)
{
    if (isNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// Values read back from a settings file are text, values set in this run keep their type:
// compare them in one form so that writing an unchanged value does not report a change.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    // An invalid QVariant stands for a missing key, so storing a value for the first time counts
    // as a change even when it equals the default.
    if (a.isValid() != b.isValid())
        return false;
    if (a.typeId() == b.typeId())
        return a == b;
    // A bool true set now and the text "true" read from a file both become "true" here and count
    // as the same.
    if (a.canConvert<QString>() && b.canConvert<QString>())
        return a.toString() == b.toString();
    return false;
}

} // namespace

Settings::Settings(QSettings* store, QObject* parent)
    : QObject(parent)
{
    // A store passed in is not owned. It has to outlive this object, because the destructor may
    // still write to it.
    if (store) {
        m_store = store;
    } else {
        m_ownStore = std::make_unique<QSettings>();
        m_store = m_ownStore.get();
    }
    keepUnreadableFileAside();
    // Single shot: the timer fires once after the last delayed change and rests until the next
    // one.
    m_quietMoment.setSingleShot(true);
    m_quietMoment.setInterval(quietMomentMilliseconds);
    connect(&m_quietMoment, &QTimer::timeout, this, &Settings::writePendingValues);
    // The event loop's end is the last moment the file is written with the app whole; the
    // destructor writes what a later change leaves.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Settings::writePendingValues);
}

void Settings::keepUnreadableFileAside()
{
    // QSettings reads a file's keys only when asked for them, and only then finds it unreadable.
    m_store->allKeys();
    if (m_store->status() != QSettings::FormatError)
        return;
    const QString path = m_store->fileName();
    m_keptAsideFile = keepAsideCorruptFile(path, QStringLiteral("the settings could not be read"));
    // An empty path means that nothing was set aside. The method then stops before clear(), which
    // would remove the store's entries.
    if (m_keptAsideFile.isEmpty())
        return;
    // Whatever was half read from the file goes with it: every key reads its default.
    m_store->clear();
}

Settings::~Settings()
{
    // Members are destroyed only after this body has run, so an owned store still exists for the
    // write.
    writePendingValues();
}

Settings& Settings::shared()
{
    // Checked before the static below, so a call made while a replacement is installed does not
    // construct the default instance or open its store.
    if (Settings* replacement = sharedOverride.load())
        return *replacement;
    static Settings instance;
    return instance;
}

void Settings::setSharedForTesting(Settings* replacement)
{
    sharedOverride.store(replacement);
}

// The caller must hold m_mutex. The pending value wins because it is newer than what the store
// holds; an invalid result means that the key is in neither place.
QVariant Settings::currentValue(const QString& key) const
{
    if (auto it = m_pending.constFind(key); it != m_pending.constEnd())
        return *it;
    return m_store->value(key);
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant current = currentValue(key);
    return current.isValid() ? current : fallback;
}

void Settings::setValue(const QString& key, const QVariant& newValue)
{
    {
        QMutexLocker lock(&m_mutex);
        // Comparing and writing under one lock keeps another thread from changing the value in
        // between.
        if (sameStoredValue(currentValue(key), newValue))
            return;
        // An older delayed value would otherwise go on hiding the new one from currentValue() and
        // later overwrite it in the store.
        m_pending.remove(key);
        m_store->setValue(key, newValue);
    }
    // Emitted with the mutex released, so a slot that runs directly may read or change settings
    // itself.
    emit changed(key);
}

void Settings::setValueLater(const QString& key, const QVariant& newValue)
{
    {
        QMutexLocker lock(&m_mutex);
        // The comparison is with the pending value if there is one. With A stored and B pending,
        // setting A again is a change and replaces B in the map.
        if (sameStoredValue(currentValue(key), newValue))
            return;
        m_pending.insert(key, newValue);
    }
    // Each change restarts the wait: a run of clicks is written once.
    if (QThread::currentThread() == thread())
        m_quietMoment.start();
    else
        QMetaObject::invokeMethod(this, [this] { m_quietMoment.start(); }, Qt::QueuedConnection);
    emit changed(key);
}

void Settings::writePendingValues()
{
    // A timer may only be stopped from its own thread. Called from another thread, this leaves it
    // running, and its later timeout returns early if nothing is pending by then.
    if (QThread::currentThread() == thread())
        m_quietMoment.stop();
    QMutexLocker lock(&m_mutex);
    if (m_pending.isEmpty())
        return;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        m_store->setValue(it.key(), it.value());
    // Cleared under the same lock as the writes, so no reader finds a value missing from both the
    // map and the store.
    m_pending.clear();
    // At once rather than on the store's next event: at the quit there may be none.
    m_store->sync();
}

bool Settings::hasPendingValues() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pending.isEmpty();
}

bool Settings::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    // A delayed value counts as present before it has reached the store.
    return m_pending.contains(key) || m_store->contains(key);
}

void Settings::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        // The key may be pending, stored or both. Taking it out of the map first keeps a later
        // write from bringing it back.
        const bool pending = m_pending.remove(key);
        if (!pending && !m_store->contains(key))
            return;
        m_store->remove(key);
    }
    emit changed(key);
}

// Accepts a bool, the numbers 0 and 1, and the texts "true", "false", "1" and "0", with spaces
// trimmed and the words in either case. A missing key, 2 or "yes" gives the fallback.
bool Settings::readBool(QLatin1StringView key, bool fallback) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (isNumber(stored)) {
        const double number = stored.toDouble();
        if (number == 0.0 || number == 1.0)
            return number == 1.0;
        return fallback;
    }
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed();
        if (text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0 || text == QLatin1StringView("1"))
            return true;
        if (text.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0 || text == QLatin1StringView("0"))
            return false;
    }
    return fallback;
}

// The fallback stands in for a missing key or a value of another type; a stored empty text is
// returned as it is.
QString Settings::readText(QLatin1StringView key, const QString& fallback) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    if (stored.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(stored.toByteArray());
    return fallback;
}

QString Settings::readChoice(QLatin1StringView key, std::initializer_list<QLatin1StringView> allowed) const
{
    // The first allowed value is the key's default.
    const QString text = readText(key, QString());
    for (QLatin1StringView choice : allowed) {
        if (text == choice)
            return text;
    }
    // The match is exact, so "Dark" yields the default where "dark" is allowed. The list must not
    // be empty, since its first element is read here.
    return QString(*allowed.begin());
}

bool Settings::hasCompletedOnboarding() const
{
    return readBool(SettingsKey::hasCompletedOnboarding, false);
}

void Settings::setHasCompletedOnboarding(bool completed)
{
    setValue(SettingsKey::hasCompletedOnboarding, completed);
}

QString Settings::appearanceMode() const
{
    return readChoice(SettingsKey::appearanceMode,
                      {QLatin1StringView("system"), QLatin1StringView("light"), QLatin1StringView("dark")});
}

void Settings::setAppearanceMode(const QString& mode)
{
    // Stored unchecked: appearanceMode() returns "system" for a value it does not list. The other
    // setters of listed choices work the same way.
    setValue(SettingsKey::appearanceMode, mode);
}

bool Settings::spotlightIndexingEnabled() const
{
    return readBool(SettingsKey::spotlightIndexingEnabled, true);
}

void Settings::setSpotlightIndexingEnabled(bool enabled)
{
    setValue(SettingsKey::spotlightIndexingEnabled, enabled);
}

// Gives the stored number without limiting it to the allowed range; noteTextSize() is the one that
// applies the limits.
double Settings::macNoteTextSize() const
{
    const std::optional<double> stored = numberFrom(value(SettingsKey::macNoteTextSize));
    // Catches the "nan" and "inf" that numberFrom() lets through.
    if (!stored || !std::isfinite(*stored))
        return defaultNoteTextSize;
    return *stored;
}

void Settings::setMacNoteTextSize(double points)
{
    setValue(SettingsKey::macNoteTextSize, points);
}

double Settings::noteTextSize() const
{
    return effectiveNoteTextSize(value(SettingsKey::macNoteTextSize));
}

double Settings::effectiveNoteTextSize(const QVariant& stored)
{
    // Missing or not a number reads as 0; written as "not above 0" so that NaN also means 15.
    const double size = numberFrom(stored).value_or(0.0);
    if (!(size > 0.0))
        return defaultNoteTextSize;
    // A positive size that is too small is raised to the minimum; only zero, negative or
    // unreadable values take the default.
    if (size <= minimumNoteTextSize)
        return minimumNoteTextSize;
    // Infinity ends here too and becomes the maximum.
    if (size > maximumNoteTextSize)
        return maximumNoteTextSize;
    return size;
}

QString Settings::readingLineSpacing() const
{
    return readChoice(SettingsKey::readingLineSpacing,
                      {QLatin1StringView("normal"), QLatin1StringView("roomy"), QLatin1StringView("extraRoomy")});
}

void Settings::setReadingLineSpacing(const QString& spacing)
{
    setValue(SettingsKey::readingLineSpacing, spacing);
}

QString Settings::notesListSort() const
{
    return readChoice(SettingsKey::notesListSort,
                      {QLatin1StringView("edited"), QLatin1StringView("created"), QLatin1StringView("title")});
}

void Settings::setNotesListSort(const QString& order)
{
    setValue(SettingsKey::notesListSort, order);
}

QString Settings::notesListGrouping() const
{
    return readChoice(SettingsKey::notesListGrouping, {QLatin1StringView("date"), QLatin1StringView("tag")});
}

void Settings::setNotesListGrouping(const QString& grouping)
{
    setValue(SettingsKey::notesListGrouping, grouping);
}

QString Settings::sidebarSelection() const
{
    return readText(SettingsKey::sidebarSelection, QStringLiteral("allNotes"));
}

void Settings::setSidebarSelection(const QString& storedValue)
{
    // Delayed, unlike the setters around it, because the selection can change many times in a row.
    setValueLater(SettingsKey::sidebarSelection, storedValue);
}

bool Settings::sidebarLibraryExpanded() const
{
    return readBool(SettingsKey::sidebarLibraryExpanded, true);
}

void Settings::setSidebarLibraryExpanded(bool expanded)
{
    setValue(SettingsKey::sidebarLibraryExpanded, expanded);
}

bool Settings::sidebarTagsExpanded() const
{
    return readBool(SettingsKey::sidebarTagsExpanded, true);
}

void Settings::setSidebarTagsExpanded(bool expanded)
{
    setValue(SettingsKey::sidebarTagsExpanded, expanded);
}

QString Settings::voiceNoteStyle() const
{
    return readChoice(SettingsKey::voiceNoteStyle, {QLatin1StringView("quick"), QLatin1StringView("guided")});
}

void Settings::setVoiceNoteStyle(const QString& style)
{
    setValue(SettingsKey::voiceNoteStyle, style);
}

QString Settings::ttsVoiceIdentifier() const
{
    return readText(SettingsKey::ttsVoiceIdentifier, QString());
}

void Settings::setTtsVoiceIdentifier(const QString& identifier)
{
    setValue(SettingsKey::ttsVoiceIdentifier, identifier);
}

QString Settings::whisperModelSize() const
{
    return readChoice(SettingsKey::whisperModelSize, {QLatin1StringView("tiny.en"), QLatin1StringView("small.en")});
}

void Settings::setWhisperModelSize(const QString& size)
{
    setValue(SettingsKey::whisperModelSize, size);
}

QString Settings::readAloudSpeed() const
{
    // "normal" stands ahead of "slow" because readChoice() takes the first entry as the default.
    return readChoice(SettingsKey::readAloudSpeed,
                      {QLatin1StringView("normal"), QLatin1StringView("slow"), QLatin1StringView("fast"),
                       QLatin1StringView("faster")});
}

void Settings::setReadAloudSpeed(const QString& speed)
{
    setValue(SettingsKey::readAloudSpeed, speed);
}

bool Settings::uiTestingInMemoryStore() const
{
    return readBool(SettingsKey::uiTestingInMemoryStore, false);
}

void Settings::setUiTestingInMemoryStore(bool inMemory)
{
    setValue(SettingsKey::uiTestingInMemoryStore, inMemory);
}

QString Settings::modelHubHost() const
{
    QString text = readText(SettingsKey::modelHubHost, QString()).trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    // A bare host name without a scheme parses as a path, leaves host() empty and is refused. A
    // port or a path is allowed.
    const bool usable = url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1StringView("https") || url.scheme() == QLatin1StringView("http"))
        && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
    // Returns the trimmed text itself, not QUrl's normalised form of it.
    return usable ? text : defaultModelHubHost;
}

void Settings::setModelHubHost(const QString& host)
{
    // Stored as given; modelHubHost() checks it at each read, so an unusable entry stays in the
    // store while readers get the default.
    setValue(SettingsKey::modelHubHost, host);
}

} // namespace pellora
