// Captions of every kind on a real X server (Xvfb): a movie made by `zephra-movie make` from real
// screenshots, with one caption of each kind 0 to 9 (some with depth, shadow or stored images),
// is bundled and played; on three held frames the movie window shows exactly the picture that
// `zephra-movie frame --overlays` renders for that frame. With ZEPHRA_CAPTION_SHOTS set to a
// folder, the screenshots are kept there.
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

namespace {

// Points go into the script as two-element arrays, x before y; the arrows' ends and the balloons'
// tips and bases use this form.
QJsonArray at(int x, int y) {
    return {x, y};
}
// The four numbers are edges, not a corner and a size: box(40, 60, 300, 160) is 260 wide and 100
// high.
QJsonArray box(int l, int t, int r, int b) {
    return {l, t, r, b};
}

// One caption of every kind over three screens; the held frames 1, 3 and 5 show kinds 0 to 4,
// 2 to 7 and 2, 6 to 9.
QJsonArray captions() {
    // One font object serves the seven kinds with text, 3 to 9; only the title of kind 6 brings a
    // font of its own.
    const QJsonObject font{{"height", -15}, {"face", QString::fromUtf8("굴림")}};
    QJsonArray list;
    // A caption covers startFrame up to startFrame + frameCount - 1. Here that is 0 and 1, so it
    // stands on held frame 1 and must be gone on frame 3.
    list.append(QJsonObject{{"type", 0},
                            {"rect", box(40, 60, 300, 160)},
                            {"lineWidth", 3},
                            {"line", "#e02020"},
                            {"startFrame", 0},
                            {"frameCount", 2}});
    // storeImages is set on kinds 1, 3, 5 and 8 and left out of the others, so one run compares
    // captions with and without it.
    list.append(QJsonObject{{"type", 1},
                            {"rect", box(330, 50, 560, 170)},
                            {"lineWidth", 4},
                            {"line", "#2040e0"},
                            {"startFrame", 0},
                            {"frameCount", 2},
                            {"storeImages", true}});
    // The arrow runs from the bottom right corner of its rectangle to the top left one, against
    // reading order, so swapped ends would show. Its seven frames cover the whole movie, which
    // puts it on all three held frames.
    list.append(QJsonObject{{"type", 2},
                            {"rect", box(420, 150, 620, 240)},
                            {"from", at(620, 240)},
                            {"to", at(420, 150)},
                            {"arrowStyle", 2},
                            {"lineWidth", 3},
                            {"line", "#10a040"},
                            {"startFrame", 0},
                            {"frameCount", 7}});
    list.append(QJsonObject{{"type", 3},
                            {"rect", box(40, 220, 300, 320)},
                            {"text", QString::fromUtf8("텍스트 상자\nA text box with depth and shadow")},
                            {"font", font},
                            {"fill", "#fff8c0"},
                            {"line", "#c03030"},
                            {"depth", QJsonObject{{"corner", 0}, {"x", 16}, {"y", -16}}},
                            {"shadow", QJsonObject{{"x", 8}, {"y", 8}}},
                            {"startFrame", 1},
                            {"frameCount", 3},
                            {"storeImages", true}});
    list.append(QJsonObject{{"type", 4},
                            {"rect", box(340, 250, 600, 340)},
                            {"text", "Rounded box"},
                            {"font", font},
                            {"fill", "#d0f0d0"},
                            {"line", "#308030"},
                            {"lineWidth", 2},
                            {"depth", QJsonObject{{"corner", 1}, {"x", 12}, {"y", 12}}},
                            {"startFrame", 1},
                            {"frameCount", 3}});
    // Frames 2 to 4, so of the held frames only 3 shows it. Its depth has x 0, a purely vertical
    // offset.
    list.append(QJsonObject{{"type", 5},
                            {"rect", box(640, 70, 900, 200)},
                            {"text", QString::fromUtf8("타원 상자 Ellipse box")},
                            {"font", font},
                            {"fill", "#e0e8ff"},
                            {"line", "#3050c0"},
                            {"depth", QJsonObject{{"corner", 0}, {"x", 0}, {"y", -18}}},
                            {"startFrame", 2},
                            {"frameCount", 3},
                            {"storeImages", true}});
    list.append(QJsonObject{{"type", 6},
                            {"rect", box(40, 360, 340, 520)},
                            {"title", QString::fromUtf8("제목 Title")},
                            {"titleFont", QJsonObject{{"height", -16}, {"weight", 700}}},
                            {"text", "The body of a titled box, long enough to be broken into lines."},
                            {"font", font},
                            {"line", "#2050b0"},
                            {"shadow", QJsonObject{{"x", 10}, {"y", 10}}},
                            {"depth", QJsonObject{{"corner", 1}, {"x", 10}, {"y", 10}}},
                            {"startFrame", 3},
                            {"frameCount", 3}});
    // Both bases lie on the bottom edge (y 470) and the tip 80 pixels below it, outside the
    // rectangle. The shadow object is present but empty, so its offsets are left to the tool.
    list.append(QJsonObject{{"type", 7},
                            {"rect", box(400, 380, 640, 470)},
                            {"text", QString::fromUtf8("말풍선 balloon")},
                            {"font", font},
                            {"tip", at(700, 550)},
                            {"base1", at(560, 470)},
                            {"base2", at(600, 470)},
                            {"shadow", QJsonObject{}},
                            {"startFrame", 3},
                            {"frameCount", 4}});
    list.append(QJsonObject{{"type", 8},
                            {"rect", box(660, 250, 910, 350)},
                            {"text", "Rounded balloon"},
                            {"font", font},
                            {"fill", "#ffe8d0"},
                            {"line", "#a06020"},
                            {"tip", at(780, 430)},
                            {"base1", at(740, 350)},
                            {"base2", at(780, 350)},
                            {"depth", QJsonObject{{"corner", 3}, {"x", -10}, {"y", -10}}},
                            {"startFrame", 4},
                            {"frameCount", 3},
                            {"storeImages", true}});
    // Both bases lie inside the ellipse, not on the rectangle's edge. With centre (810, 505) and
    // radii 120 and 55, (720, 520) gives 0.56 + 0.07, which is below 1. The tip lies outside the
    // rectangle, to the left and below.
    list.append(QJsonObject{{"type", 9},
                            {"rect", box(690, 450, 930, 560)},
                            {"text", "Ellipse balloon"},
                            {"font", font},
                            {"fill", "#f8e0ff"},
                            {"line", "#803090"},
                            {"tip", at(600, 580)},
                            {"base1", at(720, 520)},
                            {"base2", at(740, 540)},
                            {"shadow", QJsonObject{{"x", 6}, {"y", 6}}},
                            {"startFrame", 5},
                            {"frameCount", 2}});
    return list;
}

} // namespace

// The same bundled movie is shown in two ways: the tool renders stills of it, and the bundle
// itself runs as the player. The stills are made first, so that the comparison can start as soon
// as the player's window is up.
TEST(CaptionEndToEnd, EveryKindOnScreenEqualsTheStillFrames) {
    XServer x;
    if (x.display.isEmpty()) GTEST_SKIP() << "no X server could be started";
    const QString dir = tempFolder() + "/caption-e2e";
    QDir().mkpath(dir);
    const QString screens = QString(ZEPHRA_SOURCE_DIR) + "/demo/screens/";
    auto frame = [&](const char* screen, int duration) {
        return QJsonObject{{"image", screens + screen}, {"duration", duration}};
    };
    // Frames 1, 3 and 5 are held long enough to be photographed.
    QJsonObject script{
        {"bitCount", 32},
        {"frames",
         QJsonArray{frame("00.png", 300), frame("00.png", 8000), frame("01.png", 300), frame("01.png", 8000),
                    frame("02.png", 300), frame("02.png", 8000), frame("02.png", 500)}},
        {"captions", captions()}};
    QFile f(dir + "/captions.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(script).toJson());
    // Closing writes out what is still buffered; the tool is another process and reads the script
    // from disk.
    f.close();

    const QProcessEnvironment env = displayEnvironment(x.display, dir);
    // Starts as a failure, so a run that stores no status cannot pass the first check.
    int status = 1;
    const QString movie = dir + "/captions.zmv", bundled = dir + "/captions-movie";
    run(ZEPHRA_MOVIE_TOOL, {"make", dir + "/captions.json", "-o", movie}, env, &status);
    ASSERT_EQ(status, 0);
    // No status is taken here. Output that is not JSON parses to an empty object, and the two
    // checks below then fail on a count of 0 and an empty list.
    const QJsonObject info =
        QJsonDocument::fromJson(run(ZEPHRA_MOVIE_TOOL, {"info", movie}, env).toUtf8()).object();
    EXPECT_EQ(info.value("captionCount").toInt(), 10);
    EXPECT_EQ(info.value("captionKinds").toArray(), (QJsonArray{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    run(ZEPHRA_MOVIE_TOOL, {"bundle", movie, "-o", bundled}, env, &status);
    ASSERT_EQ(status, 0);
    // held, want and the shots share one index: want[1] is the still of frame 3.
    const int held[] = {1, 3, 5};
    QImage want[3];
    for (int i = 0; i < 3; ++i) {
        const QString still = dir + QString("/still-%1.png").arg(held[i]);
        run(ZEPHRA_MOVIE_TOOL, {"frame", bundled, QString::number(held[i]), "-o", still, "--overlays"}, env,
            &status);
        ASSERT_EQ(status, 0);
        // A PNG may load in another pixel format; RGB32 gives all stills one format without
        // transparency.
        want[i] = QImage(still).convertToFormat(QImage::Format_RGB32);
    }
    // Frames 1 and 3 have different screenshots and captions. Equal stills would mean that the
    // frame number had no effect, and the comparisons below would prove little.
    EXPECT_NE(differingPixels(want[0], want[1]), 0);

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(bundled, {});
    ASSERT_TRUE(player.waitForStarted());
    const QString view = waitForMovieWindow(env, player);
    ASSERT_FALSE(view.isEmpty());
    const QString keep = qEnvironmentVariable("ZEPHRA_CAPTION_SHOTS");
    for (int i = 0; i < 3; ++i) {
        const QString shot = dir + QString("/shot-%1.png").arg(held[i]);
        QImage got;
        // The window may still show an earlier frame, so it is grabbed again until it matches or
        // the time runs out. The frames are awaited in playing order, as the movie does not go
        // back for a missed one during the loop. got lives outside the lambda so that the message
        // below can count the differences of the last grab.
        const bool same = waitFor(
            [&] {
                got = grabWindow(view, shot, env);
                return differingPixels(got, want[i]) == 0;
            },
            12000);
        // EXPECT rather than ASSERT: a mismatch lets the loop go on to the other frames and then
        // to the shutdown of the player.
        EXPECT_TRUE(same) << "frame " << held[i] << ": " << differingPixels(got, want[i]) << " pixels differ";
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            // QFile::copy refuses to overwrite, so a shot kept from an earlier run has to go
            // first.
            QFile::remove(keep + QString("/shot-%1.png").arg(held[i]));
            QFile::copy(shot, keep + QString("/shot-%1.png").arg(held[i]));
        }
    }
    player.terminate();
    // terminate only asks the player to close. If it has not ended after ten seconds it is killed,
    // so that no running process is left when the QProcess object is destroyed.
    if (!player.waitForFinished(10000)) {
        player.kill();
        player.waitForFinished(5000);
    }
}
