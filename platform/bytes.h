#pragma once
// Little-endian access to raw bytes and a bounded reader over a memory range.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zp {

inline uint16_t le16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t le32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline int32_t le32s(const void* p) {
    return int32_t(le32(p));
}
inline float lef32(const void* p) {
    uint32_t u = le32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline void put16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void put32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}
inline void appendLe32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Reads from a memory range; everything past the end reads as zeros and marks the reader short.
class ByteReader {
public:
    ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

    size_t read(void* out, size_t n) {
        size_t avail = remaining();
        size_t take = n < avail ? n : avail;
        if (take) std::memcpy(out, m_data + m_pos, take);
        if (take < n) {
            std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
            m_short = true;
        }
        m_pos += take;
        return take;
    }
    uint32_t u32() {
        uint8_t b[4];
        read(b, 4);
        return le32(b);
    }
    int32_t i32() { return int32_t(u32()); }
    uint16_t u16() {
        uint8_t b[2];
        read(b, 2);
        return le16(b);
    }
    void skip(size_t n) {
        size_t avail = remaining();
        if (n > avail) {
            m_short = true;
            n = avail;
        }
        m_pos += n;
    }
    const uint8_t* here() const { return m_data + m_pos; }
    size_t pos() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_size - m_pos; }
    bool isShort() const { return m_short; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_short = false;
};

} // namespace zp
