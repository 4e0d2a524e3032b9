#pragma once
// DrawText: the text layout of the drawing layer, in one place.
//
// Layout, in the context's font (font.h):
// - Lines: without DT_SINGLELINE the text is broken at CR LF, at a lone CR and at a lone LF; a
//   break at the very end starts an empty last line, and an empty text is one empty line.
// - Widths: each character advances by its whole-pixel width in the font (no kerning between
//   characters); with DT_EXPANDTABS a tab advances to the next multiple of eight average character
//   widths from the line's start.
// - DT_WORDBREAK: a line is broken before the word that would make it wider than the rectangle;
//   words are separated by spaces and tabs, and the spaces at a break belong to neither line. A
//   word wider than the whole line stays in one piece on a line of its own, unless DT_EDITCONTROL
//   is given: then it is broken after its last character that fits (at least one character per
//   line).
// - Without DT_NOPREFIX an ampersand underlines the character after it and "&&" is one ampersand.
// - Every line is as high as the font's cell (ascent plus descent).
// Drawing:
// - Each line is left-aligned, centred (DT_CENTER: left + (width - line width) / 2) or
//   right-aligned (DT_RIGHT) in the rectangle; lines stand from the rectangle's top, one under the
//   other. DT_SINGLELINE with DT_VCENTER or DT_BOTTOM places its one line in the middle or at the
//   bottom.
// - The text colour paints the glyphs (no antialiasing: a pixel is the text colour or untouched);
//   in the OPAQUE background mode each line's extent is filled with the background colour first.
// - Output is clipped to the rectangle unless DT_NOCLIP is given; with DT_EDITCONTROL a last line
//   that the rectangle shows only in part is not drawn.
// - DT_CALCRECT draws nothing: the rectangle keeps its left and top and takes the width of the
//   widest line and the height of all lines.
// The return value is the height of the laid-out text (0 when nothing could be laid out: no
// bitmap is needed for measuring, but drawing needs one the drawing layer paints on).
#include "platform/gdi/dc.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zp::gdi {

constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_EXPANDTABS = 0x0040;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_NOPREFIX = 0x0800;
constexpr uint32_t DT_EDITCONTROL = 0x2000;

struct TextLine {
    qsizetype start = 0;  // into TextLayout::text
    qsizetype length = 0; // characters (UTF-16 units) shown on the line
    int64_t width = 0;    // pixels
};

struct TextLayout {
    QString text;                      // the text as shown: prefix ampersands removed
    std::vector<qsizetype> underlined; // positions in text of the characters a prefix underlines
    std::vector<TextLine> lines;
    int lineHeight = 0;
    int ascent = 0;
    int64_t width = 0; // of the widest line
    int64_t height() const { return int64_t(lines.size()) * lineHeight; }
};

// The lines of the text laid out in the width with the format's breaking and prefix rules.
TextLayout layoutText(const QFont& font, const QString& text, int64_t width, uint32_t format);

// DrawText with the context's font, text colour, background colour and mode; rect in logical
// coordinates.
int drawText(DeviceContext& dc, const QString& text, QRect& rect, uint32_t format);
// The same for stored bytes in code page 949 (decoded up to the first NUL).
int drawText(DeviceContext& dc, std::string_view cp949, QRect& rect, uint32_t format);

} // namespace zp::gdi
