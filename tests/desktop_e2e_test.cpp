// The player as a desktop user meets it on a real X server (Xvfb) under a window manager: where its
// windows go by their outer rectangles, the control bar kept above the movie window, message boxes
// above the loading notice, /h on the first pass, `zephra-movie play`, opening a movie from the
// desktop. The windows are looked at as the screen shows them.
#include "platform/paths.h"
#include "tests/x_server.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::e2e;
namespace w = zp::writer;

namespace {

const QString kBarTitle = QString::fromUtf8("플레이어$");

// A movie of w x h whose two frames last long enough for every look of a test.
w::Bytes longMovie(int width, int height, int32_t frameMs = 20000) {
    std::vector<QImage> pictures;
    for (int i = 0; i < 2; ++i) {
        QImage p(width, height, QImage::Format_RGB32);
        p.fill(qRgb(40 + 80 * i, 90, 140));
        for (int y = 0; y < height; y += 16)
            for (int x = 0; x < width; ++x)
                p.setPixel(x, y, qRgb(230, 230, 230));
        pictures.push_back(p);
    }
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(w::frameTrackFromImages(pictures, 32, {frameMs, frameMs}));
    return w::movieBytes(recipe);
}

class DesktopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The display, a window manager, the environment of the programs, a self-running movie.
    bool start(const QString& screen = "1280x800x24", const QString& manager = "openbox") {
        m_x = std::make_unique<XServer>(screen);
        if (m_x->display.isEmpty()) return false;
        env = displayEnvironment(m_x->display, m_dir.path());
        env.insert("XDG_RUNTIME_DIR", m_dir.path() + "/runtime");
        QDir().mkpath(m_dir.path() + "/runtime");
        QFile::setPermissions(m_dir.path() + "/runtime",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_wm = std::make_unique<WindowManager>(manager, env);
        return m_wm->started;
    }
    QString bundle(const w::Bytes& movie, const QString& name = "movie") {
        const QString bare = m_dir.path() + "/" + name + ".zmv", program = m_dir.path() + "/" + name;
        if (!w::writeFile(bare, movie)) return {};
        int status = 1;
        run(ZEPHRA_MOVIE_TOOL, {"bundle", bare, "-o", program}, env, &status);
        return status == 0 ? program : QString();
    }
    // Starts the program; it is ended with the test.
    QProcess& launch(const QString& program, const QStringList& args = {}) {
        auto& p = m_players.emplace_back(std::make_unique<QProcess>());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(program, args);
        p->waitForStarted();
        return *p;
    }
    void TearDown() override {
        for (auto& p : m_players) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_players.clear();
        m_wm.reset();
        m_x.reset();
    }
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }

    QProcessEnvironment env;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<XServer> m_x;
    std::unique_ptr<WindowManager> m_wm;
    std::vector<std::unique_ptr<QProcess>> m_players;
};

} // namespace

// The control bar and the movie window are placed by their outer rectangles, title bar included:
// the corner default, /sx: /sy:, /tx: /ty: and the centred movie window.
TEST_F(DesktopEndToEnd, WindowsArePlacedByTheirOuterRectangles) {
    if (!start()) GTEST_SKIP() << "no X server or window manager";
    const QString program = bundle(longMovie(400, 300));
    ASSERT_FALSE(program.isEmpty()) << lastErrors().toStdString();
    const QSize screen(1280, 800);
    struct Case {
        QStringList args;
        bool bar; // the control bar, else the movie window
        std::function<bool(const QRect&)> placed;
        const char* what;
    } cases[] = {
        {{},
         true,
         [&](const QRect& r) { return r.right() + 1 == screen.width() && r.bottom() + 1 == screen.height(); },
         "the bar's outer rectangle in the bottom-right corner"},
        {{"/sx:0", "/sy:0"},
         true,
         [](const QRect& r) { return r.topLeft() == QPoint(0, 0); },
         "the bar's title bar at (0, 0)"},
        {{"/tx:100", "/ty:50"},
         false,
         [](const QRect& r) { return r.topLeft() == QPoint(100, 50); },
         "the movie window's title bar at (100, 50)"},
        {{},
         false,
         [&](const QRect& r) {
             return r.x() == (screen.width() - r.width()) / 2 && r.y() == (screen.height() - r.height()) / 2;
         },
         "the movie window's outer rectangle centred"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess& player = launch(program, c.args);
        const QString view = waitForMovieWindow(env, player);
        ASSERT_FALSE(view.isEmpty());
        const QString window = c.bar ? waitForWindow(kBarTitle, env) : view;
        ASSERT_FALSE(window.isEmpty());
        QRect r;
        const bool placed = waitFor(
            [&] {
                r = outerRect(window, env);
                return c.placed(r);
            },
            kHangMs);
        EXPECT_TRUE(placed) << c.what << ": outer rectangle " << r.x() << "," << r.y() << " " << r.width()
                            << "x" << r.height();
        player.terminate();
        player.waitForFinished(10000);
        waitFor([&] { return run("xdotool", {"search", "--name", "\\(100 %\\)"}, env).isEmpty(); }, kHangMs);
    }
}

// The control bar stays above the movie window: over a recording as large as the screen, and over
// a topmost movie window that a click has raised.
TEST_F(DesktopEndToEnd, TheControlBarStaysAboveTheMovieWindow) {
    if (!start("800x600x24")) GTEST_SKIP() << "no X server or window manager";
    struct Case {
        QSize movie;
        QStringList args;
        const char* what;
    } cases[] = {{{800, 600}, {}, "a recording as large as the screen"},
                 {{600, 400}, {"/t", "/sx:300", "/sy:300"}, "a topmost movie window under the bar"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString program = bundle(longMovie(c.movie.width(), c.movie.height()), QString("m%1").arg(n++));
        ASSERT_FALSE(program.isEmpty());
        QProcess& player = launch(program, c.args);
        const QString view = waitForMovieWindow(env, player);
        ASSERT_FALSE(view.isEmpty());
        const QString bar = waitForWindow(kBarTitle, env);
        ASSERT_FALSE(bar.isEmpty());
        // A click into the movie window raises it as far as the window manager lets it.
        const QRect movie = outerRect(view, env);
        run("xdotool",
            {"mousemove", QString::number(movie.x() + 40), QString::number(movie.bottom() - 40), "click",
             "1"},
            env);
        QThread::msleep(500);
        const QRect r = outerRect(bar, env);
        const QString frame = frameOf(bar, env);
        QString top;
        const bool above = waitFor(
            [&] {
                top = topWindowAt(r.center(), env);
                return top == frame;
            },
            kHangMs);
        EXPECT_TRUE(above) << c.what << ": at the bar's centre the screen shows window " << top.toStdString()
                           << ", the bar is " << frame.toStdString();
        // The movie window keeps the keyboard for its interactive captions (on a loaded machine the
        // window manager may hand it over a while after the click).
        QString focus;
        EXPECT_TRUE(waitFor(
            [&] {
                focus = run("xdotool", {"getwindowfocus"}, env);
                return focus == view;
            },
            kHangMs))
            << "the focus is on " << focus.toStdString() << ", the movie window is " << view.toStdString();
        player.terminate();
        player.waitForFinished(10000);
    }
}

// `zephra-movie play` runs the player on the user's display (the tool's own offscreen platform is
// not handed on), returns the player's status, and removes the bundle when the player ends or the
// tool is interrupted.
TEST_F(DesktopEndToEnd, PlayShowsTheMovieOnTheDisplayAndCleansUp) {
    if (!start()) GTEST_SKIP() << "no X server or window manager";
    const QString movie = path("short.zmv");
    ASSERT_TRUE(w::writeFile(movie, longMovie(320, 200, 700)));
    const QString runtime = env.value("XDG_RUNTIME_DIR") + "/zephra";
    auto bundles = [&] { return QDir(runtime).entryList({"play-*"}, QDir::Dirs | QDir::NoDotAndDotDot); };

    QProcess& played = launch(ZEPHRA_MOVIE_TOOL, {"play", movie, "/q"});
    EXPECT_FALSE(waitForMovieWindow(env, played).isEmpty()) << "the movie window appears on the display";
    ASSERT_TRUE(played.waitForFinished(30000));
    EXPECT_EQ(played.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(played.exitCode(), 0);
    EXPECT_TRUE(bundles().isEmpty());

    // Interrupted (Ctrl+C): the player closes, the tool ends with 128 + SIGINT, the bundle goes.
    const QString held = path("held.zmv");
    ASSERT_TRUE(w::writeFile(held, longMovie(320, 200)));
    QProcess& interrupted = launch(ZEPHRA_MOVIE_TOOL, {"play", held});
    ASSERT_FALSE(waitForMovieWindow(env, interrupted).isEmpty());
    EXPECT_FALSE(bundles().isEmpty());
    ::kill(pid_t(interrupted.processId()), SIGINT);
    ASSERT_TRUE(interrupted.waitForFinished(30000));
    EXPECT_EQ(interrupted.exitCode(), 128 + SIGINT);
    EXPECT_TRUE(bundles().isEmpty()) << bundles().join(' ').toStdString();
    EXPECT_TRUE(waitFor(
        [&] {
            return run("xdotool", {"search", "--name", "\\(100 %\\)"}, env).isEmpty();
        },
        kHangMs));
}

// A message box shown while a movie loads (here: a version newer than the player) lies above the
// loading notice: every part of it is the box on the screen.
TEST_F(DesktopEndToEnd, MessageBoxesWhileLoadingAreAboveTheLoadingNotice) {
    if (!start()) GTEST_SKIP() << "no X server or window manager";
    w::MovieRecipe recipe;
    recipe.header = w::makeHeader(3, 1);
    std::vector<QImage> one{QImage(64, 48, QImage::Format_RGB32)};
    one[0].fill(Qt::gray);
    recipe.frames = w::frameTrackSection(w::frameTrackFromImages(one, 32));
    const QString program = bundle(w::movieBytes(recipe), "newer");
    ASSERT_FALSE(program.isEmpty());
    env.insert("ZEPHRA_MESSAGE_TIMEOUT_MS", "20000");
    launch(program);
    const QString box = waitForWindow("^Zephra$", env);
    ASSERT_FALSE(box.isEmpty());
    QThread::msleep(500);
    const QRect r = outerRect(box, env);
    const QString frame = frameOf(box, env);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const QPoint p(r.x() + r.width() * i / 4, r.y() + r.height() * j / 4);
            EXPECT_EQ(topWindowAt(p, env), frame) << "the box is covered at " << p.x() << "," << p.y();
        }
}

// A movie that is refused (no movie in the program file, a movie without frames) is said so, and
// the player ends with a failure status once the user closes it.
TEST_F(DesktopEndToEnd, ARefusedMovieIsSaidAndEndsWithAFailureStatus) {
    if (!start()) GTEST_SKIP() << "no X server or window manager";
    w::FrameTrackRecipe empty = w::frameTrackFromImages({QImage(64, 48, QImage::Format_RGB32)}, 32);
    empty.frames.clear();
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(empty);
    const QString noFrames = bundle(w::movieBytes(recipe), "empty");
    ASSERT_FALSE(noFrames.isEmpty());
    const QString log = path("messages.log");
    env.insert("ZEPHRA_MESSAGE_LOG", log);
    env.insert("ZEPHRA_MESSAGE_TIMEOUT_MS", "0");
    for (const QString& program : {QString(ZEPHRA_PLAYER_PATH), noFrames}) {
        SCOPED_TRACE(program.toStdString());
        QFile::remove(log);
        QProcess& player = launch(program);
        const QString bar = waitForWindow(kBarTitle, env);
        ASSERT_FALSE(bar.isEmpty());
        EXPECT_TRUE(waitFor([&] { return QFile(log).size() > 0; }, kHangMs));
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QString::fromUtf8("손상된 파일입니다")));
        // Escape on the bar, as a user would press it (again, should the bar not have had the
        // keyboard yet).
        ASSERT_TRUE(waitFor(
            [&] {
                run("xdotool", {"windowactivate", "--sync", bar}, env);
                run("xdotool", {"key", "--window", bar, "Escape"}, env);
                return player.waitForFinished(1000);
            },
            kHangMs));
        EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player.exitCode(), 1);
    }
}

// /h minimises the control bar on every pass, the first, automatic one included.
TEST_F(DesktopEndToEnd, MinimiseBarMinimisesOnTheFirstPass) {
    if (!start()) GTEST_SKIP() << "no X server or window manager";
    const QString program = bundle(longMovie(320, 200));
    ASSERT_FALSE(program.isEmpty());
    launch(program, {"/h"});
    ASSERT_FALSE(waitForMovieWindow(env).isEmpty());
    QString bar;
    ASSERT_TRUE(waitFor(
        [&] {
            bar = run("xdotool", {"search", "--name", kBarTitle}, env).section('\n', 0, 0);
            return !bar.isEmpty();
        },
        kHangMs));
    QString state;
    EXPECT_TRUE(waitFor(
        [&] {
            state = run("xprop", {"-id", bar, "WM_STATE"}, env);
            return state.contains("Iconic");
        },
        kHangMs))
        << state.toStdString();
}

// The installed desktop entry opens movies as a file manager does (xdg-open with the installed
// file type and entry in the user's data folder): a .zmv file, and a movie of any name by its
// signature. The movie window appears.
TEST_F(DesktopEndToEnd, TheInstalledDesktopEntryOpensMovies) {
    if (!start()) GTEST_SKIP() << "no X server or window manager";
    const QString prefix = path("prefix");
    int status = 1;
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    run("cmake", {"--install", ZEPHRA_BUILD_DIR, "--prefix", prefix}, plain, &status);
    ASSERT_EQ(status, 0) << lastErrors().toStdString();
    const QString data = prefix + "/share";
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_DATA_DIRS", "/usr/share");
    env.insert("PATH", prefix + "/bin:" + env.value("PATH"));
    env.remove("XDG_CURRENT_DESKTOP");
    run("update-mime-database", {data + "/mime"}, env, &status);
    ASSERT_EQ(status, 0);
    run("update-desktop-database", {data + "/applications"}, env, &status);
    ASSERT_EQ(status, 0);
    for (const QString& name : {QString("demo.zmv"), QString("recording.bin")}) {
        SCOPED_TRACE(name.toStdString());
        const QString movie = path(name);
        ASSERT_TRUE(w::writeFile(movie, longMovie(320, 200)));
        EXPECT_EQ(run("xdg-mime", {"query", "filetype", movie}, env), "application/x-zephra-movie");
        QProcess& opener = launch("xdg-open", {movie});
        EXPECT_FALSE(waitForMovieWindow(env).isEmpty()) << "xdg-open played " << name.toStdString();
        // The movie's frames outlast a slow start (a short movie could play through before its
        // window was seen on a loaded machine); it is closed from its bar, and the opener returns
        // with it.
        const QString bar = waitForWindow(kBarTitle, env);
        ASSERT_FALSE(bar.isEmpty());
        EXPECT_TRUE(waitFor(
            [&] {
                run("xdotool", {"windowactivate", "--sync", bar}, env);
                run("xdotool", {"key", "--window", bar, "Escape"}, env);
                return opener.waitForFinished(1000);
            },
            kHangMs));
    }
}

// The control bar's Open button asks for a file in the file dialog and plays the chosen movie: a
// self-running movie named .exe. With ZEPHRA_DESKTOP_SHOTS set to a folder, the dialog's picture is
// kept there.
TEST_F(DesktopEndToEnd, TheOpenButtonPlaysTheChosenMovie) {
    if (!start()) GTEST_SKIP() << "no X server or window manager";
    const QString first = bundle(longMovie(320, 200, 500), "first");
    const QString second = bundle(longMovie(480, 300), "second");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const QString lesson = path("lesson.exe");
    ASSERT_TRUE(QFile::rename(second, lesson));
    launch(first);
    const QString bar = waitForWindow(kBarTitle, env);
    ASSERT_FALSE(bar.isEmpty());
    // The first movie has ended: the movie window has gone.
    ASSERT_TRUE(waitFor(
        [&] {
            return run("xdotool", {"search", "--name", "\\(100 %\\)"}, env).isEmpty();
        },
        kHangMs));
    // The Open button is the third of the toolbar: after Homepage (31 pixels) and a separator (6).
    run("xdotool", {"mousemove", "--window", bar, "52", "14", "click", "1"}, env);
    const QString dialog = waitForWindow(QString::fromUtf8("^열기$"), env);
    ASSERT_FALSE(dialog.isEmpty()) << "the file dialog opens";
    QThread::msleep(500);
    if (const QString shots = qEnvironmentVariable("ZEPHRA_DESKTOP_SHOTS"); !shots.isEmpty())
        grabWindow(dialog, shots + "/open-dialog.png", env);
    run("xdotool", {"windowactivate", "--sync", dialog}, env);
    run("xdotool", {"type", "--delay", "5", lesson}, env);
    run("xdotool", {"key", "Return"}, env);
    const QString view = waitForMovieWindow(env);
    ASSERT_FALSE(view.isEmpty()) << "the chosen movie plays";
    const QRect client = outerRect(view, env);
    EXPECT_GE(client.width(), 480);
    EXPECT_TRUE(run("xdotool", {"getwindowname", view}, env).contains("lesson.exe"));
}
