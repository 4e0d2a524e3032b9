// The fuzz targets, replayed on a few inputs without libFuzzer, end normally and leave nothing
// behind: not in the temporary folder they are given, not in /tmp.
#include "platform/paths.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zp;
namespace w = zp::writer;

namespace {

// Every input ends in a mark of this run, so that a file a target left in /tmp is recognised
// among those of other processes by its content.
QByteArray runMark() {
    // The process number stays the same for the whole run, so the mark written into the inputs is
    // the one searched for later, and test runs going on at the same time do not take each other's
    // files for their own.
    return "replay-mark-" + QByteArray::number(qint64(::getpid()));
}

QStringList writeInputs(const QString& dir) {
    QDir().mkpath(dir);
    QImage frame(16, 8, QImage::Format_RGB32);
    frame.fill(qRgb(200, 30, 30));
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(w::frameTrackFromImages({frame, frame}, 24));
    const w::Bytes movie = w::selfRunning(w::Bytes(64, 0x90), w::movieBytes(recipe));
    // The length is given because the text contains zero bytes, at the first of which a plain
    // string would end. It is a 44-byte WAVE header with no samples; its size field is 0x24 = 36,
    // the 44 bytes less the first 8.
    const QByteArray wave =
        QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0"
                   "data\0\0\0\0",
                   44);
    // These range from nothing at all to a complete self-running movie. The mark is added to each
    // when it is written, so even the empty one reaches the target as a file holding the mark.
    const QList<QByteArray> contents = {
        QByteArray(), QByteArray(64, '\x07'),
        QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size())), wave};
    QStringList paths;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const QString path = dir + QString("/input-%1").arg(i);
        // The file object ends with each pass of the loop, which flushes and closes the file
        // before a target reads it.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents[i] + runMark());
        paths << path;
    }
    return paths;
}

// Files in /tmp whose names begin with "fuzz-" and that hold this run's mark.
QStringList markedInTmp() {
    QStringList found;
    QDir tmp("/tmp");
    for (const QFileInfo& info : tmp.entryInfoList({"fuzz-*"}, QDir::Files | QDir::Hidden)) {
        QFile f(info.filePath());
        // A file that cannot be opened, such as one of another user or one just deleted, is passed
        // over.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(runMark())) found << info.filePath();
    }
    return found;
}

} // namespace

TEST(FuzzReplay, TargetsEndNormallyAndLeaveNoScratchFiles) {
    const QStringList inputs = writeInputs(tempFolder() + "/replay-inputs");
    const QStringList programs = QString(ZEPHRA_REPLAY_PROGRAMS).split(',');
    ASSERT_EQ(programs.size(), 8);
    for (const QString& program : programs)
        for (bool withRuntime : {true, false}) {
            const QString name = QFileInfo(program).fileName();
            SCOPED_TRACE(name.toStdString() + (withRuntime ? " with" : " without") + " XDG_RUNTIME_DIR");
            // Each of the two runs has a temporary folder of its own, so what one leaves behind
            // cannot be blamed on the other.
            const QString tmp = tempFolder() + "/" + name + (withRuntime ? "-tmp" : "-tmp-alone");
            const QString runtime = tempFolder() + "/" + name + "-run";
            ASSERT_TRUE(QDir().mkpath(tmp));
            ASSERT_TRUE(QDir().mkpath(runtime));
            // A runtime directory is expected to be open to its owner only, so a program that
            // checks this will accept the folder.
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // The environment starts as a copy of the test's own, which may already have
            // XDG_RUNTIME_DIR set. That is why the run without it has to remove it.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TMPDIR", tmp);
            if (withRuntime)
                env.insert("XDG_RUNTIME_DIR", runtime);
            else
                env.remove("XDG_RUNTIME_DIR");
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, inputs);
            ASSERT_TRUE(p.waitForFinished(120000));
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            // The target reports how many inputs it ran, so one that ends normally after skipping
            // a file still fails here.
            EXPECT_TRUE(p.readAllStandardOutput().contains("4 inputs"));
            const QStringList left =
                QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            EXPECT_TRUE(left.isEmpty()) << "left in its temporary folder: " << left.join(' ').toStdString();
            EXPECT_TRUE(markedInTmp().isEmpty()) << "left in /tmp: " << markedInTmp().join(' ').toStdString();
            // Marked files are deleted after they are reported, or every later target would fail
            // for them too.
            for (const QString& f : markedInTmp())
                QFile::remove(f);
        }
}

// Every target replays its starting inputs (made by make_fuzz_seeds from the writers and the real
// tools), the inputs of its past findings (tests/data/fuzz/<target>/) and its committed corpus
// (fuzz/corpus/<target>/) to a normal end.
TEST(FuzzReplay, SeedsFindingsAndCorpusOfEveryTargetEndNormally) {
    const QString seeds = tempFolder() + "/fuzz-seeds";
    QProcess maker;
    maker.start(ZEPHRA_SEED_MAKER, {seeds});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    for (const QString& program : QString(ZEPHRA_REPLAY_PROGRAMS).split(',')) {
        // The folders are named after the target, which is the program's file name without its
        // leading "replay_".
        const QString target = QFileInfo(program).fileName().mid(int(qstrlen("replay_")));
        SCOPED_TRACE(target.toStdString());
        QStringList folders = {seeds + "/" + target};
        // The files are counted here and compared with the number the target prints. With 4 seeds
        // and 3 committed files, for example, it must report 7 inputs.
        qsizetype inputs = QDir(folders[0]).entryList(QDir::Files).size();
        EXPECT_GE(inputs, 4) << "the seed maker writes inputs for every target";
        // Either folder may be absent, since a target need not have findings or a corpus; only
        // those that exist are passed on and counted.
        for (const QString& committed : {QString(ZEPHRA_SOURCE_DIR) + "/tests/data/fuzz/" + target,
                                         QString(ZEPHRA_SOURCE_DIR) + "/fuzz/corpus/" + target})
            if (QFileInfo(committed).isDir()) {
                folders << committed;
                inputs += QDir(committed).entryList(QDir::Files).size();
            }
        const QString tmp = tempFolder() + "/" + target + "-replayed";
        ASSERT_TRUE(QDir().mkpath(tmp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, folders);
        // Ten minutes are allowed, five times as long as in the test above, because a whole corpus
        // can be replayed in one process.
        ASSERT_TRUE(p.waitForFinished(600000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().contains(QByteArray::number(inputs) + " inputs"));
        EXPECT_TRUE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}
