/*
 * Reads a movie file at a position that advances with each read, out of a mapping when there is
 * one and otherwise by direct reads through a read-ahead buffer. The calls share the position, the
 * readable end and the short flag: a request past the end delivers what is left and sets the flag
 * instead of raising an error, so a run of fields can be read first and isShort() tested once.
 * open() starts this state afresh.
 */
#include "movie/movie_file.h"

#include "platform/bytes.h"

#include <algorithm>
#include <cstring>

namespace zp {

bool MovieFile::open(const QString& path) {
    close();
    if (!m_file.open(path)) return false;
    m_path = path;
    // Without this, a read at an offset still buffered from the previous file would be served that
    // file's bytes.
    m_aheadLength = 0;
    m_size = int64_t(m_file.size());
    m_end = m_size;
    m_pos = 0;
    m_short = false;
    m_map = FileMapping::map(m_file.descriptor(), uint64_t(m_size));
    m_checkedTo = m_size;
    return true;
}

void MovieFile::close() {
    // The position stays readable after the close: it tells where the last reader stopped.
    m_file.close();
    // Gives up only this object's share: whoever holds the pointer from mapping() keeps the bytes
    // after the close.
    m_map.reset();
}

std::shared_ptr<const FileMapping> MovieFile::mapping() {
    if (!m_map && m_file.isOpen()) {
        // The copy is made only when a caller asks for the mapping; if it holds less than the
        // readable range, the range shrinks to it.
        m_map = FileMapping::copy(m_file.descriptor(), uint64_t(m_size));
        m_checkedTo = m_map ? int64_t(m_map->size()) : 0;
        if (m_map && int64_t(m_map->size()) < m_end) m_end = int64_t(m_map->size());
    }
    return m_map;
}

void MovieFile::checkSize(uint64_t n) {
    if (!m_map || m_pos + int64_t(n) <= m_checkedTo) return;
    // Looked at again at most once for every span read, and whenever a read would pass the end.
    constexpr int64_t kSpan = 1 << 20;
    const int64_t now = int64_t(m_map->readableSize());
    if (now < m_end) m_end = now;
    if (now < m_size) {
        // Once the file has shrunk no further than its present size counts as checked, so a later
        // read beyond it measures again.
        m_checkedTo = now;
        return;
    }
    m_checkedTo = std::min<int64_t>(now, m_pos + int64_t(n) + kSpan);
}

void MovieFile::checkSizeNow() {
    if (!m_map) return;
    const int64_t now = int64_t(m_map->readableSize());
    if (now < m_end) m_end = now;
    if (now < m_checkedTo) m_checkedTo = now;
}

uint64_t MovieFile::blockInPlace(uint64_t n, uint64_t* offset) {
    checkSize(n);
    *offset = uint64_t(m_pos);
    uint64_t avail = remaining();
    uint64_t take = n < avail ? n : avail;
    // Without a mapping nothing can be read in place, so the whole block counts as cut and the
    // position goes to the end.
    if (!m_map) take = 0;
    m_pos += int64_t(take);
    if (take < n) {
        m_short = true;
        if (m_pos < m_end) m_pos = m_end;
    }
    return take;
}

void MovieFile::setEnd(int64_t end) {
    m_end = end < 0 ? 0 : (end > m_size ? m_size : end);
}

void MovieFile::skip(uint64_t n) {
    uint64_t avail = remaining();
    if (n > avail) {
        m_short = true;
        m_pos = m_pos > m_end ? m_pos : m_end;
        return;
    }
    m_pos += int64_t(n);
}

size_t MovieFile::readDirect(uint8_t* dst, size_t want) {
    size_t done = 0;
    while (m_file.isOpen() && done < want) {
        size_t piece = want - done < kPiece ? want - done : kPiece;
        size_t got = m_file.readAt(uint64_t(m_pos), dst + done, piece);
        done += got;
        m_pos += int64_t(got);
        if (got < piece) break;
    }
    return done;
}

size_t MovieFile::read(void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    checkSize(n);
    size_t want = n;
    uint64_t avail = remaining();
    if (want > avail) want = size_t(avail);
    size_t done = 0;
    if (m_map && m_file.isOpen()) {
        if (want) std::memcpy(dst, m_map->data() + m_pos, want);
        m_pos += int64_t(want);
        done = want;
        want = 0;
    }
    // Serve what the read-ahead holds at the position.
    if (m_pos >= m_aheadPos && m_pos < m_aheadPos + int64_t(m_aheadLength)) {
        size_t offset = size_t(m_pos - m_aheadPos);
        size_t take = std::min(want, m_aheadLength - offset);
        std::memcpy(dst, m_ahead.data() + offset, take);
        done = take;
        m_pos += int64_t(take);
    }
    if (want && done < want) {
        size_t rest = want - done;
        if (rest >= kAhead / 4 || !m_file.isOpen()) {
            done += readDirect(dst + done, rest);
        } else {
            // Refill the read-ahead, never past the readable range; the buffer is no larger than
            // the file.
            size_t fill = size_t(std::min<uint64_t>(kAhead, remaining()));
            if (m_ahead.size() < fill) m_ahead.resize(size_t(std::min<int64_t>(int64_t(kAhead), m_size)));
            // readDirect moves the position by all it fetched, so it is put back and then advanced
            // only by what the caller takes: a 4-byte read at 1000 leaves it at 1004, with the
            // buffer starting at 1000.
            int64_t start = m_pos;
            size_t got = readDirect(m_ahead.data(), fill);
            m_pos = start;
            m_aheadPos = start;
            m_aheadLength = got;
            size_t take = std::min(rest, got);
            std::memcpy(dst + done, m_ahead.data(), take);
            done += take;
            m_pos += int64_t(take);
        }
    }
    if (done < n) {
        std::memset(dst + done, 0, n - done);
        m_short = true;
    }
    return done;
}

uint32_t MovieFile::u32() {
    uint8_t b[4];
    read(b, 4);
    return le32(b);
}

uint16_t MovieFile::u16() {
    uint8_t b[2];
    read(b, 2);
    return le16(b);
}

std::vector<uint8_t> MovieFile::readBlock(uint64_t n) {
    uint64_t avail = remaining();
    size_t take = size_t(n < avail ? n : avail);
    std::vector<uint8_t> buf(take);
    // read() may find the file shrunk and deliver less than asked; the resize then drops the zeros
    // it filled in.
    size_t got = take ? read(buf.data(), take) : 0;
    buf.resize(got);
    if (got < n) m_short = true;
    return buf;
}

} // namespace zp
