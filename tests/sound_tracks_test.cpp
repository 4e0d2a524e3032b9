// The sound tracks and the sound section: the file names of every layout, the temporary WAV files
// (written exclusively, numbered when taken, deleted by Reset and nothing else), external tracks,
// GSM tracks, effects, the slot rules of Start, Seek and playEffect (heard through SDL's disk
// driver), the device that cannot be opened, and damaged sections.
#include "movie/movie_file.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/shell.h"
#include "platform/tempfiles.h"
#include "platform/ticks.h"
#include "sound/sound_names.h"
#include "sound/sound_track_set.h"
#include "sound/wave_file_reader.h"
#include "tests/named_rows.h"
#include "tests/sound_capture.h"
#include "tests/support/sound_writer.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using namespace zp;
using namespace zp::testaudio;
namespace w = zp::writer;

namespace {

// The layouts a movie can really have, without None, for tests that must hold for each of them.
constexpr SoundLayout kAllLayouts[] = {SoundLayout::Below095, SoundLayout::V095To14, SoundLayout::V15To155,
                                       SoundLayout::V16To30, SoundLayout::V30};

// The text goes into the names of section files and of parameterised tests, so each must be unique
// and hold only letters and digits, which is what gtest accepts there (besides the underscore).
const char* layoutName(SoundLayout l) {
    switch (l) {
    case SoundLayout::Below095: return "below095";
    case SoundLayout::V095To14: return "v095to14";
    case SoundLayout::V15To155: return "v15to155";
    case SoundLayout::V16To30: return "v16to30";
    case SoundLayout::V30: return "v30";
    case SoundLayout::None: break;
    }
    // Reached for None and for a value outside the enum. The switch has no default, so a compiler
    // can warn when a new layout is not handled.
    return "none";
}

// Recipes in these tests may carry effects for any layout; this tells whether the loaded set is
// expected to have them.
bool hasEffectsBlock(SoundLayout l) {
    return l != SoundLayout::Below095;
}
// Where this is false, the volumes put in the recipe are not expected back: the set must report 0
// instead.
bool hasVolumes(SoundLayout l) {
    return l != SoundLayout::Below095 && l != SoundLayout::V095To14;
}

// ---- Media ----

struct Wave {
    QString path;
    // The whole file, header included, since the tests compare it byte for byte with the file that
    // a load writes.
    Bytes file;
};

// Reads the file from disk at each call. A Media's samples alone would not do, because a sound
// block holds the header as well.
Wave waveOf(const Media& m) {
    return {m.path, w::readFile(m.path)};
}

// Made once per process and shared by the tests, so the reference stays valid to the end. A tool
// that fails is reported only in the test that asks first; later ones get the same stored result.
const Wave& narrationWave() {
    static const Wave wv = [] {
        QString path = scratch("track-narration.wav");
        runTool("espeak-ng", {"-w", path, "Narration of the movie"});
        return Wave{path, w::readFile(path)};
    }();
    return wv;
}

// Two seconds of stereo noise. Several checks rest on the length of 2000 ms, and noise lets a
// captured piece be placed at one source frame, where a steady tone would match at many.
const Media& backgroundMedia() {
    static const Media m = soxWave("track-background.wav", 44100, 2, 16, {"2", "whitenoise", "vol", "0.5"});
    return m;
}

// Each number gets its own pitch, 400 Hz for effect 0 and 600 Hz for effect 2, so effects stored
// under a wrong index are noticed. A std::map does not move its elements when others are added, so
// references returned earlier stay valid.
const Media& effectMedia(int n) {
    static std::map<int, Media> made;
    auto it = made.find(n);
    if (it == made.end())
        it = made.emplace(n, soxWave(QString("track-effect%1.wav").arg(n), 44100, 2, 16,
                                     {"0.05", "sine", QString::number(400 + 100 * n)}))
                 .first;
    // One effect lasts 0.05 s, which is 2205 frames at 44100 Hz.
    return it->second;
}

struct GsmSpeech {
    Bytes frames;
    // Size in bytes of the PCM before encoding. It cannot be worked out from the frames, because
    // each stands for 160 samples and the last one is padded.
    uint32_t dataSize = 0;
};

// Speech goes through three tools: espeak-ng writes a WAV, sox turns it into 8000 Hz mono 16-bit
// samples, and toast encodes those. The result is kept for the rest of the process.
const GsmSpeech& gsmSpeech() {
    static const GsmSpeech g = [] {
        QString wav = scratch("track-gsm.wav"), raw = scratch("track-gsm.raw"),
                gsm = scratch("track-gsm.gsm");
        runTool("espeak-ng", {"-w", wav, "Narration stored as GSM"});
        // The raw type has no header, so the size of this file is exactly the number of PCM bytes,
        // as dataSize needs.
        runTool("sox", {wav, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw});
        // With -l toast takes 16-bit linear samples, and with -c it writes to standard output,
        // which runTool sends to the gsm file.
        runTool("toast", {"-l", "-c", raw}, gsm);
        GsmSpeech s;
        s.frames = w::readFile(gsm);
        s.dataSize = uint32_t(w::readFile(raw).size());
        return s;
    }();
    return g;
}

// A WAV file of our own layout around sox's samples, with the sizes the file claims.
Bytes waveWithSizes(const Bytes& pcm, uint32_t claimedData, size_t keep) {
    Bytes b = bytesOf("RIFF");
    // The RIFF size counts all that follows it: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of the
    // data header, then the data. The sum is made in 64 bits and capped, as 0xFFFFFFF0 + 36 would
    // wrap to 0x14 in 32 bits.
    w::appendU32(b, uint32_t(std::min<uint64_t>(36ull + claimedData, 0xFFFFFFFFu)));
    w::append(b, bytesOf("WAVEfmt "));
    // PCM of two channels at 44100 Hz and 16 bits, which gives 4 bytes a frame and 176400 bytes a
    // second. The samples passed in must have this form, as those of backgroundMedia() do.
    w::appendU32(b, 16);
    w::appendU16(b, 1);
    w::appendU16(b, 2);
    w::appendU32(b, 44100);
    w::appendU32(b, 44100 * 4);
    w::appendU16(b, 4);
    w::appendU16(b, 16);
    w::append(b, bytesOf("data"));
    // The claimed size is written as given, whatever really follows. Only the first keep bytes of
    // the samples are appended, so the two can disagree.
    w::appendU32(b, claimedData);
    w::append(b, slice(pcm, 0, keep));
    return b;
}

// Copies the samples as they lie in memory, two bytes each, so the result is in the byte order of
// the host; WAV data is little-endian.
Bytes pcmOf(const Media& m) {
    Bytes b(m.samples.size() * 2);
    std::memcpy(b.data(), m.samples.data(), b.size());
    return b;
}

// ---- Loading ----

QString movieFolder() {
    // The folder must hold no files when SoundLayouts runs, because that test checks that a load
    // puts nothing beside the movie. A test that writes here has to remove its files again.
    QString dir = tempFolder() + "/movies";
    QDir().mkpath(dir);
    return dir;
}

// No movie is ever written at this path. It only supplies the folder and the stem "Demo" from
// which the track names are made.
QString moviePath() {
    return movieFolder() + "/Demo.exe";
}

// Bytes of the sections around the sound section.
const Bytes kBefore(64, 0x11);
// These 32 bytes tell a load that stopped right after the section from one that ran on to the end
// of the file: the second consumes 32 bytes more.
const Bytes kAfter = bytesOf("FRAME TRACK FOLLOWS HERE........");

// The position is reported for failed loads too, since the tests also check where the file is left
// after an error.
struct Loaded {
    bool ok = false;
    int64_t consumed = 0; // bytes read from the section's start
};

// Writes the section between other bytes into a file of its own.
QString writeSection(const Bytes& section, SoundLayout layout, bool trailer = true) {
    // The path depends on the layout alone, so a second call for the same layout overwrites the
    // first file. Load it before writing the next.
    Bytes file = kBefore;
    w::append(file, section);
    if (trailer) w::append(file, kAfter);
    QString path = scratch(QString("section-%1.bin").arg(layoutName(layout)));
    w::writeFile(path, file);
    return path;
}

// Opens the file, lets the set read from the start of the section, and measures how far it got. A
// file that cannot be opened is a test failure and gives ok = false with 0 bytes consumed.
Loaded loadFrom(SoundTrackSet& set, const QString& path, SoundLayout layout,
                const QString& movie = moviePath()) {
    MovieFile f;
    Loaded r;
    if (!f.open(path)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return r;
    }
    // The section starts 64 bytes into the file, so a loader that counted from the start of the
    // file would read the wrong bytes.
    f.seek(int64_t(kBefore.size()));
    r.ok = set.load(f, layout, movie);
    r.consumed = f.pos() - int64_t(kBefore.size());
    return r;
}

// Writes the section to its file and loads it in one step. AFolderThatCannotBeWrittenFailsTheLoad
// calls the two halves itself, because it changes the environment between them.
Loaded load(SoundTrackSet& set, const Bytes& section, SoundLayout layout, const QString& movie = moviePath(),
            bool trailer = true) {
    return loadFrom(set, writeSection(section, layout, trailer), layout, movie);
}

// The plain files of the player's temporary folder but its lock.
std::set<QString> temporaryFiles() {
    // A std::set is sorted, which std::set_difference needs when the contents before and after a
    // reset are compared.
    std::set<QString> names;
    for (const QString& n : QDir(playerTempFolder()).entryList(QDir::Files | QDir::Hidden))
        if (n != ".held") names.insert(n);
    return names;
}

// Results are compared with this text as a whole, so the set must build its paths in the same
// form: folder, one slash, name.
QString temp(const QString& name) {
    return playerTempFolder() + "/" + name;
}

// Drops the folders and the order, for checks that care about which files were written but not
// about which came first.
std::set<QString> plainNames(const QStringList& paths) {
    std::set<QString> s;
    for (const QString& p : paths)
        s.insert(QFileInfo(p).fileName());
    return s;
}

// Gives each test an empty private folder, a silent output, a sink that records messages and a
// handler that records the exit status. Both hooks refer to members of the fixture, so TearDown
// has to remove them before the fixture is destroyed.
class SoundTracks : public ::testing::Test {
protected:
    void SetUp() override {
        installUiSink(&sink);
        setExitHandler([this](int status) { exitStatus = status; });
        // Shortens the wait between attempts to open a device, which the test without a device
        // goes through twelve times. TearDown puts the normal wait back.
        SoundTrackSet::setDeviceRetryWaitMs(1);
        useDummyOutput();
        // A leftover file would change the results: an old zprDemo_Narration.wav would push the
        // next narration to zprDemo_000_Narration.wav, and older layouts would play the leftover
        // itself.
        for (const QString& n : temporaryFiles())
            QFile::remove(temp(n));
    }
    void TearDown() override {
        installUiSink(nullptr);
        setExitHandler(nullptr);
        SoundTrackSet::setDeviceRetryWaitMs(SoundTrackSet::kDeviceRetryMs);
        // Also clears what a test planted here itself, such as the files of others that a reset
        // must leave alone.
        for (const QString& n : temporaryFiles())
            QFile::remove(temp(n));
    }
    // The messages shown, as the first lines of their texts.
    std::vector<QString> shown() const {
        std::vector<QString> out;
        for (const auto& m : sink.messages())
            out.push_back(m.text.section('\n', 0, 0));
        return out;
    }
    // Cuts the resource text in the same way as shown(), so the two can be compared directly.
    static QString firstLine(int id) { return loadText(id).section('\n', 0, 0); }

    RecordingSink sink;
    // Stays empty as long as nobody asks for an exit, so a test can tell "no exit" from "exit with
    // status 0".
    std::optional<int> exitStatus;
};

} // namespace

// ---- Names ----

struct NameCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must not occur twice.
    const char* name;
    SoundLayout layout;
    const char* movie;
    // The three flags are passed to soundFileNames() in this order.
    uint32_t dist1, dist2, distSound;
    const char* narration; // temporary names, in folder /T
    const char* background;
    const char* effect0;
    // External names lie beside the movie and have no zpr prefix of their own:
    // zprDemo_Narration.wav there means that the movie itself is called zprDemo.exe.
    const char* externalNarration;
    const char* externalEffect0;
};

// Its tests run under the suite name "Layouts/SoundNames", so they do not clash with the plain
// TESTs of the suite SoundNames below, which have no fixture class.
class SoundNames : public ::testing::TestWithParam<NameCase> {};

// Names are compared as text, and /T need not exist. For /Movies/Demo.exe in V30 the stem is Demo,
// so the narration becomes /T/zprDemo_Narration.wav as a temporary file and
// /Movies/Demo_Narration.wav as an external one.
TEST_P(SoundNames, FollowTheLayoutsRules) {
    const NameCase& c = GetParam();
    SoundFileNames n = soundFileNames(c.layout, c.movie, c.dist1, c.dist2, c.distSound);
    EXPECT_EQ(n.temporaryNarration("/T"), c.narration);
    EXPECT_EQ(n.temporaryBackground("/T"), c.background);
    EXPECT_EQ(n.temporaryEffect("/T", 0), c.effect0);
    EXPECT_EQ(n.externalNarration(), c.externalNarration);
    EXPECT_EQ(n.externalEffect(0), c.externalEffect0);
}

// The rows show these rules. Dist names need both of the first two flags; with 1, 0, 1 the plain
// names stay. The third flag turns only the narration into DistSound. The extension is cut at the
// last dot of the file name, never at a dot in a folder. Only V30 adds zpr, and not twice. Before
// V30 an effect has no underscore (DemoEffect0.wav), except for Dist names in V16To30, while
// V15To155 ignores the flags.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SoundNames,
    ::testing::Values(
        // The example of the current layout.
        NameCase{"current", SoundLayout::V30, "/Movies/Demo.exe", 0, 0, 0, "/T/zprDemo_Narration.wav",
                 "/T/zprDemo_Background.wav", "/T/zprDemo_Effect0.wav", "/Movies/Demo_Narration.wav",
                 "/Movies/Demo_Effect0.wav"},
        NameCase{"noSecondPrefix", SoundLayout::V30, "/Movies/zprDemo.exe", 0, 0, 0,
                 "/T/zprDemo_Narration.wav", "/T/zprDemo_Background.wav", "/T/zprDemo_Effect0.wav",
                 "/Movies/zprDemo_Narration.wav", "/Movies/zprDemo_Effect0.wav"},
        NameCase{"distNarration", SoundLayout::V30, "/Movies/Demo.exe", 1, 1, 0,
                 "/T/zprDemo_DistNarration.wav", "/T/zprDemo_DistBackground.wav",
                 "/T/zprDemo_DistEffect0.wav", "/Movies/Demo_DistNarration.wav",
                 "/Movies/Demo_DistEffect0.wav"},
        NameCase{"distSound", SoundLayout::V30, "/Movies/Demo.exe", 1, 1, 1, "/T/zprDemo_DistSound.wav",
                 "/T/zprDemo_DistBackground.wav", "/T/zprDemo_DistEffect0.wav", "/Movies/Demo_DistSound.wav",
                 "/Movies/Demo_DistEffect0.wav"},
        NameCase{"oneDistFlag", SoundLayout::V30, "/Movies/Demo.exe", 1, 0, 1, "/T/zprDemo_Narration.wav",
                 "/T/zprDemo_Background.wav", "/T/zprDemo_Effect0.wav", "/Movies/Demo_Narration.wav",
                 "/Movies/Demo_Effect0.wav"},
        NameCase{"dotsInNames", SoundLayout::V30, "/my.movies/a.b.exe", 0, 0, 0, "/T/zpra.b_Narration.wav",
                 "/T/zpra.b_Background.wav", "/T/zpra.b_Effect0.wav", "/my.movies/a.b_Narration.wav",
                 "/my.movies/a.b_Effect0.wav"},
        NameCase{"noExtension", SoundLayout::V30, "/my.movies/Demo", 0, 0, 0, "/T/zprDemo_Narration.wav",
                 "/T/zprDemo_Background.wav", "/T/zprDemo_Effect0.wav", "/my.movies/Demo_Narration.wav",
                 "/my.movies/Demo_Effect0.wav"},
        NameCase{"backslashes", SoundLayout::V30, "C:\\Movies\\Demo.exe", 0, 0, 0, "/T/zprDemo_Narration.wav",
                 "/T/zprDemo_Background.wav", "/T/zprDemo_Effect0.wav", "C:\\Movies\\Demo_Narration.wav",
                 "C:\\Movies\\Demo_Effect0.wav"},
        NameCase{"v16Dist", SoundLayout::V16To30, "/Movies/Demo.exe", 1, 1, 0, "/T/Demo_DistNarration.wav",
                 "/T/Demo_DistBackground.wav", "/T/Demo_DistEffect0.wav", "/Movies/Demo_DistNarration.wav",
                 "/Movies/Demo_DistEffect0.wav"},
        NameCase{"v16", SoundLayout::V16To30, "/Movies/Demo.exe", 0, 0, 0, "/T/Demo_Narration.wav",
                 "/T/Demo_Background.wav", "/T/DemoEffect0.wav", "/Movies/Demo_Narration.wav",
                 "/Movies/DemoEffect0.wav"},
        NameCase{"v15IgnoresDist", SoundLayout::V15To155, "/Movies/Demo.exe", 1, 1, 1,
                 "/T/Demo_Narration.wav", "/T/Demo_Background.wav", "/T/DemoEffect0.wav",
                 "/Movies/Demo_Narration.wav", "/Movies/DemoEffect0.wav"},
        NameCase{"v10KeepsAPrefix", SoundLayout::V095To14, "/Movies/zprDemo.exe", 0, 0, 0,
                 "/T/zprDemo_Narration.wav", "/T/zprDemo_Background.wav", "/T/zprDemoEffect0.wav",
                 "/Movies/zprDemo_Narration.wav", "/Movies/zprDemoEffect0.wav"},
        NameCase{"oldest", SoundLayout::Below095, "/Movies/Demo.exe", 0, 0, 0, "/T/Demo_Narration.wav",
                 "/T/Demo_Background.wav", "/T/DemoEffect0.wav", "/Movies/Demo_Narration.wav",
                 "/Movies/DemoEffect0.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

// The number goes between stem and track name with at least three digits, so 1 gives _001_ and
// 1234 keeps all four. Number 0 is a real number and gives _000_; the names have no number only
// when the argument is left out.
TEST(SoundNames, NumbersAreInsertedAfterTheStem) {
    SoundFileNames n = soundFileNames(SoundLayout::V30, "/Movies/Demo.exe");
    EXPECT_EQ(n.temporaryNarration("/T", 0), "/T/zprDemo_000_Narration.wav");
    // A slash at the end of the folder must not be doubled.
    EXPECT_EQ(n.temporaryBackground("/T/", 1), "/T/zprDemo_001_Background.wav");
    // The effect's index comes first and the file number second: effect 6 with number 12.
    EXPECT_EQ(n.temporaryEffect("/T", 6, 12), "/T/zprDemo_012_Effect6.wav");
    EXPECT_EQ(n.temporaryNarration("/T", 1234), "/T/zprDemo_1234_Narration.wav");
}

// The same four files are put into both folders. Cleaning must remove the private folder with all
// it holds, including names that are no track of the player's, and must not touch the other
// copies.
TEST(SoundNames, CleanUpRemovesThePlayersWaveFilesAndNoneOfTheSystemTemporaryFolder) {
    // The same names in the system's temporary folder belong to someone else.
    QStringList names = {"zprDemo_Narration.wav", "zprOther_000_Effect1.wav", "zprDemo.tmp",
                         "Demo_Narration.wav"};
    for (const QString& n : names) {
        ASSERT_TRUE(w::writeFile(temp(n), bytesOf("x")));
        ASSERT_TRUE(w::writeFile(tempFolder() + "/" + n, bytesOf("x")));
    }
    // Kept before the cleaning, so that the check need not ask playerTempFolder() again once the
    // folder is gone.
    const QString ownFolder = playerTempFolder();
    cleanTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(ownFolder));
    for (const QString& n : names) {
        EXPECT_TRUE(QFile::exists(tempFolder() + "/" + n)) << n.toStdString();
        QFile::remove(tempFolder() + "/" + n);
    }
}

// ---- Loading each layout ----

struct LayoutCase {
    SoundLayout layout;
    // Temporary files Load writes: narration, background, effects 0 and 2 (none without effects).
    const char* narration;
    // Plain file names without a folder; the test adds the private folder with temp().
    const char* background;
    // Both effect names are empty for Below095, where the test does not look at them because
    // hasEffectsBlock() is false.
    const char* effect0;
    const char* effect2;
};

// gtest finds this function by the type of its argument and prints the layout's name in place of
// the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << layoutName(c.layout);
}

// SoundTracks is already a gtest Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SoundLayouts : public SoundTracks, public ::testing::WithParamInterface<LayoutCase> {};

// One recipe serves every layout. It asks for volumes and effects even where the layout has none,
// and the expectations then follow hasVolumes() and hasEffectsBlock(). The test goes through a
// whole life: load, compare files and state, reset, compare again.
TEST_P(SoundLayouts, WriteLoadAndDeleteTheirTracks) {
    const LayoutCase& c = GetParam();
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasBackground = true;
    recipe.narration = w::deflateSoundBlock(narrationWave().file);
    recipe.background = w::deflateSoundBlock(waveOf(backgroundMedia()).file);
    recipe.narrationVolume = -600;
    recipe.backgroundVolume = -1200;
    recipe.hasEffects = true;
    // Effect 1 is left out on purpose: effect 2 must keep its index and its name, not move up into
    // the gap.
    recipe.effects = {w::deflateSoundBlock(waveOf(effectMedia(0)).file), std::nullopt,
                      w::deflateSoundBlock(waveOf(effectMedia(2)).file)};
    Bytes section = w::soundSection(recipe, c.layout);
    // Files of the temporary folder that are not the set's.
    ASSERT_TRUE(w::writeFile(temp("zprOther_Narration.wav"), bytesOf("other")));
    // One stranger has the zpr prefix and a track's ending, the other only the prefix, so a reset
    // that deleted by name pattern would be caught.
    ASSERT_TRUE(w::writeFile(temp("zpr1234.tmp"), bytesOf("other")));

    SoundTrackSet set;
    Loaded r = load(set, section, c.layout);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.consumed, int64_t(section.size())) << "the file is left right after the section";
    EXPECT_TRUE(sink.messages().empty());

    std::set<QString> written = {c.narration, c.background};
    if (hasEffectsBlock(c.layout)) written.insert({c.effect0, c.effect2});
    // The set lists each file it wrote, and reset() is expected to delete just these.
    EXPECT_EQ(plainNames(set.tempFiles), written);
    EXPECT_EQ(w::readFile(temp(c.narration)), narrationWave().file);
    EXPECT_EQ(w::readFile(temp(c.background)), waveOf(backgroundMedia()).file);
    EXPECT_EQ(set.narrationFile, temp(c.narration));
    EXPECT_EQ(set.backgroundFile, temp(c.background));
    // Nothing is written beside the movie.
    EXPECT_TRUE(QDir(movieFolder()).entryList(QDir::Files).isEmpty());

    EXPECT_TRUE(set.hasNarration);
    EXPECT_TRUE(set.hasBackground);
    WaveFileReader reader;
    ASSERT_TRUE(reader.open(temp(c.narration)));
    // The length of the speech depends on espeak-ng, so the expected value is read from the
    // written file rather than fixed here.
    EXPECT_EQ(set.narrationDurationMs, reader.durationMs());
    ASSERT_TRUE(set.soundDevice());
    // Stream 0 carries the narration and stream 1 the background, which is 2000 ms long.
    EXPECT_EQ(set.soundDevice()->durationMs(1), 2000u);
    EXPECT_EQ(set.narrationVolume, hasVolumes(c.layout) ? -600 : 0);
    EXPECT_EQ(set.backgroundVolume, hasVolumes(c.layout) ? -1200 : 0);
    // The volume must reach the stream's buffer, not just the field of the set.
    EXPECT_EQ(set.soundDevice()->stream(0)->buffer()->getVolume(), set.narrationVolume);
    EXPECT_EQ(set.soundDevice()->stream(1)->buffer()->getVolume(), set.backgroundVolume);
    if (hasEffectsBlock(c.layout)) {
        EXPECT_EQ(set.effectFiles[0], temp(c.effect0));
        // An effect without data leaves an empty name, and playEffect() refuses such an index.
        EXPECT_TRUE(set.effectFiles[1].isEmpty());
        EXPECT_EQ(set.effectFiles[2], temp(c.effect2));
        EXPECT_EQ(w::readFile(temp(c.effect2)), waveOf(effectMedia(2)).file);
    }

    // The folder is listed before and after the reset; the difference shows what was really
    // deleted, whatever the set says about itself.
    std::set<QString> before = temporaryFiles();
    set.reset();
    std::set<QString> after = temporaryFiles();
    std::set<QString> removed;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(removed, removed.begin()));
    EXPECT_EQ(removed, written) << "Reset deletes exactly the files Load wrote";
    EXPECT_TRUE(after.count("zprOther_Narration.wav") && after.count("zpr1234.tmp"));
    EXPECT_TRUE(set.tempFiles.isEmpty());
    EXPECT_FALSE(set.hasNarration || set.hasBackground || set.hasEffects);
    EXPECT_FALSE(set.soundDevice());
}

// The four older layouts share the narration and background names. Only V30 has the zpr prefix and
// the underscore before Effect.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SoundLayouts,
    ::testing::Values(LayoutCase{SoundLayout::Below095, "Demo_Narration.wav", "Demo_Background.wav", "", ""},
                      LayoutCase{SoundLayout::V095To14, "Demo_Narration.wav", "Demo_Background.wav",
                                 "DemoEffect0.wav", "DemoEffect2.wav"},
                      LayoutCase{SoundLayout::V15To155, "Demo_Narration.wav", "Demo_Background.wav",
                                 "DemoEffect0.wav", "DemoEffect2.wav"},
                      LayoutCase{SoundLayout::V16To30, "Demo_Narration.wav", "Demo_Background.wav",
                                 "DemoEffect0.wav", "DemoEffect2.wav"},
                      LayoutCase{SoundLayout::V30, "zprDemo_Narration.wav", "zprDemo_Background.wav",
                                 "zprDemo_Effect0.wav", "zprDemo_Effect2.wav"}),
    [](const auto& info) { return std::string(layoutName(info.param.layout)); });

TEST_F(SoundTracks, ASilentSectionLoadsWithoutTracks) {
    for (SoundLayout layout : kAllLayouts) {
        SoundTrackSet set;
        w::SoundSectionRecipe silent;
        // One Dist flag alone picks no Dist names. For V30 the section made with it must equal the
        // writer's silent section byte for byte.
        silent.distFlag1 = 1;
        Bytes section = w::soundSection(silent, layout);
        if (layout == SoundLayout::V30) {
            EXPECT_EQ(section, w::silentSoundSection(3.0));
        }
        Loaded r = load(set, section, layout);
        EXPECT_TRUE(r.ok) << layoutName(layout);
        EXPECT_EQ(r.consumed, int64_t(section.size()));
        EXPECT_FALSE(set.hasNarration || set.hasBackground || set.hasEffects);
        EXPECT_TRUE(set.tempFiles.isEmpty());
        // 0 means that a device is open but no clock runs; without a device the clock gives -1.
        EXPECT_EQ(set.clockMs(), 0) << "a device, but no narration clock running";
    }
    EXPECT_TRUE(sink.messages().empty());
}

struct TakenCase {
    const char* name;
    // Files put into the private folder before the load, standing for those of someone else.
    std::vector<const char*> existing;
    const char* narration;
    const char* effect0;
};

class SoundTakenNames : public SoundTracks, public ::testing::WithParamInterface<TakenCase> {};

// Each track looks for a free name by itself: a taken narration name gets _000_, while the effect
// whose name is free stays without a number.
TEST_P(SoundTakenNames, GetTheFirstFreeNumber) {
    const TakenCase& c = GetParam();
    for (const char* n : c.existing)
        ASSERT_TRUE(w::writeFile(temp(n), bytesOf("someone else's")));
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasEffects = true;
    recipe.narration = w::deflateSoundBlock(narrationWave().file);
    recipe.effects = {w::deflateSoundBlock(waveOf(effectMedia(0)).file)};
    SoundTrackSet set;
    ASSERT_TRUE(load(set, w::soundSection(recipe, SoundLayout::V30), SoundLayout::V30).ok);
    EXPECT_EQ(set.narrationFile, temp(c.narration));
    EXPECT_EQ(set.effectFiles[0], temp(c.effect0));
    EXPECT_EQ(w::readFile(temp(c.narration)), narrationWave().file);
    // A reset must remove the numbered file that the load made and leave the taken names with
    // their old content.
    set.reset();
    for (const char* n : c.existing)
        EXPECT_EQ(w::readFile(temp(n)), bytesOf("someone else's")) << n;
    EXPECT_FALSE(QFile::exists(temp(c.narration)));
}

// The last row needs two steps for the narration, since both the plain name and _000_ are taken,
// but one step for the effect.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SoundTakenNames,
    ::testing::Values(
        TakenCase{"free", {}, "zprDemo_Narration.wav", "zprDemo_Effect0.wav"},
        TakenCase{"taken", {"zprDemo_Narration.wav"}, "zprDemo_000_Narration.wav", "zprDemo_Effect0.wav"},
        TakenCase{"takenTwice",
                  {"zprDemo_Narration.wav", "zprDemo_000_Narration.wav", "zprDemo_Effect0.wav"},
                  "zprDemo_001_Narration.wav",
                  "zprDemo_000_Effect0.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike V30, this layout does not move on to a numbered name. The existing file becomes the
// narration but is not the set's own, so it is missing from tempFiles and survives the reset.
TEST_F(SoundTracks, OlderLayoutsPlayAFileThatIsAlreadyThere) {
    // The existing file is a different sound: it is played, the movie's data read over.
    const Wave bg = waveOf(backgroundMedia());
    ASSERT_TRUE(w::writeFile(temp("Demo_Narration.wav"), bg.file));
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasEffects = true;
    recipe.narration = w::deflateSoundBlock(narrationWave().file);
    recipe.effects = {w::deflateSoundBlock(waveOf(effectMedia(0)).file)};
    Bytes section = w::soundSection(recipe, SoundLayout::V15To155);
    SoundTrackSet set;
    Loaded r = load(set, section, SoundLayout::V15To155);
    ASSERT_TRUE(r.ok);
    // Although the stored narration is not used, its bytes must be read over, or the effects
    // behind it would be read from the wrong place.
    EXPECT_EQ(r.consumed, int64_t(section.size()));
    EXPECT_EQ(set.narrationFile, temp("Demo_Narration.wav"));
    // 2000 ms is the length of the noise that was put there, which shows that this file was opened
    // and not the movie's speech.
    EXPECT_EQ(set.narrationDurationMs, 2000u);
    EXPECT_EQ(plainNames(set.tempFiles), std::set<QString>{"DemoEffect0.wav"});
    set.reset();
    EXPECT_EQ(w::readFile(temp("Demo_Narration.wav")), bg.file);
}

TEST_F(SoundTracks, AFilePlantedInTheSystemTemporaryFolderIsNotPlayed) {
    // Another local user can make files in the system's temporary folder, with the names an older
    // movie's tracks get; the player plays the movie's own sound.
    const Wave bg = waveOf(backgroundMedia());
    for (const char* n : {"Demo_Narration.wav", "DemoEffect0.wav"})
        ASSERT_TRUE(w::writeFile(tempFolder() + "/" + n, bg.file));
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasEffects = true;
    recipe.narration = w::deflateSoundBlock(narrationWave().file);
    recipe.effects = {w::deflateSoundBlock(waveOf(effectMedia(0)).file)};
    // Below095 is left out because it has no effect to check, and V30 because it gives its files
    // other names than the planted ones.
    for (SoundLayout layout : {SoundLayout::V095To14, SoundLayout::V15To155, SoundLayout::V16To30}) {
        SCOPED_TRACE(layoutName(layout));
        SoundTrackSet set;
        ASSERT_TRUE(load(set, w::soundSection(recipe, layout), layout).ok);
        EXPECT_EQ(set.narrationFile, temp("Demo_Narration.wav"));
        EXPECT_EQ(w::readFile(set.narrationFile), narrationWave().file);
        // The planted noise lasts 2000 ms, so any other length shows that the movie's own speech
        // was opened.
        EXPECT_NE(set.narrationDurationMs, 2000u) << "the planted file's length";
        EXPECT_EQ(w::readFile(set.effectFiles[0]), waveOf(effectMedia(0)).file);
        // Needed before the next round: these layouts share their names, and a narration left
        // behind would be played as a file that is already there.
        set.reset();
    }
    for (const char* n : {"Demo_Narration.wav", "DemoEffect0.wav"})
        EXPECT_EQ(w::readFile(tempFolder() + "/" + n), bg.file) << "and left alone";
}

// The set decodes the frames and puts a WAV header before the samples, so the results are checked
// by size and length rather than against a file made by the tools.
TEST_F(SoundTracks, GsmTracksAreDecodedIntoWaveFiles) {
    const GsmSpeech& g = gsmSpeech();
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasBackground = true;
    recipe.gsmCompressed = true;
    // The GSM flag wins over the embedded flag.
    recipe.narrationEmbedded = false;
    recipe.narration = w::gsmSoundBlock({g.frames, g.dataSize});
    // The same frames with half the data size: the length of the written file must follow the
    // declared size, not the number of frames.
    recipe.background = w::gsmSoundBlock({g.frames, g.dataSize / 2});
    Bytes section = w::soundSection(recipe, SoundLayout::V30);
    SoundTrackSet set;
    Loaded r = load(set, section, SoundLayout::V30);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.consumed, int64_t(section.size()));
    // 44 bytes of header come before the PCM.
    EXPECT_EQ(QFileInfo(set.narrationFile).size(), 44 + int64_t(g.dataSize));
    EXPECT_EQ(QFileInfo(set.backgroundFile).size(), 44 + int64_t(g.dataSize / 2));
    EXPECT_TRUE(set.hasNarration);
    // 8000 samples a second of 2 bytes each are 16 bytes per millisecond, so 32000 bytes would
    // last 2000 ms. The cast drops the fraction.
    EXPECT_EQ(set.narrationDurationMs, uint32_t(g.dataSize / 16.0));
    EXPECT_TRUE(set.hasBackground);
}

// With the embedded flags off, the set points at files in the movie's folder, writes nothing of
// its own and so has nothing to delete.
TEST_F(SoundTracks, ExternalTracksAreReadBesideTheMovie) {
    ASSERT_TRUE(w::writeFile(movieFolder() + "/Demo_Narration.wav", narrationWave().file));
    ASSERT_TRUE(w::writeFile(movieFolder() + "/Demo_Background.wav", waveOf(backgroundMedia()).file));
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasBackground = recipe.hasEffects = true;
    recipe.narrationEmbedded = recipe.backgroundEmbedded = recipe.effectsEmbedded = false;
    // An empty Bytes marks an effect that exists but is stored elsewhere, while nullopt marks one
    // that does not exist.
    recipe.effects = {Bytes{}, std::nullopt, Bytes{}};
    Bytes section = w::soundSection(recipe, SoundLayout::V30);
    SoundTrackSet set;
    Loaded r = load(set, section, SoundLayout::V30);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.consumed, int64_t(section.size()));
    EXPECT_EQ(set.narrationFile, movieFolder() + "/Demo_Narration.wav");
    EXPECT_TRUE(set.hasNarration);
    EXPECT_TRUE(set.hasBackground);
    // The effect files are never made here: a load fills in the name without needing the file.
    EXPECT_EQ(set.effectFiles[0], movieFolder() + "/Demo_Effect0.wav");
    EXPECT_EQ(set.effectFiles[2], movieFolder() + "/Demo_Effect2.wav");
    EXPECT_TRUE(set.tempFiles.isEmpty());
    set.reset();
    EXPECT_TRUE(QFile::exists(movieFolder() + "/Demo_Narration.wav")) << "Reset deletes only its own files";
    // Reset keeps external effect names (they are not the set's files).
    EXPECT_EQ(set.effectFiles[0], movieFolder() + "/Demo_Effect0.wav");
    // SoundLayouts expects an empty movie folder, so the files must not stay behind.
    QFile::remove(movieFolder() + "/Demo_Narration.wav");
    QFile::remove(movieFolder() + "/Demo_Background.wav");
}

// ---- Playback rules ----

TEST_F(SoundTracks, PlayEffectPlaysTheEffectOnce) {
    const Media& click = effectMedia(0);
    w::SoundSectionRecipe recipe;
    recipe.hasEffects = true;
    recipe.effects = {w::deflateSoundBlock(waveOf(click).file)};
    // Set up before the set exists, because the set opens its device during the load and SetUp had
    // chosen the dummy output.
    DiskCapture capture("effect");
    {
        // The inner scope destroys the set, and its device with it, before the captured sound is
        // read.
        SoundTrackSet set;
        ASSERT_TRUE(load(set, w::soundSection(recipe, SoundLayout::V30), SoundLayout::V30).ok);
        // Three ways to have no effect: a valid index without a file, the first index past the
        // seven slots, and a negative one.
        EXPECT_FALSE(set.playEffect(2)) << "no file for effect 2";
        EXPECT_FALSE(set.playEffect(7));
        EXPECT_FALSE(set.playEffect(-1));
        EXPECT_TRUE(set.playEffect(0));
        // Ten times the effect's 50 ms, so a sound that repeated would show up as further runs or
        // as a longer one.
        sleepMs(500);
    }
    Samples out = capture.samples();
    auto runs = soundRuns(out, 64);
    ASSERT_EQ(runs.size(), 1u);
    // The samples of both channels are interleaved, so half their number is the number of frames.
    size_t n = click.samples.size() / 2;
    EXPECT_EQ(runs[0].second - runs[0].first, n);
    EXPECT_TRUE(sameFrames(out, runs[0].first, click.samples, 0, n));
}

struct StartCase {
    const char* name;
    uint32_t seekMs;
    bool plays;
};

class SoundStart : public SoundTracks, public ::testing::WithParamInterface<StartCase> {};

// The position is set first and start() then decides: a narration at or past its end must neither
// play nor start its clock.
TEST_P(SoundStart, PlaysTheNarrationOnlyBeforeItsEnd) {
    const StartCase& c = GetParam();
    // A narration of exactly one second.
    Media one = soxWave("one-second.wav", 22050, 1, 16, {"1", "sine", "300"});
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = true;
    recipe.narration = w::deflateSoundBlock(waveOf(one).file);
    SoundTrackSet set;
    ASSERT_TRUE(load(set, w::soundSection(recipe, SoundLayout::V30), SoundLayout::V30).ok);
    ASSERT_EQ(set.narrationDurationMs, 1000u);
    // The second argument is the background's position, and 0xFFFFFFFF leaves that alone.
    set.seek(c.seekMs, 0xFFFFFFFFu);
    set.start(true, true);
    SoundStream* s = set.soundDevice()->stream(0);
    EXPECT_EQ(s->isPlaying(), c.plays);
    EXPECT_EQ(s->hasTimer(), c.plays) << "the clock runs only for a narration that was started";
    if (!c.plays) {
        // Time for a clock that was running by mistake to move away from 0.
        sleepMs(200);
        EXPECT_EQ(set.clockMs(), 0);
    }
    set.stop(true, true, true);
    EXPECT_FALSE(s->isPlaying());
}

// The end itself counts as past the narration: at 1000 of 1000 ms nothing plays.
INSTANTIATE_TEST_SUITE_P(Positions, SoundStart,
                         ::testing::Values(StartCase{"inside", 500, true}, StartCase{"atTheEnd", 1000, false},
                                           StartCase{"beyond", 1500, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The offset is checked twice, first as a number in the stream and then by finding the captured
// noise in the source.
TEST_F(SoundTracks, SeekPositionsTheBackgroundWithinItsDuration) {
    const Media& bg = backgroundMedia();
    w::SoundSectionRecipe recipe;
    recipe.hasBackground = true;
    recipe.background = w::deflateSoundBlock(waveOf(bg).file);
    DiskCapture capture("background-seek");
    {
        SoundTrackSet set;
        ASSERT_TRUE(load(set, w::soundSection(recipe, SoundLayout::V30), SoundLayout::V30).ok);
        set.seek(5000, 5000);
        SoundStream* s = set.soundDevice()->stream(1);
        // 5000 ms in a background of 2000 ms wraps to 1000 ms, as 5000 = 2 * 2000 + 1000. One
        // second is 44100 frames of 4 bytes, or 176400 bytes.
        EXPECT_EQ(s->startOffset(), 44100u * 4);
        // 0xFFFFFFFF leaves the background where it is.
        set.seek(0, 0xFFFFFFFFu);
        EXPECT_EQ(s->startOffset(), 44100u * 4);
        set.start(true, false);
        sleepMs(400);
        set.stop(true, false, true);
    }
    Samples out = capture.samples();
    auto runs = soundRuns(out, 64);
    ASSERT_FALSE(runs.empty());
    // What is heard first must be source frame 44100, one second in. When it is not, the message
    // names the frame that was found instead.
    EXPECT_TRUE(sameFrames(out, runs[0].first, bg.samples, 44100, runs[0].second - runs[0].first))
        << "heard from source frame " << findFrames(out, runs[0].first, bg.samples, 0).value_or(0);
}

TEST_F(SoundTracks, WithoutADeviceTwelveAttemptsOneMessageAndNoClock) {
    // SDL knows no driver of this name, so each attempt to open a device fails.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasBackground = recipe.hasEffects = true;
    recipe.narration = w::deflateSoundBlock(narrationWave().file);
    recipe.background = w::deflateSoundBlock(waveOf(backgroundMedia()).file);
    recipe.effects = {w::deflateSoundBlock(waveOf(effectMedia(0)).file)};
    Bytes section = w::soundSection(recipe, SoundLayout::V30);
    SoundTrackSet set;
    Loaded r = load(set, section, SoundLayout::V30);
    // The working output is chosen again at once, ahead of the ASSERT that could end this test
    // early.
    useDummyOutput();
    EXPECT_TRUE(r.ok) << "the movie plays on without sound";
    EXPECT_EQ(r.consumed, int64_t(section.size()));
    EXPECT_EQ(set.deviceAttempts, 12);
    EXPECT_FALSE(set.deviceOk);
    // Twelve failed attempts must give a single message, not one for each.
    ASSERT_EQ(shown(), std::vector<QString>{firstLine(SoundTrackSet::IDS_NO_SOUND_DEVICE)});
    EXPECT_EQ(sink.messages()[0].text, QString::fromUtf8("다이렉트 사운드 개체가 생성되어 있지 않습니다.\n"
                                                         "소리를 사용하시려면 디바이스를 확보한 후 다시 "
                                                         "시작하십시오."));
    // The presence flags keep what the section said; the files are written all the same.
    EXPECT_TRUE(set.hasNarration && set.hasBackground && set.hasEffects);
    // Narration, background and effect 0 are written even though nothing can play them.
    EXPECT_EQ(set.tempFiles.size(), 3);
    EXPECT_EQ(set.clockMs(), -1);
    // The play calls must put up with a set that has no device: nothing is played and the clock
    // stays at -1.
    set.start(true, true);
    EXPECT_FALSE(set.playEffect(0));
    EXPECT_FALSE(set.playCaptionSound(narrationWave().path, 0));
    EXPECT_EQ(set.clockMs(), -1);
    set.reset();
    EXPECT_TRUE(temporaryFiles().empty());
}

// ---- Damaged sections ----

struct BadCase {
    const char* name;
    SoundLayout layout;
    // A function rather than a finished recipe, so the tools that make the media run inside the
    // test and not while gtest is registering the rows.
    std::function<w::SoundSectionRecipe()> recipe;
    bool loads;                // Load's result
    std::vector<int> messages; // string ids, in order
    bool narration;            // hasNarration afterwards
    // Empty when the load must not ask for the program to end.
    std::optional<int> exitStatus;
    // Where the file is left: right after the section, at the end of the file, or anywhere (the
    // load failed within a block that cannot be measured).
    enum End { Section, File, Anywhere } end = Section;
    bool sectionLast = false; // nothing follows the section in the file
    // Further checks of a row, run on the loaded set before the reset clears it.
    std::function<void(SoundTrackSet&)> check = nullptr;
};

class SoundBadInput : public SoundTracks, public ::testing::WithParamInterface<BadCase> {};

namespace {

// Takes a finished block, so a row can damage the sizes, the stream or the WAV inside before it
// gets here.
w::SoundSectionRecipe narrationRecipe(const Bytes& block) {
    w::SoundSectionRecipe s;
    s.hasNarration = true;
    s.narration = block;
    return s;
}

// Changes 16 bytes in the middle of the block. XOR with a value other than 0 alters each of them
// for certain; the block must have at least 32 bytes for the loop to stay inside it.
Bytes damagedBlock() {
    Bytes b = w::deflateSoundBlock(narrationWave().file);
    for (size_t i = b.size() / 2; i < b.size() / 2 + 16; ++i)
        b[i] ^= 0x5A;
    return b;
}

// count is the number the section claims, written the number of entries it really has, and
// presentUpTo how many of those hold a sound. With 1000, 3, 3 the section promises 997 entries
// more than it has.
w::SoundSectionRecipe manyEffects(uint32_t count, size_t written, size_t presentUpTo) {
    w::SoundSectionRecipe s;
    s.hasEffects = true;
    s.effectCount = count;
    for (size_t n = 0; n < written; ++n)
        s.effects.push_back(n < presentUpTo
                                ? std::optional<Bytes>(w::deflateSoundBlock(waveOf(effectMedia(0)).file))
                                : std::nullopt);
    return s;
}

const Bytes& backgroundPcm() {
    static const Bytes b = pcmOf(backgroundMedia());
    return b;
}

} // namespace

// Each row is built, loaded and compared in the same way: result, messages in order, exit status
// and file position. The reset at the end must leave the folder empty after failed loads too.
TEST_P(SoundBadInput, GivesTheMessageAndNoCrash) {
    const BadCase& c = GetParam();
    w::SoundSectionRecipe recipe = c.recipe();
    Bytes section = w::soundSection(recipe, c.layout);
    SoundTrackSet set;
    // sectionLast is turned round, because load() asks whether bytes should follow the section.
    Loaded r = load(set, section, c.layout, moviePath(), !c.sectionLast);
    EXPECT_EQ(r.ok, c.loads);
    std::vector<QString> expected;
    for (int id : c.messages)
        expected.push_back(firstLine(id));
    EXPECT_EQ(shown(), expected);
    for (const auto& m : sink.messages())
        EXPECT_EQ(m.caption, "Zephra");
    EXPECT_EQ(set.hasNarration, c.narration);
    EXPECT_EQ(exitStatus, c.exitStatus);
    // With End::File the 32 bytes of kAfter are used up as well. If the section is the last thing
    // in the file, its end and the file's end are the same place.
    size_t end = section.size() + (c.end == BadCase::File && !c.sectionLast ? kAfter.size() : 0);
    if (c.end != BadCase::Anywhere) {
        EXPECT_EQ(r.consumed, int64_t(end));
    }
    // Must come before the reset, which empties the lists that these checks look at.
    if (c.check) c.check(set);
    set.reset();
    EXPECT_TRUE(temporaryFiles().empty()) << "every file written was deleted";
}

// Besides the message, the layout decides what a failed inflate does: Below095 and V095To14 ask
// the program to exit with status 1, while the later layouts tested only fail the load. A
// narration that inflates but cannot be played is milder: the load succeeds, with a message and
// without narration.
INSTANTIATE_TEST_SUITE_P(
    Sections, SoundBadInput,
    ::testing::Values(
        BadCase{"waveCutInItsData",
                SoundLayout::V30,
                [] {
                    // The header claims 176400 bytes, one second, but 88200 are there. The length
                    // must follow the real bytes: 500 ms.
                    return narrationRecipe(
                        w::deflateSoundBlock(waveWithSizes(backgroundPcm(), 176400, 88200)));
                },
                true,
                {},
                true,
                std::nullopt,
                BadCase::Section,
                false,
                [](SoundTrackSet& s) { EXPECT_EQ(s.narrationDurationMs, 500u); }},
        BadCase{"dataChunkBeyondTheFile",
                SoundLayout::V30,
                [] {
                    // 44100 bytes at 176400 a second are 250 ms, however large the claimed chunk
                    // is.
                    return narrationRecipe(
                        w::deflateSoundBlock(waveWithSizes(backgroundPcm(), 0xFFFFFFF0u, 44100)));
                },
                true,
                {},
                true,
                std::nullopt,
                BadCase::Section,
                false,
                [](SoundTrackSet& s) { EXPECT_EQ(s.narrationDurationMs, 250u); }},
        BadCase{"rawSizeAllOnes",
                SoundLayout::V30,
                [] { return narrationRecipe(w::deflateSoundBlock(narrationWave().file, 0xFFFFFFFFu)); },
                true,
                {},
                true,
                std::nullopt},
        BadCase{"packedSizeAllOnes",
                SoundLayout::V30,
                [] {
                    // The packed size reaches past the end of the file, so the section's end
                    // cannot be found and the file is left at its own end.
                    return narrationRecipe(
                        w::deflateSoundBlock(narrationWave().file, std::nullopt, 0xFFFFFFFFu));
                },
                false,
                {SoundTrackSet::IDS_SOUND_INFLATE},
                false,
                std::nullopt,
                BadCase::File},
        BadCase{"bothSizesAllOnes",
                SoundLayout::V30,
                [] {
                    return narrationRecipe(
                        w::deflateSoundBlock(narrationWave().file, 0xFFFFFFFFu, 0xFFFFFFFFu));
                },
                false,
                {SoundTrackSet::IDS_SOUND_INFLATE},
                false,
                std::nullopt,
                BadCase::File},
        BadCase{"rawSizeTooSmall",
                SoundLayout::V30,
                [] {
                    // The stream inflates to twice the size given. The load fails, but the packed
                    // size is right, so the file still ends up just after the section.
                    return narrationRecipe(w::deflateSoundBlock(narrationWave().file,
                                                                uint32_t(narrationWave().file.size() / 2)));
                },
                false,
                {SoundTrackSet::IDS_SOUND_INFLATE},
                false,
                std::nullopt},
        BadCase{"damagedStream",
                SoundLayout::V30,
                [] { return narrationRecipe(damagedBlock()); },
                false,
                {SoundTrackSet::IDS_SOUND_INFLATE},
                false,
                std::nullopt},
        BadCase{"gsmOfEightBits",
                SoundLayout::V30,
                [] {
                    // The last three values describe one channel, 8 bits and 8000 Hz; only the
                    // bits differ from what the speech was encoded from.
                    w::SoundSectionRecipe s = narrationRecipe(w::gsmSoundBlock(
                        {gsmSpeech().frames, gsmSpeech().dataSize, std::nullopt, 1, 8, 8000}));
                    s.gsmCompressed = true;
                    return s;
                },
                false,
                {SoundTrackSet::IDS_SOUND_GSM},
                false,
                std::nullopt,
                BadCase::Anywhere},
        BadCase{"gsmSizeBeyondTheFile",
                SoundLayout::V30,
                [] {
                    // The frames themselves are sound, but the block claims far more bytes than
                    // the file has, so reading stops at the end of the file.
                    w::SoundSectionRecipe s = narrationRecipe(
                        w::gsmSoundBlock({gsmSpeech().frames, gsmSpeech().dataSize, 0x7FFFFFF0u}));
                    s.gsmCompressed = true;
                    return s;
                },
                false,
                {SoundTrackSet::IDS_SOUND_GSM},
                false,
                std::nullopt,
                BadCase::File},
        BadCase{"thousandEffects",
                SoundLayout::V30,
                [] { return manyEffects(1000, 1000, 10); },
                true,
                {},
                false,
                std::nullopt,
                BadCase::Section,
                false,
                [](SoundTrackSet& s) {
                    // Ten of the thousand entries hold a sound, but only seven are written. The
                    // others must still be read over, because the row expects the file right after
                    // the section.
                    EXPECT_EQ(s.tempFiles.size(), 7) << "seven effect sounds are kept";
                    for (const QString& f : s.effectFiles)
                        EXPECT_FALSE(f.isEmpty());
                }},
        BadCase{"effectCountBeyondTheFile",
                SoundLayout::V30,
                [] { return manyEffects(1000, 3, 3); },
                true,
                {},
                false,
                std::nullopt,
                BadCase::File,
                true,
                [](SoundTrackSet& s) {
                    // Nothing follows the section, so the file ends after the third entry. The
                    // effects read so far are kept and the load counts as a success.
                    EXPECT_EQ(s.tempFiles.size(), 3);
                    EXPECT_TRUE(s.effectFiles[3].isEmpty());
                }},
        BadCase{"inflateFailureEndsOldMovies",
                SoundLayout::V095To14,
                [] { return narrationRecipe(damagedBlock()); },
                false,
                {SoundTrackSet::IDS_SOUND_INFLATE},
                false,
                1},
        BadCase{"inflateFailureEndsOldestMovies",
                SoundLayout::Below095,
                [] { return narrationRecipe(damagedBlock()); },
                false,
                {SoundTrackSet::IDS_SOUND_INFLATE},
                false,
                1},
        BadCase{"inflateFailureOf15DoesNotEnd",
                SoundLayout::V15To155,
                [] { return narrationRecipe(damagedBlock()); },
                false,
                {SoundTrackSet::IDS_SOUND_INFLATE},
                false,
                std::nullopt},
        BadCase{"unplayableWave",
                SoundLayout::V30,
                [] {
                    // 24-bit samples inflate without trouble, but the narration cannot be opened.
                    // The load goes on and drops the narration, together with its embedded flag.
                    return narrationRecipe(w::deflateSoundBlock(
                        waveOf(soxWave("bits24.wav", 44100, 1, 24, {"0.2", "sine", "300"})).file));
                },
                true,
                {SoundTrackSet::IDS_SOUND_CANNOT_LOAD},
                false,
                std::nullopt,
                BadCase::Section,
                false,
                [](SoundTrackSet& s) { EXPECT_FALSE(s.narrationEmbedded); }},
        BadCase{"notAWave",
                SoundLayout::V30,
                [] { return narrationRecipe(w::deflateSoundBlock(bytesOf("no riff here at all"))); },
                true,
                {SoundTrackSet::IDS_SOUND_CANNOT_LOAD},
                false,
                std::nullopt},
        BadCase{"effectOfHugeRawSize",
                SoundLayout::V30,
                [] {
                    w::SoundSectionRecipe s;
                    s.hasEffects = true;
                    // Only the claimed raw size is wrong. The effect must still be written and
                    // play, as the narration does in rawSizeAllOnes.
                    s.effects = {w::deflateSoundBlock(waveOf(effectMedia(0)).file, 0xFFFFFFFFu)};
                    return s;
                },
                true,
                {},
                false,
                std::nullopt,
                BadCase::Section,
                false,
                [](SoundTrackSet& s) { EXPECT_TRUE(s.playEffect(0)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The data are intact and only the place for the temporary files is missing. The load must fail
// with one message for both tracks, and without asking a V30 movie to exit.
TEST_F(SoundTracks, AFolderThatCannotBeWrittenFailsTheLoad) {
    w::SoundSectionRecipe recipe;
    recipe.hasNarration = recipe.hasBackground = true;
    recipe.narration = w::deflateSoundBlock(narrationWave().file);
    recipe.background = w::deflateSoundBlock(waveOf(backgroundMedia()).file);
    Bytes section = w::soundSection(recipe, SoundLayout::V30);
    // A file where the private folder should be: not writable even for the super-user.
    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QString notAFolder = scratch("not-a-folder");
    ASSERT_TRUE(w::writeFile(notAFolder, bytesOf("x")));
    // Written before the variable changes, so only the load itself meets the missing folder. That
    // is why loadFrom() is used here and not load().
    QString path = writeSection(section, SoundLayout::V30);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(notAFolder));
    SoundTrackSet set;
    Loaded r = loadFrom(set, path, SoundLayout::V30);
    // Put back before the first check, as the later tests and TearDown need the private folder
    // again.
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.consumed, int64_t(section.size())) << "the rest of the section is read over";
    EXPECT_EQ(shown(), std::vector<QString>{firstLine(SoundTrackSet::IDS_SOUND_TEMP_FILE)});
    EXPECT_FALSE(set.hasNarration);
    // Cleared although the section said that the narration is embedded, since no file could be
    // made from it.
    EXPECT_FALSE(set.narrationEmbedded);
    EXPECT_TRUE(set.tempFiles.isEmpty());
    EXPECT_FALSE(exitStatus);
}
