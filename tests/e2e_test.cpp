// A self-running movie made by bundling plays on a real X server: its movie window shows exactly
// the still frame the companion tool renders, "." stops it, Escape closes the player, and nothing
// is left in the temporary folder.
#include "platform/paths.h"
#include "tests/x_server.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::e2e;
namespace w = zp::writer;

// The steps form one chain: the movie is written, bundled, rendered to a reference picture and
// then played, each step using the files or window of the one before. ASSERT ends the test where
// later steps would have nothing to work on; EXPECT lets the remaining checks run.
TEST(EndToEnd, ASelfRunningMoviePlaysStopsAndCloses) {
    XServer x;
    if (x.display.isEmpty()) GTEST_SKIP() << "no X server could be started";

    // The movie: real screenshots, a recorded cursor, a logo; frame 4 is held for a long time.
    std::vector<QImage> screens;
    for (int i = 0; i < 8; ++i)
        screens.push_back(
            QImage(QString(ZEPHRA_SOURCE_DIR) + QString("/tests/data/screens/terminal-%1.png").arg(i))
                .convertToFormat(QImage::Format_RGB32));
    // One entry for each of the eight screens. Frame 4 begins after 4 x 200 = 800 ms and stays
    // until 8800 ms, which gives the screen comparison below a still target.
    std::vector<int32_t> durations = {200, 200, 200, 200, 8000, 200, 200, 200};
    w::FrameTrackRecipe track = w::frameTrackFromImages(screens, 32, durations);
    // The cursor moves on by 30 with each frame, so frame 4 has 100 + 30 * 4 = 220.
    for (size_t i = 0; i < track.frames.size(); ++i)
        track.frames[i].cursor = {1, 1, int32_t(100 + 30 * i), 80};
    QImage logo(60, 20, QImage::Format_RGB32);
    logo.fill(qRgb(200, 40, 40));
    LogoRecord rec;
    rec.corner = 1;
    track.logo = rec;
    track.logoImage = w::packedBitmap(logo, 24);
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(track);
    QString dir = tempFolder() + "/e2e";
    QDir().mkpath(dir);
    QString movie = dir + "/held.zmv";
    ASSERT_TRUE(w::writeFile(movie, w::movieBytes(recipe)));

    const QProcessEnvironment env = displayEnvironment(x.display, dir);
    const QString tmp = env.value("TMPDIR");
    // Starts as a failure, so a run that never sets it cannot pass the assertions below.
    int status = 1;
    QString bundled = dir + "/held-movie";
    run(ZEPHRA_MOVIE_TOOL, {"bundle", movie, "-o", bundled}, env, &status);
    ASSERT_EQ(status, 0);
    QString expected = dir + "/expected.png";
    // The reference comes from the bundled program, the same file that is played, and not from the
    // bare movie.
    run(ZEPHRA_MOVIE_TOOL, {"frame", bundled, "4", "-o", expected, "--overlays"}, env, &status);
    ASSERT_EQ(status, 0);
    QImage want = QImage(expected).convertToFormat(QImage::Format_RGB32);

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(bundled, {});
    ASSERT_TRUE(player.waitForStarted());

    // The movie window's title ends in " (100 %) - 재생중".
    const QString view = waitForMovieWindow(env, player);
    ASSERT_FALSE(view.isEmpty());
    QString shot = dir + "/shot.png";
    QImage got;
    // The first grabs may still show an earlier frame, so grabbing repeats until one matches
    // exactly. The 7000 ms limit outlasts the 800 ms lead-in and is shorter than the 8000 ms hold.
    bool same = waitFor(
        [&] {
            got = grabWindow(view, shot, env);
            return differingPixels(got, want) == 0;
        },
        7000);
    // Counted again from the last grab, for the failure message.
    int differing = differingPixels(got, want);
    EXPECT_TRUE(same) << "the held frame on screen equals the still frame: " << differing
                      << " pixels differ, sizes " << got.width() << "x" << got.height() << " and "
                      << want.width() << "x" << want.height();

    // "." stops: the movie window goes away, the player stays.
    run("xdotool", {"windowfocus", "--sync", view}, env);
    // Without a window argument the key goes to whichever window has the focus, so the focus has
    // to be set first.
    run("xdotool", {"key", "period"}, env);
    EXPECT_TRUE(waitFor(
        [&] {
            return run("xdotool", {"search", "--name", "\\(100 %\\)"}, env).isEmpty();
        },
        kHangMs));
    // A player that had exited would also leave no movie window, so its process is checked
    // separately.
    EXPECT_EQ(player.state(), QProcess::Running);

    // Escape closes the player.
    QString bar = run("xdotool", {"search", "--onlyvisible", "--name", QString::fromUtf8("플레이어$")}, env)
                      .section('\n', 0, 0);
    ASSERT_FALSE(bar.isEmpty());
    run("xdotool", {"windowfocus", "--sync", bar}, env);
    run("xdotool", {"key", "Escape"}, env);
    ASSERT_TRUE(player.waitForFinished(15000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
    // Looked at only after the player has ended, since a running player may still hold temporary
    // files.
    EXPECT_TRUE(QDir(tmp).entryList({"zpr*.tmp"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(privateFolder()).entryList({"temp-*"}, QDir::AllEntries | QDir::Hidden), QStringList{})
        << "the temporary folders of the player and the tools went with them";
}
