// The control bar's pass control and the movie window's size rules, with real key and mouse
// events, on the offscreen platform. Passes run on a simulated clock, so they take no time.
#include "movie/frame_track.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "playback/clock.h"
#include "tests/gated_clock.h"
#include "tools/writer/movie_writer.h"
#include "ui/command_ids.h"
#include "ui/movie_view.h"
#include "ui/player_settings.h"
#include "ui/player_window.h"
#include "ui/seek_bar.h"
#include "ui/settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zp;
namespace w = zp::writer;

namespace {

// Counts the ends of passes that reach the window.
class EndSpy : public QObject {
public:
    // Runs before the window's own handler, so the count rises first. Returning false passes the
    // event on; returning true would swallow the end of the pass, and the window would never act
    // on it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == WM_PLAYER_ENDED) ++ended;
        return false;
    }
    // A total since open() set it to 0, so the tests wait for absolute counts: 1 after the first
    // pass, 2 after the next. A pass cut short by a pause or a stop counts as well.
    int ended = 0;
};

// Each frame has its own shade and a yellow line in row i, so a wrong frame shows up in a
// comparison. qRgb keeps the low 8 bits: frame 12 asks for red 30 + 240 = 270 and gets 14. Shade
// and row both repeat after 64 frames, so frame 64 looks like frame 0.
QImage picture(int i) {
    QImage img(96, 64, QImage::Format_RGB32);
    img.fill(qRgb(30 + i * 20, 60, 90));
    for (int x = 0; x < 96; ++x)
        img.setPixel(x, i % 64, qRgb(250, 250, 0));
    return img;
}

// The frame count is part of the file name. Movies of different lengths can therefore lie side by
// side in one directory, while a second call with the same count writes the same path again.
QString makeProgram(const QString& dir, int frames) {
    std::vector<QImage> images;
    for (int i = 0; i < frames; ++i)
        images.push_back(picture(i));
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(w::frameTrackFromImages(images, 32));
    QString path = dir + QString("/program-%1.bin").arg(frames);
    w::writeFile(path, w::selfRunning(w::Bytes(512, 0x90), w::movieBytes(recipe)));
    return path;
}

// Everything handed to the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name through the meta-object, which is why open must be a slot
    // and the class needs Q_OBJECT. While a recorder exists, these three schemes no longer reach
    // the real desktop.
    UrlRecorder() {
        for (const char* s : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(s, this, "open");
    }
    // The handlers are registered for the whole process. Left in place, they would point at a
    // destroyed recorder when the next address is opened.
    ~UrlRecorder() override {
        for (const char* s : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(s);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// A self-running movie whose logo (top-left corner) links to the address, stored in code page 949.
QString makeProgramWithLogo(const QString& dir, const QByteArray& link) {
    std::vector<QImage> images;
    for (int i = 0; i < 3; ++i)
        images.push_back(picture(i));
    w::FrameTrackRecipe track = w::frameTrackFromImages(images, 32, {3000, 3000, 3000});
    LogoRecord logo;
    logo.corner = 0;
    // Copies at most one byte less than the field holds and adds no terminator, so the end of the
    // text relies on how LogoRecord initialises itself. A longer link is cut by bytes, which can
    // split a two-byte character.
    std::memcpy(logo.link, link.constData(), std::min<size_t>(sizeof logo.link - 1, size_t(link.size())));
    track.logo = logo;
    // From here on this image hides the function picture(), so the frames have to be built above
    // it.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    track.logoImage = w::packedBitmap(picture, 24);
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(track);
    // The name is fixed: a second call replaces the file, so a window that still uses the first
    // movie should be gone by then.
    QString path = dir + "/program-logo.bin";
    w::writeFile(path, w::selfRunning(w::Bytes(512, 0x90), w::movieBytes(recipe)));
    return path;
}

} // namespace

// The tests steer a pass through m_clock. closeAt(t) holds it t ms after its start, waitHeldAt(t)
// returns once it is there, and the test then acts on a pass that cannot run away. After a pause
// or a stop, poke() lets the held pass notice it with the gate still closed; open() lets the pass
// run on. A frame lasts 100 ms here, so 800 holds the pass with frame 7 showing.
class PlayerWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_window and so destroyed after it: the options outlive the window whether
    // it copies them or refers to them.
    LaunchOptions m_options;
    std::unique_ptr<PlayerWindow> m_window;
    // Shared with the window's document, so the test can move the gate while a pass waits on the
    // same clock. Tests that skip open() and do not set it leave the clock of an earlier test
    // here.
    std::shared_ptr<GatedClock> m_clock;
    EndSpy m_spy;

    // Builds a window around a new movie and returns it with playback about to start by itself.
    // The clock and the spy go in before initialise(): a pass begun earlier would run on real
    // time, or end uncounted. Tests change fields such as repeatCount right after this returns,
    // before they run the event loop that delivers the end of the first pass.
    PlayerWindow& open(int frames, LaunchOptions options = {}) {
        m_options = options;
        m_window = std::make_unique<PlayerWindow>(m_options, nullptr);
        m_clock = std::make_shared<GatedClock>();
        m_window->document().clockForTests = m_clock;
        m_window->installEventFilter(&m_spy);
        m_spy.ended = 0;
        m_window->initialise(makeProgram(m_dir.path(), frames));
        m_window->show();
        return *m_window;
    }
    // State 0 means nothing is going on. The tests below also meet 1, while a pass plays, and 2,
    // when the pass has ended but the loader is still reading frames.
    bool idle() { return m_window->document().playbackState() == 0; }
    // Runs the event loop until at least n passes have ended since open() and nothing plays any
    // more. The limit is 10 s of real time. Because more than n ends also satisfy it, tests that
    // need an exact number compare m_spy.ended afterwards.
    bool waitEnded(int n) {
        return QTest::qWaitFor([&] { return m_spy.ended >= n && idle(); }, 10000);
    }

private slots:
    // Called by Qt Test before every test function. Temporary and runtime files then land in the
    // test's own directory, which is removed with this object.
    void init() {
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    // Called after every test function, also after a failed QVERIFY, which returns from the test
    // at once.
    void cleanup() {
        // A test that failed while a pass was held lets it go, so that the window can close.
        if (m_clock) m_clock->open();
        // Destroys the window while the application, the spy and the directory still exist.
        m_window.reset();
    }

    void aLoadedMoviePlaysAtOnceAndTheBarShrinksAtTheEnd() {
        PlayerWindow& win = open(5);
        QVERIFY(QTest::qWaitFor([&] { return win.view() != nullptr; }, 5000));
        QCOMPARE(win.size(), win.fullSize());
        QVERIFY(waitEnded(1));
        // Gives events posted at the end of the pass time to run, since the movie window goes away
        // and the bar shrinks through the event loop.
        QTest::qWait(20);
        QVERIFY(win.view() == nullptr);
        QCOMPARE(win.size(), win.barSize());
        // The number is not a total: it is 1 after three passes as well, as the repeat test shows.
        QCOMPARE(win.passCounter(), 1);
        QCOMPARE(win.windowTitle(), QString::fromUtf8("Zephra 플레이어"));
    }

    void aMovieWithoutFramesKeepsOnlyAboutAndHomepage() {
        m_window = std::make_unique<PlayerWindow>(m_options, nullptr);
        QString junk = m_dir.path() + "/junk.bin";
        w::writeFile(junk, w::Bytes(100, 1));
        m_window->initialise(junk);
        // Called by hand, so that the enabled states are up to date without running the event
        // loop.
        m_window->idleUpdate();
        QVERIFY(!m_window->movieLoaded());
        QVERIFY(m_window->action(ID_ABOUT)->isEnabled());
        QVERIFY(m_window->action(ID_PRODUCT_HOMEPAGE)->isEnabled());
        for (int id : {ID_PLAY_PAUSE, ID_PLAY_STOP, ID_FILE_PROPERTIES, ID_SETTINGS})
            QVERIFY(!m_window->action(id)->isEnabled());
        // Another movie can be opened.
        QVERIFY(m_window->action(ID_FILE_OPEN_MOVIE)->isEnabled());
        // A direct call gets past the disabled action, so this shows that playPause() itself does
        // nothing without a movie.
        m_window->playPause();
        QVERIFY(m_window->view() == nullptr);
        QCOMPARE(m_window->size(), m_window->barSize());
    }

    void repeatThreeTimesThenStartAgainWithPassOne() {
        PlayerWindow& win = open(4);
        win.repeatCount = 3;
        QVERIFY(waitEnded(3));
        // Leaves room for a fourth pass to show itself. waitEnded(3) alone would accept it, the
        // exact comparison below would not.
        QTest::qWait(50);
        QCOMPARE(m_spy.ended, 3);
        QVERIFY(win.view() == nullptr);
        QCOMPARE(win.passCounter(), 1);
        // The count starts over with a new Play: three more passes bring the total to 6.
        win.playPause();
        QVERIFY(waitEnded(6));
        QTest::qWait(50);
        QCOMPARE(m_spy.ended, 6);
    }

    void repeatForeverUntilStopped() {
        PlayerWindow& win = open(3);
        win.repeatForever = true;
        // With endless repeats the window need not become idle, so this waits for the count alone
        // and not through waitEnded().
        QVERIFY(QTest::qWaitFor([&] { return m_spy.ended >= 5; }, 10000));
        // Any later pass will do: with 3 frames each one reaches 200 ms, just before its last
        // frame.
        m_clock->closeAt(200);
        QVERIFY(m_clock->waitHeldAt(200));
        win.stopPlayback();
        m_clock->poke();
        QVERIFY(QTest::qWaitFor([&] { return idle() && win.view() == nullptr; }, 5000));
        QCOMPARE(win.document().position, 0);
    }

    // Both switches are set, and quitting has to win: one pass ends, then the dialog finishes by
    // itself.
    void quitAtEndClosesAfterTheFirstPassEvenWhenRepeatingForever() {
        LaunchOptions o;
        o.quitAtEnd = 1;
        o.repeatForever = 1;
        PlayerWindow& win = open(3, o);
        QSignalSpy finished(&win, &QDialog::finished);
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
        QCOMPARE(m_spy.ended, 1);
    }

    void pauseThenResumeAtTheSameFrameAndSpaceTogglesOnce() {
        PlayerWindow& win = open(20);
        m_clock->closeAt(800); // held before frame 8 is released
        QVERIFY(m_clock->waitHeldAt(800));
        QVERIFY(win.view());
        // Space pressed in the movie window: one toggle, a pause.
        QTest::keyClick(win.view(), Qt::Key_Space);
        m_clock->poke();
        QVERIFY(waitEnded(1));
        QVERIFY(win.document().paused);
        // Held before frame 8, the last frame shown is 7. A pause keeps that position, where a
        // stop would go back to 0.
        QCOMPARE(win.document().position, 7);
        QVERIFY2(win.view() && win.view()->hasWindow(), "the movie window stays on the paused frame");
        QCOMPARE(win.size(), win.fullSize());
        // Opened before the key press, so that the resumed pass runs through to its end. Resuming
        // starts a new pass, which is why the next wait is for a second end.
        m_clock->open();
        QTest::keyClick(win.view(), Qt::Key_Space);
        QVERIFY(waitEnded(2));
        QVERIFY(!win.document().paused);
        QVERIFY(win.view() == nullptr);
    }

    // A Play that comes after a pause has ended its pass but before the window has heard of that
    // end (media keys, a quick second press): the end of the old pass leaves the movie window to
    // the new one.
    void aPlayBeforeTheEndOfThePausedPassIsHeardKeepsTheMovieWindow() {
        PlayerWindow& win = open(20);
        m_clock->closeAt(800);
        QVERIFY(m_clock->waitHeldAt(800));
        MovieDocument& doc = win.document();
        win.playPause(); // a pause
        m_clock->poke();
        QVERIFY(QTest::qWaitFor([&] { return !doc.player.running(); }, 10000));
        // The pass's end reaches the document, which tells the window; the window has not heard it.
        QCoreApplication::sendPostedEvents(&doc);
        QVERIFY(doc.paused);
        QCOMPARE(m_spy.ended, 0);
        // The gate now stands 300 ms into the new pass, so that pass is surely still running when
        // the window hears of the old end.
        m_clock->closeAt(300);
        win.playPause(); // Play, from the paused frame
        QVERIFY(doc.playbackState() == 1);
        // Waits for the old end only. waitEnded(1) would also ask for an idle player, and the new
        // pass is held.
        QVERIFY(QTest::qWaitFor([&] { return m_spy.ended == 1; }, 10000));
        QVERIFY2(win.view() && win.view()->hasWindow(), "the new pass plays in the movie window");
        QCOMPARE(doc.playbackState(), 1);
        QVERIFY(m_clock->waitHeldAt(300));
        m_clock->open();
        QVERIFY(waitEnded(2));
        QVERIFY(win.view() == nullptr);
    }

    void periodStopsFromTheMovieWindowAndClosingTheViewStops() {
        PlayerWindow& win = open(20);
        m_clock->closeAt(500);
        QVERIFY(m_clock->waitHeldAt(500));
        // The period key stops rather than pauses: the movie window goes and the position returns
        // to 0 instead of staying at frame 4.
        QTest::keyClick(win.view(), '.');
        m_clock->poke();
        QVERIFY(waitEnded(1));
        QTest::qWait(20);
        QVERIFY(win.view() == nullptr);
        QCOMPARE(win.document().position, 0);

        m_clock->closeAt(300);
        win.playPause();
        QVERIFY(m_clock->waitHeldAt(300));
        // Closing the movie window alone has to stop the pass, and the bar stays open.
        win.view()->close();
        m_clock->poke();
        QVERIFY(waitEnded(2));
        QVERIFY(QTest::qWaitFor([&] { return win.view() == nullptr; }, 5000));
    }

    void seekWhileIdleAndWhilePlaying() {
        // With 101 frames a percentage equals a frame number: 50% of the 100 steps between the
        // first and last frame is frame 50.
        PlayerWindow& win = open(101);
        QVERIFY(waitEnded(1));
        int* percent = SeekBar::clickedPercent();
        *percent = 50;
        // The message carries the address of the percentage and not its value, so the number must
        // stay unchanged until the message has been handled.
        postMessage(&win, WM_PLAYER_SEEK, 0, intptr_t(percent));
        QVERIFY(QTest::qWaitFor([&] { return win.document().position == 50; }, 5000));
        QCOMPARE(win.seekBar()->position(), 50);
        // A second seek within 500 ms is dropped.
        *percent = 80;
        postMessage(&win, WM_PLAYER_SEEK, 0, intptr_t(percent));
        QTest::qWait(50);
        QCOMPARE(win.document().position, 50);

        // While playing: the pass ends and restarts from the new position.
        QTest::qWait(500);
        m_clock->closeAt(1000); // ten frames into the pass from frame 50
        win.playPause();
        QVERIFY(m_clock->waitHeldAt(1000));
        *percent = 90;
        postMessage(&win, WM_PLAYER_SEEK, 0, intptr_t(percent));
        // The pass is held at the gate, so the seek may still be pending or may already have moved
        // the position; both are right at this point.
        QVERIFY(QTest::qWaitFor([&] { return win.document().seekPending || win.document().position == 90; },
                                5000));
        m_clock->open();
        // The three ends are the first pass, the one the seek cut short, and the one restarted
        // from frame 90.
        QVERIFY(QTest::qWaitFor([&] { return m_spy.ended >= 3 && idle(); }, 10000));
        QVERIFY(!win.document().seekPending);
    }

    void aSeekWhilePausedRendersTheFrameOnce() {
        PlayerWindow& win = open(60);
        m_clock->closeAt(800);
        QVERIFY(m_clock->waitHeldAt(800));
        win.document().pause();
        m_clock->poke();
        QVERIFY(waitEnded(1));
        QVERIFY(win.view() && win.view()->hasWindow());
        QTest::qWait(600); // beyond the 500 ms that drop a second seek
        // Taken after the pause has settled, so that only renders caused by the seek are counted.
        int before = win.document().stillRenders;
        int* percent = SeekBar::clickedPercent();
        *percent = 50;
        postMessage(&win, WM_PLAYER_SEEK, 0, intptr_t(percent));
        // 50% of the 59 steps between 60 frames is 29.5, cut down to frame 29.
        QVERIFY(QTest::qWaitFor([&] { return win.document().position == 29; }, 5000));
        QCOMPARE(win.document().stillRenders, before + 1);
        // What the movie window shows is the still frame of the new position.
        const FrameTrackHeader& h = win.document().frameTrack.header();
        QImage still(int(h.recordedRect.width()), int(h.recordedRect.height()), QImage::Format_RGB32);
        win.document().renderFrame(&still, 29, true, true, -1, true);
        // QImage compares size, format and pixels, so the still image must be RGB32 like the back
        // buffer for the two to be equal.
        QVERIFY(win.view()->backBuffer() == still);
    }

    void aClickOnTheSeekBarPostsItsPercentage() {
        PlayerWindow& win = open(3);
        QVERIFY(waitEnded(1));
        // A fixed width overrides the layout and makes the sum exact: a click at x = 58 of 200 is
        // 29%.
        win.seekBar()->setGeometry(0, 0, 200, 16);
        QTest::mouseClick(win.seekBar(), Qt::LeftButton, {}, QPoint(58, 8));
        QCOMPARE(*SeekBar::clickedPercent(), 29);
        // Set by hand, because the seek posted by the click has not been waited for.
        win.seekBar()->setPosition(29);
        QCOMPARE(win.seekBar()->displayedText(), QString("29%"));
    }

    void closingDuringPlaybackStopsFirst() {
        PlayerWindow& win = open(20);
        QSignalSpy finished(&win, &QDialog::finished);
        m_clock->closeAt(400);
        QVERIFY(m_clock->waitHeldAt(400));
        win.closeRequested();
        // The request is only noted while the pass is held: the dialog must not finish before the
        // pass has ended. The window closes itself once poke() lets the pass see the stop.
        QVERIFY(win.closeAfterStop);
        QCOMPARE(finished.count(), 0);
        m_clock->poke();
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    }

    void aCloseWhileFramesStillLoadIsIgnored() {
        // Static, because the local struct below cannot use an automatic variable of this
        // function, and the loader thread reads it too. A static keeps its value between runs,
        // hence the explicit reset.
        static std::atomic<bool> release;
        release.store(false);
        // Whatever happens below, the loader is let go before the window is destroyed.
        struct Release {
            // Runs on every way out of the test, a failed check included, and so before cleanup()
            // destroys the window. A loader left spinning in the probe could otherwise hold that
            // up.
            ~Release() { release.store(true); }
        } releaseAtEnd;
        m_options = LaunchOptions{};
        m_window = std::make_unique<PlayerWindow>(m_options, nullptr);
        FrameTrack& track = m_window->document().frameTrack;
        // Installed before initialise() starts the loader. It blocks at index 6, so frames 0 to 5
        // are loaded and the count stops at 6 until release is set.
        track.setLoaderProbe([](int i) {
            if (i == 6)
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        m_window->document().clockForTests = std::make_shared<GatedClock>();
        QSignalSpy finished(m_window.get(), &QDialog::finished);
        m_window->initialise(makeProgram(m_dir.path(), 30));
        QVERIFY(QTest::qWaitFor([&] { return track.frameCount() >= 6; }, 5000));
        // Playback waits at frame 6 for the loader; a pause ends the pass, the loader still runs.
        QVERIFY(QTest::qWaitFor([&] { return m_window->document().playbackState() == 1; }, 5000));
        m_window->document().pause();
        // State 2 is what the test is after: the pass has ended, yet the loader still sits in the
        // probe.
        bool loading = QTest::qWaitFor([&] { return m_window->document().playbackState() == 2; }, 5000);
        if (!loading) qWarning("state %d", m_window->document().playbackState());
        QVERIFY(loading);
        // Unlike a request during a pass, this one must not close the window, hence no finish
        // after 50 ms.
        m_window->closeRequested();
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        release.store(true);
        track.setLoaderProbe(nullptr);
        QVERIFY(QTest::qWaitFor([&] { return m_window->document().playbackState() == 0; }, 5000));
        // With the loader done and the player idle, the same request closes at once, without an
        // event loop in between.
        m_window->closeRequested();
        QCOMPARE(finished.count(), 1);
    }

    void theMovieWindowSizeRules() {
        PlayerWindow& win = open(2);
        QVERIFY(waitEnded(1));
        QSize screen = QGuiApplication::primaryScreen()->size();
        struct Case {
            QSize content;
            int noCaption;
            bool borderless;
        } cases[] = {{screen, 0, true},
                     {screen + QSize(100, 100), 0, true},
                     {QSize(200, 100), 1, true},
                     {QSize(200, 100), 0, false},
                     {QSize(screen.width(), 100), 0, false}};
        // A window goes without a border when the movie fills the screen in both directions or
        // noCaption is set; the last case shows that full width alone is not enough. The client
        // area must match the movie with or without a border.
        for (const Case& c : cases) {
            LaunchOptions o;
            o.noCaption = c.noCaption;
            MovieView view(&win.document(), &o, &win);
            view.create(c.content.width(), c.content.height(), "t");
            QCOMPARE(view.borderless(), c.borderless);
            QCOMPARE(view.clientSize(), c.content);
        }
        // Centred, with in-range positions replacing the centre.
        LaunchOptions o;
        MovieView view(&win.document(), &o, &win);
        // The centre is (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334.
        QCOMPARE(view.placement(QSize(1024, 768), QSize(200, 100)), QPoint(412, 334));
        o.viewX = 1024; // the screen width: ignored
        // The view holds a pointer to o, so changes made after its creation count. Each axis is
        // judged by itself: x falls back to the centre while y takes the 5.
        o.viewY = 5;
        QCOMPARE(view.placement(QSize(1024, 768), QSize(200, 100)), QPoint(412, 5));
        o.viewX = -10;
        QCOMPARE(view.placement(QSize(1024, 768), QSize(200, 100)).x(), 412);
        // The control bar sits in the bottom-right corner of the available area.
        QCOMPARE(win.placement(QRect(0, 0, 1024, 740), QSize(240, 60)), QPoint(784, 680));
        // The area's own origin counts: 30 + 738 - 60 = 708.
        QCOMPARE(win.placement(QRect(0, 30, 1024, 738), QSize(240, 60)), QPoint(784, 708));
    }

    // Escape closes the player from the movie window as from the bar: during a pass it stops
    // first and closes when the pass has ended.
    void escapeInTheMovieWindowCloses() {
        PlayerWindow& win = open(20);
        QSignalSpy finished(&win, &QDialog::finished);
        m_clock->closeAt(400);
        QVERIFY(m_clock->waitHeldAt(400));
        QTest::keyClick(win.view(), Qt::Key_Escape);
        QVERIFY(win.closeAfterStop);
        m_clock->poke();
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    }

    // The bar's menu (About) opens over every part of the bar: buttons, separators, seek bar.
    void theContextMenuOpensOverTheWholeBar() {
        PlayerWindow& win = open(20);
        // Holds the pass so that the bar keeps its playing layout while every part is tried.
        m_clock->closeAt(400);
        QVERIFY(m_clock->waitHeldAt(400));
        QList<QWidget*> parts;
        for (QAction* a : win.toolBar()->actions())
            parts << win.toolBar()->widgetForAction(a);
        parts << win.toolBar() << win.seekBar();
        for (QWidget* part : parts) {
            QVERIFY(part);
            int menus = 0;
            // Closes the menu once it is up (the menu runs a loop of its own until then).
            QTimer closer;
            closer.setInterval(20);
            // The timer must be running before the event is sent, since sendEvent() does not
            // return until the menu is closed. Inside the loop w is a widget and hides the
            // namespace alias of that name.
            QObject::connect(&closer, &QTimer::timeout, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<QMenu*>(w) && w->isVisible()) {
                        ++menus;
                        w->close();
                        closer.stop();
                    }
            });
            closer.start();
            const QPoint at = part->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, part->mapToGlobal(at));
            QApplication::sendEvent(part, &event);
            // Five timer ticks, enough to catch a menu that opens only after sendEvent() has
            // returned.
            QTest::qWait(100);
            QVERIFY2(menus == 1,
                     qPrintable(QString("no menu over a %1").arg(part->metaObject()->className())));
        }
        m_clock->open();
    }

    // The Open button and a drop on the bar or the movie window play another movie in this
    // window: a self-running movie of any name (by its trailer) or a movie file (by its header).
    void openAndDropPlayAnotherMovie() {
        PlayerWindow& win = open(3);
        QVERIFY(waitEnded(1));
        // The movies have 3, 7 and 5 frames, so the frame count in the header tells which one is
        // open.
        const QString program = makeProgram(m_dir.path(), 7);
        const QString renamed = m_dir.path() + "/lesson.exe";
        QFile::copy(program, renamed);
        std::vector<QImage> images;
        for (int i = 0; i < 5; ++i)
            images.push_back(picture(i));
        w::MovieRecipe recipe;
        recipe.frames = w::frameTrackSection(w::frameTrackFromImages(images, 32));
        const QString bare = m_dir.path() + "/movie.data";
        w::writeFile(bare, w::movieBytes(recipe));

        QVERIFY(win.action(ID_FILE_OPEN_MOVIE)->isEnabled());
        // Takes the place of the file dialog, which would wait for a user.
        win.chooseMovieFile = [&] { return renamed; };
        win.action(ID_FILE_OPEN_MOVIE)->trigger();
        QVERIFY(QTest::qWaitFor([&] { return win.view() != nullptr; }, 5000));
        QCOMPARE(win.document().path, renamed);
        QCOMPARE(win.document().frameTrack.header().frameCount, 7);
        QVERIFY(win.wantedTitle().startsWith(renamed));
        QVERIFY(waitEnded(2));

        // Sends the enter event and then the drop, as a real drag does, and reports whether both
        // were accepted. The events are handled before sendEvent() returns, so the local mime data
        // lives long enough.
        auto drop = [&](QWidget* target, const QString& file) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
            return enter.isAccepted() && dropped.isAccepted();
        };
        // Closed before the drop, so that the new movie is held with its window open, ready to be
        // the target of the next drop.
        m_clock->closeAt(200);
        QVERIFY(drop(&win, bare));
        QVERIFY(QTest::qWaitFor([&] { return win.document().path == bare && win.view() != nullptr; }, 5000));
        QCOMPARE(win.document().frameTrack.header().frameCount, 5);
        // Dropped on the movie window while it plays: the pass stops, the movie opens.
        QVERIFY(m_clock->waitHeldAt(200));
        QVERIFY(drop(win.view(), program));
        m_clock->poke();
        m_clock->open();
        QVERIFY(QTest::qWaitFor([&] { return win.document().path == program; }, 5000));
        QCOMPARE(win.document().frameTrack.header().frameCount, 7);
        // Only existing local files are taken.
        QVERIFY(!drop(&win, m_dir.path() + "/missing.zmv"));
    }

    // With nothing kept the window starts from the command line; kept choices apply where no
    // switch says otherwise, and the bar's last position where it still fits the screen.
    void keptSettingsApplyWhereNoSwitchSaysOtherwise() {
        const QString file = m_dir.path() + "/kept.conf";
        QFile::remove(file);
        {
            // Without a file every choice has its default: one pass, captions, sound and cursor
            // on, and the bar in the corner at 1024 - 240 and 740 - 60.
            LaunchOptions o;
            PlayerWindow win(o, nullptr);
            win.useSettings(std::make_shared<PlayerSettings>(file));
            QVERIFY(!win.repeatForever);
            QCOMPARE(win.repeatCount, 1);
            QVERIFY(win.showCaptions && win.playSound && win.showCursor);
            QCOMPARE(win.placement(QRect(0, 0, 1024, 740), QSize(240, 60)), QPoint(784, 680));
        }
        {
            // The block matters: QSettings writes the file at the latest when it is destroyed,
            // before the windows below read it.
            QSettings kept(file, QSettings::IniFormat);
            kept.setValue("playback/repeatForever", false);
            kept.setValue("playback/repeatCount", 4);
            kept.setValue("playback/playSound", false);
            kept.setValue("playback/showCursor", false);
            kept.setValue("window/barPosition", QPoint(100, 120));
        }
        struct Case {
            int repeatSwitch, barX;
            bool repeatForever;
            QPoint bar;
        } cases[] = {{0, -1, false, QPoint(100, 120)}, {1, 7, true, QPoint(7, 120)}};
        // A switch of 0 and a barX of -1 mean not given, so the first case takes everything from
        // the file. In the second, barX replaces only x, and the kept y of 120 stays.
        for (const Case& c : cases) {
            LaunchOptions o;
            o.repeatForever = c.repeatSwitch;
            o.barX = c.barX;
            PlayerWindow win(o, nullptr);
            win.useSettings(std::make_shared<PlayerSettings>(file));
            QCOMPARE(win.repeatForever, c.repeatForever);
            QCOMPARE(win.repeatCount, 4);
            QVERIFY(!win.playSound && !win.showCursor && win.showCaptions);
            QCOMPARE(win.placement(QRect(0, 0, 1024, 740), QSize(240, 60)), c.bar);
            // A kept position off this screen is not used.
            QCOMPARE(win.placement(QRect(0, 0, 300, 160), QSize(240, 60)).y(), 100);
        }
    }

    // OK in the settings dialog keeps its choices, Cancel keeps nothing; closing keeps the bar's
    // position.
    void theSettingsDialogAndTheBarPositionAreKept() {
        const QString file = m_dir.path() + "/dialog.conf";
        QFile::remove(file);
        PlayerWindow& win = open(2);
        win.useSettings(std::make_shared<PlayerSettings>(file));
        QVERIFY(waitEnded(1));
        // Cancel has to come first: once OK has written the key, its absence could no longer be
        // checked.
        for (bool ok : {false, true}) {
            // Scheduled before the command, because the dialog is modal and the command returns
            // only when it is closed. The lambda runs in the dialog's own event loop.
            QTimer::singleShot(100, [ok] {
                auto* d = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
                if (!d) return;
                d->checkBox(SettingsDialog::IDC_PLAY_SOUND)->setChecked(false);
                if (ok)
                    d->accept();
                else
                    d->reject();
            });
            win.command(ID_SETTINGS);
            QSettings kept(file, QSettings::IniFormat);
            QCOMPARE(kept.contains("playback/playSound"), ok);
            if (ok) QCOMPARE(kept.value("playback/playSound").toBool(), false);
        }
        QVERIFY(!win.playSound);
        win.move(150, 90);
        // Read before closing, and with the frame included, as the kept position is that of the
        // frame's corner.
        const QPoint corner = win.frameGeometry().topLeft();
        win.closeRequested();
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("window/barPosition").toPoint(), corner);
    }

    void aClickOnTheLogoOpensItsLinkDecodedFromCodePage949() {
        struct Case {
            QString stored, opens;
        } cases[] = {{QString::fromUtf8("http://예제.example.com/소개"),
                      QString::fromUtf8("http://예제.example.com/소개")},
                     {"www.example.com/demo", "http://www.example.com/demo"}};
        for (const Case& c : cases) {
            m_options = LaunchOptions{};
            m_window = std::make_unique<PlayerWindow>(m_options, nullptr);
            m_clock = std::make_shared<GatedClock>();
            m_window->document().clockForTests = m_clock;
            m_window->initialise(makeProgramWithLogo(m_dir.path(), toCp949(c.stored)));
            m_window->show();
            QVERIFY(QTest::qWaitFor([&] { return m_window->view() != nullptr; }, 5000));
            const QRect logo = m_window->document().frameTrack.logoRect();
            QVERIFY(!logo.isEmpty());
            // Lives for one click only, so each case starts with an empty list and must open
            // exactly one address.
            UrlRecorder urls;
            QTest::mouseClick(m_window->view(), Qt::LeftButton, {}, logo.center());
            QCOMPARE(urls.opened, QList<QUrl>{QUrl(c.opens)});
            // Closes this window before the next round writes its movie to the same path.
            m_window.reset();
        }
    }

    void tooltipsComeFromTheStringTable() {
        PlayerWindow& win = open(2);
        QCOMPARE(win.action(ID_PLAY_PAUSE)->toolTip(), QString::fromUtf8("재생/일시중지"));
        QCOMPARE(win.action(ID_PRODUCT_HOMEPAGE)->toolTip(), QString::fromUtf8("Zephra 홈페이지로"));
        // QToolBar counts separators as actions too, so the 10 covers more than the buttons.
        QCOMPARE(win.toolBar()->actions().size(), 10);
    }
};

// Runs the private slots in their order of declaration on one object. All tests share m_dir, so
// files written by one are still there for the next; this is why the settings tests remove theirs
// first.
QTEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
