/*
 * Text is laid out into lines with pixel widths and then painted from that layout. layoutText
 * strips the ampersands, cuts the text at its line ends unless DT_SINGLELINE is given, and has
 * layoutParagraph break each piece against the width. drawText asks for the layout first, answers
 * DT_CALCRECT from it alone, and otherwise places the lines in device pixels, fills their
 * backgrounds, draws the glyphs into a separate picture and copies the covered pixels to the
 * bitmap. Both passes measure through Advances with the same font and format, so the glyphs land
 * where the layout counted them.
 */
#include "platform/gdi/text.h"
#include "platform/gdi/write_bounds.h"

#include "platform/codepage.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zp::gdi {

namespace {

// The whole-pixel advances of the font's characters, measured once each.
class Advances {
public:
    explicit Advances(const QFont& font, uint32_t format)
        : m_metrics(font), m_expandTabs(format & DT_EXPANDTABS) {
        // At least 1, because at() takes remainders by it.
        m_tabStop = std::max(1, 8 * QFontMetrics(font).averageCharWidth());
    }

    // Characters (UTF-16 units) of the character at i: 2 for a surrogate pair.
    static qsizetype length(const QString& s, qsizetype i) {
        // An unpaired surrogate counts as one unit, so a loop stepping by this length moves on and
        // stays within the string.
        return (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
    }
    // The advance of the character at i, standing x pixels after the line's start.
    int64_t at(const QString& s, qsizetype i, int64_t x) {
        // A tab's advance depends on x, so it bypasses the cache. With a tab stop of 48, x = 50
        // gives 48 - 2 = 46 and the next character stands at 96, while x = 48 gives a full 48.
        if (m_expandTabs && s[i] == QLatin1Char('\t'))
            return m_tabStop - (x % m_tabStop + m_tabStop) % m_tabStop;
        const qsizetype n = length(s, i);
        // The key is the code point, so a surrogate pair gets one entry of its own.
        const uint key = n == 2 ? QChar::surrogateToUcs4(s[i], s[i + 1]) : s[i].unicode();
        auto it = m_cache.constFind(key);
        if (it != m_cache.constEnd()) return *it;
        const int advance = int(std::lround(m_metrics.horizontalAdvance(s.mid(i, n))));
        m_cache.insert(key, advance);
        return advance;
    }

private:
    QFontMetricsF m_metrics;
    bool m_expandTabs;
    int m_tabStop = 8;
    QHash<uint, int> m_cache;
};

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The text without its prefix ampersands, and the positions of the characters they underline.
QString stripPrefixes(const QString& text, std::vector<qsizetype>& underlined) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            out.append(text[i]);
            continue;
        }
        if (i + 1 >= text.size()) break; // a lone ampersand at the end shows nothing
        // Positions count in the stripped text and are pushed in rising order, which the binary
        // search in drawText relies on: "A&&B &C" becomes "A&B C" with position 4 underlined.
        if (text[i + 1] != QLatin1Char('&')) underlined.push_back(out.size());
        out.append(text[++i]);
    }
    return out;
}

// Appends the lines for the characters begin to end - 1, one empty line when there are none. With
// 10-pixel characters and a width of 35, "ab cd" has its blank at 20 and c would reach 40, so the
// lines are "ab" of width 20 and "cd".
void layoutParagraph(const QString& s, qsizetype begin, qsizetype end, int64_t width, uint32_t format,
                     Advances& adv, std::vector<TextLine>& lines) {
    auto widthOf = [&](qsizetype from, qsizetype to) {
        int64_t x = 0;
        for (qsizetype i = from; i < to; i += Advances::length(s, i))
            x += adv.at(s, i, x);
        return x;
    };
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
        lines.push_back({begin, end - begin, widthOf(begin, end)});
        return;
    }
    const bool breakWords = format & DT_EDITCONTROL;
    qsizetype start = begin;
    for (;;) {
        int64_t x = 0;
        // breakEnd and breakWidth describe the line if it is cut after the last word that a blank
        // follows; wordStart is where the next line would then begin. -1 means there is no such
        // word yet.
        qsizetype breakEnd = -1, wordStart = start;
        int64_t breakWidth = 0;
        qsizetype i = start;
        bool broke = false;
        while (i < end) {
            const qsizetype n = Advances::length(s, i);
            const int64_t a = adv.at(s, i, x);
            // Blanks are not tested against the width, so they cannot force a break themselves.
            // Those at the end of the paragraph still count in the width of its last line.
            if (isBlank(s[i])) {
                if (i > start && !isBlank(s[i - 1])) {
                    breakEnd = i;
                    breakWidth = x;
                }
                x += a;
                i += n;
                continue;
            }
            if (i > start && isBlank(s[i - 1])) wordStart = i;
            // The first character of a line is accepted at any width, so each pass consumes
            // something and the outer loop ends.
            if (i > start && x + a > width) {
                if (breakEnd > start) {
                    lines.push_back({start, breakEnd - start, breakWidth});
                    start = wordStart;
                } else if (breakWords) {
                    // x does not include the character at i yet; that character opens the next
                    // line.
                    lines.push_back({start, i - start, x});
                    start = i;
                } else {
                    // The over-long word stays whole: the line runs to the word's end.
                    qsizetype j = i;
                    while (j < end && !isBlank(s[j])) {
                        x += adv.at(s, j, x);
                        j += Advances::length(s, j);
                    }
                    lines.push_back({start, j - start, x});
                    while (j < end && isBlank(s[j]))
                        ++j;
                    start = j;
                }
                broke = true;
                break;
            }
            x += a;
            i += n;
        }
        if (!broke) {
            lines.push_back({start, end - start, x});
            return;
        }
        if (start >= end) return; // the break consumed the rest: no empty line after it
    }
}

} // namespace

TextLayout layoutText(const QFont& font, const QString& text, int64_t width, uint32_t format) {
    TextLayout layout;
    layout.text = (format & DT_NOPREFIX) ? text : stripPrefixes(text, layout.underlined);
    const QFontMetrics fm(font);
    layout.lineHeight = fm.ascent() + fm.descent();
    layout.ascent = fm.ascent();
    Advances adv(font, format);
    const QString& s = layout.text;
    if (format & DT_SINGLELINE) {
        layoutParagraph(s, 0, s.size(), width, format, adv, layout.lines);
    } else {
        qsizetype begin = 0;
        // i runs one past the last character so that the text after the final line end is laid out
        // too: "a\r\n" gives "a" and an empty line.
        for (qsizetype i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != QLatin1Char('\r') && s[i] != QLatin1Char('\n')) continue;
            layoutParagraph(s, begin, i, width, format, adv, layout.lines);
            if (i < s.size() && s[i] == QLatin1Char('\r') && i + 1 < s.size() &&
                s[i + 1] == QLatin1Char('\n'))
                ++i;
            begin = i + 1;
        }
    }
    for (const TextLine& l : layout.lines)
        layout.width = std::max(layout.width, l.width);
    return layout;
}

int drawText(DeviceContext& dc, const QString& text, QRect& rect, uint32_t format) {
    const QFont font = dc.font();
    // QRect::right() is left + width - 1, hence the added 1; the sum is formed in 64 bits so that
    // it cannot overflow.
    const int64_t rectWidth = int64_t(rect.right()) + 1 - rect.left();
    const TextLayout layout = layoutText(font, text, rectWidth, format);
    const int64_t height =
        (format & DT_SINGLELINE) ? std::min<int64_t>(layout.height(), layout.lineHeight) : layout.height();
    const int result = int(std::min<int64_t>(height, INT32_MAX));
    // Measuring returns before the bitmap is looked at. The caps keep left + width and top +
    // height within 32 bits.
    if (format & DT_CALCRECT) {
        rect.setWidth(int(std::min<int64_t>(layout.width, INT32_MAX - int64_t(rect.left()))));
        rect.setHeight(int(std::min<int64_t>(height, INT32_MAX - int64_t(rect.top()))));
        return result;
    }
    QImage* image = dc.bitmap();
    if (!image || image->isNull() || !(isMonochrome(*image) || isColorBitmap(*image))) return 0;

    // Everything below in device pixels.
    const int64_t ox = dc.viewportOrigin().x(), oy = dc.viewportOrigin().y();
    const int64_t left = rect.left() + ox, top = rect.top() + oy;
    const int64_t right = int64_t(rect.right()) + 1 + ox, bottom = int64_t(rect.bottom()) + 1 + oy;
    // The area is the part of the bitmap that may be written: all of it with DT_NOCLIP, otherwise
    // its overlap with the rectangle.
    int64_t areaL = 0, areaT = 0, areaR = image->width(), areaB = image->height();
    if (!(format & DT_NOCLIP)) {
        areaL = std::max(areaL, left);
        areaT = std::max(areaT, top);
        areaR = std::min(areaR, right);
        areaB = std::min(areaB, bottom);
    }
    // Nothing is visible, but the caller still gets the laid-out height.
    if (areaR <= areaL || areaB <= areaT) return result;
    const int lh = layout.lineHeight;
    int64_t firstTop = top;
    if (format & DT_SINGLELINE) {
        // DT_VCENTER wins when both flags are set. A 20-pixel rectangle with a 16-pixel line
        // starts it 2 pixels down.
        if (format & DT_VCENTER)
            firstTop = top + (bottom - top - lh) / 2;
        else if (format & DT_BOTTOM)
            firstTop = bottom - lh;
    }

    // A line that is at least partly inside the area vertically: its index in layout.lines and its
    // top left corner in device pixels.
    struct Placed {
        size_t line;
        int64_t x, y;
    };
    std::vector<Placed> placed;
    // y rises with k, so the placed lines are consecutive, and the first and last of them bound
    // the picture made below.
    for (size_t k = 0; k < layout.lines.size(); ++k) {
        const int64_t y = firstTop + int64_t(k) * lh;
        if (y >= areaB) break;
        // Tested against the rectangle's bottom rather than areaB, so the rule also holds under
        // DT_NOCLIP.
        if ((format & DT_EDITCONTROL) && !(format & DT_SINGLELINE) && y + lh > bottom) break;
        if (y + lh <= areaT) continue;
        const int64_t w = layout.lines[k].width;
        int64_t x = left;
        if (format & DT_CENTER)
            x = left + (right - left - w) / 2;
        else if (format & DT_RIGHT)
            x = right - w;
        placed.push_back({k, x, y});
    }
    if (placed.empty()) return result;

    const bool mono = isMonochrome(*image);
    // Fills through a context made for the image instead of dc, because the coordinates already
    // include dc's viewport origin. Clipping comes before the casts to int, so far-off lines
    // cannot overflow them.
    auto paintSpan = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1, ColorRef color) {
        DeviceContext device(image);
        x0 = std::max(x0, areaL);
        y0 = std::max(y0, areaT);
        x1 = std::min(x1, areaR);
        y1 = std::min(y1, areaB);
        if (x1 > x0 && y1 > y0)
            fillRect(device, QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)), Brush::solid(color));
    };
    // All backgrounds are filled before any glyph is painted; otherwise the fill of one line could
    // erase glyph parts reaching into it from the line above.
    if (dc.bkMode() == OPAQUE)
        for (const Placed& p : placed)
            paintSpan(p.x, p.y, p.x + layout.lines[p.line].width, p.y + lh, dc.bkColor());

    // The glyphs are drawn into a coverage picture of the visible area, then painted in the text
    // colour wherever they cover a pixel.
    const int64_t pictureTop = std::max(areaT, placed.front().y);
    const int64_t pictureBottom = std::min(areaB, placed.back().y + lh);
    if (pictureBottom <= pictureTop) return result;
    QImage coverage(int(areaR - areaL), int(pictureBottom - pictureTop), QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull()) return result;
    coverage.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the picture's pixels are read.
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setPen(QColor(0, 0, 0));
        QFont underlinedFont = font;
        underlinedFont.setUnderline(true);
        p.setFont(font);
        bool underlinedNow = false;
        Advances adv(font, format);
        const QString& s = layout.text;
        for (const Placed& pl : placed) {
            const TextLine& line = layout.lines[pl.line];
            int64_t x = 0;
            const qsizetype end = line.start + line.length;
            // Each character is drawn on its own at its summed advance; drawing whole lines would
            // let kerning move glyphs away from the measured positions.
            for (qsizetype i = line.start; i < end; i += Advances::length(s, i)) {
                const int64_t a = adv.at(s, i, x);
                const int64_t gx = pl.x + x;
                x += a;
                // The characters after this one start no further left, so the rest of the line is
                // out of sight.
                if (gx >= areaR) break;
                // Glyphs may reach a little beyond their advance (italics): a line height of slack.
                if (gx + a + lh < areaL) continue;
                // A blank leaves no mark unless the font itself draws a line under or through it.
                if (isBlank(s[i]) && !font.underline() && !font.strikeOut()) continue;
                const bool underline =
                    std::binary_search(layout.underlined.begin(), layout.underlined.end(), i);
                if (underline != underlinedNow) {
                    p.setFont(underline ? underlinedFont : font);
                    underlinedNow = underline;
                }
                // QPainter takes the baseline as y, hence the ascent added to the line's top.
                p.drawText(QPointF(double(gx - areaL), double(pl.y - pictureTop + layout.ascent)),
                           s.mid(i, Advances::length(s, i)));
            }
        }
    }
    // Recorders must hear of the block before the loop below writes it, since their callbacks may
    // still update the pixels underneath. The whole picture is reported, not just the covered
    // pixels.
    WriteBounds::note(image, areaL, pictureTop, coverage.width(), coverage.height());
    const uint32_t word = pixelOf(dc.textColor());
    const bool bit = monoBitOfColor(dc.textColor());
    for (int y = 0; y < coverage.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        uchar* row = image->scanLine(int(pictureTop + y));
        for (int x = 0; x < coverage.width(); ++x) {
            // Coverage of at least half counts as a glyph pixel; fainter ones leave the bitmap as
            // it is.
            if (qAlpha(src[x]) < 128) continue;
            const int64_t dx = areaL + x;
            if (mono) {
                // The leftmost pixel is the highest bit of its byte: dx = 10 gives byte 1 and mask
                // 0x20.
                const uchar m = uchar(0x80u >> (dx & 7));
                if (bit)
                    row[dx >> 3] |= m;
                else
                    row[dx >> 3] &= uchar(~m);
            } else {
                reinterpret_cast<uint32_t*>(row)[dx] = word;
            }
        }
    }
    return result;
}

int drawText(DeviceContext& dc, std::string_view cp949, QRect& rect, uint32_t format) {
    return drawText(dc, fromCp949(cp949), rect, format);
}

} // namespace zp::gdi
