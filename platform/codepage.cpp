#include "platform/codepage.h"

#include <cstdint>
#include <iconv.h>
#include <mutex>
#include <string>
#include <vector>

namespace zp {
namespace {

// iconv descriptors are not re-entrant; one per direction, used under a lock.
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
};

Converter& decoder() {
    static Converter c("UTF-8", "CP949");
    return c;
}
Converter& encoder() {
    static Converter c("CP949", "UTF-8");
    return c;
}

// One call over the bytes from the initial state: whether all of them converted, and how many bytes
// of out they made.
bool convertAll(iconv_t cd, std::string_view bytes, std::vector<char>& out, size_t* made) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1) && inLeft == 0;
    *made = size_t(o - out.data());
    return ok;
}

// The bytes of the character at `at`: a lead byte (0x81 to 0xFE) with the byte after it, or one.
size_t characterBytes(std::string_view bytes, size_t at) {
    const auto b = uint8_t(bytes[at]);
    return b >= 0x81 && b <= 0xFE && at + 1 < bytes.size() ? 2 : 1;
}

// Whether b may follow a lead byte.
bool isTrailByte(uint8_t b) {
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

} // namespace

QString fromCp949(std::string_view bytes) {
    size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    if (bytes.empty()) return {};
    Converter& c = decoder();
    if (c.cd == iconv_t(-1)) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    std::lock_guard guard(c.lock);
    std::vector<char> out(bytes.size() * 3 + 8);
    size_t made = 0;
    if (convertAll(c.cd, bytes, out, &made)) return QString::fromUtf8(out.data(), qsizetype(made));
    // Some bytes do not decode. Where the converter stops on them differs (before a bad byte, or
    // after a well-formed pair that has no character), so the text goes one character at a time.
    // One that does not convert is a replacement character: for both bytes of a well-formed pair,
    // otherwise for one byte, the next then read as the start of a character.
    std::string utf8;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = characterBytes(bytes, at);
        if (convertAll(c.cd, bytes.substr(at, length), out, &made)) {
            utf8.append(out.data(), made);
            at += length;
        } else {
            utf8 += "\xEF\xBF\xBD";
            at += length == 2 && isTrailByte(uint8_t(bytes[at + 1])) ? 2 : 1;
        }
    }
    return QString::fromStdString(utf8);
}

QByteArray toCp949(const QString& text) {
    if (text.isEmpty()) return {};
    Converter& c = encoder();
    if (c.cd == iconv_t(-1)) return text.toLatin1();
    std::lock_guard guard(c.lock);
    QByteArray result;
    for (QChar ch : text) {
        // Per character, so that one that has no code leaves the rest intact.
        QByteArray u = QString(ch).toUtf8();
        if (ch.isSurrogate()) {
            result += '?';
            continue;
        }
        char buf[8];
        char* in = u.data();
        size_t inLeft = size_t(u.size());
        char* o = buf;
        size_t outLeft = sizeof buf;
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(c.cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            result += '?';
            continue;
        }
        result.append(buf, o - buf);
    }
    return result;
}

} // namespace zp
