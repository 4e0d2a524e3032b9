#pragma once
// What a user's choices leave for later runs: the settings dialog's five playback settings and the
// control bar's last position, kept per user in a settings file. Only what the user chose is kept;
// with nothing kept, a run starts from the command line's initial values, and a switch of the
// command line always wins over a kept value.
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <optional>

namespace zp {

struct LaunchOptions;
class PlayerWindow;

class PlayerSettings {
public:
    // The settings file (an INI file); by default the user's, under the configuration folder.
    explicit PlayerSettings(const QString& file = defaultFile());
    static QString defaultFile();

    // Gives the window the kept playback settings, except those a switch has set.
    void applyTo(PlayerWindow& window, const LaunchOptions& options) const;
    // Keeps the window's playback settings (the settings dialog ended with OK).
    void keepPlayback(const PlayerWindow& window);

    // The kept outer top-left corner of the control bar, when its outer rectangle of the size lies
    // inside the area (the screen may have changed since).
    std::optional<QPoint> barPosition(const QRect& area, QSize outer) const;
    void keepBarPosition(QPoint outerTopLeft);

    QString fileName() const { return m_settings.fileName(); }

private:
    mutable QSettings m_settings;
};

} // namespace zp
