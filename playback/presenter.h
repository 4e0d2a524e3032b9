#pragma once
// Where a pass shows its frames: the movie window implements it with a double buffer painted on
// the window thread; tests implement it by recording every presented frame.
#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>

namespace zp {

class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    // Called on the player thread for every presented frame: source is the block of the composite
    // canvas that is shown, viewSize the size it is shown at (a colour-on-colour stretch when it
    // differs). clockMs is the pass's clock reading at the moment of presenting.
    virtual void present(const QImage& composite, const QRect& source, const QSize& viewSize, int frame,
                         uint32_t clockMs) = 0;
    // The size of the view's client area.
    virtual QSize clientSize() const = 0;
};

// Copies source of the composite into target at (0, 0): unchanged when viewSize is the source's
// size, otherwise stretched to viewSize with pixels dropped or repeated, never blended. target is
// reallocated when its size differs.
void copyPresentedBlock(const QImage& composite, const QRect& source, const QSize& viewSize, QImage& target);

} // namespace zp
