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
#include <cstring>

namespace {

// --help and --version, beside the slash switches of the movie's own command line.
bool answeredAboutItself(int argc, char** argv, int* status) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zephra-player %s\n", ZEPHRA_VERSION);
            *status = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: zephra-player [SWITCH...] [FILE]\n"
                        "Plays the movie appended to its own program file (a self-running movie).\n"
                        "\n"
                        "  /q       close at the end of the movie\n"
                        "  /l       repeat forever\n"
                        "  /h       minimise the control bar while playing\n"
                        "  /o       place the movie window over the recorded screen area\n"
                        "  /nc      no title bar on the movie window\n"
                        "  /t       keep the movie window on top\n"
                        "  /st:MS   start MS milliseconds into the movie\n"
                        "  /et:MS   end MS milliseconds into the movie\n"
                        "  /tx:X /ty:Y   the movie window's position\n"
                        "  /sx:X /sy:Y   the control bar's position\n"
                        "  FILE     an existing file whose name the window titles show\n"
                        "\n"
                        "Switches are case-insensitive. Space plays and pauses, \".\" stops, Escape closes.\n"
                        "zephra-movie play MOVIE plays a movie file.\n"
                        "  --help     this text\n"
                        "  --version  the player's version\n");
            *status = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (int status = 0; answeredAboutItself(argc, argv, &status)) return status;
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
    // A refused movie is a failure for whoever started the player.
    int status = player.exit(signal ? 128 + signal : player.movieRefused() ? zp::kFailureExitStatus : 0);
    zp::installUiSink(nullptr);
    return status;
}
