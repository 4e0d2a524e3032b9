#pragma once
// How the movie window shows the recorded area when the viewer zooms: at its recorded size (the
// default), twice that, fitted into a window the viewer sizes, or fitted to the screen; and the
// one mapping between the window's points and the recorded area's, which every use of the mouse
// over the picture goes through (the interactive areas, the logo, the cursor shape).
//
// Sizes and points of the window are Qt's logical pixels; the picture is made and placed in
// device pixels, so that it lands on whole screen pixels at any device pixel ratio.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

class QPainter;

namespace zp {

enum class ZoomMode { Actual, Double, Fit };

struct ViewZoom {
    ZoomMode mode = ZoomMode::Actual;
    // Fitted to the screen, whatever the mode.
    bool fullScreen = false;
    // Where the factor is not a whole number, the picture is interpolated (bilinear); otherwise,
    // and at whole factors always, every screen pixel shows one recorded pixel.
    bool smooth = true;
    // On a screen with more device pixels than logical ones: the factors count screen pixels (1:1
    // shows one recorded pixel on one screen pixel).
    bool screenPixels = false;

    // The movie window as it has always been: recorded size, nothing of this applies.
    bool isDefault() const { return mode == ZoomMode::Actual && !fullScreen && !screenPixels; }
    bool operator==(const ViewZoom&) const = default;
};

class ViewMapping {
public:
    ViewMapping() = default;
    // The recorded area's size, the window's client size and its device pixel ratio.
    ViewMapping(const ViewZoom& zoom, QSize content, QSize window, qreal devicePixelRatio);

    // The window's client size the zoom asks for (Actual, Double), or none (Fit, full screen: the
    // window's size is the viewer's or the screen's).
    static QSize windowSizeFor(const ViewZoom& zoom, QSize content, qreal devicePixelRatio);

    // Where the picture lies in the window, in device pixels and in logical ones.
    QRect devicePicture() const { return m_picture; }
    QRectF picture() const;
    // Recorded pixels to device pixels.
    double deviceScale() const { return m_scale; }
    // The picture covers the window one to one: shown as it is.
    bool identity() const;
    // Every device pixel shows one recorded pixel (a whole factor), or the viewer asked for no
    // interpolation.
    bool nearest() const { return m_nearest; }
    // The zoom the title shows: recorded pixels to logical ones (to screen pixels with
    // screenPixels), in percent.
    int percent() const { return m_percent; }

    // The recorded point under the window's point (outside the recorded area for points beside the
    // picture): the recorded pixel that the picture shows there.
    QPoint toRecorded(QPointF windowPoint) const;
    // The window rectangle (logical) that shows the recorded rectangle.
    QRectF toWindow(const QRect& recorded) const;

private:
    QSize m_content;
    QRect m_picture; // device pixels
    qreal m_dpr = 1;
    double m_scale = 1;
    bool m_nearest = true;
    int m_percent = 100;
};

// Draws the whole of src onto the whole of dst (both 32-bit RGB), scaled: nearest pixel (each
// destination pixel shows source pixel floor(i * sw / dw)), or bilinear.
void zoomPicture(const QImage& src, QImage& dst, bool nearest);
// Where the painter draws into a picture in memory (a window's backing store), draws src zoomed
// as the mapping says right there, with no picture of its own to make and copy over; false (and
// nothing drawn) where it draws elsewhere.
bool zoomOntoPainter(QPainter& p, const QImage& src, const ViewMapping& m);

} // namespace zp
