#pragma once
// Decoding frame bands onto the two canvases.
//
// The composite canvas is an ordinary top-down image. The clean canvas is kept bottom-up, the
// layout of a bitmap body: its image row y holds canvas row (height - 1 - y), so the rows of a
// 32-bit band inflate straight into it and are then copied once into the composite.
#include "movie/frame_track.h"
#include "platform/gdi/dib.h"

#include <QImage>
#include <QRect>
#include <memory>

namespace zp {

// The frame image buffer of one renderer: the track's descriptor with its colour table, then room
// for the pixels of one band. Made on first use for the track it is given (again when the track
// was loaded anew); only the descriptor part is initialised, since pixels are written by inflating
// before they are read, so the (possibly large) rest is never touched until a band needs it.
class FrameImageBuffer {
public:
    // The buffer for the track; false when it cannot be had (no descriptor, or out of memory).
    bool prepare(const FrameTrack& track);
    uint8_t* data() { return m_data.get(); }
    size_t size() const { return m_size; }
    void clear();

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    const FrameTrack* m_track = nullptr;
    uint64_t m_generation = 0;
};

// Inflates the band and copies its rows onto the canvases given (either may be null) at column 0
// and row band.top (the band's last stored row lands at row top). Draws nothing and returns false
// when the band has no data, does not fit the frame image buffer, or does not inflate to all of
// its rows.
// With rowsTouched and no composite, a 32-bit band whose rows are laid out like the clean canvas's
// is inflated straight into them; when its stream then fails halfway, *rowsTouched is set: the
// rows hold what it wrote, and the caller, who knows what they held, puts them back.
bool applyBand(const FrameTrack& track, FrameImageBuffer& buffer, const FrameBand& band, QImage* composite,
               QImage* clean, bool* rowsTouched = nullptr);

// The bands of the decode-ahead, inflated apart from their drawing. inflatedBandSize: the room the
// band inflates into (its pixelSize), or 0 when applyBand would draw nothing without inflating.
size_t inflatedBandSize(const FrameTrack& track, const FrameBand& band);
// Inflates the band's stream into out (at least inflatedBandSize bytes); false when applyBand would
// find it does not inflate to all of its rows.
bool inflateBand(const FrameTrack& track, const FrameBand& band, uint8_t* out, size_t capacity);
// Draws a band that inflateBand inflated (pixels), or that failed to (null), onto the canvases
// exactly as applyBand does, with the same result.
bool applyInflatedBand(const FrameTrack& track, const FrameBand& band, const uint8_t* pixels,
                       QImage* composite, QImage* clean);

// Inflates the band into the frame image buffer; pixels receives its bottom-up rows. False when it
// cannot be drawn (as applyBand).
bool decodeBand(const FrameTrack& track, FrameImageBuffer& buffer, const FrameBand& band,
                const uint8_t** pixels);
// Draws the canvas rows yMin..yMax of a decoded band onto a top-down canvas.
void drawBandRows(const FrameTrack& track, const FrameBand& band, const uint8_t* pixels, int yMin, int yMax,
                  QImage& composite);

// Row size in bytes of a bitmap row: the drawing layer's.
using gdi::dibRowBytes;

// A row of the bottom-up clean canvas, by canvas row.
inline uint8_t* cleanRow(QImage& clean, int y) {
    return clean.scanLine(clean.height() - 1 - y);
}
inline const uint8_t* cleanRow(const QImage& clean, int y) {
    return clean.constScanLine(clean.height() - 1 - y);
}

// A new clean canvas of the size (bottom-up, contents undefined).
QImage makeCleanCanvas(int width, int height);
// Copies a rectangle of canvas coordinates between the two canvases (clipped to both).
void copyCleanToComposite(const QImage& clean, QImage& composite, const QRect& r);
void copyCompositeToClean(const QImage& composite, QImage& clean, const QRect& r);

} // namespace zp
