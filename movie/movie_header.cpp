/*
 * Converts the movie header between its stored bytes and the struct, both ways through the one
 * field list so that the layouts cannot drift apart, and derives from it the version number and
 * whether the signature is accepted.
 */
#include "movie/movie_header.h"

#include "platform/bytes.h"
#include "platform/codepage.h"

#include <QFile>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zp {

MovieHeader MovieHeader::fromBytes(const uint8_t* b) {
    return readFields<MovieHeader>(b, kSize);
}

std::array<uint8_t, MovieHeader::kSize> MovieHeader::toBytes() const {
    return fieldArray<kSize>(*this);
}

// The minor field acts as decimal digits, not as a counter: 1 and 5 give 1.5, as do 1 and 50,
// while 1 and 10 give 1.1, which compares lower.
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

bool signatureAccepted(const uint8_t* bytes, size_t size) {
    // The size is tested first, so a file shorter than the prefix is refused without reading past
    // its bytes.
    auto begins = [&](const char* s, size_t n) { return size >= n && std::memcmp(bytes, s, n) == 0; };
    return begins("Zephra", 6) || begins("Compact", 7) || begins("Didevoz", 7);
}

bool MovieHeader::signatureAccepted() const {
    return zp::signatureAccepted(reinterpret_cast<const uint8_t*>(signature), sizeof signature);
}

bool isBareMovie(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same answer as one without a signature.
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(7);
    return signatureAccepted(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()));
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
