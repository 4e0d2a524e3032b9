// The demo's exercise in a zoomed movie window on a real X server (Xvfb), driven by xdotool: at
// twice the recorded size (Alt+2), fitted into a window of another shape (Alt+0 and a resize) and
// full screen (F, under a window manager), the window shows the zoomed picture of the still frame,
// a click where the button would be unzoomed leaves the movie halted, and a click on the zoomed
// button completes the exercise.
#include "platform/paths.h"
#include "tests/named_rows.h"
#include "tests/x_server.h"
#include "ui/zoom.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::e2e;

namespace {

struct Case {
    const char* name;
    const char* screen;
    const char* key; // xdotool's name of the keys that zoom
    QSize resizeTo;  // the window resized to this after the key (fit), or none
    bool manager;    // under a window manager (full screen needs one)
    ViewZoom zoom;
    int percent;
};

ViewZoom zoomOf(ZoomMode mode, bool fullScreen) {
    ViewZoom z;
    z.mode = mode;
    z.fullScreen = fullScreen;
    return z;
}

// The picture of the window: the still zoomed as the window zooms it, black beside it.
QImage zoomedWindow(const QImage& still, const ViewZoom& zoom, QSize window) {
    const ViewMapping m(zoom, still.size(), window, 1);
    QImage picture(m.devicePicture().size(), QImage::Format_RGB32);
    zoomPicture(still, picture, m.nearest());
    QImage out(window, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(m.devicePicture().topLeft(), picture);
    return out;
}

using ::PrintTo; // rows of this namespace print their name
class ZoomedExercise : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ZoomedExercise, TheZoomedButtonCompletesTheDemosExercise) {
    const Case& c = GetParam();
    XServer x(c.screen);
    if (x.display.isEmpty()) GTEST_SKIP() << "no X server could be started";
    const QString script = ZEPHRA_DEMO_SCRIPT;
    if (script.isEmpty() || !QFile::exists(script)) GTEST_SKIP() << "the build made no demo (espeak-ng, sox)";
    const QString dir = tempFolder() + "/viewing-e2e-" + c.name;
    QDir().mkpath(dir);
    const QProcessEnvironment env = displayEnvironment(x.display, dir);
    std::unique_ptr<WindowManager> manager;
    if (c.manager) {
        manager = std::make_unique<WindowManager>("openbox", env);
        if (!manager->started) GTEST_SKIP() << "no window manager";
    }

    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int exercise = -1;
    QRect area;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).object().value("captions").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("type").toInt() != 12) continue;
        exercise = o.value("startFrame").toInt();
        const QJsonArray r = o.value("rect").toArray();
        area = QRect(QPoint(r[0].toInt(), r[1].toInt()), QPoint(r[2].toInt() - 1, r[3].toInt() - 1));
    }
    ASSERT_GE(exercise, 0);

    int status = 1;
    const QString movie = dir + "/demo.zmv", bundled = dir + "/zephra-demo";
    run(ZEPHRA_MOVIE_TOOL, {"make", script, "-o", movie}, env, &status);
    ASSERT_EQ(status, 0) << lastErrors().toStdString();
    run(ZEPHRA_MOVIE_TOOL, {"bundle", movie, "-o", bundled}, env, &status);
    ASSERT_EQ(status, 0) << lastErrors().toStdString();
    QImage still[2];
    for (int i = 0; i < 2; ++i) {
        const QString out = dir + QString("/still-%1.png").arg(i);
        run(ZEPHRA_MOVIE_TOOL, {"frame", bundled, QString::number(exercise + i), "-o", out, "--overlays"},
            env, &status);
        ASSERT_EQ(status, 0) << lastErrors().toStdString();
        still[i] = QImage(out).convertToFormat(QImage::Format_RGB32);
    }

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(bundled, {});
    ASSERT_TRUE(player.waitForStarted()) << player.errorString().toStdString();
    const QString view = waitForMovieWindow(env, player);
    ASSERT_FALSE(view.isEmpty());
    // Zoomed while the movie plays up to its exercise. The key goes to the movie window once the
    // control bar is there too: a window manager gives the focus to the window that came last.
    const QString barTitle = QString::fromUtf8("플레이어$");
    ASSERT_FALSE(waitForWindow(barTitle, env).isEmpty());
    run("xdotool", {"windowfocus", "--sync", view}, env);
    run("xdotool", {"key", c.key}, env);
    const QString title = QString("\\(%1 %\\)").arg(c.percent);
    if (c.resizeTo.isValid()) {
        ASSERT_FALSE(waitForWindow("\\(", env).isEmpty());
        run("xdotool",
            {"windowsize", "--sync", view, QString::number(c.resizeTo.width()),
             QString::number(c.resizeTo.height())},
            env);
    }
    ASSERT_FALSE(waitForWindow(title, env).isEmpty()) << "the title shows " << c.percent << " %";
    const QRect outer = outerRect(view, env);
    const QString info = run("xwininfo", {"-id", view}, env);
    auto field = [&](const QString& name) {
        const qsizetype at = info.indexOf(name);
        return at < 0 ? 0 : info.mid(at + name.size()).section('\n', 0, 0).trimmed().toInt();
    };
    const QSize window(field("Width:"), field("Height:"));
    ASSERT_TRUE(window.isValid()) << outer.width();

    const QImage want[2] = {zoomedWindow(still[0], c.zoom, window), zoomedWindow(still[1], c.zoom, window)};
    // Over a movie window that covers the screen the control bar stays in reach, above it: the
    // pictures are compared beside it (where it is at the time, the window manager may move it).
    QString bar;
    if (c.zoom.fullScreen) {
        bar = waitForWindow(barTitle, env);
        ASSERT_FALSE(bar.isEmpty());
        // The bar is moved over the movie after the window has its full-screen size.
        ASSERT_TRUE(waitFor(
            [&] {
                return QRect(QPoint(0, 0), window)
                    .intersects(outerRect(bar, env).translated(-outer.topLeft()));
            },
            kHangMs))
            << "the bar lies over the movie";
    }
    const QString shot = dir + "/shot.png";
    QImage got;
    auto shows = [&](const QImage& picture) {
        got = grabWindow(view, shot, env);
        if (bar.isEmpty() || got.isNull()) return differingPixels(got, picture) == 0;
        const QRect over = outerRect(bar, env).translated(-outer.topLeft());
        QImage expected = picture;
        for (QImage* image : {&got, &expected}) {
            QPainter p(image);
            p.fillRect(over, Qt::black);
        }
        return differingPixels(got, expected) == 0;
    };
    ASSERT_TRUE(waitFor([&] { return shows(want[0]); }, kHangMs))
        << differingPixels(got, want[0]) << " pixels differ from the zoomed exercise frame, window "
        << window.width() << "x" << window.height();

    const ViewMapping m(c.zoom, still[0].size(), window, 1);
    // Where the button is unzoomed: beside the zoomed one, the movie stays.
    const QPoint unzoomed = area.center();
    ASSERT_FALSE(m.toWindow(area).contains(unzoomed));
    run("xdotool",
        {"mousemove", "--window", view, QString::number(unzoomed.x()), QString::number(unzoomed.y()), "click",
         "1"},
        env);
    QThread::msleep(1500);
    EXPECT_TRUE(shows(want[0])) << differingPixels(got, want[0]) << " pixels differ";
    EXPECT_EQ(player.state(), QProcess::Running);
    // On the zoomed button: the movie goes on.
    const QPoint on = m.toWindow(area).center().toPoint();
    run("xdotool",
        {"mousemove", "--window", view, QString::number(on.x()), QString::number(on.y()), "click", "1"}, env);
    const bool continued = waitFor(
        [&] {
            return shows(want[1]) || run("xdotool", {"search", "--name", "\\(\\d+ %\\)"}, env).isEmpty();
        },
        kHangMs);
    EXPECT_TRUE(continued) << differingPixels(got, want[1])
                           << " pixels differ from the frame after the exercise";
    player.terminate();
    if (!player.waitForFinished(10000)) {
        player.kill();
        player.waitForFinished(5000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, ZoomedExercise,
    ::testing::Values(
        Case{"double", "2048x1536x24", "alt+2", QSize(), false, zoomOf(ZoomMode::Double, false), 200},
        Case{"fit", "1600x1000x24", "alt+0", QSize(1440, 700), false, zoomOf(ZoomMode::Fit, false), 117},
        Case{"fullscreen", "1280x800x24", "f", QSize(), true, zoomOf(ZoomMode::Actual, true), 133}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
