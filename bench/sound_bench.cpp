// The sound output: the mixer's processor time per second of audio with all five slots playing
// (in the output's own format, and in five formats that need converting), and the memory a stream
// of a one-hour narration holds (the ring buffer, not the file), also while its movie's sound
// section is unpacked.
#include "movie/dispatch.h"
#include "movie/movie_file.h"
#include "platform/audio/audio_device.h"
#include "platform/ui_sink.h"
#include "sound/sound_device.h"
#include "sound/sound_track_set.h"
#include "tests/support/sound_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace zp;

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir(QDir::tempPath() + "/zephra-bench-sound-XXXXXX");
    return dir;
}

QString path(const QString& name) {
    return scratch().path() + "/" + name;
}

bool sox(const QStringList& args) {
    QProcess p;
    p.start("sox", args);
    if (!p.waitForStarted(10000)) {
        std::fprintf(stderr, "sox is not installed (scripts/setup installs it)\n");
        return false;
    }
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString soxWave(const QString& name, int rate, int channels, int bits, const QString& seconds) {
    QString file = path(name);
    if (!QFile::exists(file))
        sox({"-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b", QString::number(bits),
             file, "synth", seconds, "sine", "300-3000"});
    return file;
}

// Heap bytes in use (every allocation of the process goes through malloc).
size_t heapInUse() {
    return mallinfo2().uordblks;
}

size_t statusKb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    size_t n = std::char_traits<char>::length(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0) return std::stoul(line.substr(n + 1));
    return 0;
}

// Renders the output as the SDL callback does, with SDL's own calls paused.
void mixFor(benchmark::State& state, const std::vector<QString>& files) {
    qputenv("SDL_AUDIODRIVER", "dummy");
    SoundDevice device;
    if (!device.create()) {
        state.SkipWithError("no dummy output");
        return;
    }
    audio::AudioDevice::pauseOutput(true);
    for (int slot = 0; slot < int(files.size()); ++slot) {
        if (!device.load(slot, files[size_t(slot)])) {
            state.SkipWithError("a file does not load");
            return;
        }
        device.setVolume(slot, -600);
    }
    device.play(SoundDevice::slotSet({0, 1, 2, 3, 4}), true);
    std::vector<uint8_t> block(audio::kOutputFrames * 4);
    for (auto _ : state) {
        audio::AudioDevice::mixInto(block.data(), int(block.size()));
        benchmark::DoNotOptimize(block.data());
    }
    device.stop(SoundDevice::slotSet({0, 1, 2, 3, 4}), true);
    audio::AudioDevice::pauseOutput(false);
    // One block is kOutputFrames of output: per second of audio, kOutputRate / kOutputFrames blocks.
    // Seconds of audio mixed per second: its inverse is the share of one core the mixer takes.
    state.counters["audio_s_per_s"] = benchmark::Counter(
        double(state.iterations()) * audio::kOutputFrames / audio::kOutputRate, benchmark::Counter::kIsRate);
}

void BM_MixFiveSlotsNative(benchmark::State& state) {
    std::vector<QString> files;
    for (int n = 0; n < 5; ++n)
        files.push_back(soxWave(QString("native%1.wav").arg(n), 44100, 2, 16, "10"));
    mixFor(state, files);
}

void BM_MixFiveSlotsConverted(benchmark::State& state) {
    mixFor(state,
           {soxWave("narration22050.wav", 22050, 1, 16, "10"), soxWave("music48000.wav", 48000, 2, 16, "10"),
            soxWave("caption11025.wav", 11025, 1, 8, "10"), soxWave("effect8000.wav", 8000, 1, 16, "10"),
            soxWave("key22050.wav", 22050, 2, 8, "10")});
}

// One hour of narration as espeak-ng writes it: 22050 Hz, 16 bits, mono (159 MB).
QString hourOfNarration() {
    return soxWave("hour.wav", 22050, 1, 16, "3600");
}

void BM_OneHourNarrationStream(benchmark::State& state) {
    QString file = hourOfNarration();
    qputenv("SDL_AUDIODRIVER", "dummy");
    size_t held = 0, ring = 0;
    for (auto _ : state) {
        SoundDevice device;
        if (!device.create()) {
            state.SkipWithError("no dummy output");
            return;
        }
        size_t before = heapInUse();
        if (!device.load(0, file)) {
            state.SkipWithError("the narration does not load");
            return;
        }
        // Playing refills the ring from the file; nothing of the file is kept besides.
        device.play(SoundDevice::slotSet({0}), false);
        device.seek(0, 30 * 60 * 1000);
        benchmark::DoNotOptimize(device.clockMs(0));
        held = heapInUse() - before;
        ring = device.stream(0)->bufferSize();
        device.stop(SoundDevice::slotSet({0}), true);
    }
    state.counters["file_MB"] = double(QFileInfo(file).size()) / 1e6;
    state.counters["ring_kB"] = double(ring) / 1e3;
    state.counters["stream_heap_kB"] = double(held) / 1e3;
}

// The same hour embedded in a movie's sound section as a deflate block, unpacked by Load into its
// temporary WAV file piece by piece.
void BM_OneHourNarrationLoad(benchmark::State& state) {
    QString section = path("hour-section.bin");
    if (!QFile::exists(section)) {
        QFile in(hourOfNarration());
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no narration");
            return;
        }
        QByteArray wav = in.readAll();
        uLongf packedLength = compressBound(uLong(wav.size()));
        writer::Bytes packed(packedLength);
        compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(wav.constData()),
                  uLong(wav.size()), 1);
        packed.resize(packedLength);
        writer::Bytes block;
        writer::appendU32(block, uint32_t(wav.size()));
        writer::appendU32(block, uint32_t(packed.size()));
        writer::append(block, packed);
        writer::SoundSectionRecipe recipe;
        recipe.hasNarration = true;
        recipe.narration = std::move(block);
        writer::writeFile(section, writer::soundSection(recipe, SoundLayout::V30));
    }
    qputenv("SDL_AUDIODRIVER", "dummy");
    RecordingSink sink;
    installUiSink(&sink);
    size_t peakKb = 0, baseKb = 0, heapBase = 0;
    std::atomic<size_t> heapPeak{0};
    for (auto _ : state) {
        MovieFile file;
        file.open(section);
        SoundTrackSet set;
        baseKb = statusKb("VmRSS:");
        // Starts the peak of the resident memory again from now.
        std::ofstream("/proc/self/clear_refs") << "5";
        heapBase = heapInUse();
        heapPeak = heapBase;
        std::atomic<bool> loading{true};
        std::thread sampler([&] {
            while (loading) {
                size_t now = heapInUse();
                if (now > heapPeak) heapPeak = now;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        bool ok = set.load(file, SoundLayout::V30, path("Hour.exe"));
        loading = false;
        sampler.join();
        peakKb = statusKb("VmHWM:");
        if (!ok || !set.hasNarration) state.SkipWithError("the section does not load");
        set.reset();
    }
    installUiSink(nullptr);
    state.counters["section_MB"] = double(QFileInfo(section).size()) / 1e6;
    state.counters["peak_rss_growth_MB"] = double(peakKb > baseKb ? peakKb - baseKb : 0) / 1e3;
    state.counters["peak_heap_growth_kB"] = double(heapPeak.load() - heapBase) / 1e3;
}

} // namespace

BENCHMARK(BM_MixFiveSlotsNative)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixFiveSlotsConverted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneHourNarrationStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneHourNarrationLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nA mix iteration renders one output block of %u frames (%.2f blocks per second of audio);\n"
                "the processor time per second of audio is 1 / audio_s_per_s.\n",
                unsigned(audio::kOutputFrames), double(audio::kOutputRate) / audio::kOutputFrames);
    return 0;
}
