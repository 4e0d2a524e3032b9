// Start-up and exit of real player processes: a later player replaces a running one, a player
// that starts while another is being prepared warns and ends, and the exit step cleans up.
#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "tests/sound_test_media.h"
#include "tests/support/caption_writer.h"
#include "tools/writer/movie_writer.h"
#include "ui/instance_endpoint.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zp;
namespace w = zp::writer;

namespace {

// The waits for real players end as soon as what they wait for happens; their limit is one that
// only a hang reaches, not a busy machine.
constexpr int kHangMs = 120000;

bool waitFor(const std::function<bool()>& condition, int ms = kHangMs) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

// A copy of the player, with a movie of two frames appended when withMovie is set; captions, when
// given, are the movie's caption section.
QString playerCopy(const QString& name, bool withMovie, const w::Bytes& captions = {},
                   const QString& folder = tempFolder()) {
    w::Bytes program = w::readFile(ZEPHRA_PLAYER_PATH);
    EXPECT_FALSE(program.empty());
    w::Bytes file = program;
    if (withMovie) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(qRgb(40, 90, 160));
        w::MovieRecipe recipe;
        recipe.frames = w::frameTrackSection(w::frameTrackFromImages({frame, frame}, 32));
        if (!captions.empty()) recipe.captions = captions;
        file = w::selfRunning(program, w::movieBytes(recipe));
    }
    QDir dir(folder);
    dir.mkpath("bin");
    QString path = dir.filePath("bin/" + name);
    EXPECT_TRUE(w::writeFile(path, file, true));
    return path;
}

// How a player of a test is started. ownTmp, when set, is a folder that the player sees as /tmp, in
// a mount namespace of its own, without XDG_RUNTIME_DIR and with its home in that folder.
struct Launch {
    int messageTimeoutMs = 0;
    QString tmp;
    QString ownTmp;
};

// The arguments of unshare that give a program a mount namespace of its own: as the super-user a
// plain one, else one of a user namespace (whose files are the user's own).
QStringList unshareArguments() {
    if (::geteuid() == 0) return {"--mount"};
    return {"--user", "--map-root-user", "--mount"};
}

// Whether programs can be given a /tmp of the test's own here.
bool ownTmpPossible() {
    QProcess p;
    p.start("unshare",
            unshareArguments() + QStringList{"sh", "-c", "mount --bind \"$0\" /tmp", tempFolder()});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class Player {
public:
    Player(const QString& program, const QString& tag, int messageTimeoutMs = 0,
           const QString& tmp = QString())
        : Player(program, tag, Launch{messageTimeoutMs, tmp, {}}) {}
    Player(const QString& program, const QString& tag, const Launch& launch) {
        const QString logName = "/messages-" + tag + ".log";
        m_log = (launch.ownTmp.isEmpty() ? tempFolder() : launch.ownTmp) + logName;
        QFile::remove(m_log);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "zephra.debug=true");
        env.insert("ZEPHRA_MESSAGE_LOG", m_log);
        env.insert("ZEPHRA_MESSAGE_TIMEOUT_MS", QString::number(launch.messageTimeoutMs));
        if (!launch.tmp.isEmpty()) env.insert("TMPDIR", launch.tmp);
        QString command = program;
        QStringList args;
        if (!launch.ownTmp.isEmpty()) {
            // program is a path below ownTmp; inside, ownTmp is /tmp.
            env.remove("XDG_RUNTIME_DIR");
            env.remove("XDG_CACHE_HOME");
            env.insert("HOME", "/tmp/home");
            env.insert("TMPDIR", "/tmp");
            env.insert("ZEPHRA_MESSAGE_LOG", "/tmp" + logName);
            command = "unshare";
            args =
                unshareArguments() + QStringList{"sh", "-c", "mount --bind \"$0\" /tmp && exec \"$1\"",
                                                 launch.ownTmp, "/tmp" + program.mid(launch.ownTmp.size())};
        }
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(QDir::rootPath());
        m_process.start(command, args);
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~Player() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    uint32_t pid() const { return uint32_t(m_process.processId()); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    bool running() { return m_process.state() == QProcess::Running; }
    bool listening() { return endpointAlive(pid()); }
    bool finished(int ms = kHangMs) {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
    }
    int exitCode() const { return m_process.exitCode(); }
    QString output() {
        m_process.waitForReadyRead(200);
        m_out += QString::fromUtf8(m_process.readAll());
        return m_out;
    }
    bool said(const QString& text) {
        return waitFor([&] { return output().contains(text); });
    }
    QStringList messages() const {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QString m_log;
    QString m_out;
};

QString logLine(const QString& caption, int textId) {
    QString text = loadText(textId);
    text.replace('\n', "\\n");
    return caption + "\t" + text;
}

bool preparing() {
    return namedObjectExists("Zephra_Player_Loading");
}

} // namespace

TEST(StartUp, ASecondPlayerClosesTheFirstAndRuns) {
    QString program = playerCopy("movie-a.bin", true);
    Player first(program, "first");
    ASSERT_TRUE(waitFor([&] { return first.listening() && !preparing(); }));
    EXPECT_TRUE(first.said("movie loaded: version 3.00")) << first.output().toStdString();
    EXPECT_TRUE(first.said("header copy 268 bytes"));
    // Started from "/", it works in its own folder.
    EXPECT_EQ(QFileInfo(QString("/proc/%1/cwd").arg(first.pid())).symLinkTarget(),
              QFileInfo(program).absolutePath());

    Player second(program, "second");
    ASSERT_TRUE(first.finished());
    EXPECT_EQ(first.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return second.listening() && !preparing(); }));
    EXPECT_TRUE(first.messages().isEmpty());
    EXPECT_TRUE(second.messages().isEmpty());

    requestClose(second.pid());
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(second.exitCode(), 0);
}

TEST(StartUp, APlayerStartedWhileAnotherIsPreparedWarnsAndAFourthEndsSilently) {
    // The second player holds its loading lock while its load reports a bad file for 4 s.
    QString noMovie = playerCopy("no-movie.bin", false);
    QString withMovie = playerCopy("movie-b.bin", true);
    Player second(noMovie, "second", 4000);
    ASSERT_TRUE(waitFor([&] { return second.messages().contains(logLine("Zephra", 32789)); }));
    ASSERT_TRUE(preparing());

    Player third(withMovie, "third", 2500);
    ASSERT_TRUE(waitFor([&] { return third.messages().contains(logLine("WARNINIG", 32797)); }));

    Player fourth(withMovie, "fourth");
    ASSERT_TRUE(fourth.finished());
    EXPECT_EQ(fourth.exitCode(), 0);
    EXPECT_TRUE(fourth.messages().isEmpty());
    EXPECT_TRUE(third.running()) << "the warning is still on screen";

    ASSERT_TRUE(third.finished());
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_FALSE(third.listening());

    // The second player, once its load has ended, stays without a movie until it is closed.
    ASSERT_TRUE(waitFor([&] { return !preparing() && second.listening(); }));
    // Now a new start behaves normally: it replaces the second.
    Player fifth(withMovie, "fifth");
    ASSERT_TRUE(second.finished());
    ASSERT_TRUE(waitFor([&] { return fifth.listening() && !preparing(); }));
    EXPECT_TRUE(fifth.messages().isEmpty());
    requestClose(fifth.pid());
    ASSERT_TRUE(fifth.finished());
    EXPECT_EQ(fifth.exitCode(), 0);
}

// The players' temporary files: those in the folders of the private folder and, where a folder is
// given, those of the prefix there.
QStringList zprFiles(const QString& tmp = QString()) {
    QStringList files;
    QDirIterator it(privateFolder(), {"zpr*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    if (!tmp.isEmpty())
        for (const QString& n : QDir(tmp).entryList({"zpr*"}, QDir::Files | QDir::Hidden))
            files << tmp + "/" + n;
    return files;
}

TEST(StartUp, ExitRemovesTheFoldersOfEndedPlayersUnlessTheFamilyRunsAndNothingOutside) {
    QString program = playerCopy("no-movie-2.bin", false);
    QDir base(tempFolder());
    base.mkpath("own-tmp");
    QDir tmp(base.filePath("own-tmp"));
    auto make = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("data");
    };
    // The system's temporary folder: the user's own files, whatever their names.
    const QStringList outside = {"zpr0001.tmp", "zprFFFF.tmp", "zprDemo.tmp", "zprDemo_Narration.wav",
                                 "keep.tmp"};
    for (const QString& n : outside)
        make(tmp.filePath(n));
    // The folder of a player that ended without its clean-up (its lock file is not held).
    QDir root(privateFolder());
    root.mkpath("temp-ENDED1");
    make(root.filePath("temp-ENDED1/.held"));
    make(root.filePath("temp-ENDED1/zprDemo_Narration.wav"));

    {
        NamedSharedMemory running;
        ASSERT_TRUE(running.create("Zephra_Running", 64));
        Player p(program, "marker", 0, tmp.path());
        ASSERT_TRUE(waitFor([&] { return p.listening() && !preparing(); }));
        requestClose(p.pid());
        ASSERT_TRUE(p.finished());
        EXPECT_TRUE(root.exists("temp-ENDED1/zprDemo_Narration.wav"));
    }
    Player p(program, "clean", 0, tmp.path());
    ASSERT_TRUE(waitFor([&] { return p.listening() && !preparing(); }));
    requestClose(p.pid());
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(p.exitCode(), 1); // the player had no movie to play: it refused it
    EXPECT_FALSE(root.exists("temp-ENDED1"));
    EXPECT_EQ(root.entryList({"temp-*"}, QDir::AllEntries | QDir::Hidden), QStringList{})
        << "the players' own folders went with them";
    for (const QString& n : outside)
        EXPECT_TRUE(tmp.exists(n)) << n.toStdString();
}

TEST(StartUp, APlayerThatEndsLeavesTheFilesOfAnotherPlayerAndOfTheUserAlone) {
    // The first player's load keeps a box up (a missing hint sound) while it holds its loading
    // lock; by then its sound caption's file is written. A second player then warns and ends.
    const QString wav = testmedia::scratch("two-players.wav");
    QFile::remove(wav);
    ASSERT_TRUE(testmedia::runTool(
        "sox", {"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "0.2", "sine", "440"}));
    w::CaptionSection section;
    w::CaptionEntry sound = w::captionEntryOf(11, RectL{0, 0, 0, 0}, 1, 1, 1);
    w::SoundFields fields;
    fields.sound.wav = w::readFile(wav);
    sound.fields = fields;
    w::CaptionEntry area = w::captionEntryOf(12, RectL{0, 0, 10, 10}, 2, 1, 1);
    w::InteractiveFields hint;
    hint.hasSound = 1;
    hint.soundName = "not-beside-the-movie.wav";
    area.fields = hint;
    section.entries = {sound, area};
    const QString program = playerCopy("movie-two.bin", true, w::captionSection(section));
    QDir base(tempFolder());
    base.mkpath("shared-tmp");
    QDir tmp(base.filePath("shared-tmp"));
    // The user's own files in the system's temporary folder.
    const QStringList users = {"zprMine.wav", "zpr1234.tmp", "zprNotes_Narration.wav"};
    for (const QString& n : users) {
        QFile f(tmp.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    const QString hintBox = QString::fromUtf8("인터랙티브 사운드 파일이 없습니다");
    struct Row {
        const char* name;
        int warningTimeoutMs;
        int signal; // sent to the second player while it warns
    } rows[] = {{"the warning dismissed", 0, 0}, {"SIGTERM while it warns", 60000, SIGTERM}};
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++serial;
        Player first(program, QString("two-first-%1").arg(serial), 60000, tmp.path());
        ASSERT_TRUE(waitFor([&] { return first.messages().join('\n').contains(hintBox); }))
            << first.output().toStdString();
        ASSERT_TRUE(preparing());
        const QStringList files = zprFiles(tmp.path());
        QStringList firsts;
        for (const QString& f : files)
            if (!users.contains(QFileInfo(f).fileName())) firsts << f;
        ASSERT_FALSE(firsts.isEmpty()) << "the sound caption's files";

        Player second(program, QString("two-second-%1").arg(serial), row.warningTimeoutMs, tmp.path());
        ASSERT_TRUE(waitFor([&] { return second.messages().contains(logLine("WARNINIG", 32797)); }));
        if (row.signal) second.signal(row.signal);
        ASSERT_TRUE(second.finished());
        EXPECT_EQ(second.exitCode(), row.signal ? 128 + row.signal : 0);
        for (const QString& f : firsts)
            EXPECT_TRUE(QFileInfo::exists(f)) << "the first player's " << f.toStdString();
        for (const QString& n : users)
            EXPECT_TRUE(tmp.exists(n)) << "the user's " << n.toStdString();

        first.signal(SIGTERM);
        ASSERT_TRUE(first.finished());
        for (const QString& f : firsts)
            EXPECT_FALSE(QFileInfo::exists(f)) << "removed by the first player itself: " << f.toStdString();
        for (const QString& n : users)
            EXPECT_TRUE(tmp.exists(n)) << "the user's " << n.toStdString();
    }
}

TEST(StartUp, APlayerWithoutADisplayReportsItAndEndsWithAnError) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(ZEPHRA_PLAYER_PATH, {});
    ASSERT_TRUE(p.waitForFinished(kHangMs));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("display"));
}

TEST(StartUp, TerminationRequestsCloseThePlayerWithItsCleanUp) {
    // The movie's sound caption unpacks its sound into the temporary folder.
    const QString wav = testmedia::scratch("term.wav");
    QFile::remove(wav);
    ASSERT_TRUE(testmedia::runTool(
        "sox", {"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "0.2", "sine", "440"}));
    w::CaptionSection section;
    w::CaptionEntry sound = w::captionEntryOf(11, RectL{0, 0, 0, 0}, 1, 1, 1);
    w::SoundFields fields;
    fields.sound.wav = w::readFile(wav);
    sound.fields = fields;
    section.entries = {sound};
    const QString withSound = playerCopy("movie-sound.bin", true, w::captionSection(section));
    const QString noMovie = playerCopy("no-movie-3.bin", false);
    QDir base(tempFolder());
    struct Row {
        const char* name;
        QString program;
        int signal;
        bool messageUp; // the signal comes while a message box is shown
    } rows[] = {
        {"SIGTERM while the movie runs", withSound, SIGTERM, false},
        {"SIGHUP while the movie runs", withSound, SIGHUP, false},
        {"SIGINT while a message box is up", noMovie, SIGINT, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = QString("term-tmp-%1").arg(row.signal);
        base.mkpath(folder);
        QDir tmp(base.filePath(folder));
        // A message box stays up for a minute unless the signal dismisses it.
        Player p(row.program, folder, row.messageUp ? 60000 : 0, tmp.path());
        if (row.messageUp) {
            ASSERT_TRUE(waitFor([&] { return p.messages().contains(logLine("Zephra", 32789)); }));
        } else {
            ASSERT_TRUE(waitFor([&] { return p.listening() && !preparing(); }));
            ASSERT_TRUE(waitFor([&] { return !zprFiles().isEmpty(); })) << "the sound's file\n"
                                                                        << p.output().toStdString();
        }
        p.signal(row.signal);
        ASSERT_TRUE(p.finished(60000)) << "the player ends (it used to hang)";
        EXPECT_EQ(p.exitCode(), 128 + row.signal);
        EXPECT_TRUE(zprFiles(tmp.path()).isEmpty()) << zprFiles(tmp.path()).join(' ').toStdString();
        EXPECT_FALSE(preparing());
    }
}

TEST(StartUp, ATerminationRequestEndsALoadThatShowsOneBoxAfterAnother) {
    // Four areas whose hint sounds are not beside the movie: four boxes in a row while loading,
    // each of which would stay up for a minute.
    w::CaptionSection section;
    for (int i = 1; i <= 4; ++i) {
        w::CaptionEntry area = w::captionEntryOf(12, RectL{0, 0, 10, 10}, i, 1, 1);
        w::InteractiveFields hint;
        hint.hasSound = 1;
        hint.soundName = QString("missing-%1.wav").arg(i);
        area.fields = hint;
        section.entries.push_back(area);
    }
    const QString program = playerCopy("movie-four-boxes.bin", true, w::captionSection(section));
    const QString hintBox = QString::fromUtf8("인터랙티브 사운드 파일이 없습니다");
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Player p(program, QString("boxes-%1").arg(signal), 60000);
        ASSERT_TRUE(waitFor([&] { return p.messages().join('\n').contains(hintBox); }))
            << p.output().toStdString();
        p.signal(signal);
        ASSERT_TRUE(p.finished(60000)) << "the load ends; " << p.messages().size() << " boxes were shown";
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_EQ(p.messages().size(), 1) << p.messages().join('\n').toStdString();
        EXPECT_FALSE(preparing());
    }
}

// The endpoint of the player with the process id somewhere below the folder, when it answers.
bool listeningBelow(const QString& folder, uint32_t pid) {
    const QString name = QString("player-%1.sock").arg(pid);
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (it.next(), it.fileName() != name) continue;
        QLocalSocket s;
        s.connectToServer(it.filePath());
        if (s.waitForConnected(1000)) return true;
    }
    return false;
}

TEST(StartUp, AFolderAnotherUserMadeInTheSharedTmpLeavesSingleInstanceControlOn) {
    // Without XDG_RUNTIME_DIR the players of a user meet in /tmp/zephra-UID. Another user can make
    // that name first; the players then meet in a folder under the home instead.
    if (!ownTmpPossible()) GTEST_SKIP() << "no mount namespace can be made here to give the players a /tmp";
    const bool root = ::geteuid() == 0;
    const uid_t stranger = 65534;
    struct Row {
        const char* name;
        bool symlink;
    } rows[] = {{"a folder of another user", false}, {"a symlink of another user", true}};
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.symlink && !root) {
            std::printf("skipped (%s): only the super-user can give a folder to another user\n", row.name);
            continue;
        }
        const QString fake = tempFolder() + QString("/own-tmp-%1").arg(serial++);
        ASSERT_TRUE(QDir().mkpath(fake + "/home"));
        ::chmod(QFile::encodeName(fake).constData(), 01777);
        const QString program = playerCopy("movie-taken.bin", true, {}, fake);
        // Inside a user namespace the user is uid 0.
        const QString taken = fake + QString("/zephra-%1").arg(root ? ::getuid() : 0);
        const QString theirs = fake + "/theirs";
        ASSERT_TRUE(QDir().mkpath(theirs));
        ::chmod(QFile::encodeName(theirs).constData(), 0777);
        if (row.symlink) {
            ASSERT_TRUE(QFile::link(theirs, taken));
        } else {
            ASSERT_TRUE(QDir().mkdir(taken));
            ::chmod(QFile::encodeName(taken).constData(), 0777);
        }
        if (root) {
            ASSERT_EQ(::lchown(QFile::encodeName(taken).constData(), stranger, stranger), 0);
            ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), stranger, stranger), 0);
        }

        Launch launch;
        launch.ownTmp = fake;
        Player first(program, QString("taken-first-%1").arg(serial), launch);
        ASSERT_TRUE(waitFor([&] { return listeningBelow(fake + "/home", first.pid()); }))
            << first.output().toStdString();
        EXPECT_TRUE(first.said("is not this user's own")) << first.output().toStdString();
        Player second(program, QString("taken-second-%1").arg(serial), launch);
        ASSERT_TRUE(first.finished()) << "the second player closes the first";
        EXPECT_EQ(first.exitCode(), 0);
        ASSERT_TRUE(waitFor([&] { return listeningBelow(fake + "/home", second.pid()); }))
            << second.output().toStdString();
        second.signal(SIGTERM);
        ASSERT_TRUE(second.finished());
        EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{})
            << "nothing of the players in the other user's folder";
    }
}
