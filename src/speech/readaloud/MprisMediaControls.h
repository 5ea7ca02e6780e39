#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace pellora {

class ReadAloudPlayer;

// The desktop's media controls for read-aloud: the player published on the session bus under
// the MPRIS names (org.mpris.MediaPlayer2 and its Player interface), so a panel shows the title
// and its play, pause, next and previous buttons reach the player. Commands are carried out on
// the GUI thread, and only while a reading is under way.
class MprisMediaControls : public QObject {
    Q_OBJECT

public:
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.pellora");

    explicit MprisMediaControls(ReadAloudPlayer& player, QObject* parent = nullptr);
    ~MprisMediaControls() override;

    // Publishes the object and takes the name (with a ".instance" + process id suffix when
    // another copy holds it). False with the reason when the bus is not there.
    bool publish(QDBusConnection bus, QString* error = nullptr);
    const QString& publishedName() const { return m_publishedName; }

    ReadAloudPlayer* player() const { return m_player; }
    QString playbackStatus() const;
    QVariantMap metadata() const;

private:
    void announcePlayerChanges();

    QPointer<ReadAloudPlayer> m_player;
    QDBusConnection m_bus{QString()};
    QString m_publishedName;
    QString m_lastStatus;
    QVariantMap m_lastMetadata;
};

// org.mpris.MediaPlayer2: who the player is. It cannot be raised or quit from the panel.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisMediaControls* parent) : QDBusAbstractAdaptor(parent) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Pellora AI"); }
    QString desktopEntry() const { return QStringLiteral("pellora"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the reading's status, title and the transport commands.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisMediaControls* parent);

    QString playbackStatus() const;
    // The reading speed is a setting of its own; the panel's rate stays 1.
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const;
    double volume() const { return 1.0; }
    void setVolume(double) {}
    qlonglong position() const { return 0; }
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Next();
    void Previous();
    void Stop();
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    MprisMediaControls* controls() const;
};

} // namespace pellora
