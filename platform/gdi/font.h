#pragma once
// Fonts: the LOGFONTA record as movies store it, and the QFont made from it.
//
// The font of a LOGFONTA:
// - face: the face name (code page 949), resolved by the substitutions of platform/fonts.h; an empty
//   name takes 굴림 for the Hangul character set (129) and MS Sans Serif otherwise;
// - height: negative, the character height (the em) in pixels; positive, the cell height (ascent
//   plus descent) in pixels; 0, a character height of kDefaultCharHeight. Heights are kept within
//   1 .. kMaxFontPixels;
// - width: 0 the face's own; otherwise the face stretched so that its average character width is
//   about that many pixels;
// - weight: 0 normal (400), else 1 .. 1000 as given; italic, underline and strike-out when non-zero.
// Escapement and orientation (rotated text), the precisions, the quality and the pitch are not
// used. Text is drawn without antialiasing, with full hinting and without kerning, as the screens
// the movies were made on drew it: every character at a whole-pixel advance.
#include "platform/bytes.h"

#include <QFont>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zp::gdi {

struct LOGFONTA {
    static constexpr size_t kSize = 60;
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::array<char, 32> lfFaceName{}; // code page 949, NUL-terminated (not always: 32 bytes at most)

    // The 60 bytes, little-endian.
    static LOGFONTA fromBytes(const uint8_t* b);
    void toBytes(uint8_t* b) const;
    // The face name decoded (up to its NUL, or all 32 bytes).
    QString faceName() const;
    bool operator==(const LOGFONTA&) const = default;
};

// The 60 stored bytes of a LOGFONTA.
template <class Io, RecordOf<LOGFONTA> R> constexpr void fields(Io& io, R& f) {
    io.i32(f.lfHeight);
    io.i32(f.lfWidth);
    io.i32(f.lfEscapement);
    io.i32(f.lfOrientation);
    io.i32(f.lfWeight);
    io.u8(f.lfItalic);
    io.u8(f.lfUnderline);
    io.u8(f.lfStrikeOut);
    io.u8(f.lfCharSet);
    io.u8(f.lfOutPrecision);
    io.u8(f.lfClipPrecision);
    io.u8(f.lfQuality);
    io.u8(f.lfPitchAndFamily);
    io.bytes(f.lfFaceName.data(), f.lfFaceName.size());
}
static_assert(storedSize<LOGFONTA>() == LOGFONTA::kSize);

constexpr uint8_t HANGUL_CHARSET = 129;
constexpr int kDefaultCharHeight = 12;
constexpr int kMaxFontPixels = 1024;

QFont createFontIndirect(const LOGFONTA& logFont);

} // namespace zp::gdi
