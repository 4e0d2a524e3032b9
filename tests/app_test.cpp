// The launch options and the temporary-file clean-up.
#include "app/player_app.h"
#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "ui/launch_options.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace zp;

namespace {
QString touch(const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}
} // namespace

TEST(LaunchOptions, DefaultsAndSwitches) {
    LaunchOptions o;
    parseLaunchOptions({}, o);
    EXPECT_TRUE(o.moviePath.isEmpty());
    EXPECT_EQ(o.quitAtEnd + o.repeatForever + o.minimizeBar + o.recordedPosition + o.noCaption + o.topMost,
              0);
    EXPECT_EQ(o.startTime, 0);
    EXPECT_EQ(o.endTime, 0);
    EXPECT_EQ(o.viewX, -1);
    EXPECT_EQ(o.viewY, -1);
    EXPECT_EQ(o.barX, -1);
    EXPECT_EQ(o.barY, -1);

    struct Case {
        QStringList words;
        LaunchOptions expected;
    };
    auto with = [](auto set) {
        LaunchOptions e;
        set(e);
        return e;
    };
    Case cases[] = {
        {{"/Q", "/L"}, with([](LaunchOptions& e) { e.quitAtEnd = 1, e.repeatForever = 1; })},
        {{"/q1", "/quiet", "/x", "q", "-q"}, LaunchOptions{}},
        {{"/h", "/o", "/t"},
         with([](LaunchOptions& e) { e.minimizeBar = 1, e.recordedPosition = 1, e.topMost = 1; })},
        {{"/nc"}, with([](LaunchOptions& e) { e.noCaption = 1; })},
        {{"/NCX"}, with([](LaunchOptions& e) { e.noCaption = 1; })},
        {{"/st:1500ms", "/et:  +2500"}, with([](LaunchOptions& e) { e.startTime = 1500, e.endTime = 2500; })},
        {{"/tx:-10", "/ty:abc", "/sx:5000", "/sy:-"},
         with([](LaunchOptions& e) { e.viewX = -10, e.viewY = 0, e.barX = 5000, e.barY = 0; })},
        {{"/st:0", "/et:0"}, LaunchOptions{}},
        {{"/st:99999999999"}, with([](LaunchOptions& e) { e.startTime = INT32_MAX; })},
        {{"/ST:7", "/Tx:8"}, with([](LaunchOptions& e) { e.startTime = 7, e.viewX = 8; })},
    };
    for (const Case& c : cases) {
        parseLaunchOptions(c.words, o);
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const LaunchOptions& e = c.expected;
        EXPECT_EQ(o.quitAtEnd, e.quitAtEnd);
        EXPECT_EQ(o.repeatForever, e.repeatForever);
        EXPECT_EQ(o.minimizeBar, e.minimizeBar);
        EXPECT_EQ(o.recordedPosition, e.recordedPosition);
        EXPECT_EQ(o.noCaption, e.noCaption);
        EXPECT_EQ(o.topMost, e.topMost);
        EXPECT_EQ(o.startTime, e.startTime);
        EXPECT_EQ(o.endTime, e.endTime);
        EXPECT_EQ(o.viewX, e.viewX);
        EXPECT_EQ(o.viewY, e.viewY);
        EXPECT_EQ(o.barX, e.barX);
        EXPECT_EQ(o.barY, e.barY);
        EXPECT_TRUE(o.moviePath.isEmpty());
    }
}

TEST(LaunchOptions, FileArgumentsKeepTheirCase) {
    QDir dir(tempFolder());
    dir.mkpath("Movies");
    QString first = touch(dir.filePath("Movies/First.exe"));
    QString second = touch(dir.filePath("Movies/Second.EXE"));
    LaunchOptions o;
    parseLaunchOptions({first, "/q", dir.filePath("Movies"), second}, o);
    EXPECT_EQ(o.moviePath, second) << "the later file wins; a folder does not count";
    EXPECT_EQ(o.quitAtEnd, 1);
    parseLaunchOptions({dir.filePath("Movies/first.exe")}, o);
    EXPECT_TRUE(o.moviePath.isEmpty()) << "no such file on a case-sensitive file system";
    parseLaunchOptions({QString(300, 'a')}, o);
    EXPECT_TRUE(o.moviePath.isEmpty());
}

TEST(Exit, CleanUpDeletesOnlyTemporaryFilesOfThePrefixAndKeepsThemWhileTheFamilyRuns) {
    QDir dir(tempFolder());
    QStringList ours = {touch(dir.filePath("zpr1A2B.tmp")), touch(dir.filePath("zprDemo_stale.tmp")),
                        touch(dir.filePath("zpr.tmp")), touch(dir.filePath("zprDemo_Narration.wav"))};
    QStringList others = {touch(dir.filePath("zpr1A2B.TMP")), touch(dir.filePath("ZPR0001.tmp")),
                          touch(dir.filePath("Demo_Narration.wav")), touch(dir.filePath("other.tmp")),
                          touch(dir.filePath("azpr1.tmp"))};
    dir.mkpath("zprfolder.tmp");

    {
        // While another program of the family runs, nothing is deleted.
        NamedSharedMemory running;
        ASSERT_TRUE(running.create("Zephra_Running", 16));
        PlayerApp app;
        app.exit();
        for (const QString& f : ours)
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    }
    QString before = QDir::currentPath();
    PlayerApp app;
    EXPECT_EQ(app.exit(3), 3);
    EXPECT_EQ(QDir::currentPath(), before);
    for (const QString& f : ours)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    for (const QString& f : others)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_TRUE(dir.exists("zprfolder.tmp"));
    for (const QString& f : others)
        QFile::remove(f);
}
