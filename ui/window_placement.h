#pragma once
// Places a top-level window by its outer rectangle, frame and title bar included. A window manager
// reports the frame it adds only once the window is mapped, after the show notification has
// passed: the window is placed with the frame known at that time and placed again, once, when the
// frame is reported, so that the outer rectangle ends where it was meant to be.
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <functional>

class QWidget;

namespace zp {

class FramePlacement : public QObject {
    Q_OBJECT
public:
    // where(frame) gives the top-left corner of the outer rectangle, for the frame as known.
    FramePlacement(QWidget* window, std::function<QPoint(QMargins frame)> where);

    // Places the window now (from its show notification) and watches for the frame.
    void place();
    // The frame the window manager draws around the window, as far as it is known.
    QMargins frame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void apply();
    void watch();

    QWidget* m_window;
    std::function<QPoint(QMargins)> m_where;
    QMargins m_applied;
    QTimer m_watch;
    int m_looks = 0;
    bool m_pendingUntilRestored = false;
};

// Keeps the window above the owner (none: an ordinary window again), through the window system's
// ownership of windows: the window manager stacks an owned window above its owner, also when the
// owner covers the whole screen, is topmost or is raised by a click. Input to either window stays
// free. Does nothing where the window system has no such relation.
void setWindowOwner(QWidget* window, QWidget* owner);
// Runs the action once the window is on the screen (at once when it is): a window manager answers
// requests about a window (an owner, minimising) only once it manages that window.
void whenExposed(QWidget* window, std::function<void()> action);
// The same once the owner is on the screen (at once when it is): the window manager takes an owner
// into account only when it manages that window already.
void setWindowOwnerWhenShown(QWidget* window, QWidget* owner);

} // namespace zp
