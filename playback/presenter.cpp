/*
 * Keeps the picture a view paints in step with the frames of a pass while copying as few pixels as
 * it can. A frame normally costs only its changed region; after a resize, a replaced picture or a
 * stretch, the full view is copied again. One flag carries that need from call to call, and one
 * mutex covers each access to the picture made here, so a paint never meets a half-copied frame.
 */
#include "playback/presenter.h"

#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/nearest.h"
#include "playback/pass_state.h"

#include <cstring>

namespace zp {

const uint8_t* FrameChange::row(int y) const {
    return pass->pictureRow(y);
}

void copyPresentedBlock(const QImage& composite, const QRect& source, const QSize& viewSize, QImage& target) {
    if (viewSize.isEmpty() || source.isEmpty()) return;
    if (target.size() != viewSize || target.format() != QImage::Format_RGB32) {
        target = QImage(viewSize, QImage::Format_RGB32);
        target.fill(Qt::black);
    }
    QImage& src = const_cast<QImage&>(composite); // read only: the contexts below never write to it
    if (viewSize == source.size()) {
        gdi::DeviceContext from(&src), to(&target);
        gdi::bitBlt(to, 0, 0, source.width(), source.height(), &from, source.x(), source.y(), gdi::SRCCOPY);
        return;
    }
    // Colour on colour: the block of the composite on the source's rows, stretched by tables.
    const QRect block = source.intersected(composite.rect());
    // Clipping the block and stretching the rest over the full view would change the scale: with
    // 80 of 100 columns inside the composite, they would come out 1.25 times too wide. The
    // unclipped rectangle goes to GDI instead.
    if (block != source) {
        gdi::DeviceContext from(&src), to(&target);
        int previous = to.setStretchMode(gdi::COLORONCOLOR);
        gdi::stretchBlt(to, 0, 0, viewSize.width(), viewSize.height(), &from, source.x(), source.y(),
                        source.width(), source.height(), gdi::SRCCOPY);
        to.setStretchMode(previous);
        return;
    }
    // Wraps the composite's own memory without copying; its stride is kept so that each row steps
    // over the columns outside the block.
    const QImage view(composite.constScanLine(block.y()) + qsizetype(block.x()) * 4, block.width(),
                      block.height(), composite.bytesPerLine(), composite.format());
    gdi::stretchNearest(view, target);
}

namespace {

// Copies the rectangles (view coordinates) of the frame's picture into the target.
void copyRegion(const FrameChange& change, const QRegion& region, QImage& target) {
    // The part of the view that has canvas pixels behind it, which keeps memcpy within both
    // images. With a canvas 800 wide and source starting at 700, a view 200 wide gets columns 0 to
    // 99.
    const QRect inside =
        QRect(QPoint(0, 0), change.viewSize)
            .intersected(
                QRect(QPoint(0, 0), change.pass->composite.size()).translated(-change.source.topLeft()));
    for (const QRect& r : region) {
        const QRect c = r.intersected(inside);
        if (c.isEmpty()) continue;
        const size_t bytes = size_t(c.width()) * 4;
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::memcpy(target.scanLine(y) + 4 * c.left(),
                        change.row(y + change.source.y()) + 4 * (c.left() + change.source.x()), bytes);
    }
}

} // namespace

QRegion ViewPicture::present(const FrameChange& change) {
    if (change.viewSize.isEmpty() || change.source.isEmpty() || !change.pass) return QRegion();
    const QRect view(QPoint(0, 0), change.viewSize);
    const bool stretched = change.viewSize != change.source.size();
    std::lock_guard g(m_lock);
    if (m_picture.size() != change.viewSize || m_picture.format() != QImage::Format_RGB32) {
        m_picture = QImage(change.viewSize, QImage::Format_RGB32);
        m_picture.fill(Qt::black);
        // The new picture is black, so copying only the changes would leave the rest black.
        m_unrelated = true;
    }
    const bool whole = change.whole || stretched || m_unrelated;
    if (stretched) {
        // The picture of the shown block, then stretched.
        if (m_stretchFrom.size() != change.source.size() || m_stretchFrom.format() != QImage::Format_RGB32)
            m_stretchFrom = QImage(change.source.size(), QImage::Format_RGB32);
        // copyRegion skips what lies outside the canvas; without the fill, those pixels would keep
        // an earlier frame's content.
        m_stretchFrom.fill(Qt::black);
        FrameChange unstretched = change;
        unstretched.viewSize = change.source.size();
        copyRegion(unstretched, QRegion(m_stretchFrom.rect()), m_stretchFrom);
        gdi::stretchNearest(m_stretchFrom, m_picture);
        m_lastCopied = QRegion(view);
    } else {
        // Changes come in canvas coordinates: with source starting at x 100, a change at 120 lands
        // at 20 in the view.
        m_lastCopied = whole ? QRegion(view) : change.changed.translated(-change.source.topLeft()) & view;
        copyRegion(change, m_lastCopied, m_picture);
    }
    m_unrelated = false;
    m_lastWhole = whole;
    return m_lastCopied;
}

void ViewPicture::presentWhole(const QImage& composite, const QRect& source, const QSize& viewSize) {
    std::lock_guard g(m_lock);
    copyPresentedBlock(composite, source, viewSize, m_picture);
    // The next present may build on this picture and copy changes alone.
    m_unrelated = false;
    m_lastWhole = true;
    m_lastCopied = QRegion(QRect(QPoint(0, 0), viewSize));
}

void ViewPicture::replace(const QImage& picture) {
    std::lock_guard g(m_lock);
    m_picture = picture;
    m_unrelated = true;
}

QImage ViewPicture::copy() const {
    std::lock_guard g(m_lock);
    return m_picture.copy();
}

// The callback must not call back into this object's locking methods: the mutex is not recursive.
void ViewPicture::paint(const std::function<void(const QImage&)>& paint) const {
    std::lock_guard g(m_lock);
    paint(m_picture);
}

} // namespace zp
