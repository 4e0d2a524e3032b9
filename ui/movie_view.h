#pragma once
// The movie window: the frames of a pass, the still frame at a pause, the user's input for
// interactive captions.
#include "playback/presenter.h"
#include "ui/launch_options.h"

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
    QSize clientSize() const override;

    // The picture last presented or rendered (a copy), for tests.
    QImage backBuffer() const;
    int lastPresentedFrame() const { return m_lastFrame.load(); }

    // Where the window goes when shown, for the screen size (the options and the document decide).
    QPoint placement(QSize screen, QSize outer) const;

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    bool playing() const;
    void updateCursor(QPoint at);

    MovieDocument* m_document;
    const LaunchOptions* m_options;
    QPointer<QWidget> m_owner;
    bool m_created = false, m_closed = false, m_borderless = false;
    QSize m_content;
    mutable std::mutex m_bufferLock;
    QImage m_front, m_back;
    std::atomic<int> m_lastFrame{-1};
};

} // namespace zp
