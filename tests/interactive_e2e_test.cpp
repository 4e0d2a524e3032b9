// The demo's exercise on a real X server (Xvfb): the self-running demo movie halts at its
// interactive area, a click beside the area leaves it halted, a click on the area (the button drawn
// over the screenshot) continues the movie. Pictures are compared with the still frames that
// `zephra-movie frame --overlays` renders.
#include "platform/paths.h"
#include "tests/x_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::e2e;

TEST(InteractiveEndToEnd, TheDemoHaltsAtItsExerciseUntilTheButtonIsClicked) {
    XServer x;
    if (x.display.isEmpty()) GTEST_SKIP() << "no X server could be started";
    const QString dir = tempFolder() + "/interactive-e2e";
    QDir().mkpath(dir);
    // The demo's script as the build stages it, with the narration and click sound it made.
    const QString script = ZEPHRA_DEMO_SCRIPT;
    if (script.isEmpty() || !QFile::exists(script)) GTEST_SKIP() << "the build made no demo (espeak-ng, sox)";

    // The exercise: the demo's interactive caption.
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray captions = QJsonDocument::fromJson(f.readAll()).object().value("captions").toArray();
    int exercise = -1;
    QJsonArray area;
    for (const QJsonValue& c : captions)
        if (c.toObject().value("type").toInt() == 12) {
            exercise = c.toObject().value("startFrame").toInt();
            area = c.toObject().value("rect").toArray();
        }
    ASSERT_GE(exercise, 0) << "the demo has an interactive caption";
    const int right = (area[0].toInt() + area[2].toInt()) / 2,
              rightY = (area[1].toInt() + area[3].toInt()) / 2;

    const QProcessEnvironment env = displayEnvironment(x.display, dir);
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
    ASSERT_GT(differingPixels(still[0], still[1]), 0);

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(bundled, {});
    ASSERT_TRUE(player.waitForStarted()) << player.errorString().toStdString();
    const QString view = waitForMovieWindow(env, player);
    ASSERT_FALSE(view.isEmpty());
    const QString shot = dir + "/shot.png";
    QImage got;
    auto shows = [&](const QImage& want) {
        got = grabWindow(view, shot, env);
        return differingPixels(got, want) == 0;
    };
    // The movie plays up to the exercise and stands there.
    ASSERT_TRUE(waitFor([&] { return shows(still[0]); }, kHangMs))
        << differingPixels(got, still[0]) << " pixels differ from the exercise frame";
    QThread::msleep(1500);
    EXPECT_TRUE(shows(still[0])) << "halted: the exercise frame lasts 100 ms";
    // A click beside the button: the hint, and the movie stays.
    run("xdotool", {"mousemove", "--window", view, "120", "500", "click", "1"}, env);
    QThread::msleep(1500);
    EXPECT_TRUE(shows(still[0])) << differingPixels(got, still[0]) << " pixels differ";
    EXPECT_EQ(player.state(), QProcess::Running);
    // A click on the button: the movie goes on.
    run("xdotool",
        {"mousemove", "--window", view, QString::number(right), QString::number(rightY), "click", "1"}, env);
    const bool continued = waitFor(
        [&] {
            return shows(still[1]) || run("xdotool", {"search", "--name", "\\(100 %\\)"}, env).isEmpty();
        },
        kHangMs);
    EXPECT_TRUE(continued) << differingPixels(got, still[1])
                           << " pixels differ from the frame after the exercise";
    player.terminate();
    if (!player.waitForFinished(10000)) {
        player.kill();
        player.waitForFinished(5000);
    }
}
