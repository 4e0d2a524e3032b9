/*
 * Shows a movie's composite picture in a window of its own and passes mouse and keys to the
 * caption layer. Frames enter m_picture through present, presentChange or render; a repaint is
 * then requested on the window thread, and paintEvent draws from m_picture, directly or through
 * the zoom. Mouse positions take the opposite way, from window to recorded coordinates, before the
 * logo and the areas are tested. The zoom, the content size and the window size together define
 * that mapping, so create has to run before setZoom can act on the window.
 */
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
#include <QRegion>
#include <QScreen>

namespace zp {

// The base class gets no parent, so this is a top-level window that Qt does not delete along with
// owner. The document and the options are kept as pointers and must outlive the view; options may
// be null, the document may not.
MovieView::MovieView(MovieDocument* document, const LaunchOptions* options, QWidget* owner)
    : QWidget(nullptr), m_document(document), m_options(options), m_owner(owner) {
    // Qt fills no background before paintEvent, so a partial update leaves the other pixels alone
    // and paintZoomed has to blacken the margins itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, moves would arrive only while a button is held, and neither the cursor nor
    // the areas would follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

MovieView::~MovieView() = default;

void MovieView::create(int w, int h, const QString& title) {
    QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    m_content = QSize(std::max(w, 1), std::max(h, 1));
    // Borderless when either side exceeds the screen or both sides equal it. On a 1024x768 screen,
    // 1024x768 and 1100x600 get no frame, while 1024x700 keeps one.
    m_borderless = w > screen.width() || h > screen.height() ||
                   !(w < screen.width() || h < screen.height()) || (m_options && m_options->noCaption);
    Qt::WindowFlags flags = Qt::Window;
    if (m_borderless)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_options && m_options->topMost) flags |= Qt::WindowStaysOnTopHint;
    // Changing the flags hides a widget in Qt, so the caller has to show the window after create.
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
    // Centred by the outer size: 800x600 on a 1024x768 screen gives (112, 84). Each switch
    // replaces its own axis only, and only when it lies on the screen, so viewX 50 alone gives
    // (50, 84) and the default -1 keeps the centre.
    int x = (screen.width() - outer.width()) / 2, y = (screen.height() - outer.height()) / 2;
    if (m_options && m_options->viewX >= 0 && m_options->viewX < screen.width()) x = m_options->viewX;
    if (m_options && m_options->viewY >= 0 && m_options->viewY < screen.height()) y = m_options->viewY;
    return QPoint(x, y);
}

void MovieView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_zoom.fullScreen) return; // the screen is its place
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    QSize screenSize = s ? s->size() : QSize(1024, 768);
    if (m_options && m_options->recordedPosition) {
        // setGeometry positions the client area without the frame, which is what the recorded
        // coordinates refer to.
        setGeometry(QRect(placement(screenSize, m_content), size()));
    } else {
        // Centred, or at the switches' point, by the outer rectangle once the frame is known.
        auto* placer = findChild<FramePlacement*>();
        // The placer is a child of the view, so later shows and applyZoomSize find this one again.
        // Its callback looks up the screen and the size when it is called, not when it is created.
        if (!placer)
            placer = new FramePlacement(this, [this](QMargins frame) {
                QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
                return placement(s ? s->size() : QSize(1024, 768), size().grownBy(frame));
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
    m_picture.presentWhole(composite, source, viewSize);
    m_lastFrame.store(frame);
    repaintPicture(QRegion(), true);
}

void MovieView::presentChange(const FrameChange& change) {
    const QRegion part = m_picture.present(change);
    m_lastFrame.store(change.frame);
    // A changed region that covers the full view counts as a whole repaint.
    repaintPicture(part, part == QRegion(QRect(QPoint(0, 0), change.viewSize)));
}

void MovieView::repaintPicture(const QRegion& part, bool whole) {
    // The zoom and the window size are read inside the queued call, on the window thread, so the
    // presenting thread never touches them. Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, part, whole] {
            // A zoomed picture is repainted whole: it is made whole in the window's backing picture.
            const bool plain = m_zoom.isDefault() || mapping().identity();
            if (whole || !plain)
                repaintWhole();
            else
                repaintPart(part);
        },
        Qt::QueuedConnection);
}

void MovieView::repaintWhole() {
    repaintPart(QRegion(rect()));
}

void MovieView::repaintPart(const QRegion& part) {
    {
        // The lock covers just the stored region, which lastPresentedRegion may read from another
        // thread; it is released before update.
        std::lock_guard g(m_regionLock);
        m_lastRegion = part;
    }
    update(part);
}

QRegion MovieView::lastPresentedRegion() const {
    std::lock_guard g(m_regionLock);
    return m_lastRegion;
}

QImage MovieView::backBuffer() const {
    return m_picture.copy();
}

void MovieView::render(int frame, bool) {
    prepareInteractive(m_document->captionLayer, frame);
    // The still is built in a local buffer and handed to m_picture once complete. Black remains
    // wherever nothing is drawn.
    QImage buffer(m_content, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    // A seek has just rendered the frame's still onto the canvases: it is copied, not rendered again.
    QRect dest(QPoint(0, 0), m_content);
    if (!m_document->copyStill(&buffer, dest, frame))
        m_document->renderFrameInto(&buffer, dest, frame, true, true, m_document->pass.currentFrame.load(),
                                    true);
    m_picture.replace(buffer);
    m_lastFrame.store(frame);
    repaintWhole();
}

void MovieView::paintEvent(QPaintEvent* e) {
    // Painted under the picture's lock: the player thread writes the next frame's changes into it
    // once this is done.
    m_picture.paint([&](const QImage& front) {
        if (front.isNull()) return;
        QPainter p(this);
        if (!m_zoom.isDefault() && !mapping().identity()) {
            paintZoomed(p, front);
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // A picture of another size is stretched over the window without smoothing. Past this test
        // both sizes agree, so one rectangle serves as source and as target.
        if (front.size() != size()) {
            p.drawImage(rect(), front);
            return;
        }
        // Only the part asked for (what a frame changed, or what the window system exposed).
        for (const QRect& r : e->region())
            p.drawImage(r.topLeft(), front, r);
    });
}

// Every state other than 1 counts as not playing, so input reaches the caption layer in those
// states.
bool MovieView::playing() const {
    return m_document->playbackState() == 1;
}

// The logo takes precedence even during playback, then the wait cursor, and last the code that the
// caption layer has routed.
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
    QPoint at = recordedPoint(e->position());
    unsigned mods = windowsModifiers(e->modifiers());
    if (e->button() == Qt::LeftButton) {
        QRect logo = m_document->frameTrack.logoRect();
        const char* link = m_document->frameTrack.logo().link;
        if (!logo.isEmpty() && logo.contains(at) && link[0]) {
            // The size is taken from the logo's field, since sizeof link would be that of the
            // pointer. The link works during playback too, unlike the areas.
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
    QPoint at = recordedPoint(e->position());
    unsigned mods = windowsModifiers(e->modifiers());
    if (e->button() == Qt::LeftButton)
        routeMouse(m_document->captionLayer, MouseRoute::LButtonUp, at.x(), at.y(), mods);
    else if (e->button() == Qt::RightButton)
        routeMouse(m_document->captionLayer, MouseRoute::RButtonUp, at.x(), at.y(), mods);
    QWidget::mouseReleaseEvent(e);
}

// Qt delivers a double click as press, release, double click, release, so the first click has
// already gone through the press and release handlers.
void MovieView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // Full screen, unless an area waits for the double click (or for any click).
        if (!areaArmed()) {
            emit fullScreenToggled();
            return;
        }
        QPoint at = recordedPoint(e->position());
        routeMouse(m_document->captionLayer, MouseRoute::LButtonDblClk, at.x(), at.y(),
                   windowsModifiers(e->modifiers()));
    }
    // Qt's default handler calls mousePressEvent, so the second press of a right double click is
    // still routed as RButtonDown, and on an armed area LButtonDown follows LButtonDblClk.
    QWidget::mouseDoubleClickEvent(e);
}

void MovieView::mouseMoveEvent(QMouseEvent* e) {
    QPoint at = recordedPoint(e->position());
    if (!playing())
        routeMouse(m_document->captionLayer, MouseRoute::Move, at.x(), at.y(),
                   windowsModifiers(e->modifiers()));
    // Comes after the routing, so that the cursor code is read as the move has left it.
    updateCursor(at);
    QWidget::mouseMoveEvent(e);
}

void MovieView::keyPressEvent(QKeyEvent* e) {
    if (playing()) return;
    int vk = virtualKeyOf(e);
    // The space bar goes to the document and is then routed like the other keys; a key without a
    // code (0) is not routed.
    if (vk == 0x20) m_document->pause();
    if (vk) routeKeyDown(m_document->captionLayer, vk, windowsModifiers(e->modifiers()));
    QWidget::keyPressEvent(e);
}

// Built anew on each call from the current zoom, window size and pixel ratio, so it cannot go
// stale after a resize.
ViewMapping MovieView::mapping() const {
    return ViewMapping(m_zoom, m_content, size(), devicePixelRatioF());
}

QPoint MovieView::recordedPoint(QPointF windowPoint) const {
    return mapping().toRecorded(windowPoint);
}

// An area is armed when playback is stopped, the layer is interactive with no play posted, and
// something is due at its current frame. A double click during playback therefore toggles full
// screen.
bool MovieView::areaArmed() const {
    const CaptionLayer& layer = m_document->captionLayer;
    return !playing() && layer.m_interactiveActive && !layer.m_playPosted &&
           layer.dueInteractive(layer.m_currentFrame) != nullptr;
}

void MovieView::setZoom(const ViewZoom& zoom) {
    const bool wasFullScreen = m_zoom.fullScreen;
    // Stored before any resizing, because showEvent, resizeEvent and mapping read it while the
    // window changes. Clearing the key makes paintZoomed rebuild its picture.
    m_zoom = zoom;
    m_zoomedKey = 0;
    if (!m_created) return;
    if (zoom.fullScreen && !wasFullScreen) {
        // create fixed the window's size; the limits have to go before it can fill the screen.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (isVisible())
            showFullScreen();
        else
            setWindowState(windowState() | Qt::WindowFullScreen);
    } else if (!zoom.fullScreen && wasFullScreen) {
        // The full-screen state is cleared first, so that applyZoomSize sets the size of the
        // normal window.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        applyZoomSize();
        if (isVisible()) showNormal();
    } else if (!zoom.fullScreen) {
        applyZoomSize();
    }
    repaintWhole();
    emit zoomChanged();
}

void MovieView::applyZoomSize() {
    const QSize wanted = ViewMapping::windowSizeFor(m_zoom, m_content, devicePixelRatioF());
    // A valid size pins the window to it; an invalid one leaves the size to the viewer.
    if (wanted.isValid()) {
        const bool moved = wanted != size();
        setFixedSize(wanted);
        // A window that grew or shrank is placed again as it was when shown (centred, or where
        // the switches say), unless it lies over the recorded area.
        if (moved && isVisible() && !(m_options && m_options->recordedPosition))
            if (auto* placer = findChild<FramePlacement*>()) placer->place();
        return;
    }
    // Fitted: the viewer sizes the window; it keeps the size it has.
    const QSize now = size();
    // Lifts the limits of an earlier setFixedSize. The minimum is 64x48, or the content where that
    // is smaller: 320x240 gives 64x48, 40x30 gives 40x30.
    setMinimumSize(std::min(64, m_content.width()), std::min(48, m_content.height()));
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(now);
}

void MovieView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    repaintWhole();
    // setZoom emits this signal as well, so one zoom change may reach listeners twice.
    if (!m_zoom.isDefault()) emit zoomChanged();
}

QImage MovieView::shownPicture() const {
    const QImage front = m_picture.copy();
    const ViewMapping m = mapping();
    // Without a zoom the result is a deep copy of the picture; with one it is rendered at the size
    // in device pixels.
    if (front.isNull() || m_zoom.isDefault() || m.identity()) return front.copy();
    QImage picture(m.devicePicture().size(), QImage::Format_RGB32);
    zoomPicture(front, picture, m.nearest());
    return picture;
}

void MovieView::paintZoomed(QPainter& p, const QImage& front) {
    const ViewMapping m = mapping();
    const QRectF picture = m.picture();
    // Beside the picture (a window of another shape, the screen): black.
    const QRegion beside = QRegion(rect()) - QRegion(picture.toAlignedRect());
    for (const QRect& r : beside)
        p.fillRect(r, Qt::black);
    if (zoomOntoPainter(p, front, m)) return;
    const QRect device = m.devicePicture();
    if (m_zoomed.size() != device.size() || m_zoomed.format() != QImage::Format_RGB32) {
        m_zoomed = QImage(device.size(), QImage::Format_RGB32);
        m_zoomedKey = 0;
    }
    // cacheKey changes when the image's contents do, so a repaint after a mere exposure reuses the
    // zoomed picture.
    if (m_zoomedKey != front.cacheKey() || m_zoomedNearest != m.nearest()) {
        // The previous paint left the window's ratio on the image; it is scaled in plain device
        // pixels and gets the ratio back below.
        m_zoomed.setDevicePixelRatio(1);
        zoomPicture(front, m_zoomed, m.nearest());
        m_zoomedKey = front.cacheKey();
        m_zoomedNearest = m.nearest();
    }
    // With the ratio set, the image is drawn at its logical size: at ratio 2, 1600x1200 pixels
    // cover 800x600 units of the window.
    m_zoomed.setDevicePixelRatio(devicePixelRatioF());
    p.drawImage(picture.topLeft(), m_zoomed);
}

} // namespace zp
