#include "ui/player_commands.h"

#include <QDesktopServices>
#include <QUrl>

namespace zp {

bool openMovieLink(const QString& address) {
    QUrl url(address.trimmed());
    QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) return false;
    return QDesktopServices::openUrl(url);
}

void openProductHomepage() {}
void editMovie(MovieDocument&, QWidget*) {}
void showPropertiesDialog(MovieDocument&, QWidget*) {}
void showSettingsDialog(PlayerWindow&) {}
void showAboutDialog(QWidget*) {}

} // namespace zp
