/*
 * Moves playback settings and the bar's position between an INI file and the player window.
 * Reading leaves the window's own value where a key is absent, and both writers sync at once, so a
 * choice survives even if the program ends abruptly.
 */
#include "ui/player_settings.h"

#include "ui/launch_options.h"
#include "ui/player_window.h"

#include <QStandardPaths>

namespace zp {

PlayerSettings::PlayerSettings(const QString& file) : m_settings(file, QSettings::IniFormat) {}

QString PlayerSettings::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Zephra/Zephra Player.conf";
}

void PlayerSettings::applyTo(PlayerWindow& window, const LaunchOptions& options) const {
    m_settings.beginGroup("playback");
    // The switch can only turn repeating on, so a kept value is skipped just when it is set.
    if (!options.repeatForever && m_settings.contains("repeatForever"))
        window.repeatForever = m_settings.value("repeatForever").toBool();
    // The file can be edited by hand: 25 becomes 10, and text that is no number reads as 0 and
    // becomes 1.
    if (m_settings.contains("repeatCount"))
        window.repeatCount = std::clamp(m_settings.value("repeatCount").toInt(), 1, 10);
    if (m_settings.contains("showCaptions")) window.showCaptions = m_settings.value("showCaptions").toBool();
    if (m_settings.contains("playSound")) window.playSound = m_settings.value("playSound").toBool();
    if (m_settings.contains("showCursor")) window.showCursor = m_settings.value("showCursor").toBool();
    // Closing the group matters: barPosition() uses a full key, which an open group would prefix.
    m_settings.endGroup();
}

void PlayerSettings::keepPlayback(const PlayerWindow& window) {
    m_settings.beginGroup("playback");
    m_settings.setValue("repeatForever", window.repeatForever);
    m_settings.setValue("repeatCount", window.repeatCount);
    m_settings.setValue("showCaptions", window.showCaptions);
    m_settings.setValue("playSound", window.playSound);
    m_settings.setValue("showCursor", window.showCursor);
    m_settings.endGroup();
    m_settings.sync();
}

std::optional<QPoint> PlayerSettings::barPosition(const QRect& area, QSize outer) const {
    const QVariant v = m_settings.value("window/barPosition");
    if (!v.isValid()) return std::nullopt;
    const QPoint p = v.toPoint();
    // The whole window must fit: in an area 1920 wide starting at 0, a bar 300 wide kept at x 1700
    // is refused.
    if (!area.contains(QRect(p, outer))) return std::nullopt;
    return p;
}

void PlayerSettings::keepBarPosition(QPoint outerTopLeft) {
    m_settings.setValue("window/barPosition", outerTopLeft);
    m_settings.sync();
}

} // namespace zp
