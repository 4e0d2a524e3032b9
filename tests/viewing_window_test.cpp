// The viewing controls in the player window, with real key and mouse events (QtTest, offscreen):
// the play times on the seek bar, dragging it, the seeking keys and frame steps, zoom and full
// screen with interactive areas that stay clickable, keys left to an area that waits, speed,
// volume, saving the picture, and the demo's chapters and caption search.
#include "captions/interactive_caption.h"
#include "platform/audio/audio_device.h"
#include "platform/messages.h"
#include "playback/movie_document.h"
#include "tests/gated_clock.h"
#include "tests/simulated_clock.h"
#include "tests/support/caption_writer.h"
#include "tools/writer/movie_writer.h"
#include "ui/movie_view.h"
#include "ui/player_window.h"
#include "ui/search_box.h"
#include "ui/seek_bar.h"
#include "ui/viewing_controls.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

using namespace zp;
namespace w = zp::writer;

namespace {

QImage picture(int i) {
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(qRgb(20 + 10 * i % 200, 90, 140));
    for (int x = 0; x < 160; ++x)
        img.setPixel(x, (i * 7) % 120, qRgb(250, 250, 0));
    for (int y = 0; y < 120; ++y)
        img.setPixel((i * 13) % 160, y, qRgb(0, 250, (i * 40) % 256));
    return img;
}

struct Program {
    int frames = 10;
    std::vector<int32_t> durations; // 100 ms each when empty
    std::vector<std::pair<int, int32_t>> pauses;
    std::optional<RectL> area; // an interactive area (default click) on frames 3 and 4
    uint16_t areaKey = 0;      // ... or a key-only area waiting for this key
    QString description;
    QByteArray logoLink; // a 20 x 10 logo in the top-left corner linking here
    bool stripe = false; // pictures that differ only in two rows that move down
};

// The rows of the moving stripe's picture that show the stripe on frame i.
QRect stripeRows(int i) {
    return QRect(0, (i * 7) % 110, 160, 2);
}

QString makeProgram(const QString& path, const Program& p) {
    std::vector<QImage> images;
    for (int i = 0; i < p.frames; ++i) {
        if (p.stripe) {
            QImage img(160, 120, QImage::Format_RGB32);
            img.fill(qRgb(30, 60, 90));
            const QRect r = stripeRows(i);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = 0; x < 160; ++x)
                    img.setPixel(x, y, qRgb(250, 200, 0));
            images.push_back(img);
        } else {
            images.push_back(picture(i));
        }
    }
    w::FrameTrackRecipe track = w::frameTrackFromImages(
        images, 32, p.durations.empty() ? std::vector<int32_t>(size_t(p.frames), 100) : p.durations);
    for (auto [frame, pause] : p.pauses)
        track.frames[size_t(frame)].pause = pause;
    if (!p.logoLink.isEmpty()) {
        LogoRecord logo;
        logo.corner = 0;
        std::memcpy(logo.link, p.logoLink.constData(),
                    std::min<size_t>(sizeof logo.link - 1, size_t(p.logoLink.size())));
        track.logo = logo;
        QImage mark(20, 10, QImage::Format_RGB32);
        mark.fill(Qt::red);
        track.logoImage = w::packedBitmap(mark, 24);
    }
    w::MovieRecipe recipe;
    recipe.header = w::makeHeader(3, 0, "Didevoz Irizi Ver. 3.0, Ent.", QString(), QString(), p.description);
    if (p.area) {
        w::CaptionSection s;
        s.layout = w::CaptionLayout::Load;
        w::CaptionEntry e = w::captionEntryOf(12, *p.area, 1, 3, 2);
        w::InteractiveFields f;
        if (p.areaKey) {
            f.trigger = 0;
            f.key = p.areaKey;
        }
        e.fields = f;
        s.entries.push_back(e);
        recipe.captions = w::captionSection(s);
    }
    recipe.frames = w::frameTrackSection(track);
    w::writeFile(path, w::selfRunning(w::Bytes(512, 0x90), w::movieBytes(recipe)));
    return path;
}

// The pixels of a picture, each repeated factor times across and down.
QImage enlarged(const QImage& src, int factor) {
    QImage out(src.size() * factor, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, src.pixel(x / factor, y / factor));
    return out;
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) return false;
    return true;
}

// Every web address handed to the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class ViewingWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LaunchOptions m_options;
    std::unique_ptr<PlayerWindow> m_window;
    std::shared_ptr<GatedClock> m_gate;
    int m_programs = 0;
    // Counts the ends of passes that reach the window.
    struct EndSpy : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == WM_PLAYER_ENDED) ++ended;
            return false;
        }
        int ended = 0;
    } m_ended;

    // Opens the program; the pass runs on a gated clock (held where the test says) or, with
    // simulated, on a clock that only moves with the holds.
    PlayerWindow& open(const Program& p, bool simulated = false, const ViewZoom& zoom = {}) {
        m_window = std::make_unique<PlayerWindow>(m_options, nullptr);
        if (simulated) {
            m_window->document().clockForTests = std::make_shared<SimulatedClock>();
        } else {
            m_gate = std::make_shared<GatedClock>();
            m_window->document().clockForTests = m_gate;
        }
        m_window->installEventFilter(&m_ended);
        const QString path = m_dir.path() + QString("/viewing-%1.bin").arg(m_programs++);
        m_window->initialise(makeProgram(path, p));
        if (!zoom.isDefault()) m_window->viewing().setZoom(zoom);
        m_window->show();
        return *m_window;
    }
    PlayerWindow& win() { return *m_window; }
    MovieDocument& doc() { return m_window->document(); }
    MovieView* view() { return m_window->view(); }
    ViewingControls& viewing() { return m_window->viewing(); }
    bool idle() { return doc().playbackState() == 0; }
    // Holds the pass at the hold of due, then pauses it there: the movie window shows that frame.
    bool pauseAtHold(uint32_t due) {
        m_gate->closeAt(due);
        if (!m_gate->waitHeldAt(due)) return false;
        const int ended = m_ended.ended;
        win().playPause();
        m_gate->poke();
        return QTest::qWaitFor(
            [&] { return m_ended.ended > ended && idle() && doc().paused && view() && view()->hasWindow(); },
            10000);
    }
    // The still frame of frame, rendered on canvases of the test's own.
    QImage still(int frame) {
        const FrameTrackHeader& h = doc().frameTrack.header();
        QImage img(int(h.recordedRect.width()), int(h.recordedRect.height()), QImage::Format_RGB32);
        PassState own;
        doc().renderFrame(&img, frame, true, true, -1, true, &own);
        return img;
    }
    void key(int k, Qt::KeyboardModifiers mods = {}, QWidget* to = nullptr) {
        QTest::keyClick(to ? to : view(), Qt::Key(k), mods);
    }
    QPoint mid(const QRectF& r) { return r.center().toPoint(); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    void cleanup() {
        if (m_gate) m_gate->open();
        m_window.reset();
        m_gate.reset();
    }

    // The seek bar shows the elapsed and whole play time of a movie whose times are known, and the
    // time under the pointer; the keys go 5 s on and back, to the ends, and step frames.
    void theSeekBarShowsThePlayTimesAndTheKeysSeek() {
        Program p;
        p.frames = 5;
        p.durations = {10000, 20000, 5000, 25000, 3000};
        p.pauses = {{1, -1000}, {2, 1000}}; // frames come at 0, 10, 31, 37 and 62 s; 65 s in all
        open(p);
        QVERIFY(pauseAtHold(10000));
        win().idleUpdate();
        QCOMPARE(win().seekBar()->timeText(), QString("0:00 / 1:05"));
        QCOMPARE(win().seekBar()->shownText(), QString("0%  0:00 / 1:05"));
        key(Qt::Key_End);
        QCOMPARE(doc().position, 4);
        QCOMPARE(win().seekBar()->timeText(), QString("1:02 / 1:05"));
        key(Qt::Key_Left); // 57 s: frame 3
        QCOMPARE(doc().position, 3);
        QCOMPARE(win().seekBar()->timeText(), QString("0:37 / 1:05"));
        key(Qt::Key_Left); // 32 s: frame 2
        QCOMPARE(doc().position, 2);
        key(Qt::Key_Right); // 36 s lies in frame 2: at least the next frame
        QCOMPARE(doc().position, 3);
        key(Qt::Key_Right); // 42 s lies in frame 3
        QCOMPARE(doc().position, 4);
        key(Qt::Key_Right); // the last frame
        QCOMPARE(doc().position, 4);
        key(Qt::Key_Home);
        QCOMPARE(doc().position, 0);
        QCOMPARE(win().seekBar()->timeText(), QString("0:00 / 1:05"));
        QCOMPARE(view()->lastPresentedFrame(), 0);
        // The time under the pointer: where a click there goes.
        SeekBar* bar = win().seekBar();
        bar->setGeometry(0, 0, 200, 16);
        const QPoint at(150, 8); // 75 %: frame 3
        QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &help);
        QCOMPARE(QToolTip::text(), QString("0:37"));
    }

    // Frame steps while paused show the still frames of the next and the previous frame; they do
    // nothing while the movie plays.
    void frameStepsShowTheStillFrames() {
        Program p;
        p.frames = 12;
        open(p);
        QVERIFY(pauseAtHold(600)); // frame 5
        QCOMPARE(doc().position, 5);
        key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(doc().position, 6);
        QVERIFY(samePixels(view()->backBuffer(), still(6)));
        key(Qt::Key_Left, Qt::ShiftModifier);
        key(Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(doc().position, 4);
        QVERIFY(samePixels(view()->backBuffer(), still(4)));
        // Play on: a frame step is not taken while playing.
        m_gate->closeAt(300);
        win().playPause();
        QVERIFY(m_gate->waitHeldAt(300));
        key(Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(!doc().seekPending);
        QVERIFY(doc().playbackState() == 1);
    }

    // A frame repaints only the rows it changed, and leaves the picture the still frame; a still
    // frame after a seek and a zoom repaint the whole window.
    void aFrameRepaintsOnlyWhatItChanged() {
        Program p;
        p.frames = 12;
        p.stripe = true;
        open(p);
        auto shownAt = [&](uint32_t due, int frame) {
            m_gate->closeAt(due);
            if (!m_gate->waitHeldAt(due)) return false;
            const QRegion changed = QRegion(stripeRows(frame - 1)) | stripeRows(frame);
            return QTest::qWaitFor([&] { return view()->lastPresentedRegion() == changed; }, 5000);
        };
        QVERIFY(shownAt(500, 4));
        const QImage shown4 = view()->backBuffer();
        // The gate moves on to 700 without opening: opened, the pass could run past 700 first.
        QVERIFY(shownAt(700, 6));
        const QImage shown6 = view()->backBuffer();
        const int ended = m_ended.ended;
        win().playPause();
        m_gate->poke();
        QVERIFY(QTest::qWaitFor([&] { return m_ended.ended > ended && idle(); }, 10000));
        // The pictures made of the changed rows alone are the still frames.
        QVERIFY(samePixels(shown4, still(4)));
        QVERIFY(samePixels(shown6, still(6)));
        // A frame step shows a still frame: the whole window.
        key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view()->lastPresentedRegion(), QRegion(view()->rect()));
        QVERIFY(samePixels(view()->backBuffer(), still(doc().position)));
        // Played on, the pass's first frame repaints all of it, the next only what changed (the
        // pass's clock counts from its first frame).
        const int from = doc().position;
        m_gate->closeAt(200);
        win().playPause();
        QVERIFY(shownAt(200, from + 1));
        // A zoom repaints the whole window.
        ViewZoom twice;
        twice.mode = ZoomMode::Double;
        viewing().setZoom(twice);
        QCOMPARE(view()->lastPresentedRegion(), QRegion(view()->rect()));
    }

    // Dragging the seek bar shows the frames under the thumb and ends on the one it shows last;
    // a movie that played when the drag began plays on from there.
    void dragSeekingEndsOnTheFrameTheThumbShows() {
        Program p;
        p.frames = 40;
        open(p);
        QVERIFY(pauseAtHold(300));
        SeekBar* bar = win().seekBar();
        bar->setGeometry(0, 0, 390, 16); // 10 pixels a frame
        auto drag = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(x, 8), bar->mapToGlobal(QPointF(x, 8)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
            QApplication::sendEvent(bar, &e);
        };
        for (bool playing : {false, true}) {
            if (playing) {
                m_gate->closeAt(300);
                win().playPause();
                QVERIFY(m_gate->waitHeldAt(300));
            }
            const int renders = doc().stillRenders;
            drag(QEvent::MouseButtonPress, 50, Qt::LeftButton);
            QTest::qWait(20);
            for (int x : {60, 120, 200, 230})
                drag(QEvent::MouseMove, x, Qt::LeftButton);
            QVERIFY(bar->dragging());
            QVERIFY(QTest::qWaitFor([&] { return idle() && view()->lastPresentedFrame() == 23; }, 5000));
            QVERIFY(doc().stillRenders - renders <= 4); // the press, and at most one still per 50 ms
            drag(QEvent::MouseMove, 250, Qt::LeftButton);
            if (playing) m_gate->closeAt(400);
            drag(QEvent::MouseButtonRelease, 250, Qt::NoButton);
            QVERIFY(!bar->dragging());
            if (!playing) {
                QCOMPARE(doc().position, 25);
                QCOMPARE(view()->lastPresentedFrame(), 25);
                QVERIFY(samePixels(view()->backBuffer(), still(25)));
                QVERIFY(idle() && doc().paused);
                continue;
            }
            // Played on from the frame: the pass shows it and the three after it, then holds.
            QVERIFY(m_gate->waitHeldAt(400));
            QCOMPARE(view()->lastPresentedFrame(), 28);
        }
    }

    void theMappingOfTheWindowsPoints_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("screenPixels");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QRect>("device"); // where the picture lies, in device pixels
        QTest::addColumn<bool>("nearest");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QPointF>("point");   // a window point ...
        QTest::addColumn<QPoint>("recorded"); // ... and the recorded point under it
        const int actual = int(ZoomMode::Actual), twice = int(ZoomMode::Double), fit = int(ZoomMode::Fit);
        QTest::newRow("1:1") << actual << false << false << QSize(160, 120) << 1.0 << QRect(0, 0, 160, 120)
                             << true << 100 << QPointF(37, 119) << QPoint(37, 119);
        QTest::newRow("2x") << twice << false << false << QSize(320, 240) << 1.0 << QRect(0, 0, 320, 240)
                            << true << 200 << QPointF(75, 239) << QPoint(37, 119);
        QTest::newRow("fit, letterboxed")
            << fit << false << false << QSize(400, 200) << 1.0 << QRect(66, 0, 267, 200) << false << 167
            << QPointF(66, 0) << QPoint(0, 0);
        QTest::newRow("fit, beside the picture")
            << fit << false << false << QSize(400, 200) << 1.0 << QRect(66, 0, 267, 200) << false << 167
            << QPointF(10, 100) << QPoint(-34, 60);
        QTest::newRow("full screen, 5x")
            << actual << true << false << QSize(800, 600) << 1.0 << QRect(0, 0, 800, 600) << true << 500
            << QPointF(799, 599) << QPoint(159, 119);
        QTest::newRow("high density, as always")
            << actual << false << false << QSize(160, 120) << 2.0 << QRect(0, 0, 320, 240) << true << 100
            << QPointF(37.5, 119.5) << QPoint(37, 119);
        QTest::newRow("high density, one pixel on one")
            << actual << false << true << QSize(80, 60) << 2.0 << QRect(0, 0, 160, 120) << true << 100
            << QPointF(18.5, 59.5) << QPoint(37, 119);
        QTest::newRow("high density of 1.5, twice: three screen pixels each")
            << twice << false << false << QSize(320, 240) << 1.5 << QRect(0, 0, 480, 360) << true << 200
            << QPointF(10, 10) << QPoint(5, 5);
    }
    // One mapping for every use of the mouse over the picture, at every zoom.
    void theMappingOfTheWindowsPoints() {
        QFETCH(int, mode);
        QFETCH(bool, fullScreen);
        QFETCH(bool, screenPixels);
        QFETCH(QSize, window);
        QFETCH(double, dpr);
        QFETCH(QRect, device);
        QFETCH(bool, nearest);
        QFETCH(int, percent);
        QFETCH(QPointF, point);
        QFETCH(QPoint, recorded);
        ViewZoom zoom;
        zoom.mode = ZoomMode(mode);
        zoom.fullScreen = fullScreen;
        zoom.screenPixels = screenPixels;
        const ViewMapping m(zoom, QSize(160, 120), window, dpr);
        QCOMPARE(m.devicePicture(), device);
        QCOMPARE(m.nearest(), nearest);
        QCOMPARE(m.percent(), percent);
        QCOMPARE(m.toRecorded(point), recorded);
        // The window rectangle of a recorded pixel holds the points that map to it.
        const QRectF pixel = m.toWindow(QRect(recorded, QSize(1, 1)));
        if (QRect(0, 0, 160, 120).contains(recorded)) QCOMPARE(m.toRecorded(pixel.center()), recorded);
        const QSize asked = ViewMapping::windowSizeFor(zoom, QSize(160, 120), dpr);
        if (asked.isValid()) QCOMPARE(asked, window);
    }

    // Whole factors repeat every pixel (onto rows of any alignment); other factors without
    // smoothing show one source pixel on each pixel; smoothing blends neighbours only.
    void zoomedPictures() {
        QImage src(37, 23, QImage::Format_RGB32);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                src.setPixel(x, y, qRgb((x * 53 + y * 7) % 256, (x * 11) % 256, (y * 29) % 256));
        for (int factor : {2, 3, 4}) {
            QImage dst(src.size() * factor, QImage::Format_RGB32);
            zoomPicture(src, dst, true);
            QVERIFY2(samePixels(dst, enlarged(src, factor)), qPrintable(QString::number(factor)));
            // The mapping asks for no smoothing at a whole factor, whatever the viewer's choice.
            ViewZoom smooth;
            smooth.mode = ZoomMode::Fit;
            QVERIFY(ViewMapping(smooth, src.size(), dst.size(), 1).nearest());
        }
        // Twice onto rows that do not start on 16-byte boundaries.
        QImage wide(80, 46 + 1, QImage::Format_RGB32);
        QImage onto(wide.bits() + 4, 74, 46, wide.bytesPerLine(), QImage::Format_RGB32);
        zoomPicture(src, onto, true);
        QVERIFY(samePixels(onto, enlarged(src, 2)));
        // 1.5 times, nearest: pixel i shows source pixel i * 2 / 3.
        QImage half(56, 35, QImage::Format_RGB32);
        zoomPicture(src, half, true);
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x)
                QCOMPARE(half.pixel(x, y), src.pixel(x * 37 / 56, y * 23 / 35));
        // 1.5 times, smooth: every channel lies between those of the four source pixels around.
        zoomPicture(src, half, false);
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x) {
                const double fx = std::max(0.0, (x + 0.5) * 37 / 56 - 0.5),
                             fy = std::max(0.0, (y + 0.5) * 23 / 35 - 0.5);
                const int x0 = std::min(int(fx), 36), y0 = std::min(int(fy), 22);
                const int x1 = std::min(x0 + 1, 36), y1 = std::min(y0 + 1, 22);
                const QRgb got = half.pixel(x, y);
                for (int shift : {16, 8, 0}) {
                    auto channel = [shift](QRgb v) { return int(v >> shift) & 0xFF; };
                    const int c[4] = {channel(src.pixel(x0, y0)), channel(src.pixel(x1, y0)),
                                      channel(src.pixel(x0, y1)), channel(src.pixel(x1, y1))};
                    QVERIFY(channel(got) >= *std::min_element(c, c + 4) - 1);
                    QVERIFY(channel(got) <= *std::max_element(c, c + 4) + 1);
                }
            }
        // A flat picture stays flat.
        QImage flat(37, 23, QImage::Format_RGB32);
        flat.fill(qRgb(12, 200, 99));
        zoomPicture(flat, half, false);
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x)
                QCOMPARE(half.pixel(x, y), qRgb(12, 200, 99));
    }

    void zoomKeepsInteractiveAreasClickable_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<int>("percent");
        QTest::newRow("1:1") << int(ZoomMode::Actual) << false << 100;
        QTest::newRow("2x") << int(ZoomMode::Double) << false << 200;
        QTest::newRow("fit") << int(ZoomMode::Fit) << false << 167;
        QTest::newRow("full screen") << int(ZoomMode::Actual) << true << 0;
    }
    // The area of the recorded picture is where the zoomed picture shows it: a click there
    // completes it, a click where it would be unzoomed does not.
    void zoomKeepsInteractiveAreasClickable() {
        QFETCH(int, mode);
        QFETCH(bool, fullScreen);
        QFETCH(int, percent);
        Program p;
        const RectL area{100, 60, 140, 100};
        p.area = area;
        ViewZoom zoom;
        zoom.mode = ZoomMode(mode);
        zoom.fullScreen = fullScreen;
        open(p, true, zoom);
        QVERIFY(QTest::qWaitFor([&] { return view() && view()->hasWindow(); }, 5000));
        if (zoom.mode == ZoomMode::Fit) view()->resize(400, 200);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return idle() && doc().paused && doc().position == 3 &&
                       doc().captionLayer.m_interactiveActive && !doc().interactionMarker;
            },
            10000));
        QVERIFY(QTest::qWaitFor([&] { return !fullScreen || view()->isFullScreen(); }, 5000));
        const ViewMapping m = view()->mapping();
        if (fullScreen) {
            const QSize screen = view()->screen()->size();
            percent = int(std::lround(100.0 * std::min(screen.width() / 160.0, screen.height() / 120.0)));
        }
        QCOMPARE(m.percent(), percent);
        QVERIFY(view()->windowTitle().contains(QString("(%1 %)").arg(percent)));
        const QRect recorded(area.left, area.top, area.right - area.left, area.bottom - area.top);
        const QPoint on = mid(m.toWindow(recorded));
        QVERIFY(recorded.contains(view()->recordedPoint(on)));
        QCOMPARE(view()->recordedPoint(m.picture().topLeft()), QPoint(0, 0));
        QCOMPARE(view()->recordedPoint(m.picture().bottomRight() - QPointF(0.01, 0.01)), QPoint(159, 119));
        if (zoom.mode == ZoomMode::Double) {
            QCOMPARE(view()->size(), QSize(320, 240));
            QVERIFY(samePixels(view()->shownPicture(), enlarged(view()->backBuffer(), 2)));
        }
        if (percent != 100) {
            // Where the area would be unzoomed: beside it, the movie stays.
            QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(120, 80));
            QVERIFY(idle() && doc().paused && doc().position == 3);
        }
        QTest::mouseClick(view(), Qt::LeftButton, {}, on);
        QVERIFY(QTest::qWaitFor([&] { return idle() && view() == nullptr && doc().position == 0; }, 10000));
    }

    // The logo is where the zoomed picture shows it: a click there opens its link, the cursor
    // there is the link's; where the logo would be unzoomed, neither.
    void theLogoOfAZoomedMovie() {
        Program p;
        p.logoLink = "https://zephra.example.org/logo";
        ViewZoom zoom;
        zoom.mode = ZoomMode::Double;
        open(p, false, zoom);
        QVERIFY(pauseAtHold(300));
        UrlRecorder recorder;
        QList<QUrl>& opened = recorder.opened;
        const QPoint logo(40, 24), unzoomedLogo(6, 6); // the logo lies at (4, 4) to (24, 14)
        QCOMPARE(view()->recordedPoint(logo), QPoint(20, 12));
        QTest::mouseClick(view(), Qt::LeftButton, {}, unzoomedLogo);
        QVERIFY(opened.isEmpty());
        QMouseEvent move(QEvent::MouseMove, logo, view()->mapToGlobal(logo), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(view(), &move);
        QCOMPARE(view()->cursor().shape(), Qt::BitmapCursor);
        QMouseEvent away(QEvent::MouseMove, unzoomedLogo, view()->mapToGlobal(unzoomedLogo), Qt::NoButton,
                         Qt::NoButton, {});
        QApplication::sendEvent(view(), &away);
        QCOMPARE(view()->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(view(), Qt::LeftButton, {}, logo);
        QCOMPARE(opened, QList<QUrl>{QUrl("https://zephra.example.org/logo")});
    }

    // An area that waits for a key has the movie window's keys: F completes it instead of going
    // to full screen; on the control bar, F is the bar's.
    void keysAreLeftToAnAreaThatWaits() {
        Program p;
        p.area = RectL{10, 10, 30, 30};
        p.areaKey = 'F';
        open(p, true);
        QVERIFY(QTest::qWaitFor(
            [&] { return idle() && doc().paused && doc().position == 3 && view() && view()->areaArmed(); },
            10000));
        key(Qt::Key_Right); // a seeking key: the area's too
        QCOMPARE(doc().position, 3);
        key(Qt::Key_F);
        QVERIFY(!viewing().zoom().fullScreen);
        QVERIFY(QTest::qWaitFor([&] { return idle() && view() == nullptr; }, 10000));
    }

    // While an interactive movie plays, the seeking keys and drags are refused, as the seek bar's
    // clicks are; the other viewing keys act.
    void seekingWhileAnInteractiveMoviePlaysIsRefused() {
        Program p;
        p.area = RectL{10, 10, 30, 30};
        open(p);
        m_gate->closeAt(200);
        QVERIFY(m_gate->waitHeldAt(200)); // frame 1 is shown
        for (int k : {int(Qt::Key_Right), int(Qt::Key_End), int(Qt::Key_Home), int(Qt::Key_PageDown)})
            key(k);
        QVERIFY(!doc().seekPending);
        QCOMPARE(doc().playbackState(), 1);
        QCOMPARE(view()->lastPresentedFrame(), 1);
        QVERIFY(!viewing().seekToFrame(5));
        key(Qt::Key_Down);
        QCOMPARE(viewing().volume(), 95);
        viewing().setVolume(100);
    }

    // S saves the picture shown as a PNG file; the volume keys and M set the mix's volume; [ and ]
    // the speed, which the seek bar shows.
    void pictureVolumeAndSpeedKeys() {
        Program p;
        open(p);
        QVERIFY(pauseAtHold(300));
        const QString pictures = m_dir.path() + "/Pictures";
        viewing().picturesFolder = [pictures] { return pictures; };
        key(Qt::Key_S);
        const QStringList saved = QDir(pictures).entryList({"*.png"}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY(samePixels(QImage(pictures + "/" + saved.first()), view()->backBuffer()));
        QVERIFY(viewing().lastNotice().contains(saved.first()));

        key(Qt::Key_Down);
        key(Qt::Key_Down);
        QCOMPARE(viewing().volume(), 90);
        QCOMPARE(audio::masterGain(), uint32_t(std::lround(65536 * 0.81)));
        key(Qt::Key_M);
        QVERIFY(audio::muted());
        key(Qt::Key_M);
        QVERIFY(!audio::muted());
        key(Qt::Key_Up, {}, &win());
        QCOMPARE(viewing().volume(), 95);
        // A notch of the wheel over the bar, in two halves.
        for (int half = 0; half < 2; ++half) {
            const QPointF at(20, 8);
            QWheelEvent wheel(at, win().seekBar()->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(win().seekBar(), &wheel);
        }
        QCOMPARE(viewing().volume(), 100);
        QCOMPARE(audio::masterGain(), 65536u);

        // F goes to full screen and back to the window as it was.
        key(Qt::Key_F);
        QTRY_VERIFY(view()->isFullScreen());
        QVERIFY(viewing().zoom().fullScreen);
        key(Qt::Key_F);
        QTRY_VERIFY(!view()->isFullScreen());
        QTRY_COMPARE(view()->size(), QSize(160, 120));
        QTRY_VERIFY(view()->windowTitle().contains("(100 %)"));

        QTest::keyClick(view(), ']');
        QCOMPARE(viewing().rate(), 1.25);
        QCOMPARE(audio::playbackRate(), 1.25);
        QCOMPARE(doc().rate->value(), 1.25);
        QVERIFY(win().seekBar()->timeText().endsWith(QString::fromUtf8("1.25배")));
        QTest::keyClick(view(), '[');
        QTest::keyClick(view(), '[');
        QCOMPARE(viewing().rate(), 0.75);
        QTest::keyClick(view(), ']');
        QCOMPARE(viewing().rate(), 1.0);
        QCOMPARE(win().seekBar()->timeText(), QString("0:00 / 0:01"));
    }

    // The demo's chapters in the bar's menu and with PageUp and PageDown; the caption search finds
    // a Korean word and goes to its frame.
    void theDemosChaptersAndSearch() {
        const QString demo = ZEPHRA_DEMO_PROGRAM;
        if (demo.isEmpty() || !QFile::exists(demo)) QSKIP("the build made no demo (espeak-ng, sox)");
        m_window = std::make_unique<PlayerWindow>(m_options, nullptr);
        m_gate = std::make_shared<GatedClock>();
        doc().clockForTests = m_gate;
        m_window->installEventFilter(&m_ended);
        m_window->initialise(demo);
        m_window->show();
        QVERIFY(pauseAtHold(100));
        QMenu menu;
        viewing().addMenuItems(menu);
        QMenu* chapters = nullptr;
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == QString::fromUtf8("장(&C)")) chapters = a->menu();
        QVERIFY(chapters);
        QStringList titles;
        for (QAction* a : chapters->actions())
            titles << a->text();
        QVERIFY2(titles.contains(QString::fromUtf8("0:00  Zephra 데모")), qPrintable(titles.join('|')));
        QVERIFY(titles.contains(QString::fromUtf8("0:04  명령의 출력")));
        QVERIFY(titles.contains(QString::fromUtf8("0:12  버튼을 눌러 계속하세요")));
        QVERIFY(titles.contains(QString::fromUtf8("0:13  연습: Continue")));

        key(Qt::Key_PageDown);
        QCOMPARE(doc().position, 2);
        key(Qt::Key_PageDown);
        QCOMPARE(doc().position, 48);
        key(Qt::Key_PageUp);
        QCOMPARE(doc().position, 2);

        key(Qt::Key_F, Qt::ControlModifier);
        SearchBox* box = viewing().searchBox();
        QVERIFY(box && box->isVisible());
        box->setWords(QString::fromUtf8("출력"));
        QCOMPARE(box->shownLines(), QStringList{QString::fromUtf8("0:04  명령의 출력")});
        box->choose(0);
        QCOMPARE(doc().position, 48);
        QCOMPARE(view()->lastPresentedFrame(), 48);
    }
};

QTEST_MAIN(ViewingWindowTest)
#include "viewing_window_test.moc"
