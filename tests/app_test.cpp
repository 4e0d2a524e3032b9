// The launch options and the temporary-file clean-up.
#include "app/player_app.h"
#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "ui/launch_options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zp;

namespace {
// Opening for writing creates the file but not its folder, so the folder has to exist before the
// call. The path comes back so that a file can be made and listed in one expression.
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
    // The position defaults are -1, not 0, which sets an absent switch apart from one whose number
    // cannot be read: "/ty:abc" below gives 0.
    EXPECT_EQ(o.viewX, -1);
    EXPECT_EQ(o.viewY, -1);
    EXPECT_EQ(o.barX, -1);
    EXPECT_EQ(o.barY, -1);

    struct Case {
        QStringList words;
        LaunchOptions expected;
    };
    // Starts from the defaults and lets the lambda set what a case changes. As the loop compares
    // every field, a switch that also altered another option would show up.
    auto with = [](auto set) {
        LaunchOptions e;
        set(e);
        return e;
    };
    // "/q" has to match as a whole word ("/q1" and "/quiet" change nothing), while "/NCX" still
    // counts as "/nc". Numbers skip leading blanks and a plus sign and end at the first other
    // character, so "/st:1500ms" gives 1500; 99999999999 is limited to INT32_MAX.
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
        // The same object serves every case, so parsing must also reset what the case before set:
        // quitAtEnd is 1 after the first row and has to be 0 after the second.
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
    // The object still holds the second file's path here, so an empty result also shows that a
    // parse without a match clears the old path.
    parseLaunchOptions({dir.filePath("Movies/first.exe")}, o);
    EXPECT_TRUE(o.moviePath.isEmpty()) << "no such file on a case-sensitive file system";
    // 300 characters exceed the 255-byte limit for a file name on the usual Linux file systems, so
    // here the lookup itself fails.
    parseLaunchOptions({QString(300, 'a')}, o);
    EXPECT_TRUE(o.moviePath.isEmpty());
}

TEST(Exit, CleanUpRemovesItsOwnFolderAndThoseOfEndedPlayersAndNothingElse) {
    // The system's temporary folder: files of the player's names there are someone else's.
    QDir system(tempFolder());
    // These names follow the same patterns as the files put into the player's own folder below, so
    // only their location can spare them.
    const QStringList outside = {touch(system.filePath("zpr1A2B.tmp")), touch(system.filePath("zprDemo.tmp")),
                                 touch(system.filePath("zprDemo_Narration.wav")),
                                 touch(system.filePath("zpm_undo.tmp"))};
    const QString own = playerTempFolder();
    ASSERT_FALSE(own.isEmpty());
    touch(own + "/zpr0001.tmp");
    touch(own + "/zprDemo_Effect0.wav");
    touch(own + "/zpm_undo.tmp");
    touch(own + "/hint.wav");
    // In the private folder: a player that ended (its lock is free), one that ended before it
    // took its lock, one that runs (its lock is held), a symlink and a folder of another name.
    QDir root(privateFolder());
    for (const char* name : {"temp-ENDED1", "temp-ENDED2", "temp-RUNNING", "keep-me", "linked-to"})
        ASSERT_TRUE(root.mkpath(name));
    touch(root.filePath("temp-ENDED1/.held"));
    touch(root.filePath("temp-ENDED1/zprDemo_Narration.wav"));
    // This folder gets no ".held" file, which makes it the player that ended before taking its
    // lock.
    touch(root.filePath("temp-ENDED2/zpr0002.tmp"));
    touch(root.filePath("temp-RUNNING/.held"));
    touch(root.filePath("temp-RUNNING/zpr0003.tmp"));
    touch(root.filePath("keep-me/zpr0004.tmp"));
    touch(root.filePath("linked-to/zpr0005.tmp"));
    // The link's name has the "temp-" prefix of a player's folder, so its name alone would not
    // keep the clean-up from following it into "linked-to".
    ASSERT_TRUE(QFile::link(root.filePath("linked-to"), root.filePath("temp-LINKED")));
    // flock() locks belong to the open file description, so a separate open of ".held" conflicts
    // with this one even within the same process. The descriptor must stay open until the last
    // check, or the folder would pass for that of an ended player.
    const int running = ::open(QFile::encodeName(root.filePath("temp-RUNNING/.held")).constData(), O_RDWR);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

    {
        // While another program of the family runs, the folders of ended players stay.
        NamedSharedMemory family;
        // The name has to exist only within this block; the second clean-up further down expects
        // no other program to be running.
        ASSERT_TRUE(family.create("Zephra_Running", 16));
        PlayerApp app;
        app.exit();
        EXPECT_FALSE(QFileInfo::exists(own)) << "its own folder goes in every case";
        EXPECT_TRUE(root.exists("temp-ENDED1/zprDemo_Narration.wav"));
        EXPECT_TRUE(root.exists("temp-ENDED2/zpr0002.tmp"));
    }
    QString before = QDir::currentPath();
    PlayerApp app;
    EXPECT_EQ(app.exit(3), 3);
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_FALSE(root.exists("temp-ENDED1"));
    EXPECT_FALSE(root.exists("temp-ENDED2"));
    EXPECT_TRUE(root.exists("temp-RUNNING/zpr0003.tmp")) << "a running player's files stay";
    EXPECT_TRUE(root.exists("keep-me/zpr0004.tmp"));
    EXPECT_TRUE(root.exists("linked-to/zpr0005.tmp")) << "a symlink is not followed";
    for (const QString& f : outside)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();

    ::close(running);
    for (const QString& f : outside)
        QFile::remove(f);
    // Both folders of ended players are already gone by now, so only the ones the clean-up had to
    // spare are left to remove.
    for (const char* name : {"temp-RUNNING", "keep-me", "linked-to"})
        QDir(root.filePath(name)).removeRecursively();
    QFile::remove(root.filePath("temp-LINKED"));
}

TEST(TempFolder, EachProcessHasAFolderOfItsOwnThatOnlyItsUserCanEnter) {
    const QString own = playerTempFolder();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(QFileInfo(own).absolutePath(), privateFolder());
    EXPECT_TRUE(QFileInfo(own).fileName().startsWith("temp-"));
    // Masks out the owner's bits: mode 0700 leaves 0, while 0750 would leave ReadGroup and
    // ExeGroup and fail.
    EXPECT_EQ(QFile::permissions(own) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              0);
    EXPECT_EQ(playerTempFolder(), own) << "one folder for the life of the process";
    // A child process gets a folder of its own.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child starts with a copy of the parent's memory, including whatever was remembered about
    // the parent's folder, so playerTempFolder() has to notice that it runs in a new process. The
    // pipe carries the child's answer back, since the two no longer share variables.
    const pid_t child = ::fork();
    // The child leaves through _exit(), which skips exit handlers and static destructors; its
    // folder therefore stays behind for the parent to find.
    if (child == 0) {
        ::close(pipeFds[0]);
        const QByteArray path = QFile::encodeName(playerTempFolder());
        [[maybe_unused]] ssize_t n = ::write(pipeFds[1], path.constData(), size_t(path.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char buf[4096] = {};
    // The parent has closed its own write end, so a child that dies without writing makes this
    // return 0 instead of blocking. The text is then empty and the check below fails.
    ssize_t n = ::read(pipeFds[0], buf, sizeof buf - 1);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    const QString childs = QString::fromLocal8Bit(buf, n > 0 ? n : 0);
    EXPECT_FALSE(childs.isEmpty());
    EXPECT_NE(childs, own);
    // The child ended without its clean-up: its folder is one of an ended player now.
    EXPECT_TRUE(QFileInfo(childs).isDir());
    // The child was waited for above, so its descriptors are closed and no lock of its own keeps
    // its folder in use.
    cleanTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(childs));
    EXPECT_FALSE(QFileInfo::exists(own));
    // A later temporary file gets a new folder.
    const QString again = playerTempFolder();
    EXPECT_FALSE(again.isEmpty());
    EXPECT_NE(again, own);
    cleanTemporaryFiles();
}
