#pragma once
// Keeps the screen saver away while a movie plays: an inhibition asked of the desktop's screen
// saver (org.freedesktop.ScreenSaver on the session bus) or, where there is none, of the desktop
// portal, and released when playback pauses or stops and when the player ends. Calls do not wait
// for their answers, except the release at the end.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>

class QDBusPendingCallWatcher;

namespace zp {

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);
    // Releases an inhibition it holds, waiting (briefly) for the answer.
    ~ScreenSaverInhibitor() override;

    // Takes or releases the inhibition (nothing happens when it already is so).
    void setInhibited(bool inhibited);
    bool inhibited() const { return m_wanted; }
    // Waits for the answers of calls on their way and releases what is held, at the end.
    void releaseNow();

private:
    enum class Via { None, ScreenSaver, Portal };
    void take();
    void release(bool wait);

    QDBusConnection m_bus;
    bool m_wanted = false;
    // The inhibition held: by whom, with the cookie or the portal's request.
    Via m_via = Via::None;
    uint32_t m_cookie = 0;
    QString m_request;
    // A call to take it is on its way.
    bool m_pending = false;
    bool m_ending = false;
    QDBusPendingCallWatcher* m_watcher = nullptr;
};

} // namespace zp
