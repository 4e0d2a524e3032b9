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

// The picture a view shows: the player thread copies into it what each frame changed, the window
// thread paints from it; both under its lock (a paint holds it while it draws, so the picture is
// never copied whole to be written while it is painted).
class ViewPicture {
public:
    // Copies what the frame changed into the picture (all of it after a still frame, on the first
    // frame of a pass, at another size, or stretched). Returns the region of the view that differs
    // from the picture shown before.
    QRegion present(const FrameChange& change);
    // A whole picture from a composite (copyPresentedBlock).
    void presentWhole(const QImage& composite, const QRect& source, const QSize& viewSize);
    // The picture replaced by another one (a still frame): the next present copies all.
    void replace(const QImage& picture);
    // A copy of the picture.
    QImage copy() const;
    // Calls paint with the picture, under the lock.
    void paint(const std::function<void(const QImage&)>& paint) const;
    // Whether the last present copied everything, and what it copied (tests).
    bool lastWhole() const { return m_lastWhole; }
    QRegion lastCopied() const { return m_lastCopied; }

private:
    mutable std::mutex m_lock;
    QImage m_picture;
    bool m_unrelated = true; // no picture of the pass's frames since it was made or replaced
    bool m_lastWhole = true;
    QRegion m_lastCopied;
    QImage m_stretchFrom;
};

} // namespace zp
