/*
 * Puts a MediaControls object on D-Bus: two adaptors, children of MprisService, turn property
 * reads and method calls from other programs into calls on the controls. The other way, refresh()
 * and seeked() send signals about what has changed. The state other programs read is asked from
 * the controls each time, while m_sent holds the values last signalled, so that refresh() sends
 * just the differences. Both stay silent unless the constructor got a service name, and the
 * controls, held by reference, must outlive the service.
 */
#include "ui/mpris.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <unistd.h>

namespace zp {

namespace {

// Serial 3 gives /org/example/zephra/movie/3. metadata() hands this path out and SetPosition
// compares against it, so both must build it here.
QString trackId(int serial) {
    return QString("/org/example/zephra/movie/%1").arg(serial);
}

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
    RootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return "Zephra Player"; }
    QString desktopEntry() const { return "org.example.zephra.Player"; }
    // The empty lists announce that no URI can be opened through the interface, which agrees with
    // OpenUri doing nothing.
    QStringList uriSchemes() const { return {}; }
    QStringList mimeTypes() const { return {}; }
public slots:
    void Raise() { m_service->controls().mediaRaise(); }
    void Quit() { m_service->controls().mediaQuit(); }

private:
    MprisService* m_service;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoNext)
    Q_PROPERTY(bool CanPlay READ loaded)
    Q_PROPERTY(bool CanPause READ loaded)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    PlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}
    MediaControls& c() const { return m_service->controls(); }
    QString playbackStatus() const { return m_service->playbackStatus(); }
    double rate() const { return c().mediaRate(); }
    // Negative rates pause too, without reaching mediaSetRate. The refresh() at the end tells the
    // other clients at once what this one changed.
    void setRate(double r) {
        // A rate of 0 asks for a pause.
        if (r <= 0)
            c().mediaPause();
        else
            c().mediaSetRate(r);
        m_service->refresh();
    }
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const { return c().mediaVolume(); }
    void setVolume(double v) {
        c().mediaSetVolume(v);
        m_service->refresh();
    }
    qlonglong position() const { return c().mediaPosition(); }
    double minimumRate() const { return 0.5; }
    double maximumRate() const { return 2.0; }
    // CanGoPrevious reads this as well: having chapters allows both directions, wherever the movie
    // stands.
    bool canGoNext() const { return c().mediaHasChapters(); }
    bool loaded() const { return c().mediaLoaded(); }
    bool canSeek() const { return c().mediaCanSeek(); }
    bool canControl() const { return true; }
public slots:
    void Next() { c().mediaNextChapter(); }
    void Previous() { c().mediaPreviousChapter(); }
    void Pause() { c().mediaPause(); }
    void PlayPause() { c().mediaPlayPause(); }
    void Stop() { c().mediaStop(); }
    void Play() { c().mediaPlay(); }
    void Seek(qlonglong offset) {
        if (!c().mediaCanSeek()) return;
        // The offset is relative and may be negative. At 5000000 us, an offset of -8000000 gives
        // -3000000, which becomes 0; a jump past the end stops at the length.
        const int64_t target = std::clamp<int64_t>(c().mediaPosition() + offset, 0, c().mediaLength());
        c().mediaSeekTo(target);
    }
    // The track id catches late requests: a client that still holds the path of serial 3 cannot
    // move the movie with serial 4.
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        // Requests for another movie than the one loaded, or beyond it, are ignored.
        if (track.path() != trackId(c().mediaSerial()) || position < 0 || position > c().mediaLength())
            return;
        if (c().mediaCanSeek()) c().mediaSeekTo(position);
    }
    void OpenUri(const QString&) {}
signals:
    // Declared as part of the exported interface; MprisService::seeked() builds and sends the
    // message itself.
    void Seeked(qlonglong position);

private:
    MprisService* m_service;
};

} // namespace

MprisService::MprisService(MediaControls& controls, const QDBusConnection& bus)
    : m_controls(controls), m_bus(bus) {
    // The adaptors are children of this object, which deletes them. They are found through that
    // parentage when the object is registered with ExportAdaptors.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    if (!m_bus.isConnected()) return;
    // The object is exported before a name is requested, so a client that sees the name appear
    // finds the object in place. After a failure here m_service stays empty, which registered()
    // reports.
    if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors)) return;
    // The player's own name, or one of this instance when another player has it.
    for (const QString& name : {QString("org.mpris.MediaPlayer2.zephra"),
                                QString("org.mpris.MediaPlayer2.zephra.instance%1").arg(getpid())})
        if (m_bus.registerService(name)) {
            m_service = name;
            break;
        }
    // The starting point for refresh(): a client that arrives now reads the properties itself, so
    // only later differences need a signal.
    m_sent = playerProperties();
}

MprisService::~MprisService() {
    if (!m_service.isEmpty()) m_bus.unregisterService(m_service);
    m_bus.unregisterObject(kPath);
}

QString MprisService::playbackStatus() const {
    switch (m_controls.mediaStatus()) {
    case MediaControls::Status::Playing: return "Playing";
    case MediaControls::Status::Paused: return "Paused";
    case MediaControls::Status::Stopped: break;
    }
    return "Stopped";
}

QVariantMap MprisService::metadata() const {
    QVariantMap m;
    // With no movie loaded the map is empty, without even a track id.
    if (!m_controls.mediaLoaded()) return m;
    m["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(trackId(m_controls.mediaSerial())));
    m["mpris:length"] = qlonglong(m_controls.mediaLength());
    QString title = m_controls.mediaTitle();
    const QString path = m_controls.mediaPath();
    // Without a title of its own the movie goes by its file name less the last suffix:
    // lesson.part1.zmv gives lesson.part1.
    if (title.isEmpty() && !path.isEmpty()) title = QFileInfo(path).completeBaseName();
    if (!title.isEmpty()) m["xesam:title"] = title;
    if (!path.isEmpty()) m["xesam:url"] = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    return m;
}

// The keys must match the property names of PlayerAdaptor, as refresh() sends them to clients
// unchanged. Position is left out because it moves all through playback and would make every
// refresh() send a signal; seeked() reports its jumps instead.
QVariantMap MprisService::playerProperties() const {
    QVariantMap p;
    p["PlaybackStatus"] = playbackStatus();
    p["Rate"] = m_controls.mediaRate();
    p["Metadata"] = metadata();
    p["Volume"] = m_controls.mediaVolume();
    p["CanGoNext"] = m_controls.mediaHasChapters();
    p["CanGoPrevious"] = m_controls.mediaHasChapters();
    p["CanPlay"] = m_controls.mediaLoaded();
    p["CanPause"] = m_controls.mediaLoaded();
    p["CanSeek"] = m_controls.mediaCanSeek();
    return p;
}

void MprisService::refresh() {
    if (m_service.isEmpty()) return;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    // A key missing from m_sent yields an invalid value and so counts as changed. Metadata is
    // compared and sent as one value: a new title sends the whole map again.
    for (auto it = now.begin(); it != now.end(); ++it)
        if (m_sent.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    if (changed.isEmpty()) return;
    m_sent = now;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The arguments follow the order of the standard signal: interface, changed values, then names
    // of properties invalidated without a value, of which there are none.
    signal << QString(kPlayerInterface) << changed << QStringList();
    m_bus.send(signal);
}

// Call this after the controls have taken the new position, since the signal carries what
// mediaPosition() returns now.
void MprisService::seeked() {
    if (m_service.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kPlayerInterface, "Seeked");
    signal << qlonglong(m_controls.mediaPosition());
    m_bus.send(signal);
}

} // namespace zp

#include "mpris.moc"
