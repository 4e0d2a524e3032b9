/*
 * Reads the primary screen's size in Qt's device-independent pixels, which a scaled display has
 * fewer of.
 */
#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace zp {

QSize defaultScreenSize() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().size();
    return QSize(1024, 768);
}

} // namespace zp
