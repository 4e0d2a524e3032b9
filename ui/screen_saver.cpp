/*
 * Sends an Inhibit call over D-Bus and later the matching release, remembering which service
 * granted it. setInhibited records the wish in m_wanted; take starts an asynchronous call, and its
 * finished handler stores the cookie or request path, or releases at once when the wish has
 * changed meanwhile. releaseNow blocks until that handler has run, then releases whatever is still
 * held.
 */
#include "ui/screen_saver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace zp {

namespace {
const QString kScreenSaver = "org.freedesktop.ScreenSaver";
const QString kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kPortalPath = "/org/freedesktop/portal/desktop";
const QString kReason = "Playing a movie";
constexpr int kReleaseWaitMs = 1000;
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    releaseNow();
}

void ScreenSaverInhibitor::setInhibited(bool inhibited) {
    if (inhibited == m_wanted) return;
    m_wanted = inhibited;
    if (inhibited)
        take();
    else
        release(false);
}

void ScreenSaverInhibitor::take() {
    // One call or one held inhibition at a time: a second would overwrite the cookie or request
    // needed to release the first. Switching off and on again during a call is fine, since the
    // answer then finds m_wanted true and is kept.
    if (!m_bus.isConnected() || m_pending || m_via != Via::None) return;
    QDBusConnectionInterface* names = m_bus.interface();
    QDBusMessage call;
    Via via = Via::None;
    if (names && names->isServiceRegistered(kScreenSaver)) {
        call = QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit");
        call << QString("Zephra Player") << kReason;
        via = Via::ScreenSaver;
    } else if (names && names->isServiceRegistered(kPortal)) {
        call =
            QDBusMessage::createMethodCall(kPortal, kPortalPath, "org.freedesktop.portal.Inhibit", "Inhibit");
        QVariantMap options;
        options["reason"] = kReason;
        // The explicit uint32_t makes the argument a D-Bus "u"; a plain int would go out as "i".
        call << QString() << uint32_t(8) /* idle */ << options;
        via = Via::Portal;
    } else {
        return;
    }
    m_pending = true;
    m_watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(m_watcher, &QDBusPendingCallWatcher::finished, this, [this, via](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (m_watcher == w) m_watcher = nullptr;
        m_pending = false;
        const QDBusMessage reply = w->reply();
        // An error or an empty reply leaves m_via at None, so there is nothing to release later.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        m_via = via;
        if (via == Via::ScreenSaver)
            m_cookie = reply.arguments().first().toUInt();
        else
            m_request = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
        // Released while the answer was on its way (at the end: waiting for the release too).
        if (!m_wanted) release(m_ending);
    });
}

void ScreenSaverInhibitor::release(bool wait) {
    if (m_via == Via::None) return;
    QDBusMessage call;
    if (m_via == Via::ScreenSaver) {
        call = QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit");
        call << m_cookie;
    } else {
        call = QDBusMessage::createMethodCall(kPortal, m_request, "org.freedesktop.portal.Request", "Close");
    }
    // Cleared once the message holds the cookie or path, so a second release returns at the top.
    m_via = Via::None;
    m_cookie = 0;
    m_request.clear();
    if (wait)
        m_bus.call(call, QDBus::Block, kReleaseWaitMs);
    else
        m_bus.asyncCall(call);
}

void ScreenSaverInhibitor::releaseNow() {
    m_wanted = false;
    m_ending = true;
    if (m_watcher) {
        // The answer to a call on its way: what it took is released at once.
        QDBusPendingCallWatcher* w = m_watcher;
        // This delivers the finished signal before it returns, so the handler in take runs here,
        // and m_ending makes its release a blocking one.
        w->waitForFinished();
    }
    release(true);
    m_ending = false;
}

} // namespace zp
