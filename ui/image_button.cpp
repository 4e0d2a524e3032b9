#include "ui/image_button.h"

#include "movie/bitmap_utils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zp {

namespace {

QRgb rgbOf(const QColor& c) {
    return c.rgb() | 0xFF000000u;
}

// Fills a block of the bitmap with one colour, clipped to the bitmap (FillSolidRect).
void fillSolid(QImage& image, int x, int y, int w, int h, QRgb colour) {
    QRect r = QRect(x, y, w, h).intersected(image.rect());
    for (int row = r.top(); row <= r.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = r.left(); col <= r.right(); ++col)
            line[col] = colour;
    }
}

// A one-pixel 3-D rectangle: top and left edges in topLeft, bottom and right edges in bottomRight.
void draw3dRect(QImage& image, const QRect& r, QRgb topLeft, QRgb bottomRight) {
    int x = r.x(), y = r.y(), cx = r.width(), cy = r.height();
    fillSolid(image, x, y, cx - 1, 1, topLeft);
    fillSolid(image, x, y, 1, cy - 1, topLeft);
    fillSolid(image, x + cx - 1, y, 1, cy, bottomRight);
    fillSolid(image, x, y + cy - 1, cx, 1, bottomRight);
}

// The dotted focus rectangle: every other pixel of the outline inverted, so drawing it twice
// removes it.
void drawFocusRect(QImage& image, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    auto invert = [&image](int x, int y) {
        if (!image.rect().contains(x, y) || ((x + y) & 1)) return;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        line[x] ^= 0x00FFFFFFu;
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        invert(x, r.top());
        if (r.bottom() != r.top()) invert(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        invert(r.left(), y);
        if (r.right() != r.left()) invert(r.right(), y);
    }
}

} // namespace

ImageButton::ImageButton(int id, const QString& text, QWidget* parent) : QPushButton(text, parent), m_id(id) {
    // The button paints every pixel itself, the parent's background included: nothing is erased.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setMouseTracking(true);
    connect(this, &QAbstractButton::clicked, this, [this] { emit command(m_id); });
}

void ImageButton::setBitmap(const QImage& bitmap, gdi::ColorRef keyColour, int alignment) {
    m_bitmap = bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_RGB32);
    m_keyColour = keyColour;
    m_alignment = alignment;
    m_bitmapSize = m_bitmap.width();
    update();
}

void ImageButton::paintEvent(QPaintEvent*) {
    QImage buffer(size(), QImage::Format_RGB32);
    if (buffer.isNull()) return;
    buffer.fill(palette().color(QPalette::Button));
    unsigned state = 0;
    if (isDown()) state |= ODS_SELECTED;
    if (!isEnabled()) state |= ODS_DISABLED;
    if (hasFocus()) state |= ODS_FOCUS;
    gdi::DeviceContext dc(&buffer);
    drawItem(dc, rect(), state);
    QPainter p(this);
    p.drawImage(0, 0, buffer);
}

void ImageButton::mouseMoveEvent(QMouseEvent* e) {
    if (!m_hover) {
        m_hover = true;
        update();
    }
    QPushButton::mouseMoveEvent(e);
}

void ImageButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QPushButton::leaveEvent(e);
}

void ImageButton::keyPressEvent(QKeyEvent* e) {
    // Enter on the focused button is its own click, never the dialog's default button and never a
    // key of the player's.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        if (!e->isAutoRepeat()) click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

void ImageButton::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QPushButton::keyReleaseEvent(e);
}

void ImageButton::drawItem(gdi::DeviceContext& dc, const QRect& rect, unsigned state) {
    // The parent's picture under the button first, so that the dialog shows through around the
    // frame, text and picture drawn over it.
    if (m_redrawParent && parentWidget() && dc.bitmap()) {
        parentWidget()->render(dc.bitmap(), rect.topLeft(), QRegion(geometry()),
                               QWidget::DrawWindowBackground);
    }
    paintContent(dc, rect, state);
}

void ImageButton::paintText(gdi::DeviceContext& dc, const QString& text, const QRect& rect, unsigned state) {
    QImage* image = dc.bitmap();
    if (!image) return;
    QPainter p(image);
    p.setFont(font());
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (state & ODS_DISABLED) {
        // Embossed: the highlight one pixel down and right, the shadow over it.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(rect.translated(1, 1), flags, text);
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(rect, flags, text);
    } else {
        p.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
        p.drawText(rect, flags, text);
    }
}

void ImageButton::paintFrame(gdi::DeviceContext& dc, const QRect& rect, unsigned state) {
    QImage* image = dc.bitmap();
    if (!image) return;
    QRgb shadow = rgbOf(palette().color(QPalette::Active, QPalette::Dark));
    QRgb highlight = rgbOf(palette().color(QPalette::Active, QPalette::Light));
    if (state & ODS_SELECTED)
        draw3dRect(*image, rect, shadow, highlight);
    else if (m_hover)
        draw3dRect(*image, rect, highlight, shadow);
    else if (state & ODS_FOCUS)
        drawFocusRect(*image, rect.adjusted(1, 1, -1, -1));
}

void ImageButton::paintContent(gdi::DeviceContext& dc, const QRect& rect, unsigned state) {
    paintFrame(dc, rect, state);
    QString label = text();
    if (!label.isEmpty()) {
        QRect textRect = rect;
        if (!m_bitmap.isNull()) {
            int shift = rect.width() / 10 + m_bitmapSize;
            if (m_alignment == AlignRight)
                textRect.setLeft(textRect.left() - shift);
            else if (m_alignment != AlignCentre)
                textRect.setLeft(textRect.left() + shift);
        }
        paintText(dc, label, textRect, state);
    }
    if (!m_bitmap.isNull()) paintBitmap(dc, rect, state);
}

void ImageButton::paintBitmap(gdi::DeviceContext& dc, const QRect& rect, unsigned) {
    if (m_bitmap.isNull() || !dc.bitmap()) return;
    int c = rect.width() / 10, s = m_bitmapSize;
    int x;
    if (m_alignment == AlignRight)
        x = rect.left() + rect.width() - s - c;
    else if (m_alignment == AlignCentre)
        x = (rect.width() - s) / 2;
    else
        x = rect.left() + c;
    int y = rect.top() + (rect.height() - s) / 2;
    // The square is cut to the rows the picture has: a picture lower than wide leaves the rest of
    // the square to the background.
    gdi::DeviceContext src(&m_bitmap);
    transparentCopy(dc, src, x, y, s, std::min(s, m_bitmap.height()), m_keyColour);
}

} // namespace zp
