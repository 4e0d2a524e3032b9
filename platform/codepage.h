#pragma once
// Conversions between the Korean ANSI code page (949) that movies store and the texts of the screen.
#include <QByteArray>
#include <QString>
#include <string_view>

namespace zp {

// Decodes code page 949 bytes up to the first NUL (or the end); bytes that do not decode become U+FFFD.
QString fromCp949(std::string_view bytes);
inline QString fromCp949(const char* data, size_t maxLen) {
    size_t n = 0;
    while (n < maxLen && data[n])
        ++n;
    return fromCp949(std::string_view(data, n));
}
// Encodes to code page 949; characters it cannot hold become '?'.
QByteArray toCp949(const QString& text);

} // namespace zp
