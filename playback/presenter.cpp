#include "playback/presenter.h"

#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"

#include <cstring>

namespace zp {

void copyPresentedBlock(const QImage& composite, const QRect& source, const QSize& viewSize, QImage& target) {
    if (viewSize.isEmpty() || source.isEmpty()) return;
    if (target.size() != viewSize || target.format() != QImage::Format_RGB32) {
        target = QImage(viewSize, QImage::Format_RGB32);
        target.fill(Qt::black);
    }
    QImage& src = const_cast<QImage&>(composite); // read only: the contexts below never write to it
    gdi::DeviceContext from(&src), to(&target);
    if (viewSize == source.size()) {
        gdi::bitBlt(to, 0, 0, source.width(), source.height(), &from, source.x(), source.y(), gdi::SRCCOPY);
    } else {
        int previous = to.setStretchMode(gdi::COLORONCOLOR);
        gdi::stretchBlt(to, 0, 0, viewSize.width(), viewSize.height(), &from, source.x(), source.y(),
                        source.width(), source.height(), gdi::SRCCOPY);
        to.setStretchMode(previous);
    }
}

} // namespace zp
