#pragma once
// The mixed sound output as the tests hear it: SDL's disk driver writes it to a file (16-bit
// stereo at the output rate), read back after the device is closed. Media come from sox and
// espeak-ng; the helpers compare the output with them sample for sample or by correlation.
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_output.h"
#include "tests/sound_test_media.h"

#include <QByteArray>
#include <QFile>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace zp::testaudio {

using namespace zp::testmedia;
using Samples = std::vector<int16_t>;

constexpr size_t kRate = audio::kOutputRate;
// One tick of the sound streams in output frames.
constexpr size_t kTickFrames = kRate * 80 / 1000;

inline Samples samplesOf(const Bytes& raw) {
    Samples s(raw.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8)));
    return s;
}

// The next opening of the sound output writes to a new file of this name.
class DiskCapture {
public:
    explicit DiskCapture(const QString& name) : m_path(scratch(name + ".out.raw")) {
        QFile::remove(m_path);
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_path));
        qunsetenv("SDL_DISKAUDIODELAY");
    }
    // The output, interleaved stereo; read once every device is closed.
    Samples samples() const { return samplesOf(writer::readFile(m_path)); }

private:
    QString m_path;
};

inline void useDummyOutput() {
    qputenv("SDL_AUDIODRIVER", "dummy");
}

// The output of the process while it lives; the one before comes back after.
class OutputChoice {
public:
    explicit OutputChoice(audio::OutputKind kind) : m_before(audio::outputKind()) { audio::useOutput(kind); }
    ~OutputChoice() { audio::useOutput(m_before); }
    OutputChoice(const OutputChoice&) = delete;
    OutputChoice& operator=(const OutputChoice&) = delete;

private:
    audio::OutputKind m_before;
};

// A WAV file made by sox from a synthesis, with the 16-bit samples of the file itself.
struct Media {
    QString path;
    Samples samples; // interleaved, in the file's channels, as stored
};

inline Media soxWave(const QString& name, int rate, int channels, int bits, const QStringList& synth) {
    Media m;
    m.path = scratch(name);
    QFile::remove(m.path);
    runTool("sox", QStringList{"-D", "-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b",
                               QString::number(bits), m.path, "synth"} +
                       synth);
    QString raw = scratch(name + ".s16");
    runTool("sox", {m.path, "-b", "16", "-e", "signed-integer", "-t", "raw", raw});
    m.samples = samplesOf(writer::readFile(raw));
    return m;
}

// The file converted by sox to 16-bit samples at the output rate, one channel.
inline Samples reference(const QString& wav, const QString& name) {
    QString raw = scratch(name + ".ref.raw");
    runTool("sox", {wav, "-r", QString::number(kRate), "-c", "1", "-b", "16", "-e", "signed-integer", "-t",
                    "raw", raw});
    return samplesOf(writer::readFile(raw));
}

inline Samples leftChannel(const Samples& stereo) {
    Samples l(stereo.size() / 2);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = stereo[2 * i];
    return l;
}

inline bool silentFrame(const Samples& s, size_t frame) {
    return s[2 * frame] == 0 && s[2 * frame + 1] == 0;
}

// Maximal runs [begin, end) of frames that are not silent, split where at least minGap silent
// frames lie between them.
inline std::vector<std::pair<size_t, size_t>> soundRuns(const Samples& s, size_t minGap) {
    std::vector<std::pair<size_t, size_t>> runs;
    size_t frames = s.size() / 2;
    size_t i = 0;
    while (i < frames) {
        while (i < frames && silentFrame(s, i))
            ++i;
        if (i == frames) break;
        size_t begin = i, end = i, silent = 0;
        for (; i < frames; ++i) {
            if (!silentFrame(s, i)) {
                end = i + 1;
                silent = 0;
            } else if (++silent >= minGap) {
                break;
            }
        }
        runs.push_back({begin, end});
    }
    return runs;
}

// Whether frames [at, at + count) of the output equal frames [from, from + count) of the source
// (both interleaved stereo).
inline bool sameFrames(const Samples& out, size_t at, const Samples& src, size_t from, size_t count) {
    if ((at + count) * 2 > out.size() || (from + count) * 2 > src.size()) return false;
    return std::equal(out.begin() + ptrdiff_t(at * 2), out.begin() + ptrdiff_t((at + count) * 2),
                      src.begin() + ptrdiff_t(from * 2));
}

// The first output frame from `start` on where the source's frames [from, from + 64) appear.
inline std::optional<size_t> findFrames(const Samples& out, size_t start, const Samples& src,
                                        size_t from = 0) {
    for (size_t at = start; (at + 64) * 2 <= out.size(); ++at)
        if (sameFrames(out, at, src, from, 64)) return at;
    return std::nullopt;
}

// Normalised correlation of a[ai, ai + n) with b[bi, bi + n) (one channel each).
inline double correlation(const Samples& a, size_t ai, const Samples& b, size_t bi, size_t n) {
    if (ai + n > a.size() || bi + n > b.size()) return 0;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = a[ai + i], y = b[bi + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The offset into b where a[ai, ai + n) matches best, searched in [lo, hi].
inline std::pair<size_t, double> bestMatch(const Samples& a, size_t ai, const Samples& b, size_t lo,
                                           size_t hi, size_t n) {
    size_t best = lo;
    double bestCorr = -2;
    for (size_t k = lo; k <= hi && k + n <= b.size(); ++k) {
        double c = correlation(a, ai, b, k, n);
        if (c > bestCorr) {
            bestCorr = c;
            best = k;
        }
    }
    return {best, bestCorr};
}

inline double rms(const Samples& s, size_t from, size_t n) {
    double sum = 0;
    for (size_t i = from; i < from + n && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

} // namespace zp::testaudio
