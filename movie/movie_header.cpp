#include "movie/movie_header.h"

#include "platform/bytes.h"
#include "platform/codepage.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zp {

MovieHeader MovieHeader::fromBytes(const uint8_t* b) {
    MovieHeader h;
    std::memcpy(h.signature, b, 50);
    std::memcpy(h.producer, b + 50, 50);
    std::memcpy(h.created, b + 100, 50);
    std::memcpy(h.description, b + 150, 100);
    std::memcpy(h.padding, b + 250, 2);
    h.versionMajor = le32s(b + 252);
    h.versionMinor = le32s(b + 256);
    std::memcpy(h.reserved, b + 260, 8);
    return h;
}

std::array<uint8_t, MovieHeader::kSize> MovieHeader::toBytes() const {
    std::array<uint8_t, kSize> b{};
    std::memcpy(b.data(), signature, 50);
    std::memcpy(b.data() + 50, producer, 50);
    std::memcpy(b.data() + 100, created, 50);
    std::memcpy(b.data() + 150, description, 100);
    std::memcpy(b.data() + 250, padding, 2);
    put32(b.data() + 252, uint32_t(versionMajor));
    put32(b.data() + 256, uint32_t(versionMinor));
    std::memcpy(b.data() + 260, reserved, 8);
    return b;
}

double versionFromFields(int32_t major, int32_t minor) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d.%d", major, minor);
    // Read as a C decimal number whatever the locale; "3.-5" reads as 3.
    double value = 0;
    std::from_chars(text, text + length, value);
    return value;
}

double MovieHeader::version() const {
    return versionFromFields(versionMajor, versionMinor);
}

double programVersion() {
    return versionFromFields(3, 0);
}

bool MovieHeader::signatureAccepted() const {
    return std::memcmp(signature, "Zephra", 6) == 0 || std::memcmp(signature, "Compact", 7) == 0 ||
           std::memcmp(signature, "Didevoz", 7) == 0;
}

QString MovieHeader::signatureText() const {
    return fromCp949(signature, sizeof signature);
}
QString MovieHeader::producerText() const {
    return fromCp949(producer, sizeof producer);
}
QString MovieHeader::createdText() const {
    return fromCp949(created, sizeof created);
}
QString MovieHeader::descriptionText() const {
    return fromCp949(description, sizeof description);
}

} // namespace zp
