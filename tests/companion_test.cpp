// The companion tool's desktop side: texts of the logo in code page 949, the stripped player that
// bundles carry, --help and --version of both programs.
#include "platform/codepage.h"
#include "playback/movie_document.h"
#include "sound/sound_track_set.h"
#include "tools/movie_script.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>

using namespace zp;
namespace w = zp::writer;

namespace {

// A script folder with two frame pictures and a logo picture; the script is written by the test.
struct ScriptFolder {
    QTemporaryDir dir;
    ScriptFolder() {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(qRgb(20, 40, 60));
        frame.save(dir.filePath("a.png"));
        frame.fill(qRgb(200, 40, 60));
        frame.save(dir.filePath("b.png"));
        QImage logo(16, 8, QImage::Format_RGB32);
        logo.fill(Qt::yellow);
        logo.save(dir.filePath("logo.png"));
    }
    QString write(const QJsonObject& script) {
        QFile f(dir.filePath("script.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(script).toJson());
        return f.fileName();
    }
    QJsonObject baseScript() const {
        return {{"frames", QJsonArray{QJsonObject{{"image", "a.png"}}, QJsonObject{{"image", "b.png"}}}}};
    }
};

struct Outcome {
    int status = -1;
    QString out, err;
};
Outcome runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit) r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The names of the sections of an ELF program at the start of the bytes (64-bit, little-endian).
QStringList sectionNames(const w::Bytes& file) {
    QStringList names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr h;
    std::memcpy(&h, file.data(), sizeof h);
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_shentsize != sizeof(Elf64_Shdr)) return names;
    auto section = [&](size_t i, Elf64_Shdr* s) {
        const size_t at = size_t(h.e_shoff) + i * sizeof(Elf64_Shdr);
        if (at + sizeof(Elf64_Shdr) > file.size()) return false;
        std::memcpy(s, file.data() + at, sizeof *s);
        return true;
    };
    Elf64_Shdr strings;
    if (!section(h.e_shstrndx, &strings) || strings.sh_offset + strings.sh_size > file.size()) return names;
    for (size_t i = 0; i < h.e_shnum; ++i) {
        Elf64_Shdr s;
        if (!section(i, &s) || s.sh_name >= strings.sh_size) continue;
        const char* name = reinterpret_cast<const char*>(file.data() + strings.sh_offset + s.sh_name);
        names << QString::fromLatin1(name, int(qstrnlen(name, size_t(strings.sh_size - s.sh_name))));
    }
    return names;
}

} // namespace

// Links and mail addresses of the logo are texts of the movie like any other: code page 949.
TEST(CompanionTool, MakeStoresTheLogoTextsInCodePage949) {
    ScriptFolder folder;
    const QString link = QString::fromUtf8("http://예제.example.com/소개"),
                  mail = QString::fromUtf8("담당자@example.com");
    QJsonObject script = folder.baseScript();
    script["logo"] = QJsonObject{{"image", "logo.png"}, {"corner", 1}, {"link", link}, {"mail", mail}};
    w::Bytes movie;
    QString error;
    ASSERT_TRUE(movieFromScript(folder.write(script), &movie, &error)) << error.toStdString();
    const QString path = folder.dir.filePath("logo.zmv");
    ASSERT_TRUE(w::writeFile(path, movie));
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(path));
    doc.frameTrack.joinLoader();
    const LogoRecord& logo = doc.frameTrack.logo();
    EXPECT_EQ(fromCp949(logo.link, sizeof logo.link), link);
    EXPECT_EQ(fromCp949(logo.mail, sizeof logo.mail), mail);

    // A text longer than its field is cut after a whole character.
    script["logo"] =
        QJsonObject{{"image", "logo.png"}, {"link", QString("http://") + QString(30, QChar(0xAC00))}};
    ASSERT_TRUE(movieFromScript(folder.write(script), &movie, &error)) << error.toStdString();
    ASSERT_TRUE(w::writeFile(path, movie));
    ASSERT_TRUE(doc.loadBareMovie(path));
    doc.frameTrack.joinLoader();
    EXPECT_EQ(fromCp949(doc.frameTrack.logo().link, sizeof logo.link),
              QString("http://") + QString(21, QChar(0xAC00)));
}

// The script's sound section: a spoken narration (espeak-ng), click and key effects (sox), the
// volumes; the player's sound tracks read it back.
TEST(CompanionTool, MakeWritesTheSoundSection) {
    ScriptFolder folder;
    auto tool = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(tool("espeak-ng", {"-w", folder.dir.filePath("narration.wav"), "A short narration."}));
    ASSERT_TRUE(
        tool("sox", {"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", folder.dir.filePath("click.wav"),
                     "synth", "0.03", "square", "1800", "fade", "0", "0.03", "0.02"}));
    ASSERT_TRUE(tool("sox", {"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", folder.dir.filePath("key.wav"),
                             "synth", "0.02", "noise", "fade", "0", "0.02", "0.015"}));
    QJsonObject script = folder.baseScript();
    script["sound"] = QJsonObject{{"narration", "narration.wav"},
                                  {"effects", QJsonObject{{"leftClick", "click.wav"}, {"6", "key.wav"}}},
                                  {"narrationVolume", -200}};
    w::Bytes movie;
    QString error;
    ASSERT_TRUE(movieFromScript(folder.write(script), &movie, &error)) << error.toStdString();
    const QString path = folder.dir.filePath("spoken.zmv");
    ASSERT_TRUE(w::writeFile(path, movie));
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(path));
    doc.frameTrack.joinLoader();
    const SoundTrackSet& sound = doc.soundTracks;
    EXPECT_TRUE(sound.hasNarration);
    EXPECT_FALSE(sound.hasBackground);
    EXPECT_TRUE(sound.hasEffects);
    // espeak-ng speaks at 22050 Hz, 16-bit mono: the duration from the file's data size.
    const qint64 narrationBytes = QFileInfo(folder.dir.filePath("narration.wav")).size() - 44;
    EXPECT_NEAR(double(sound.narrationDurationMs), double(narrationBytes) * 1000.0 / 44100.0, 30.0);
    EXPECT_EQ(sound.narrationVolume, -200);
    EXPECT_FALSE(sound.effectFiles[0].isEmpty());
    EXPECT_TRUE(sound.effectFiles[2].isEmpty());
    EXPECT_FALSE(sound.effectFiles[6].isEmpty());
    EXPECT_EQ(w::readFile(sound.effectFiles[6]), w::readFile(folder.dir.filePath("key.wav")));

    // Mistakes are named.
    struct Case {
        QJsonObject sound;
        const char* says;
    } cases[] = {{QJsonObject{{"narration", "a.png"}}, "not a WAV file"},
                 {QJsonObject{{"effects", QJsonObject{{"7", "click.wav"}}}}, "effect 7"},
                 {QJsonObject{{"background", "click.wav"}, {"backgroundVolume", 300}}, "0 or less"}};
    for (const Case& c : cases) {
        script["sound"] = c.sound;
        EXPECT_FALSE(movieFromScript(folder.write(script), &movie, &error));
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
    }
}

// A self-running movie carries the player without its symbols and debugging information, so a
// small movie stays small.
TEST(CompanionTool, BundleCarriesAStrippedPlayer) {
    ScriptFolder folder;
    const QString movie = folder.dir.filePath("m.zmv"), out = folder.dir.filePath("m");
    Outcome made = runProgram(ZEPHRA_MOVIE_TOOL, {"make", folder.write(folder.baseScript()), "-o", movie});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    Outcome bundled = runProgram(ZEPHRA_MOVIE_TOOL, {"bundle", movie, "-o", out});
    ASSERT_EQ(bundled.status, 0) << bundled.err.toStdString();
    const w::Bytes program = w::readFile(out);
    const QStringList sections = sectionNames(program);
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_FALSE(sections.contains(".symtab")) << sections.join(' ').toStdString();
    for (const QString& s : sections)
        EXPECT_FALSE(s.startsWith(".debug")) << s.toStdString();
    const qint64 built = QFileInfo(ZEPHRA_PLAYER_PATH).size();
    std::printf("bundle of a %lld-byte movie: %zu bytes (the built player: %lld bytes)\n",
                QFileInfo(movie).size(), program.size(), built);
    EXPECT_LT(qint64(program.size()), built);
}

// Both programs answer --help and --version without a display, and leave their other arguments
// (the player's slash switches) as they were.
TEST(CompanionTool, BothProgramsAnswerHelpAndVersion) {
    struct Case {
        const char* program;
        QString name;
        const char* mentions; // a word of the help text
    } cases[] = {{ZEPHRA_MOVIE_TOOL, "zephra-movie", "bundle"},
                 {ZEPHRA_PLAYER_PATH, "zephra-player", "/sx:X"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Outcome version = runProgram(c.program, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.trimmed(), c.name + " " + ZEPHRA_VERSION);
        Outcome help = runProgram(c.program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.startsWith("usage: " + c.name)) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(c.mentions));
    }
    // Without a display the player still says what it needs, whatever the switches.
    Outcome player = runProgram(ZEPHRA_PLAYER_PATH, {"/q"});
    EXPECT_NE(player.status, 0);
    EXPECT_TRUE(player.err.contains("display")) << player.err.toStdString();
}
