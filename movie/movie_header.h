#pragma once
// The 268-byte header at the start of every movie, and the format version it gives.
#include "platform/bytes.h"

#include <QString>
#include <array>
#include <cstdint>

namespace zp {

struct MovieHeader {
    static constexpr size_t kSize = 268;

    char signature[50] = {};
    char producer[50] = {};
    char created[50] = {};
    char description[100] = {};
    uint8_t padding[2] = {};
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    uint8_t reserved[8] = {};

    static MovieHeader fromBytes(const uint8_t* bytes);
    std::array<uint8_t, kSize> toBytes() const;

    // "%d.%d" of the two version fields read as a double: 1 and 50 give 1.5.
    double version() const;
    // The signature test: "Zephra" (6 bytes), "Compact" or "Didevoz" (7 bytes).
    bool signatureAccepted() const;

    QString signatureText() const;
    QString producerText() const;
    QString createdText() const;
    QString descriptionText() const;
};

template <class Io, RecordOf<MovieHeader> R> constexpr void fields(Io& io, R& h) {
    io.bytes(h.signature, sizeof h.signature);
    io.bytes(h.producer, sizeof h.producer);
    io.bytes(h.created, sizeof h.created);
    io.bytes(h.description, sizeof h.description);
    io.bytes(h.padding, sizeof h.padding);
    io.i32(h.versionMajor);
    io.i32(h.versionMinor);
    io.bytes(h.reserved, sizeof h.reserved);
}
static_assert(storedSize<MovieHeader>() == MovieHeader::kSize);

// The version of a text "%d.%d", read like the C library's strtod in the C locale (the longest
// prefix that is a number; none gives 0).
double versionFromFields(int32_t major, int32_t minor);

// The version this program plays up to.
double programVersion();

// The signature test on the first bytes of a header: "Zephra" (6 bytes), "Compact" or "Didevoz"
// (7 bytes).
bool signatureAccepted(const uint8_t* bytes, size_t size);
// The file begins with a movie header (a bare movie); anything else is read as a program file
// that carries a movie behind it.
bool isBareMovie(const QString& path);

} // namespace zp
