#include "ui/movie_view.h"

#include "captions/caption_layer.h"
#include "platform/messages.h"
#include "playback/caption_calls.h"
#include "playback/movie_document.h"
#include "ui/cursors.h"
#include "ui/key_codes.h"
#include "ui/links.h"
#include "ui/window_placement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace zp {

MovieView::MovieView(MovieDocument* document, const LaunchOptions* options, QWidget* owner)
    : QWidget(nullptr), m_document(document), m_options(options), m_owner(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

MovieView::~MovieView() = default;

void MovieView::create(int w, int h, const QString& title) {
    QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    m_content = QSize(std::max(w, 1), std::max(h, 1));
    m_borderless = w > screen.width() || h > screen.height() ||
                   !(w < screen.width() || h < screen.height()) || (m_options && m_options->noCaption);
    Qt::WindowFlags flags = Qt::Window;
    if (m_borderless)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_options && m_options->topMost) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(title);
    setFixedSize(m_content);
    move(0, 0);
    m_created = true;
    m_closed = false;
}

QPoint MovieView::placement(QSize screen, QSize outer) const {
    const FrameTrackHeader& h = m_document->frameTrack.header();
    if (m_options && m_options->recordedPosition) {
        // The client area over the recorded area of the screen (the frame is the window system's).
        return QPoint(h.recordedRect.left, h.recordedRect.top);
    }
    int x = (screen.width() - outer.width()) / 2, y = (screen.height() - outer.height()) / 2;
    if (m_options && m_options->viewX >= 0 && m_options->viewX < screen.width()) x = m_options->viewX;
    if (m_options && m_options->viewY >= 0 && m_options->viewY < screen.height()) y = m_options->viewY;
    return QPoint(x, y);
}

void MovieView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    QSize screenSize = s ? s->size() : QSize(1024, 768);
    if (m_options && m_options->recordedPosition) {
        setGeometry(QRect(placement(screenSize, m_content), m_content));
    } else {
        // Centred, or at the switches' point, by the outer rectangle once the frame is known.
        auto* placer = findChild<FramePlacement*>();
        if (!placer)
            placer = new FramePlacement(this, [this](QMargins frame) {
                QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
                return placement(s ? s->size() : QSize(1024, 768), m_content.grownBy(frame));
            });
        placer->place();
    }
    raise();
}

void MovieView::closeEvent(QCloseEvent* e) {
    m_closed = true;
    postMessage(m_owner, WM_VIEW_CLOSED);
    e->accept();
}

QSize MovieView::clientSize() const {
    return m_content;
}

void MovieView::present(const QImage& composite, const QRect& source, const QSize& viewSize, int frame,
                        uint32_t) {
    // The player thread fills the back buffer; the window thread paints the front one.
    copyPresentedBlock(composite, source, viewSize, m_back);
    {
        std::lock_guard g(m_bufferLock);
        std::swap(m_front, m_back);
    }
    m_lastFrame.store(frame);
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QImage MovieView::backBuffer() const {
    std::lock_guard g(m_bufferLock);
    return m_front.copy();
}

void MovieView::render(int frame, bool) {
    prepareInteractive(m_document->captionLayer, frame);
    QImage buffer(m_content, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    // A seek has just rendered the frame's still onto the canvases: it is copied, not rendered again.
    QRect dest(QPoint(0, 0), m_content);
    if (!m_document->copyStill(&buffer, dest, frame))
        m_document->renderFrameInto(&buffer, dest, frame, true, true, m_document->pass.currentFrame.load(),
                                    true);
    {
        std::lock_guard g(m_bufferLock);
        m_front = buffer;
    }
    m_lastFrame.store(frame);
}

void MovieView::paintEvent(QPaintEvent*) {
    // A shallow copy: the player thread swaps the buffers while this paints, and writing into a
    // buffer this still holds makes it a copy of its own.
    QImage front;
    {
        std::lock_guard g(m_bufferLock);
        front = m_front;
    }
    if (front.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rect(), front);
}

bool MovieView::playing() const {
    return m_document->playbackState() == 1;
}

void MovieView::updateCursor(QPoint at) {
    QRect logo = m_document->frameTrack.logoRect();
    if (!logo.isEmpty() && logo.contains(at)) {
        setCursor(applicationCursor(133));
        return;
    }
    if (playing()) {
        setCursor(Qt::WaitCursor);
        return;
    }
    switch (routedCursorCode(m_document->captionLayer)) {
    case 12: setCursor(Qt::BusyCursor); break;
    case 13: setCursor(Qt::CrossCursor); break;
    case 14: setCursor(Qt::WhatsThisCursor); break;
    case 15: setCursor(Qt::IBeamCursor); break;
    case 16: setCursor(Qt::SizeAllCursor); break;
    case 17: setCursor(Qt::SizeBDiagCursor); break;
    case 18: setCursor(Qt::SizeVerCursor); break;
    case 19: setCursor(Qt::SizeFDiagCursor); break;
    case 20: setCursor(Qt::SizeHorCursor); break;
    case 21: setCursor(Qt::UpArrowCursor); break;
    case 22: setCursor(applicationCursor(278)); break;
    case 23: setCursor(applicationCursor(105)); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
}

void MovieView::mousePressEvent(QMouseEvent* e) {
    QPoint at = e->position().toPoint();
    unsigned mods = windowsModifiers(e->modifiers());
    if (e->button() == Qt::LeftButton) {
        QRect logo = m_document->frameTrack.logoRect();
        const char* link = m_document->frameTrack.logo().link;
        if (!logo.isEmpty() && logo.contains(at) && link[0]) {
            openMovieLink(movieLinkAddress(link, sizeof m_document->frameTrack.logo().link));
        } else if (!playing()) {
            routeMouse(m_document->captionLayer, MouseRoute::LButtonDown, at.x(), at.y(), mods);
        }
    } else if (e->button() == Qt::RightButton && !playing()) {
        routeMouse(m_document->captionLayer, MouseRoute::RButtonDown, at.x(), at.y(), mods);
    }
    QWidget::mousePressEvent(e);
}

void MovieView::mouseReleaseEvent(QMouseEvent* e) {
    if (playing()) return;
    QPoint at = e->position().toPoint();
    unsigned mods = windowsModifiers(e->modifiers());
    if (e->button() == Qt::LeftButton)
        routeMouse(m_document->captionLayer, MouseRoute::LButtonUp, at.x(), at.y(), mods);
    else if (e->button() == Qt::RightButton)
        routeMouse(m_document->captionLayer, MouseRoute::RButtonUp, at.x(), at.y(), mods);
    QWidget::mouseReleaseEvent(e);
}

void MovieView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (playing()) return;
        QPoint at = e->position().toPoint();
        routeMouse(m_document->captionLayer, MouseRoute::LButtonDblClk, at.x(), at.y(),
                   windowsModifiers(e->modifiers()));
    }
    QWidget::mouseDoubleClickEvent(e);
}

void MovieView::mouseMoveEvent(QMouseEvent* e) {
    QPoint at = e->position().toPoint();
    if (!playing())
        routeMouse(m_document->captionLayer, MouseRoute::Move, at.x(), at.y(),
                   windowsModifiers(e->modifiers()));
    updateCursor(at);
    QWidget::mouseMoveEvent(e);
}

void MovieView::keyPressEvent(QKeyEvent* e) {
    if (playing()) return;
    int vk = virtualKeyOf(e);
    if (vk == 0x20) m_document->pause();
    if (vk) routeKeyDown(m_document->captionLayer, vk, windowsModifiers(e->modifiers()));
    QWidget::keyPressEvent(e);
}

} // namespace zp
