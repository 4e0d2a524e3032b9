/*
 * Shows the program's message boxes and its loading notice with Qt, taking Win32 style flags and
 * giving back Win32 button ids. One notice is shared by the three sink methods: showNotice creates
 * it when needed, hideNotice discards it, and showMessage hides it for as long as a box is open.
 * Since a box runs its own event loop, the notice can vanish or be replaced before showMessage
 * continues.
 */
#include "ui/qt_sink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace zp {

LoadingNotice::LoadingNotice(QWidget* owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    // Keeps the keyboard focus where it is when the notice appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    // An application without a window icon yields a null pixmap, so the style's information icon
    // stands in.
    if (icon->pixmap().isNull())
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32));
    m_text = new QLabel(this);
    layout->addWidget(icon);
    layout->addWidget(m_text, 1);
    layout->setContentsMargins(14, 12, 18, 12);
    layout->setSpacing(12);
    setCursor(Qt::WaitCursor);
}

void LoadingNotice::setText(const QString& text) {
    m_text->setText(text);
    // Resizes now, because centre reads the width and height right after the text changes.
    adjustSize();
}

namespace {
void centre(QWidget* w, QWidget* over) {
    QRect area;
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->geometry();
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}
} // namespace

int QtUiSink::showMessage(MessageOwner owner, unsigned style, const QString& caption, const QString& text) {
    logMessageForTests(caption, text);
    QWidget* parent = owner == MessageOwner::None ? nullptr : m_main.data();
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    // The style packs separate fields: 0xF0 selects the icon and 0xF the buttons. MB_YESNO |
    // MB_ICONQUESTION is 0x24, giving 0x20 here and 4 below.
    switch (style & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (style & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    if (style & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Tests that drive a real player may ask for boxes that dismiss themselves.
    bool ok = false;
    int timeout = qEnvironmentVariableIntValue("ZEPHRA_MESSAGE_TIMEOUT_MS", &ok);
    // Fires inside exec; the box is the timer's context, so a box closed earlier cancels it. The
    // result is Ok, hence IDOK, even for a Yes/No box.
    if (ok && timeout >= 0) QTimer::singleShot(timeout, &box, [&box] { box.done(QMessageBox::Ok); });
    // The loading notice stays on top of everything: while a box is shown, it steps aside so that
    // the whole box can be read, and comes back for the rest of the load.
    QPointer<LoadingNotice> notice = m_notice;
    const bool noticeShown = notice && notice->isVisible();
    if (noticeShown) notice->hide();
    int r = box.exec();
    // hideNotice may have run meanwhile, and deleteLater can leave the old object alive for a
    // while; comparing with m_notice avoids showing a discarded notice again.
    if (noticeShown && notice && notice == m_notice) {
        notice->show();
        notice->raise();
    }
    switch (r) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

void QtUiSink::showNotice(const QString& text, bool overMainWindow) {
    if (!m_notice) m_notice = new LoadingNotice(overMainWindow ? m_main.data() : nullptr);
    m_notice->setText(text);
    centre(m_notice, overMainWindow ? m_main.data() : nullptr);
    m_notice->show();
    m_notice->raise();
    // Paints at once, since a busy caller may not return to the event loop soon.
    m_notice->repaint();
}

void QtUiSink::hideNotice() {
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
        // Cleared immediately, though deletion is deferred, so the next showNotice builds a new
        // one.
        m_notice = nullptr;
    }
}

} // namespace zp
