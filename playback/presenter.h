#pragma once
// Where a pass shows its frames: the movie window implements it with a double buffer painted on
// the window thread; tests implement it by recording every presented frame.
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zp {

struct PassState;

// A presented frame as the pass hands it to a presenter that copies only what changed: the
// picture (the composite, with the rows that lag read from the clean canvas), the block of it that
// is shown and what the frame changed in it since the frame presented before.
struct FrameChange {
    const PassState* pass = nullptr;
    QRect source;
    QSize viewSize;
    int frame = 0;
    uint32_t clockMs = 0;
    // Canvas coordinates: the rows the bands wrote and the blocks the overlays touched (the
    // cursor where it was and where it is, captions drawn or ending, the logo).
    QRegion changed;
    // Everything may have changed (the first frame of a pass): the presenter copies all of it.
    bool whole = true;
    // Row y of the picture (canvas rows).
    const uint8_t* row(int y) const;
};

class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    // Called on the player thread for every presented frame: source is the block of the composite
    // canvas that is shown, viewSize the size it is shown at (a colour-on-colour stretch when it
    // differs). clockMs is the pass's clock reading at the moment of presenting.
    virtual void present(const QImage& composite, const QRect& source, const QSize& viewSize, int frame,
                         uint32_t clockMs) = 0;
    // A presenter that copies only what changed: the pass calls presentChange in place of present,
    // and leaves the composite lagging behind the clean canvas where no overlay draws.
    virtual bool presentsChanges() const { return false; }
    virtual void presentChange(const FrameChange&) {}
    // The size of the view's client area.
    virtual QSize clientSize() const = 0;
};

// Copies source of the composite into target at (0, 0): unchanged when viewSize is the source's
// size, otherwise stretched to viewSize with pixels dropped or repeated, never blended. target is
// reallocated when its size differs.
void copyPresentedBlock(const QImage& composite, const QRect& source, const QSize& viewSize, QImage& target);

// The two pictures of a view: the player thread writes the back one and swaps; the window thread
// paints the front one. Only what changed is copied: into the back picture go the blocks the frame
// changed and those the frame before changed (which the back picture, a frame older, lacks).
class FrameBuffers {
public:
    // Brings the back picture up to the frame and makes it the front one. Returns the region of
    // the view that differs from the picture presented before (the whole view when everything
    // was copied).
    QRegion present(const FrameChange& change);
    // A whole picture from a composite (copyPresentedBlock), made the front one.
    void presentWhole(const QImage& composite, const QRect& source, const QSize& viewSize);
    // The front picture replaced by another one (a still frame): the next presents copy all.
    void replaceFront(const QImage& picture);
    // The front picture (shallow: it is written again only after the next swap, by detaching).
    QImage front() const;
    // Whether the last present copied everything (tests), and what it copied.
    bool lastWhole() const { return m_lastWhole; }
    const QRegion& lastCopied() const { return m_lastCopied; }

private:
    mutable std::mutex m_lock; // the swap
    QImage m_front, m_back;
    // What the back picture lacks against the front one, unless it lacks everything.
    QRegion m_backMissing;
    bool m_backUnrelated = true;
    bool m_frontUnrelated = true;
    QImage m_stretchFrom;
    bool m_lastWhole = true;
    QRegion m_lastCopied;
};

} // namespace zp
