#pragma once
// The movie window: the frames of a pass, the still frame at a pause, the user's input for
// interactive captions.
#include "playback/presenter.h"
#include "ui/launch_options.h"
#include "ui/zoom.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <mutex>

namespace zp {

class MovieDocument;

class MovieView : public QWidget, public FramePresenter {
    Q_OBJECT
public:
    MovieView(MovieDocument* document, const LaunchOptions* options, QWidget* owner);
    ~MovieView() override;

    // Creates the window for content of w x h: borderless when the content is at least as large as
    // the screen or the options say so, else framed; placed when shown.
    void create(int w, int h, const QString& title);
    bool hasWindow() const { return m_created && !m_closed; }
    // Paints the frame (with its captions) into a new back buffer of the client size.
    void render(int frame, bool interactionMarker);
    bool borderless() const { return m_borderless; }

    // FramePresenter, called on the player thread.
    void present(const QImage& composite, const QRect& source, const QSize& viewSize, int frame,
                 uint32_t clockMs) override;
    // Copies what the frame changed into the back buffer and repaints only that part of the window.
    bool presentsChanges() const override { return true; }
    void presentChange(const FrameChange& change) override;
    QSize clientSize() const override;
    // The part of the window last asked to be repainted (window coordinates): what the last
    // presented frame changed, or all of it after a still frame, a zoom or a resize. For tests.
    QRegion lastPresentedRegion() const;

    // The picture last presented or rendered (a copy), for tests.
    QImage backBuffer() const;
    int lastPresentedFrame() const { return m_lastFrame.load(); }

    // Where the window goes when shown, for the screen size (the options and the document decide).
    QPoint placement(QSize screen, QSize outer) const;

    // How the recorded area is shown (the default: at its recorded size, as always). The window
    // takes the size the zoom asks for, becomes resizable to fit, or covers the screen.
    void setZoom(const ViewZoom& zoom);
    const ViewZoom& zoom() const { return m_zoom; }
    // Where the picture lies in the window now, and the mapping of its points.
    ViewMapping mapping() const;
    // The recorded point under a point of the window: what every mouse event over the picture
    // (interactive areas, the logo, the cursor shape) is handled at.
    QPoint recordedPoint(QPointF windowPoint) const;
    // An interactive area waits for the viewer on the frame shown: the window's mouse and keys
    // are the area's.
    bool areaArmed() const;
    // The picture the window shows, as it paints it (zoomed), for tests.
    QImage shownPicture() const;

signals:
    // The zoom's percentage may have changed (the window was resized to fit).
    void zoomChanged();
    // A double click on the picture where no area waits for it.
    void fullScreenToggled();

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool playing() const;
    void updateCursor(QPoint at);
    void applyZoomSize();
    void paintZoomed(QPainter& p, const QImage& front);
    // Asks for a repaint of the part of the picture (picture coordinates) on the window thread.
    void repaintPicture(const QRegion& part, bool whole);
    void repaintWhole();
    void repaintPart(const QRegion& part);

    MovieDocument* m_document;
    const LaunchOptions* m_options;
    QPointer<QWidget> m_owner;
    bool m_created = false, m_closed = false, m_borderless = false;
    QSize m_content;
    ViewPicture m_picture;
    mutable std::mutex m_regionLock;
    QRegion m_lastRegion;
    std::atomic<int> m_lastFrame{-1};
    ViewZoom m_zoom;
    // The zoomed picture of the front buffer it was made from (by the buffer's cache key).
    QImage m_zoomed;
    qint64 m_zoomedKey = 0;
    bool m_zoomedNearest = true;
};

} // namespace zp
