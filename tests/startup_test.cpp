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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zp;
namespace w = zp::writer;

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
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
QString playerCopy(const QString& name, bool withMovie, const w::Bytes& captions = {}) {
    w::Bytes program = w::readFile(ZEPHRA_PLAYER_PATH);
    EXPECT_FALSE(program.empty());
    w::Bytes file = program;
    if (withMovie) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(qRgb(40, 90, 160));
        w::MovieSpec spec;
        spec.frames = w::frameTrackSection(w::frameTrackFromImages({frame, frame}, 32));
        if (!captions.empty()) spec.captions = captions;
        file = w::selfRunning(program, w::movieBytes(spec));
    }
    QDir dir(tempFolder());
    dir.mkpath("bin");
    QString path = dir.filePath("bin/" + name);
    EXPECT_TRUE(w::writeFile(path, file, true));
    return path;
}

class Player {
public:
    Player(const QString& program, const QString& tag, int messageTimeoutMs = 0,
           const QString& tmp = QString()) {
        m_log = tempFolder() + "/messages-" + tag + ".log";
        QFile::remove(m_log);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "zephra.debug=true");
        env.insert("ZEPHRA_MESSAGE_LOG", m_log);
        env.insert("ZEPHRA_MESSAGE_TIMEOUT_MS", QString::number(messageTimeoutMs));
        if (!tmp.isEmpty()) env.insert("TMPDIR", tmp);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(QDir::rootPath());
        m_process.start(program, {});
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
    bool finished(int ms = 15000) {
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

TEST(StartUp, ExitDeletesTheTemporaryFilesUnlessTheFamilyRuns) {
    QString program = playerCopy("no-movie-2.bin", false);
    QDir base(tempFolder());
    base.mkpath("own-tmp");
    QDir tmp(base.filePath("own-tmp"));
    auto make = [&](const QString& name) {
        QFile f(tmp.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("data");
    };
    const QStringList ours = {"zpr0001.tmp", "zprFFFF.tmp", "zprDemo.tmp", "zprDemo_Narration.wav"};
    const QStringList others = {"keep.tmp", "Demo_Narration.wav", "ZPR0002.tmp", "notes.txt"};
    for (const QString& n : ours + others)
        make(n);

    {
        NamedSharedMemory running;
        ASSERT_TRUE(running.create("Zephra_Running", 64));
        Player p(program, "marker", 0, tmp.path());
        ASSERT_TRUE(waitFor([&] { return p.listening() && !preparing(); }));
        requestClose(p.pid());
        ASSERT_TRUE(p.finished());
        for (const QString& n : ours + others)
            EXPECT_TRUE(tmp.exists(n)) << n.toStdString();
    }
    Player p(program, "clean", 0, tmp.path());
    ASSERT_TRUE(waitFor([&] { return p.listening() && !preparing(); }));
    requestClose(p.pid());
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(p.exitCode(), 1); // the player had no movie to play: it refused it
    for (const QString& n : ours)
        EXPECT_FALSE(tmp.exists(n)) << n.toStdString();
    for (const QString& n : others)
        EXPECT_TRUE(tmp.exists(n)) << n.toStdString();
}

TEST(StartUp, APlayerWithoutADisplayReportsItAndEndsWithAnError) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(ZEPHRA_PLAYER_PATH, {});
    ASSERT_TRUE(p.waitForFinished(15000));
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
        const QStringList zpr = {"zpr*"};
        // A message box stays up for a minute unless the signal dismisses it.
        Player p(row.program, folder, row.messageUp ? 60000 : 0, tmp.path());
        if (row.messageUp) {
            ASSERT_TRUE(waitFor([&] { return p.messages().contains(logLine("Zephra", 32789)); }));
        } else {
            ASSERT_TRUE(waitFor([&] { return p.listening() && !preparing(); }));
            ASSERT_TRUE(waitFor([&] { return !tmp.entryList(zpr, QDir::Files).isEmpty(); }))
                << "the sound's file; the folder holds " << tmp.entryList(QDir::Files).join(' ').toStdString()
                << "\n"
                << p.output().toStdString();
        }
        p.signal(row.signal);
        ASSERT_TRUE(p.finished(10000)) << "the player ends promptly";
        EXPECT_EQ(p.exitCode(), 128 + row.signal);
        EXPECT_TRUE(tmp.entryList(zpr, QDir::Files).isEmpty())
            << tmp.entryList(zpr, QDir::Files).join(' ').toStdString();
        EXPECT_FALSE(preparing());
    }
}
