/*
 * Converts font records between their 60 stored bytes and a struct, and makes a QFont from one.
 * createFontIndirect settles the face first, then the pixel size, then weight and styles, and
 * leaves the stretch to the end because it measures the font as set so far. Cell heights and
 * average widths come from Qt's metrics, so the result depends on the face Qt finds.
 */
#include "platform/gdi/font.h"

#include "platform/bytes.h"
#include "platform/codepage.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zp::gdi {

namespace {

QFont baseFont(const QString& face) {
    QFont f(face);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setKerning(false);
    return f;
}

int cellHeight(QFont f, int pixels) {
    f.setPixelSize(pixels);
    return QFontMetrics(f).height();
}

// The largest pixel size whose cell (ascent plus descent) is not taller than the cell asked for.
int pixelsForCell(const QFont& f, int cell) {
    // Measures the face at a size equal to the cell and scales in proportion: a cell of 16 that
    // measures 20 gives 16 * 16 / 20 = 12.8, so the search starts at 13.
    const int first = cellHeight(f, cell);
    if (first <= 0) return cell;
    int px = std::clamp(int(std::lround(double(cell) * cell / first)), 1, kMaxFontPixels);
    // A few steps at most: the cell grows with the size nearly in proportion.
    for (int step = 0; step < 4 && px > 1 && cellHeight(f, px) > cell; ++step)
        --px;
    for (int step = 0; step < 4 && px < kMaxFontPixels && cellHeight(f, px + 1) <= cell; ++step)
        ++px;
    return px;
}

} // namespace

LOGFONTA LOGFONTA::fromBytes(const uint8_t* b) {
    return readFields<LOGFONTA>(b, kSize);
}

void LOGFONTA::toBytes(uint8_t* b) const {
    std::vector<uint8_t> bytes = fieldBytes(*this);
    std::memcpy(b, bytes.data(), kSize);
}

QString LOGFONTA::faceName() const {
    return fromCp949(lfFaceName.data(), lfFaceName.size());
}

QFont createFontIndirect(const LOGFONTA& lf) {
    QString face = lf.faceName();
    if (face.trimmed().isEmpty())
        face = lf.lfCharSet == HANGUL_CHARSET ? QString::fromUtf8("굴림") : QString("MS Sans Serif");
    QFont f = baseFont(face);
    // Held in 64 bits so that negating the lowest 32-bit height cannot overflow.
    const int64_t h = lf.lfHeight;
    if (h < 0)
        f.setPixelSize(int(std::min<int64_t>(-h, kMaxFontPixels)));
    else if (h > 0)
        f.setPixelSize(pixelsForCell(f, int(std::min<int64_t>(h, kMaxFontPixels))));
    else
        f.setPixelSize(kDefaultCharHeight);
    f.setWeight(lf.lfWeight == 0 ? QFont::Normal : QFont::Weight(std::clamp(lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfWidth != 0) {
        const int average = QFontMetrics(f).averageCharWidth();
        // Qt takes the stretch as a percentage: an average of 6 pixels with 9 wanted gives 150.
        const int64_t wanted = std::min<int64_t>(std::abs(int64_t(lf.lfWidth)), kMaxFontPixels);
        if (average > 0) f.setStretch(int(std::clamp<int64_t>(wanted * 100 / average, 1, 4000)));
    }
    return f;
}

} // namespace zp::gdi
