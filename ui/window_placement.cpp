#include "ui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace zp {

namespace {
constexpr int kWatchIntervalMs = 40;
constexpr int kWatchLooks = 75; // three seconds: a window manager answers a map request long before
} // namespace

FramePlacement::FramePlacement(QWidget* window, std::function<QPoint(QMargins)> where)
    : QObject(window), m_window(window), m_where(std::move(where)) {
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &FramePlacement::watch);
    window->installEventFilter(this);
}

QMargins FramePlacement::frame() const {
    QWindow* w = m_window->windowHandle();
    return w ? w->frameMargins() : QMargins();
}

void FramePlacement::apply() {
    QWindow* w = m_window->windowHandle();
    if (!w) return;
    m_applied = frame();
    const QPoint corner = m_where(m_applied);
    if (m_applied.isNull()) {
        // The frame is not known yet: the window manager is asked to put its frame's corner, not
        // the window's, at the point.
        w->setFramePosition(corner);
    } else {
        // The window itself inside the known frame. Later resizes keep this position, which a
        // request by the frame's corner would leave unknown until the window manager answers.
        w->setPosition(corner + QPoint(m_applied.left(), m_applied.top()));
    }
}

void FramePlacement::place() {
    apply();
    m_looks = 0;
    m_watch.start();
}

void FramePlacement::watch() {
    if (!m_window->isVisible() || ++m_looks > kWatchLooks) {
        m_watch.stop();
        return;
    }
    if (frame() == m_applied) return;
    m_watch.stop();
    // Moving a minimised window would bring it back: it is placed once it is shown again.
    if (m_window->isMinimized()) {
        m_pendingUntilRestored = true;
        return;
    }
    // The frame is known now: once more with it, and no more, so that the user's own moves stand.
    apply();
}

bool FramePlacement::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_window && e->type() == QEvent::WindowStateChange && m_pendingUntilRestored &&
        !m_window->isMinimized()) {
        m_pendingUntilRestored = false;
        apply();
    }
    return false;
}

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

} // namespace

void setWindowOwner(QWidget* window, QWidget* owner) {
    // Other platforms (the offscreen one of the tests among them) may answer for X11 too.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || !x11 || !window || !window->windowHandle()) return;
    xcb_connection_t* connection = x11->connection();
    if (!connection) return;
    const auto id = xcb_window_t(window->winId());
    // Only the window system learns of the owner: to the toolkit both stay top-level windows of
    // their own, so a modal run of the owned window blocks no input to its owner.
    if (owner && owner->windowHandle()) {
        const auto ownerId = xcb_window_t(owner->winId());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                            32, 1, &ownerId);
        // An owned window that calls itself modal would take the focus whenever its owner is
        // clicked; the window's modal run blocks nothing, so the window manager is told so.
        const xcb_atom_t state = atom(connection, "_NET_WM_STATE"),
                         modal = atom(connection, "_NET_WM_STATE_MODAL");
        if (state != XCB_ATOM_NONE && modal != XCB_ATOM_NONE) {
            xcb_client_message_event_t message = {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id;
            message.type = state;
            message.data.data32[0] = 0; // _NET_WM_STATE_REMOVE
            message.data.data32[1] = modal;
            message.data.data32[3] = 1; // from an application
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            xcb_send_event(connection, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        }
    } else {
        xcb_delete_property(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(connection);
}

namespace {

// Waits for the first exposure of a window, then runs the action and goes.
class OnExposure : public QObject {
public:
    OnExposure(QWidget* window, std::function<void()> action) : QObject(window), m_action(std::move(action)) {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && m_action) {
            auto action = std::move(m_action);
            m_action = nullptr;
            deleteLater();
            action();
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

void whenExposed(QWidget* window, std::function<void()> action) {
    if (!window->windowHandle() || window->windowHandle()->isExposed()) return action();
    new OnExposure(window, std::move(action));
}

void setWindowOwnerWhenShown(QWidget* window, QWidget* owner) {
    if (!owner) return setWindowOwner(window, owner);
    QPointer<QWidget> owned = window;
    whenExposed(owner, [owned, owner] {
        if (owned) setWindowOwner(owned, owner);
    });
}

} // namespace zp
