#pragma once
// The desktop's media interface (MPRIS 2 on the session bus), so that media keys, panels and
// other programs can play, pause, stop and seek the movie and see what plays: its title (the
// header's description) and length. Exported as org.mpris.MediaPlayer2.zephra (with an instance
// suffix when another player holds that name) at /org/mpris/MediaPlayer2.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>

namespace zp {

// What the media interface controls and reports; the player window's viewing controls answer.
class MediaControls {
public:
    virtual ~MediaControls() = default;
    enum class Status { Stopped, Playing, Paused };
    virtual Status mediaStatus() const = 0;
    virtual bool mediaLoaded() const = 0;
    virtual void mediaPlay() = 0;
    virtual void mediaPause() = 0;
    virtual void mediaPlayPause() = 0;
    virtual void mediaStop() = 0;
    // Seeking is possible now (a movie is loaded, and it is not an interactive one that plays).
    virtual bool mediaCanSeek() const = 0;
    // Microseconds from the first frame.
    virtual int64_t mediaPosition() const = 0;
    virtual int64_t mediaLength() const = 0;
    virtual void mediaSeekTo(int64_t us) = 0;
    // A number that changes with every movie loaded, for the track's id.
    virtual int mediaSerial() const = 0;
    virtual QString mediaTitle() const = 0;
    virtual QString mediaPath() const = 0;
    virtual double mediaRate() const = 0;
    virtual void mediaSetRate(double rate) = 0;
    // 0 to 1.
    virtual double mediaVolume() const = 0;
    virtual void mediaSetVolume(double volume) = 0;
    virtual bool mediaHasChapters() const = 0;
    virtual void mediaNextChapter() = 0;
    virtual void mediaPreviousChapter() = 0;
    virtual void mediaRaise() = 0;
    virtual void mediaQuit() = 0;
};

class MprisService : public QObject {
    Q_OBJECT
public:
    explicit MprisService(MediaControls& controls,
                          const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~MprisService() override;

    bool registered() const { return !m_service.isEmpty(); }
    QString serviceName() const { return m_service; }
    MediaControls& controls() { return m_controls; }

    // Tells the desktop what changed since the last call (status, track, rate, volume, abilities).
    void refresh();
    // The position jumped (a seek): the desktop hears the new one.
    void seeked();

    static constexpr const char* kPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";

    // The property values as the interface gives them.
    QVariantMap playerProperties() const;
    QVariantMap metadata() const;
    QString playbackStatus() const;

private:
    MediaControls& m_controls;
    QDBusConnection m_bus;
    QString m_service;
    QVariantMap m_sent; // the player's properties as last told
};

} // namespace zp
