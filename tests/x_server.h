#pragma once
// What the end-to-end tests on a real X server share: an Xvfb of their own (the server picks a
// free display and reports it, so parallel suites never race for one), running the tools with
// their status and error output, waiting for a condition, and comparing pictures.
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace zp::e2e {

// Pixels whose colours differ, whatever colour-space tags or alpha the pictures carry; -1 when the
// sizes differ or a picture is missing.
inline int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

inline bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

// What the last run() wrote on its error output, for failure messages.
inline QString& lastErrors() {
    static QString errors;
    return errors;
}

// Runs a program to its end (at most a minute): its standard output, trimmed; status is its exit
// code, -1 when it did not start, crashed or did not finish.
inline QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int* status = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool finished = p.waitForFinished(60000);
    const int code = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (status) *status = code;
    lastErrors() = program + ": " + p.errorString() + "\n" + QString::fromUtf8(p.readAllStandardError());
    if (status && code != 0) std::fprintf(stderr, "%s\n", qPrintable(lastErrors()));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The environment of the players and tools of a test on the display: the X platform, the silent
// audio driver, and <dir>/tmp (made here) as the temporary folder.
inline QProcessEnvironment displayEnvironment(const QString& display, const QString& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.remove("QT_QPA_PLATFORM");
    env.insert("SDL_AUDIODRIVER", "dummy");
    const QString tmp = dir + "/tmp";
    QDir().mkpath(tmp);
    env.insert("TMPDIR", tmp);
    // Settings the players keep (the bar's position) stay with the test.
    env.insert("XDG_CONFIG_HOME", dir + "/config");
    return env;
}

// A wait that only a hang runs out of, however loaded the machine is.
constexpr int kHangMs = 240000;

// The movie window (its title holds " (100 %)") once it is on the screen; empty when the player
// ends first, or when the window has not come within ms.
inline QString waitForMovieWindow(const QProcessEnvironment& env, QProcess& player, int ms = kHangMs) {
    QString view;
    waitFor(
        [&] {
            view = run("xdotool", {"search", "--name", "\\(100 %\\)"}, env).section('\n', 0, 0);
            return !view.isEmpty() || player.state() == QProcess::NotRunning || player.waitForFinished(0);
        },
        ms);
    if (view.isEmpty())
        std::fprintf(stderr, "no movie window: the player %s\n%s\n",
                     player.state() == QProcess::NotRunning ? "ended" : "is still starting",
                     player.readAllStandardError().constData());
    return view;
}

// The movie window of a player started by another program (xdg-open, the companion tool), which
// may end before the window comes; empty when it has not come within ms.
inline QString waitForMovieWindow(const QProcessEnvironment& env, int ms = kHangMs) {
    QString view;
    waitFor(
        [&] {
            view = run("xdotool", {"search", "--name", "\\(100 %\\)"}, env).section('\n', 0, 0);
            return !view.isEmpty();
        },
        ms);
    return view;
}

// The window's picture as the screen shows it, through the file shot.
inline QImage grabWindow(const QString& window, const QString& shot, const QProcessEnvironment& env) {
    run("import", {"-window", window, "png24:" + shot}, env);
    return QImage(shot).convertToFormat(QImage::Format_RGB32);
}

// An Xvfb for the test's life; display is empty when none could be started.
class XServer {
public:
    explicit XServer(const QString& screen = "1280x800x24") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // The server writes the number of the display it took to the pipe once it listens; the
        // pipe's end is kept open across the server's exec only.
        m_server.setChildProcessModifier([fd = fds[1]] { fcntl(fd, F_SETFD, 0); });
        m_server.start("Xvfb",
                       {"-displayfd", QString::number(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"});
        ::close(fds[1]);
        if (m_server.waitForStarted(5000)) {
            QByteArray number;
            QElapsedTimer t;
            t.start();
            char c = 0;
            while (t.elapsed() < 15000 && ::read(fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            if (c == '\n' && !number.isEmpty()) display = ":" + QString::fromLatin1(number);
        }
        ::close(fds[0]);
    }
    ~XServer() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    QString display;

private:
    QProcess m_server;
};

// A window manager on the display for the test's life (openbox or twm); started is false when it
// could not be run.
class WindowManager {
public:
    WindowManager(const QString& program, const QProcessEnvironment& env) {
        m_process.setProcessEnvironment(env);
        m_process.start(program, {});
        started = m_process.waitForStarted(5000);
        // The manager has taken over once it owns the screen's selection; a moment is enough.
        if (started) QThread::msleep(700);
    }
    ~WindowManager() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(2000);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool started = false;

private:
    QProcess m_process;
};

// The first window whose name matches the pattern (xdotool's), once there, within ms (by default,
// a time that only a hang runs out of).
inline QString waitForWindow(const QString& pattern, const QProcessEnvironment& env, int ms = kHangMs) {
    QString id;
    waitFor(
        [&] {
            id = run("xdotool", {"search", "--onlyvisible", "--name", pattern}, env).section('\n', 0, 0);
            return !id.isEmpty();
        },
        ms);
    return id;
}

// The window's outer rectangle on the screen: its own area with the frame that the window manager
// reports around it (none when it reports none).
inline QRect outerRect(const QString& window, const QProcessEnvironment& env) {
    const QString info = run("xwininfo", {"-id", window}, env);
    auto field = [&](const QString& name) {
        const qsizetype at = info.indexOf(name);
        return at < 0 ? 0 : info.mid(at + name.size()).section('\n', 0, 0).trimmed().toInt();
    };
    QRect r(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
            field("Height:"));
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QString extents = run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"}, env).section('=', 1);
    const QStringList e = extents.split(',', Qt::SkipEmptyParts);
    if (e.size() == 4)
        r.adjust(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(),
                 e[3].trimmed().toInt());
    return r;
}

// The top-level window (a window manager's frame, or the window itself) that the screen shows at the
// point: the pointer is moved there and asked.
inline QString topWindowAt(QPoint p, const QProcessEnvironment& env) {
    run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())}, env);
    const QString shell = run("xdotool", {"getmouselocation", "--shell"}, env);
    const qsizetype at = shell.indexOf("WINDOW=");
    return at < 0 ? QString() : shell.mid(at + 7).section('\n', 0, 0).trimmed();
}

// The top-level window holding the window: the window manager's frame around it, or the window
// itself when it has none (decimal, as xdotool writes window ids).
inline QString frameOf(const QString& window, const QProcessEnvironment& env) {
    const QString info = run("xwininfo", {"-children", "-id", window}, env);
    const qsizetype at = info.indexOf("Parent window id:");
    const qsizetype rootAt = info.indexOf("Root window id:");
    if (at < 0) return window;
    const QString parent = info.mid(at + 17).trimmed().section(' ', 0, 0);
    const QString root = rootAt < 0 ? QString() : info.mid(rootAt + 15).trimmed().section(' ', 0, 0);
    if (parent == root) return window;
    bool ok = false;
    const qulonglong id = parent.toULongLong(&ok, 0);
    return ok ? QString::number(id) : window;
}

} // namespace zp::e2e
