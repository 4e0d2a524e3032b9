#include "sound/wave_file_reader.h"

#include "platform/bytes.h"
#include "sound/wave_records.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zp {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

constexpr uint16_t kFormatPcm = 1;

} // namespace

bool WaveFileReader::fail(uint32_t code) {
    close();
    m_lastError = code;
    return false;
}

bool WaveFileReader::open(const QString& path) {
    close();
    // A reader describes one file: nothing of a file read before stays.
    m_lastError = 0;
    m_riffChunk = m_fmtChunk = m_dataChunk = Chunk{};
    m_haveData = false;
    m_durationMs = m_dataSize = m_channels = m_bitsPerSample = m_samplesPerSec = m_bytesPerSec = 0;
    m_position = m_remaining = 0;

    // A FIFO, a folder or a device is refused without waiting.
    if (!m_file.open(path)) return fail(kCannotOpen);
    m_fileSize = m_file.size();
    try {
        m_buffer.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory);
    }

    // The outer chunk: "RIFF", its size and the form type.
    constexpr size_t kChunkHeader = storedSize<RiffChunkHeader>();
    uint8_t head[kChunkHeader + 4];
    size_t got = readAt(0, head, sizeof head);
    if (got < kChunkHeader) return fail(kChunkNotFound);
    ByteReader riff(head, got);
    RiffChunkHeader outer;
    fields(riff, outer);
    m_riffChunk.id = outer.id;
    m_riffChunk.size = outer.size;
    m_riffChunk.dataOffset = kChunkHeader;
    if (m_riffChunk.id != kRiffId) return fail(kInvalidFile);
    if (got < sizeof head) return fail(kChunkNotFound);
    if (riff.u32() != kWaveForm) return fail(kInvalidFile);

    if (!findChunk(kFormatId, m_riffChunk.dataOffset + 4, riffEnd(), m_fmtChunk)) return fail(kChunkNotFound);
    // Only the first 16 bytes of a longer (extended) format are used.
    uint8_t fmt[storedSize<WaveFormat>()];
    if (m_fmtChunk.size < sizeof fmt || readAt(m_fmtChunk.dataOffset, fmt, sizeof fmt) < sizeof fmt)
        return fail(kCannotRead);
    WaveFormat format = readFields<WaveFormat>(fmt, sizeof fmt);
    format.extraSize = 0;
    if (format.formatTag != kFormatPcm) return fail(kCannotRead);
    m_format = format;
    m_channels = format.channels;
    m_bitsPerSample = format.bitsPerSample;
    m_samplesPerSec = format.samplesPerSec;
    // The average-bytes field of the file is not used.
    uint64_t bytesPerSec = uint64_t(m_bitsPerSample / 8) * m_channels * m_samplesPerSec;
    // Four bits or fewer cannot be played; nor can a format whose rate in bytes is 0 (no channels,
    // rate 0, fewer than 8 bits) or does not fit 32 bits.
    if (m_bitsPerSample <= 4 || bytesPerSec == 0 || bytesPerSec > UINT32_MAX) return fail(kCannotRead);
    m_bytesPerSec = uint32_t(bytesPerSec);

    // A missing "data" chunk leaves the reader open without sound data.
    seekData(0);
    double ms = double(m_dataSize) / double(m_bytesPerSec) * 1000.0;
    m_durationMs = ms >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(ms);
    m_remaining = m_dataSize - m_position;
    return true;
}

bool WaveFileReader::seekData(uint32_t offset) {
    if (!isOpen() || !m_format) {
        m_lastError = kCannotSeek;
        return false;
    }
    // The chunk list of an open file does not change: the "data" chunk is searched once.
    if (!m_haveData) {
        if (!findChunk(kDataId, m_riffChunk.dataOffset + 4, riffEnd(), m_dataChunk)) {
            m_lastError = kChunkNotFound;
            return false;
        }
        m_haveData = true;
    }
    // A chunk that claims more than the file holds (a file cut in its data, or one written to a
    // stream before its sizes were known) ends with the file.
    uint64_t held = m_fileSize > m_dataChunk.dataOffset ? m_fileSize - m_dataChunk.dataOffset : 0;
    m_dataSize = uint32_t(std::min<uint64_t>(m_dataChunk.size, held));
    // Rounded down to a whole sample frame, so that a position never falls between the bytes of a
    // sample or between the channels of a frame.
    uint32_t frame = frameBytes();
    offset = std::min(offset, m_dataSize);
    offset -= offset % frame;
    m_position = offset;
    m_remaining = m_dataSize - offset;
    m_lastError = 0;
    return true;
}

uint32_t WaveFileReader::read(void* buffer, uint32_t count) {
    if (!isOpen() || (!buffer && count)) {
        m_lastError = kCannotRead;
        return 0;
    }
    m_lastError = 0;
    uint32_t n = std::min(count, m_remaining);
    if (n == 0) return 0;
    if (readAt(m_dataChunk.dataOffset + m_position, buffer, n) < n) {
        // The file has become shorter than when it was opened, or cannot be read.
        m_lastError = kCannotRead;
        return 0;
    }
    m_position += n;
    m_remaining -= n;
    return n;
}

uint8_t WaveFileReader::silenceByte() const {
    return m_format && m_format->bitsPerSample == 8 ? 128 : 0;
}

void WaveFileReader::close() {
    m_format.reset();
    m_file.close();
    m_haveData = false;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_bufferStart = 0;
    m_bufferLength = 0;
}

size_t WaveFileReader::readAt(uint64_t offset, void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    if (!m_file.isOpen() || n == 0) return 0;
    size_t done = 0;
    while (done < n) {
        uint64_t at = offset + done;
        if (at >= m_bufferStart && at < m_bufferStart + m_bufferLength) {
            size_t from = size_t(at - m_bufferStart);
            size_t take = std::min(n - done, m_bufferLength - from);
            std::memcpy(dst + done, m_buffer.data() + from, take);
            done += take;
            continue;
        }
        if (n - done >= m_buffer.size()) {
            // Large reads go straight to the caller's memory.
            done += m_file.readAt(at, dst + done, n - done);
            break;
        }
        m_bufferStart = at;
        m_bufferLength = m_file.readAt(at, m_buffer.data(), m_buffer.size());
        if (m_bufferLength == 0) break;
    }
    return done;
}

bool WaveFileReader::findChunk(uint32_t id, uint64_t from, uint64_t end, Chunk& found) {
    // Each step moves past at least a chunk header, so the walk ends within the file.
    uint64_t pos = from;
    while (pos < end && pos + 8 <= m_fileSize) {
        uint8_t head[storedSize<RiffChunkHeader>()];
        if (readAt(pos, head, sizeof head) < sizeof head) return false;
        const RiffChunkHeader chunk = readFields<RiffChunkHeader>(head, sizeof head);
        const uint32_t size = chunk.size;
        if (chunk.id == id) {
            found.id = id;
            found.size = size;
            found.dataOffset = pos + 8;
            return true;
        }
        // Chunks of odd size are followed by a pad byte.
        pos += 8 + uint64_t(size) + (size & 1);
    }
    return false;
}

uint64_t WaveFileReader::riffEnd() const {
    return std::min<uint64_t>(m_riffChunk.dataOffset + m_riffChunk.size, m_fileSize);
}

uint32_t WaveFileReader::frameBytes() const {
    uint32_t frame = (m_bitsPerSample / 8) * m_channels;
    return frame ? frame : 1;
}

} // namespace zp
