#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>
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

} // namespace

QString fromCp949(std::string_view bytes) {
    size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    if (bytes.empty()) return {};
    Converter& c = decoder();
    if (c.cd == iconv_t(-1)) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    std::lock_guard guard(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> out(bytes.size() * 3 + 8);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    QString result;
    while (inLeft > 0) {
        size_t r = iconv(c.cd, &in, &inLeft, &o, &outLeft);
        if (r == size_t(-1)) {
            if (errno == E2BIG) break; // cannot happen: three bytes out per byte in is enough
            // An invalid or cut sequence: flush what decoded, put a replacement, skip one byte.
            result += QString::fromUtf8(out.data(), o - out.data());
            result += QChar(0xFFFD);
            o = out.data();
            outLeft = out.size();
            ++in;
            --inLeft;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    result += QString::fromUtf8(out.data(), o - out.data());
    return result;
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
