/*
 * Connects the read-aloud player to the session bus in both directions. Method calls from a panel
 * arrive at the player adaptor, which queues them to the player; the player's change signals lead
 * to announcePlayerChanges, which compares status and metadata with the last known values and
 * sends only the differences. Nothing is sent until publish() has succeeded, which a non-empty
 * m_publishedName records.
 */
#include "speech/readaloud/MprisMediaControls.h"

#include "speech/readaloud/ReadAloudPlayer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace pellora {

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Hands the command to the player on its own thread, where it checks that a reading is under way.
void sendCommand(MprisMediaControls* controls, ReadAloudPlayer::MediaCommand command)
{
    QPointer<ReadAloudPlayer> player = controls->player();
    if (!player)
        return;
    // The player may be destroyed between posting and running, so the QPointer is tested again
    // inside the call.
    QMetaObject::invokeMethod(
        player, [player, command] {
            if (player)
                player->mediaCommand(command);
        },
        Qt::QueuedConnection);
}

} // namespace

MprisMediaControls::MprisMediaControls(ReadAloudPlayer& player, QObject* parent)
    : QObject(parent)
    , m_player(&player)
{
    // The adaptors become children of this object, which is where ExportAdaptors looks for them,
    // so they must exist before publish().
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    // The starting point for comparison, so the first announcement holds only what has changed
    // since.
    m_lastStatus = playbackStatus();
    m_lastMetadata = metadata();
    connect(&player, &ReadAloudPlayer::nowPlayingChanged, this, &MprisMediaControls::announcePlayerChanges);
    connect(&player, &ReadAloudPlayer::stateChanged, this, &MprisMediaControls::announcePlayerChanges);
}

MprisMediaControls::~MprisMediaControls()
{
    if (!m_publishedName.isEmpty() && m_bus.isConnected()) {
        m_bus.unregisterService(m_publishedName);
        m_bus.unregisterObject(objectPath);
    }
}

bool MprisMediaControls::publish(QDBusConnection bus, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!bus.isConnected())
        return fail(QStringLiteral("The session bus is not available."));
    // The object is registered before the name, so a client that sees the name appear already
    // finds the controls behind it.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return fail(QStringLiteral("The media controls could not be published on the session bus."));
    QString name = serviceName;
    if (!bus.registerService(name)) {
        // With process id 4321 the name ends in "pellora.instance4321".
        name = serviceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            // Undoes the registration above, so a failed publish() leaves no object on the bus.
            bus.unregisterObject(objectPath);
            return fail(QStringLiteral("The media controls' name is taken on the session bus."));
        }
    }
    m_bus = bus;
    m_publishedName = name;
    return true;
}

QString MprisMediaControls::playbackStatus() const
{
    if (!m_player || !m_player->nowPlaying())
        return QStringLiteral("Stopped");
    // Paused is asked only once something is being read; without a reading the status is Stopped
    // whatever isPaused() says.
    return m_player->isPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QVariantMap MprisMediaControls::metadata() const
{
    if (!m_player || !m_player->nowPlaying())
        return {};
    const ReadAloudPlayer::NowPlaying& now = *m_player->nowPlaying();
    // The track id contains the passage index, so moving to another passage changes the metadata
    // even when title and artist stay the same.
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/pellora/ReadAloud/passage%1").arg(m_player->index())))},
        {QStringLiteral("xesam:title"), now.title},
        {QStringLiteral("xesam:artist"), QStringList{now.artist}},
    };
}

// Runs for both player signals; when they report the same change, the second finds no difference
// and sends nothing. Pausing, for example, sends PlaybackStatus alone if the metadata is
// unchanged.
void MprisMediaControls::announcePlayerChanges()
{
    const QString status = playbackStatus();
    const QVariantMap data = metadata();
    QVariantMap changed;
    if (status != m_lastStatus)
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    if (data != m_lastMetadata)
        changed.insert(QStringLiteral("Metadata"), data);
    // Remembered even while unpublished, so a later publish() does not lead to announcing old
    // changes.
    m_lastStatus = status;
    m_lastMetadata = data;
    if (changed.isEmpty() || m_publishedName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The three arguments of PropertiesChanged: the interface, the changed values, and the
    // properties invalidated without a value, here none.
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisMediaControls* parent)
    : QDBusAbstractAdaptor(parent)
{
}

MprisMediaControls* MprisPlayerAdaptor::controls() const
{
    // The cast holds because the constructor accepts only an MprisMediaControls as parent.
    return static_cast<MprisMediaControls*>(parent());
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return controls()->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return controls()->metadata();
}

void MprisPlayerAdaptor::Play()
{
    sendCommand(controls(), ReadAloudPlayer::MediaCommand::play);
}

void MprisPlayerAdaptor::Pause()
{
    sendCommand(controls(), ReadAloudPlayer::MediaCommand::pause);
}

void MprisPlayerAdaptor::PlayPause()
{
    sendCommand(controls(), ReadAloudPlayer::MediaCommand::togglePlayPause);
}

void MprisPlayerAdaptor::Next()
{
    sendCommand(controls(), ReadAloudPlayer::MediaCommand::nextTrack);
}

void MprisPlayerAdaptor::Previous()
{
    sendCommand(controls(), ReadAloudPlayer::MediaCommand::previousTrack);
}

void MprisPlayerAdaptor::Stop()
{
    // Stopping calls the player's own stop() instead of a MediaCommand. Qt discards the queued
    // call if the player is destroyed first.
    if (ReadAloudPlayer* player = controls()->player())
        QMetaObject::invokeMethod(player, &ReadAloudPlayer::stop, Qt::QueuedConnection);
}

} // namespace pellora
