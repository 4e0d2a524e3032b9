#pragma once
// Sequential access to the PCM samples of a WAV file (a RIFF file of form type "WAVE"). The chunk
// navigation is our own and reads the file through a small buffer; every size stored in the file
// is checked against what the file holds, so a damaged file reads short, never beyond its end.
#include "platform/files.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace zp {

// The PCM format of a WAV file: the 16 bytes of its "fmt " chunk and a zero extra-size field.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

class WaveFileReader {
public:
    // Result codes of lastError(); 0 after success.
    static constexpr uint32_t kNoMemory = 258;      // the format could not be allocated
    static constexpr uint32_t kCannotOpen = 259;    // the file could not be opened
    static constexpr uint32_t kCannotRead = 261;    // a short read, or a format that cannot be played
    static constexpr uint32_t kCannotSeek = 263;    // seeking within the file failed
    static constexpr uint32_t kChunkNotFound = 265; // a chunk searched for is not in the file
    static constexpr uint32_t kInvalidFile = 272;   // not a RIFF file of form type "WAVE"

    WaveFileReader() = default;
    ~WaveFileReader() { close(); }
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    // Opens the file and positions the reader at the start of the sound data. A file without a
    // "data" chunk opens with no sound data (lastError() then tells kChunkNotFound).
    bool open(const QString& path);
    // Copies min(count, remaining()) bytes of sound data; 0 on error.
    uint32_t read(void* buffer, uint32_t count);
    // Moves to a byte offset within the sound data, rounded down to a whole sample frame and
    // limited to the end of the data.
    bool seekData(uint32_t offset);
    // The sample value of silence: 128 for 8 bits per sample, else 0 (0 too without a format).
    uint8_t silenceByte() const;
    // Releases the format and closes the file; the figures stay readable.
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    const WaveFormat* format() const { return m_format ? &*m_format : nullptr; }
    uint32_t lastError() const { return m_lastError; }
    uint32_t durationMs() const { return m_durationMs; }
    uint32_t dataSize() const { return m_dataSize; }
    uint32_t channels() const { return m_channels; }
    uint32_t bitsPerSample() const { return m_bitsPerSample; }
    uint32_t samplesPerSec() const { return m_samplesPerSec; }
    uint32_t bytesPerSec() const { return m_bytesPerSec; }
    uint32_t position() const { return m_position; }
    uint32_t remaining() const { return m_remaining; }

private:
    struct Chunk {
        uint32_t id = 0;
        uint32_t size = 0;
        uint64_t dataOffset = 0; // file offset of the chunk's first data byte
    };

    bool fail(uint32_t code);
    // Reads n bytes at a file offset through the buffer; returns the bytes delivered.
    size_t readAt(uint64_t offset, void* out, size_t n);
    // Walks the chunks from offset `from` up to `end` and finds the first one with the id.
    bool findChunk(uint32_t id, uint64_t from, uint64_t end, Chunk& found);
    uint64_t riffEnd() const;
    // Bytes of one sample frame, never 0 while a format is loaded.
    uint32_t frameBytes() const;

    ReadOnlyFile m_file;
    uint64_t m_fileSize = 0;
    std::vector<uint8_t> m_buffer; // the I/O buffer: file bytes [m_bufferStart, + m_bufferLength)
    uint64_t m_bufferStart = 0;
    size_t m_bufferLength = 0;

    std::optional<WaveFormat> m_format;
    uint32_t m_lastError = 0;
    Chunk m_riffChunk, m_fmtChunk, m_dataChunk;
    bool m_haveData = false;
    uint32_t m_durationMs = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_channels = 0;
    uint32_t m_bitsPerSample = 0;
    uint32_t m_samplesPerSec = 0;
    uint32_t m_bytesPerSec = 0;
    uint32_t m_position = 0;
    uint32_t m_remaining = 0;
};

} // namespace zp
