#include "sound/gsm_block.h"

#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "sound/wave_records.h"

#include <algorithm>
#include <cstring>
#include <gsm.h>

namespace zp {

namespace {

constexpr size_t kFrameBytes = 33;
constexpr size_t kFrameSamples = 160;
constexpr uint32_t kFramePcmBytes = kFrameSamples * 2;
constexpr size_t kFramesPerRead = 256;
constexpr int kTagAttempts = 100;

// Searches four bytes from the file's position, one byte further at each attempt; leaves the file
// just after the tag.
bool scanForTag(MovieFile& source, const char* tag) {
    for (int attempt = 0; attempt < kTagAttempts; ++attempt) {
        uint8_t b[4];
        if (source.read(b, 4) < 4) return false;
        if (std::memcmp(b, tag, 4) == 0) return true;
        source.seek(source.pos() - 3);
    }
    return false;
}

// The libgsm decoder state, released on every way out.
class GsmDecoder {
public:
    GsmDecoder() : m_state(gsm_create()) {}
    ~GsmDecoder() {
        if (m_state) gsm_destroy(m_state);
    }
    GsmDecoder(const GsmDecoder&) = delete;
    GsmDecoder& operator=(const GsmDecoder&) = delete;
    explicit operator bool() const { return m_state != nullptr; }
    // Decodes one frame into 16-bit little-endian samples. A frame without the signature nibble
    // is rejected by the decoder and comes out as silence.
    void decode(uint8_t* frame, uint8_t* pcm) {
        gsm_signal samples[kFrameSamples] = {};
        gsm_decode(m_state, frame, samples);
        for (size_t i = 0; i < kFrameSamples; ++i)
            put16(pcm + 2 * i, uint16_t(samples[i]));
    }

private:
    gsm m_state;
};

bool closeOutput(WaveOutputFile* output) {
    return output ? output->close() : true;
}

} // namespace

std::optional<GsmWaveHeader> readWaveHeader(MovieFile& source) {
    uint8_t riff[storedSize<RiffChunkHeader>() + 4];
    if (source.read(riff, sizeof riff) < sizeof riff) return std::nullopt;
    ByteReader head(riff, sizeof riff);
    RiffChunkHeader chunk;
    fields(head, chunk);
    if (chunk.id != kRiffId || head.u32() != kWaveForm) return std::nullopt;
    if (!scanForTag(source, "fmt ")) return std::nullopt;
    // The chunk size (not used) and the 16-byte format.
    uint8_t fmt[4 + storedSize<WaveFormat>()];
    if (source.read(fmt, sizeof fmt) < sizeof fmt) return std::nullopt;
    ByteReader in(fmt, sizeof fmt);
    in.skip(4);
    WaveFormat format;
    fields(in, format);
    GsmWaveHeader h;
    h.formatTag = format.formatTag;
    h.channels = format.channels;
    h.samplesPerSec = format.samplesPerSec;
    h.avgBytesPerSec = format.avgBytesPerSec;
    h.blockAlign = format.blockAlign;
    h.bitsPerSample = format.bitsPerSample;
    if (h.formatTag != 1) return std::nullopt;
    if (!scanForTag(source, "data")) return std::nullopt;
    uint8_t size[4];
    if (source.read(size, sizeof size) < sizeof size) return std::nullopt;
    h.dataSize = le32(size);
    return h;
}

bool writeWaveHeader(WaveOutputFile* output, uint32_t samplesPerSec, uint16_t bitsPerSample,
                     uint16_t channels, uint32_t dataSize) {
    if (!output) return true;
    WaveFormat pcm;
    pcm.formatTag = 1;
    pcm.channels = channels;
    pcm.samplesPerSec = samplesPerSec;
    pcm.avgBytesPerSec = uint32_t(channels) * 2u * samplesPerSec;
    pcm.blockAlign = uint16_t(channels * 2u);
    pcm.bitsPerSample = bitsPerSample;
    const std::vector<uint8_t> h = fieldBytes(CanonicalWaveHeader::of(pcm, dataSize));
    return output->write(h.data(), h.size());
}

bool convertGsmBlock(WaveOutputFile* output, MovieFile& source) {
    // An output that could not be created gets nothing; the block is still consumed.
    bool lost = output && !output->isOpen();
    if (lost) output = nullptr;
    GsmDecoder decoder;
    if (!decoder) {
        closeOutput(output);
        return false;
    }
    std::optional<GsmWaveHeader> header = readWaveHeader(source);
    if (!header || header->bitsPerSample != 16) {
        closeOutput(output);
        return false;
    }
    bool ok = writeWaveHeader(output, header->samplesPerSec, 16, header->channels, header->dataSize);

    uint8_t sizes[storedSize<GsmFrameSizes>()];
    bool whole = source.read(sizes, sizeof sizes) == sizeof sizes;
    uint32_t gsmSize = readFields<GsmFrameSizes>(sizes, sizeof sizes).frameBytes;
    // Only whole frames are read; the bytes of a partial last frame are left where they are.
    uint64_t frameCount = gsmSize / kFrameBytes;
    uint64_t dataSize = header->dataSize;
    uint64_t written = 0;
    uint8_t frames[kFramesPerRead * kFrameBytes];
    uint8_t pcm[kFramePcmBytes];
    for (uint64_t done = 0; whole && done < frameCount;) {
        size_t want = size_t(std::min<uint64_t>(frameCount - done, kFramesPerRead));
        size_t got = source.read(frames, want * kFrameBytes) / kFrameBytes;
        for (size_t i = 0; i < got; ++i, written += kFramePcmBytes) {
            // Samples past dataSize are dropped: the last frame is cut to fit.
            uint32_t chunk =
                written >= dataSize ? 0 : uint32_t(std::min<uint64_t>(dataSize - written, kFramePcmBytes));
            if (!output || !ok || chunk == 0) continue;
            decoder.decode(frames + i * kFrameBytes, pcm);
            ok = output->write(pcm, chunk);
        }
        done += got;
        if (got < want) whole = false;
    }
    bool closed = closeOutput(output);
    return whole && ok && closed && !lost;
}

bool convertGsmBlock(const QString& outputPath, MovieFile& source) {
    if (outputPath.isEmpty()) return convertGsmBlock(static_cast<WaveOutputFile*>(nullptr), source);
    WaveOutputFile output;
    output.create(outputPath);
    return convertGsmBlock(&output, source);
}

} // namespace zp
