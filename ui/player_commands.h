#pragma once
// The commands of the player window that open dialogs, links and the producer.
#include <QString>

class QWidget;

namespace zp {

class MovieDocument;
class PlayerWindow;

void openProductHomepage();
// Opens an address stored in a movie: only http, https and mailto addresses are opened.
bool openMovieLink(const QString& address);
void editMovie(MovieDocument& document, QWidget* playerWindow);
void showPropertiesDialog(MovieDocument& document, QWidget* parent);
// Copies the window's settings into the dialog and back when it ends with OK.
void showSettingsDialog(PlayerWindow& window);
void showAboutDialog(QWidget* parent);

} // namespace zp
