// Loads arbitrary bytes as the sound section of a movie (the first byte picks the layout) on the
// null sound output, plays what loaded, and resets the tracks; traps when the file is left beyond its
// end or a temporary file outlives the Reset.
#include "fuzz/fuzz_support.h"
#include "movie/dispatch.h"
#include "movie/movie_file.h"
#include "platform/audio/audio_output.h"
#include "platform/program_exit.h"
#include "platform/tempfiles.h"
#include "platform/ui_sink.h"
#include "sound/sound_track_set.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

zp::RecordingSink g_sink;

// A temporary folder of the fuzzer's own, so that the check of leftovers sees only our files.
QString setUp() {
    const QString dir = zp::fuzz::privateTempFolder("fuzz-sound");
    if (dir.isEmpty()) std::abort();
    // The sets open and close their devices many times: the null output makes that free.
    zp::audio::useOutput(zp::audio::OutputKind::Null);
    zp::installUiSink(&g_sink);
    // The old layouts end the program after some failures: here they carry on.
    zp::setExitHandler([](int) {});
    zp::SoundTrackSet::setDeviceRetryWaitMs(0);
    return dir;
}

constexpr zp::SoundLayout kLayouts[] = {zp::SoundLayout::Below095, zp::SoundLayout::V095To14,
                                        zp::SoundLayout::V15To155, zp::SoundLayout::V16To30,
                                        zp::SoundLayout::V30};

} // namespace

using zp::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = setUp();
    if (size < 1) return 0;
    zp::SoundLayout layout = kLayouts[data[0] % 5];
    const QString input = zp::fuzz::inputFile(data + 1, size - 1);
    if (input.isEmpty()) return 0;

    {
        zp::MovieFile file;
        if (!file.open(input)) return 0;
        zp::SoundTrackSet set;
        set.load(file, layout, folder + "/movies/Fuzz.exe");
        check(file.pos() <= file.end());
        set.seek(data[0] * 37u, data[0] & 1 ? 0xFFFFFFFFu : 5000u);
        set.start(true, true);
        for (int n = 0; n < zp::SoundTrackSet::kEffectCount; ++n)
            set.playEffect(n);
        set.stop(true, true, true);
        set.reset();
    }
    // Every file the set wrote is gone: the temporary folder holds only its lock file.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    check(left.isEmpty());
    const QString temp = zp::playerTempFolder();
    const QStringList temporary = QDir(temp).entryList(QDir::Files | QDir::Hidden);
    check(temp.isEmpty() || (temporary.size() == 1 && temporary[0] == ".held"));
    g_sink.clear();
    return 0;
}
