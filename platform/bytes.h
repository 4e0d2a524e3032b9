#pragma once
// Little-endian access to raw bytes, and the stored records of movies described once.
//
// A fixed record is described by one function template that names its fields in stored order:
//
//     template <class Io, RecordOf<Thing> R> constexpr void fields(Io& io, R& r) {
//         io.i32(r.count);
//         io.zeros(4); // reserved
//         io.bytes(r.name, 32);
//     }
//
// The same description reads a record (ByteReader, R = Thing), writes one (ByteWriter, R = const
// Thing) and measures one at compile time (FieldLayout: storedSize, storedOffset; hence constexpr),
// so an offset is written down nowhere. A description may take a layout argument for records stored in
// several layouts, and may call the description of a nested record (fields(io, r.rect)).
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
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

// A record type T itself or const: readers fill a record, writers and measurers take a const one.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// Reads from a memory range; everything past the end reads as zeros and marks the reader short.
class ByteReader {
public:
    static constexpr bool kReads = true;

    ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

    size_t read(void* out, size_t n) {
        if (n <= remaining()) { // the usual case, kept short for the records of every frame
            std::memcpy(out, m_data + m_pos, n);
            m_pos += n;
            return n;
        }
        size_t take = remaining();
        if (take) std::memcpy(out, m_data + m_pos, take);
        std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
        m_short = true;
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

    // The fields of a record description.
    void u8(uint8_t& v) { read(&v, 1); }
    void u16(uint16_t& v) { v = u16(); }
    void u32(uint32_t& v) { v = u32(); }
    void i32(int32_t& v) { v = i32(); }
    void f32(float& v) {
        uint32_t u = u32();
        std::memcpy(&v, &u, 4);
    }
    void bytes(void* out, size_t n) { read(out, n); }
    void zeros(size_t n) { skip(n); } // reserved bytes: whatever they hold is not read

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

// Appends little-endian fields to a byte vector. Each field takes exactly its own type, so that a
// description that names a field with the wrong width or sign does not compile.
class ByteWriter {
public:
    static constexpr bool kReads = false;

    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void u8(std::same_as<uint8_t> auto v) { m_out.push_back(v); }
    void u16(std::same_as<uint16_t> auto v) {
        uint8_t b[2];
        put16(b, v);
        bytes(b, 2);
    }
    void u32(std::same_as<uint32_t> auto v) {
        uint8_t b[4];
        put32(b, v);
        bytes(b, 4);
    }
    void i32(std::same_as<int32_t> auto v) { u32(uint32_t(v)); }
    void f32(std::same_as<float> auto v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + n);
    }
    void zeros(size_t n) { m_out.insert(m_out.end(), n, uint8_t(0)); }

private:
    std::vector<uint8_t>& m_out;
};

// Walks a record description without bytes, at compile time: the stored size of the record and
// the offset of one field.
class FieldLayout {
public:
    static constexpr bool kReads = false;

    constexpr FieldLayout() = default;
    constexpr explicit FieldLayout(const void* field) : m_field(field) {}

    constexpr void u8(const uint8_t& v) { at(&v, 1); }
    constexpr void u16(const uint16_t& v) { at(&v, 2); }
    constexpr void u32(const uint32_t& v) { at(&v, 4); }
    constexpr void i32(const int32_t& v) { at(&v, 4); }
    constexpr void f32(const float& v) { at(&v, 4); }
    constexpr void bytes(const void* data, size_t n) { at(data, n); }
    constexpr void zeros(size_t n) { m_size += n; }

    constexpr size_t size() const { return m_size; }
    // The offset of the field asked for; the record's size when the description does not name it.
    constexpr size_t offset() const { return m_found ? m_offset : m_size; }

private:
    constexpr void at(const void* p, size_t n) {
        if (!m_found && p == m_field) {
            m_found = true;
            m_offset = m_size;
        }
        m_size += n;
    }

    const void* m_field = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    bool m_found = false;
};

// The bytes a record takes in the layout.
template <class T, class... Layout> constexpr size_t storedSize(Layout... layout) {
    const T record{};
    FieldLayout measure;
    fields(measure, record, layout...);
    return measure.size();
}

// Where a field of a record is stored in the layout.
template <class T, class M, class... Layout> constexpr size_t storedOffset(M T::*member, Layout... layout) {
    const T record{};
    FieldLayout measure(&(record.*member));
    fields(measure, record, layout...);
    return measure.offset();
}

// A record read from a memory range of the given size; fields past its end read as zeros.
template <class T, class... Layout> T readFields(const void* data, size_t size, Layout... layout) {
    T record{};
    ByteReader in(data, size);
    fields(in, record, layout...);
    return record;
}

// Appends a record in the layout.
template <class T, class... Layout>
void appendFields(std::vector<uint8_t>& out, const T& record, Layout... layout) {
    ByteWriter w(out);
    fields(w, record, layout...);
}

// A record in the layout, as bytes.
template <class T, class... Layout> std::vector<uint8_t> fieldBytes(const T& record, Layout... layout) {
    std::vector<uint8_t> out;
    appendFields(out, record, layout...);
    return out;
}

// A record in the layout, as the N bytes of a fixed-size record (zeros after a shorter layout).
template <size_t N, class T, class... Layout>
std::array<uint8_t, N> fieldArray(const T& record, Layout... layout) {
    std::array<uint8_t, N> out{};
    const std::vector<uint8_t> bytes = fieldBytes(record, layout...);
    std::memcpy(out.data(), bytes.data(), bytes.size() < N ? bytes.size() : N);
    return out;
}

} // namespace zp
