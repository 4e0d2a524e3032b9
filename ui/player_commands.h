#pragma once
// The commands of the player window that open its dialogs.
class QWidget;

namespace zp {

class MovieDocument;
class PlayerWindow;

void showPropertiesDialog(MovieDocument& document, QWidget* parent);
// Copies the window's settings into the dialog and back when it ends with OK (then true).
bool showSettingsDialog(PlayerWindow& window);
void showAboutDialog(QWidget* parent);

} // namespace zp
