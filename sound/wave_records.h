#pragma once
// The fixed records of WAV files, each described once for the readers of WAV files and GSM
// blocks and for the writers of WAV headers: chunk headers, the PCM format of a "fmt " chunk, the
// canonical 44-byte header of a PCM WAV file, and the sizes a GSM block stores after its header.
#include "platform/bytes.h"
#include "sound/wave_file_reader.h"

#include <cstdint>

namespace zp {

constexpr uint32_t fourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}

constexpr uint32_t kRiffId = fourCC("RIFF");
constexpr uint32_t kWaveForm = fourCC("WAVE");
constexpr uint32_t kFormatId = fourCC("fmt ");
constexpr uint32_t kDataId = fourCC("data");

// The id and size of a chunk; its data follows (with a pad byte after an odd size).
struct RiffChunkHeader {
    uint32_t id = 0;
    uint32_t size = 0;
};

template <class Io, RecordOf<RiffChunkHeader> R> constexpr void fields(Io& io, R& c) {
    io.u32(c.id);
    io.u32(c.size);
}

// The 16 bytes of PCM format at the start of a "fmt " chunk (an extended format's extra size is not
// part of them).
template <class Io, RecordOf<WaveFormat> R> constexpr void fields(Io& io, R& f) {
    io.u16(f.formatTag);
    io.u16(f.channels);
    io.u32(f.samplesPerSec);
    io.u32(f.avgBytesPerSec);
    io.u16(f.blockAlign);
    io.u16(f.bitsPerSample);
}
static_assert(storedSize<WaveFormat>() == 16);

// The canonical header of a PCM WAV file: the RIFF chunk of form "WAVE" holding a 16-byte "fmt "
// chunk and the header of the "data" chunk, whose samples follow.
struct CanonicalWaveHeader {
    RiffChunkHeader riff{kRiffId, 0};
    uint32_t form = kWaveForm;
    RiffChunkHeader format{kFormatId, storedSize<WaveFormat>()};
    WaveFormat pcm;
    RiffChunkHeader data{kDataId, 0};

    // The header of dataSize bytes of samples (the RIFF size covers the rest of the header too).
    static constexpr CanonicalWaveHeader of(const WaveFormat& pcm, uint32_t dataSize);
};

template <class Io, RecordOf<CanonicalWaveHeader> R> constexpr void fields(Io& io, R& h) {
    fields(io, h.riff);
    io.u32(h.form);
    fields(io, h.format);
    fields(io, h.pcm);
    fields(io, h.data);
}
static_assert(storedSize<CanonicalWaveHeader>() == 44);

constexpr CanonicalWaveHeader CanonicalWaveHeader::of(const WaveFormat& pcm, uint32_t dataSize) {
    CanonicalWaveHeader h;
    h.pcm = pcm;
    h.data.size = dataSize;
    h.riff.size = dataSize + uint32_t(storedSize<CanonicalWaveHeader>() - storedSize<RiffChunkHeader>());
    return h;
}

// What a GSM block stores between its WAV header and its frames.
struct GsmFrameSizes {
    uint32_t unused = 0;
    uint32_t frameBytes = 0; // bytes of 33-byte frames
};

template <class Io, RecordOf<GsmFrameSizes> R> constexpr void fields(Io& io, R& s) {
    io.u32(s.unused);
    io.u32(s.frameBytes);
}

} // namespace zp
