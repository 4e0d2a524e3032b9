// The player: plays the movie appended to its own program file.
#include "app/player_app.h"
#include "platform/fonts.h"
#include "platform/program_exit.h"
#include "platform/termination.h"
#include "ui/app_icon.h"
#include "ui/qt_sink.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Only an X11 session lets a program place its own windows; prefer it when a display is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fprintf(stderr, "zephra-player: a display is needed to play a movie (DISPLAY is not set)\n");
            return 1;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zephra Player");
    QApplication::setWindowIcon(zp::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    zp::installFontSubstitutions();
    zp::QtUiSink sink;
    zp::installUiSink(&sink);

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    zp::PlayerApp player;
    // Paths that end the program after a message leave through the exit step, clean-up included;
    // after a termination request with its status.
    zp::setExitHandler([&player](int status) {
        const int signal = player.terminationSignal();
        std::exit(player.exit(signal ? 128 + signal : status));
    });
    // Logout, a closed terminal or Ctrl+C close the player as the user would, clean-up included.
    zp::installTerminationHandler([&player](int signal) { player.terminate(signal); });
    player.startUp(arguments);
    const int signal = player.terminationSignal();
    int status = player.exit(signal ? 128 + signal : 0);
    zp::installUiSink(nullptr);
    return status;
}
