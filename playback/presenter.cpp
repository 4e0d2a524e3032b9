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
    if (block != source) {
        gdi::DeviceContext from(&src), to(&target);
        int previous = to.setStretchMode(gdi::COLORONCOLOR);
        gdi::stretchBlt(to, 0, 0, viewSize.width(), viewSize.height(), &from, source.x(), source.y(),
                        source.width(), source.height(), gdi::SRCCOPY);
        to.setStretchMode(previous);
        return;
    }
    const QImage view(composite.constScanLine(block.y()) + qsizetype(block.x()) * 4, block.width(),
                      block.height(), composite.bytesPerLine(), composite.format());
    gdi::stretchNearest(view, target);
}

namespace {

// Copies the rectangles (view coordinates) of the frame's picture into the target.
void copyRegion(const FrameChange& change, const QRegion& region, QImage& target) {
    const QRect inside = QRect(QPoint(0, 0), change.viewSize)
                             .intersected(QRect(QPoint(0, 0), change.pass->composite.size())
                                              .translated(-change.source.topLeft()));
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

QRegion FrameBuffers::present(const FrameChange& change) {
    if (change.viewSize.isEmpty() || change.source.isEmpty() || !change.pass) return QRegion();
    const QRect view(QPoint(0, 0), change.viewSize);
    const bool stretched = change.viewSize != change.source.size();
    if (m_back.size() != change.viewSize || m_back.format() != QImage::Format_RGB32) {
        m_back = QImage(change.viewSize, QImage::Format_RGB32);
        m_back.fill(Qt::black);
        m_backUnrelated = true;
    }
    const bool whole = change.whole || stretched || m_backUnrelated;
    // The rows and blocks of the view that show what changed.
    const QRegion changed = stretched ? QRegion(view) : change.changed.translated(-change.source.topLeft()) & view;
    if (stretched) {
        // The picture of the shown block, then stretched.
        if (m_stretchFrom.size() != change.source.size() || m_stretchFrom.format() != QImage::Format_RGB32)
            m_stretchFrom = QImage(change.source.size(), QImage::Format_RGB32);
        m_stretchFrom.fill(Qt::black);
        FrameChange unstretched = change;
        unstretched.viewSize = change.source.size();
        copyRegion(unstretched, QRegion(m_stretchFrom.rect()), m_stretchFrom);
        gdi::stretchNearest(m_stretchFrom, m_back);
        m_lastCopied = QRegion(view);
    } else {
        m_lastCopied = whole ? QRegion(view) : changed | m_backMissing;
        copyRegion(change, m_lastCopied, m_back);
    }
    const bool frontUnrelated = m_frontUnrelated;
    {
        std::lock_guard g(m_lock);
        std::swap(m_front, m_back);
    }
    // The picture now behind was the front one: it lacks what this frame changed, or everything
    // when it was no picture of this pass's frame before (a still frame, another pass's picture).
    m_backUnrelated = frontUnrelated || change.whole || stretched;
    m_backMissing = changed;
    m_frontUnrelated = false;
    m_lastWhole = whole;
    return change.whole || stretched || frontUnrelated ? QRegion(view) : changed;
}

void FrameBuffers::presentWhole(const QImage& composite, const QRect& source, const QSize& viewSize) {
    copyPresentedBlock(composite, source, viewSize, m_back);
    {
        std::lock_guard g(m_lock);
        std::swap(m_front, m_back);
    }
    m_backUnrelated = true;
    m_frontUnrelated = false;
    m_lastWhole = true;
    m_lastCopied = QRegion(QRect(QPoint(0, 0), viewSize));
}

void FrameBuffers::replaceFront(const QImage& picture) {
    std::lock_guard g(m_lock);
    m_front = picture;
    m_backUnrelated = true;
    m_frontUnrelated = true;
}

QImage FrameBuffers::front() const {
    std::lock_guard g(m_lock);
    return m_front;
}

} // namespace zp
