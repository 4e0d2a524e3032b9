/*
 * Runs each dialog modally as a local object, so a call returns only when its dialog has closed.
 */
#include "ui/player_commands.h"

#include "ui/about_dialog.h"
#include "ui/player_window.h"
#include "ui/properties_dialog.h"
#include "ui/settings_dialog.h"

namespace zp {

void showPropertiesDialog(MovieDocument& document, QWidget* parent) {
    PropertiesDialog(document, parent).exec();
}

bool showSettingsDialog(PlayerWindow& window) {
    SettingsDialog d(&window);
    d.playCount = window.repeatCount;
    // The dialog holds a mode number, the window a flag: 1 repeats forever, 0 plays the set count.
    d.playMode = window.repeatForever ? 1 : 0;
    d.showCaptions = window.showCaptions;
    d.showCursor = window.showCursor;
    d.playSound = window.playSound;
    // Cancelling leaves the window's settings untouched.
    if (d.exec() != QDialog::Accepted) return false;
    window.repeatCount = d.playCount;
    window.repeatForever = d.playMode == 1;
    window.showCaptions = d.showCaptions;
    window.showCursor = d.showCursor;
    window.playSound = d.playSound;
    return true;
}

void showAboutDialog(QWidget* parent) {
    AboutDialog(parent).exec();
}

} // namespace zp
