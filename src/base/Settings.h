#pragma once

#include <QLatin1StringView>
#include <QMutex>
#include <QObject>
#include <QHash>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <initializer_list>
#include <memory>

class QSettings;

namespace pellora {

// The user-defaults keys, spelled exactly as they are stored.
namespace SettingsKey {
inline constexpr QLatin1StringView hasCompletedOnboarding{"hasCompletedOnboarding"};
inline constexpr QLatin1StringView appearanceMode{"appearanceMode"};
inline constexpr QLatin1StringView spotlightIndexingEnabled{"spotlightIndexingEnabled"};
inline constexpr QLatin1StringView macNoteTextSize{"macNoteTextSize"};
inline constexpr QLatin1StringView readingLineSpacing{"readingLineSpacing"};
inline constexpr QLatin1StringView notesListSort{"notesListSort"};
inline constexpr QLatin1StringView notesListGrouping{"notesListGrouping"};
inline constexpr QLatin1StringView sidebarSelection{"sidebarSelection"};
inline constexpr QLatin1StringView sidebarLibraryExpanded{"sidebarLibraryExpanded"};
inline constexpr QLatin1StringView sidebarTagsExpanded{"sidebarTagsExpanded"};
inline constexpr QLatin1StringView voiceNoteStyle{"voiceNoteStyle"};
inline constexpr QLatin1StringView ttsVoiceIdentifier{"ttsVoiceIdentifier"};
inline constexpr QLatin1StringView whisperModelSize{"whisperModelSize"};
inline constexpr QLatin1StringView readAloudSpeed{"readAloudSpeed"};
inline constexpr QLatin1StringView uiTestingInMemoryStore{"uiTestingInMemoryStore"};
// Where model files are downloaded from; tests point it at a loopback server.
inline constexpr QLatin1StringView modelHubHost{"modelHubHost"};
} // namespace SettingsKey

// The user's settings over QSettings. Every typed getter applies the key's documented default
// when the key is missing or holds something of the wrong kind, and the enumeration-like keys
// read an unknown stored text as their default, so a hand-edited or outdated settings file never
// puts the app in an undefined state. Setters store what they are given; readers normalise.
//
// Safe to use from any thread; `changed` is emitted on the thread that made the change.
class Settings : public QObject {
    Q_OBJECT

public:
    static constexpr double defaultNoteTextSize = 15.0;
    static constexpr double minimumNoteTextSize = 11.0;
    static constexpr double maximumNoteTextSize = 36.0;

    // Without `store`, the app's own settings file is used (organisation and application name
    // must be set first). A given store is not owned and must outlive this object. A file that
    // cannot be read as settings is moved aside (base/AtomicFile.h) and the store starts empty,
    // so the next write does not destroy what the user might still recover.
    explicit Settings(QSettings* store = nullptr, QObject* parent = nullptr);
    ~Settings() override;

    // Where the unreadable settings file was moved when this object opened its store; empty
    // when the file was read (or missing, or could not be moved).
    const QString& keptAsideFile() const { return m_keptAsideFile; }

    // The process-wide instance, created on first use over the app's settings file, unless a
    // test has installed its own.
    static Settings& shared();
    // Makes shared() return `replacement` (not owned); nullptr restores the default instance.
    static void setSharedForTesting(Settings* replacement);

    // Raw access, for keys that have no typed accessor. An invalid QVariant means "missing".
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& newValue);
    // As setValue for every reader, but the file takes the value only after a quiet moment, when
    // the app quits or when this object goes: the file is written whole, a few ms of the GUI
    // thread, too much for a value that changes with every click through the sidebar.
    void setValueLater(const QString& key, const QVariant& newValue);
    // Hands the values set for later to the file now (on this object's thread).
    void writePendingValues();
    bool hasPendingValues() const;
    static constexpr int quietMomentMilliseconds = 1500;
    // Tests shorten the quiet moment.
    void setQuietMoment(int milliseconds) { m_quietMoment.setInterval(milliseconds); }
    bool contains(const QString& key) const;
    void remove(const QString& key);

    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool completed);

    // "system", "light" or "dark"; anything else reads as "system".
    QString appearanceMode() const;
    void setAppearanceMode(const QString& mode);

    bool spotlightIndexingEnabled() const;
    void setSpotlightIndexingEnabled(bool enabled);

    // The stored size as the settings' slider shows it: 15 when missing or not a number.
    double macNoteTextSize() const;
    void setMacNoteTextSize(double points);
    // The size every note view uses: a stored value not above 0 (or none) means 15, otherwise
    // it is clamped to 11...36 points, fractions kept.
    double noteTextSize() const;
    static double effectiveNoteTextSize(const QVariant& stored);

    // "normal", "roomy" or "extraRoomy"; anything else reads as "normal".
    QString readingLineSpacing() const;
    void setReadingLineSpacing(const QString& spacing);

    // "edited", "created" or "title"; anything else reads as "edited".
    QString notesListSort() const;
    void setNotesListSort(const QString& order);

    // "date" or "tag"; anything else reads as "date".
    QString notesListGrouping() const;
    void setNotesListGrouping(const QString& grouping);

    // The stored sidebar string as written ("allNotes" when missing). Tag entries carry free
    // names, so the sidebar item itself decides what an unknown string means. Written to the file
    // after a quiet moment (setValueLater).
    QString sidebarSelection() const;
    void setSidebarSelection(const QString& storedValue);

    bool sidebarLibraryExpanded() const;
    void setSidebarLibraryExpanded(bool expanded);

    bool sidebarTagsExpanded() const;
    void setSidebarTagsExpanded(bool expanded);

    // "guided" only when stored exactly so; anything else reads as "quick".
    QString voiceNoteStyle() const;
    void setVoiceNoteStyle(const QString& style);

    // Empty means the system's default voice.
    QString ttsVoiceIdentifier() const;
    void setTtsVoiceIdentifier(const QString& identifier);

    // "tiny.en" or "small.en" (case-sensitive); anything else reads as "tiny.en".
    QString whisperModelSize() const;
    void setWhisperModelSize(const QString& size);

    // "slow", "normal", "fast" or "faster"; anything else reads as "normal".
    QString readAloudSpeed() const;
    void setReadAloudSpeed(const QString& speed);

    bool uiTestingInMemoryStore() const;
    void setUiTestingInMemoryStore(bool inMemory);

    // An http or https URL with a host, without a trailing slash; anything else reads as the
    // default "https://huggingface.co".
    QString modelHubHost() const;
    void setModelHubHost(const QString& host);

signals:
    void changed(const QString& key);

private:
    bool readBool(QLatin1StringView key, bool fallback) const;
    QString readText(QLatin1StringView key, const QString& fallback) const;
    QString readChoice(QLatin1StringView key, std::initializer_list<QLatin1StringView> allowed) const;

    void keepUnreadableFileAside();
    // The value readers see: the one set for later, else the store's. Call with m_mutex held.
    QVariant currentValue(const QString& key) const;

    // Guards every use of *m_store (QSettings is not safe to share between threads); the two
    // pointers and m_keptAsideFile are set in the constructor and never change. `changed` is
    // emitted after the lock is released, so a receiver may read or write settings again.
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_ownStore;
    QSettings* m_store = nullptr;
    QString m_keptAsideFile;
    // Values set for later, not yet handed to *m_store; guarded by m_mutex.
    QHash<QString, QVariant> m_pending;
    // Started on this object's thread by each value set for later.
    QTimer m_quietMoment;
};

} // namespace pellora
