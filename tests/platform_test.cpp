// The stand-ins for the operating system: code page, named objects, temporary files, helpers.
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/cpu.h"
#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/tempfiles.h"
#include "platform/wave_output_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zp;

// The round trip starts from text that mixes both widths, so a decoder that lost its place between
// one-byte and two-byte characters would fail the comparison.
TEST(CodePage, KoreanRoundTripAndDamagedBytes) {
    QString text = QString::fromUtf8("내용제작 : 홍길동 2015-05-04");
    QByteArray cp = toCp949(text);
    // Four syllables before the colon and three after it give 14 bytes, " : " gives 3, and the
    // space with the ten-character date gives 11: 28 in all.
    EXPECT_EQ(cp.size(), 7 * 2 + 3 + 11); // two bytes per Hangul syllable
    EXPECT_EQ(fromCp949(std::string_view(cp.constData(), size_t(cp.size()))), text);
    // Bytes after a NUL are ignored; a cut lead byte becomes one replacement character.
    char stored[10] = {'a', 'b', 0, 'x', 'y'};
    // The whole array is passed, so 'x' and 'y' lie within the given length; the decoder itself
    // has to stop at the NUL.
    EXPECT_EQ(fromCp949(stored, sizeof stored), "ab");
    // 0xB0 opens a two-byte character whose second byte is absent. The array has no terminating
    // NUL either, so the view below must be given its length.
    char cut[] = {'a', char(0xB0)};
    EXPECT_EQ(fromCp949(std::string_view(cut, 2)), QString("a") + QChar(0xFFFD));
}

// What does not decode is one replacement character: a well-formed pair that has no character (A2 E8:
// the converter stops after the pair rather than before it) at the end of the text, which once
// read past it, or before other characters; a byte that no character starts with; a lead byte
// whose next byte cannot follow it, which then starts a character of its own.
TEST(CodePage, WhatDoesNotDecodeIsOneReplacementCharacter) {
    const QChar r(0xFFFD);
    const QString ga = QString::fromUtf8("가");
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {"\xA2\xE8", QString(r)},
        {"\xA2\xE8\x41\x42", QString(r) + "AB"},
        {"\x41\xA2\xE8\x42", QString("A") + r + "B"},
        {"\xB0\xA1\xA2\xE8\xB0\xA1", ga + r + ga},
        {"\xFF\x41", QString(r) + "A"},
        {"\x80\xB0\xA1", QString(r) + ga},
        {"\xB0\x20\xB0\xA1", QString(r) + " " + ga},
    };
    for (const auto& c : cases) {
        // Copied to a buffer of its own size, so that reading past its end is seen.
        std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(fromCp949(std::string_view(bytes.data(), bytes.size())), c.text)
            << QByteArray::fromStdString(c.bytes).toHex().constData();
    }
}

TEST(NamedObjects, ANameExistsWhileAHolderLives) {
    NamedMutex a, b;
    // Starts as true so that the first create() has to write false, not merely leave the flag
    // alone.
    bool existed = true;
    ASSERT_TRUE(a.create("Test_Mutex", &existed));
    EXPECT_FALSE(existed);
    // Creating a name that is already held succeeds; only the flag tells the second holder that it
    // was not the first.
    ASSERT_TRUE(b.create("Test_Mutex", &existed));
    EXPECT_TRUE(existed);
    b.close();
    EXPECT_TRUE(namedObjectExists("Test_Mutex"));
    a.close();
    EXPECT_FALSE(namedObjectExists("Test_Mutex"));

    // A holder that dies releases the name: a child takes it and exits without closing it.
    pid_t child = fork();
    // _exit() runs no destructors, so the name is never closed by code here and can only be
    // released by the end of the process.
    if (child == 0) {
        NamedMutex held;
        bool e;
        held.create("Test_Crash", &e);
        _exit(0);
    }
    int status;
    // The child must be gone before the name is looked up; otherwise the result would depend on
    // how far it had got.
    waitpid(child, &status, 0);
    EXPECT_FALSE(namedObjectExists("Test_Crash"));
    NamedMutex again;
    ASSERT_TRUE(again.create("Test_Crash", &existed));
    EXPECT_FALSE(existed);
}

TEST(NamedObjects, SharedMemoryIsSharedAndTiedToItsCreator) {
    NamedSharedMemory none;
    EXPECT_FALSE(none.create("Test_Block", 0));
    EXPECT_FALSE(none.open("Test_Block"));

    // Two pipes order the processes without sleeping: the parent opens the block only after "r"
    // arrives, and the child stays alive until it reads "g".
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        // The creator writes a value and lives until told to go.
        NamedSharedMemory block;
        if (!block.create("Test_Block", 4)) _exit(1);
        put32(block.data, 0xCAFE);
        block.close(); // the view goes, the block stays while this process lives
        char c;
        (void)!write(ready[1], "r", 1);
        (void)!read(go[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    NamedSharedMemory opened;
    ASSERT_TRUE(opened.open("Test_Block"));
    // open() reports no length, although the block was created with 4 bytes, so a reader has to
    // know the layout itself.
    EXPECT_EQ(opened.size, 0u);
    EXPECT_EQ(le32(opened.data), 0xCAFEu);
    opened.close();
    (void)!write(go[1], "g", 1);
    int status;
    // Once the creator has been reaped, both the block and its name must be gone, which the two
    // checks below confirm.
    waitpid(child, &status, 0);
    EXPECT_FALSE(opened.open("Test_Block"));
    EXPECT_FALSE(namedObjectExists("Test_Block"));
}

TEST(PrivateFolder, IsPrivateAndRefusesAForeignOrLinkedFolder) {
    QString folder = privateFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QDir scratch(QDir::tempPath());
    scratch.mkpath("linked-run/real");
    // The link's target exists and is a real folder, so the refusal below comes from the link
    // itself and not from a dangling path.
    QFile::link(scratch.filePath("linked-run/real"), scratch.filePath("linked-run/zephra"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.filePath("linked-run")));
    EXPECT_TRUE(privateFolder().isEmpty()) << "a symlink is not a private folder";
    // The environment belongs to the whole process, so later tests would otherwise look for their
    // private folder under the scratch path.
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(TempFiles, UniqueNamesAreNewFilesAndNeverFollowLinks) {
    QString dir = tempFolder();
    std::set<QString> names;
    QRegularExpression form("^zpr[0-9A-F]{4}\\.tmp$");
    for (int i = 0; i < 40; ++i) {
        QString path = createUniqueTempFile("zpr");
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(form.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), 0);
        names.insert(path);
    }
    // The set drops duplicates, so 40 entries mean that no call returned an earlier path.
    EXPECT_EQ(names.size(), 40u);

    QFile victim(dir + "/victim.txt");
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    QFile::link(dir + "/victim.txt", dir + "/zprlink.wav");
    EXPECT_LT(createExclusive(dir + "/zprlink.wav"), 0);
    // Still the four bytes of "keep": the refused call neither truncated nor wrote through the
    // link.
    EXPECT_EQ(QFileInfo(dir + "/victim.txt").size(), 4);
    EXPECT_LT(createExclusive(dir + "/victim.txt"), 0);
}

TEST(TempFiles, StoredNamesAreReducedToPlainNames) {
    // Backslashes count as separators too, although Linux allows them in file names.
    EXPECT_EQ(plainFileName("..\\..\\etc\\passwd"), "passwd");
    EXPECT_EQ(plainFileName("/etc/passwd"), "passwd");
    // The last component is "..", which would name a folder, so nothing is left of it.
    EXPECT_EQ(plainFileName("a/.."), "");
    EXPECT_EQ(plainFileName("sound.wav"), "sound.wav");
}

TEST(Shell, LoadTextGroupDigitsAndProgramDirectory) {
    EXPECT_EQ(loadText(32796), QString::fromUtf8("플레이어를 준비하고 있습니다.  잠시만 기다려 주십시오."));
    EXPECT_TRUE(loadText(32790).contains('\n'));
    EXPECT_TRUE(loadText(12345).isEmpty());
    // A returned text stays valid after ten later loads.
    QString first = loadText(32789);
    for (int i = 0; i < 10; ++i)
        loadText(472);
    EXPECT_EQ(first, QString::fromUtf8("적절하지 않은 데이터 파일이거나 손상된 파일입니다."));

    // Groups are counted from the right, and a separator appears only when a digit precedes it:
    // 1000 gains one, 123 does not.
    EXPECT_EQ(groupDigits(1234567, 3), "1,234,567");
    EXPECT_EQ(groupDigits(123, 3), "123");
    EXPECT_EQ(groupDigits(1000, 3), "1,000");
    EXPECT_EQ(groupDigits(0, 3), "0");

    EXPECT_EQ(programDirectoryOf("/usr/bin/zephra-player"), "/usr/bin");
    // Directly under the root the slash is kept; a name without a slash gives an empty directory.
    EXPECT_EQ(programDirectoryOf("/zephra-player"), "/");
    EXPECT_EQ(programDirectoryOf("zephra-player"), "");
    EXPECT_FALSE(programDirectory().isEmpty());
}

TEST(Processor, FastProcessorRule) {
    // The cases fit this rule: below level 6 is slow, above it is fast, and level 6 needs a
    // revision over 2000. 0x0703 is 1795 and slow, 0x0801 is 2049 and fast. 0x9E0A has its top bit
    // set, so a signed 16-bit comparison would get it wrong.
    struct Case {
        int level;
        uint16_t revision;
        bool fast;
    } cases[] = {{5, 0xFFFF, false}, {6, 2000, false}, {6, 2001, true}, {6, 0x0703, false},
                 {6, 0x0801, true},  {7, 0, true},     {15, 0, true},   {6, 0x9E0A, true}};
    for (const Case& c : cases)
        EXPECT_EQ(isFastProcessor({c.level, c.revision}), c.fast) << c.level << " " << c.revision;
}

TEST(MovieFileReads, ShortReadsLeaveZerosAndBlocksStayWithinTheFile) {
    QString path = tempFolder() + "/reads.bin";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    MovieFile file;
    ASSERT_TRUE(file.open(path));
    file.setEnd(8); // the trailer starts at 8
    file.seek(6);
    // Left uninitialised, so the zeros expected after "67" must come from read().
    char buf[6];
    EXPECT_EQ(file.read(buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(buf, 6), std::string("67\0\0\0\0", 6));
    EXPECT_TRUE(file.isShort());
    file.seek(0);
    // The request far exceeds the 8 bytes before the set end; the block is cut to those, and
    // nothing remains.
    std::vector<uint8_t> block = file.readBlock(0x7FFFFFFF);
    EXPECT_EQ(block.size(), 8u);
    EXPECT_EQ(file.remaining(), 0u);
}

TEST(MovieFileReads, OnlyRegularFilesOpenAndNothingWaits) {
    // The process id keeps simultaneous runs apart; mkfifo() fails when the name already exists.
    const QString folder = tempFolder() + "/zephra-open-" + QString::number(::getpid());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = folder + "/movie.fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MovieFile file;
    // A FIFO without a writer is refused at once instead of waiting for one.
    EXPECT_FALSE(file.open(fifo));
    // A plain read-only open() of a folder succeeds on Linux, so refusing it takes a check of the
    // file's type.
    EXPECT_FALSE(file.open(folder));
    EXPECT_FALSE(file.open(folder + "/missing.bin"));
    EXPECT_FALSE(file.open(QString()));
    EXPECT_FALSE(file.isOpen());
    QDir(folder).removeRecursively();
}

TEST(WaveOutputFiles, ATakenNameIsToldApartFromOtherFailures) {
    const QString folder = tempFolder() + "/zephra-wave-" + QString::number(::getpid());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/out.wav";
    WaveOutputFile first;
    ASSERT_TRUE(first.create(path));
    EXPECT_FALSE(first.nameTaken());
    EXPECT_TRUE(first.write("RIFF", 4));
    EXPECT_TRUE(first.close());
    WaveOutputFile second;
    EXPECT_FALSE(second.create(path));
    EXPECT_TRUE(second.nameTaken());
    // A folder that does not exist: a failure, but not a taken name (no other number would help).
    EXPECT_FALSE(second.create(folder + "/none/out.wav"));
    // The same object reported a taken name just before, so this also shows that each create()
    // sets the answer anew.
    EXPECT_FALSE(second.nameTaken());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The refused second create() left the first file's contents as they were.
    EXPECT_EQ(written.readAll(), QByteArray("RIFF"));
    QDir(folder).removeRecursively();
}
