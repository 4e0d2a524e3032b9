// Interactive movies in the player window, driven by real mouse and key events on the movie window
// (offscreen platform): a pass halts at an interactive area, a correct action continues at the
// first frame after the area's range, a wrong one replays the hint sound. The areas' triggers
// (the default click, drag source and drop target, right button, double click, keys), the modifier
// keys of the events, the cursor code, and the hint sound heard through SDL's disk driver.
//
// The caption layer's host is the document's, with a recorder in between: every halt, jump and
// hint sound the areas ask for is counted and then passed on to the document. Passes run on a
// clock that moves only when a frame is held, so they take no time.
#include "captions/interactive_caption.h"
#include "platform/audio/audio_device.h"
#include "platform/messages.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "tests/simulated_clock.h"
#include "tests/support/caption_writer.h"
#include "tools/writer/movie_writer.h"
#include "ui/movie_view.h"
#include "ui/player_window.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace zp;
namespace w = zp::writer;

namespace {

// Records what the areas ask for, then passes it on to the document.
class ForwardingHost : public CaptionHost {
public:
    explicit ForwardingHost(MovieDocument* document) : m_document(document) {}
    void haltForInteraction() override {
        ++halts;
        m_document->haltForInteraction();
    }
    void jumpAndPlay(int32_t frame) override {
        jumps.push_back(frame);
        m_document->jumpAndPlay(frame);
    }
    bool playCaptionSound(const QString& path, int32_t volume) override {
        sounds.push_back(path);
        return m_document->soundTracks.playCaptionSound(path, volume);
    }
    void stopEffects() override {
        ++stops;
        m_document->soundTracks.stopEffects();
    }
    QString moviePath() const override { return m_document->path; }

    int halts = 0, stops = 0;
    std::vector<int32_t> jumps;
    QStringList sounds;

private:
    MovieDocument* m_document;
};

// Counts the ends of passes that reach the window.
class EndSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == WM_PLAYER_ENDED) ++ended;
        return false;
    }
    int ended = 0;
};

bool runSox(const QStringList& args) {
    QProcess p;
    p.start("sox", args);
    if (!p.waitForStarted(10000)) return false;
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Area {
    int32_t id;
    RectL rect;
    int32_t start, count;
    uint32_t trigger = InteractiveCaption::kDefaultTrigger;
    int32_t modifiers = 0;
    uint16_t key = 0;
    int32_t partner = 0;
    int32_t cursor = 0;
    QString hint; // a WAV file, packed into the movie
};

QImage picture(int i) {
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(qRgb(20 + 10 * i, 90, 140));
    for (int x = 0; x < 160; ++x)
        img.setPixel(x, i % 120, qRgb(250, 250, 0));
    return img;
}

QString makeProgram(const QString& path, const std::vector<Area>& areas, int frames) {
    w::CaptionSection s;
    s.layout = w::CaptionLayout::Load;
    s.linkedSounds = 0;
    for (const Area& a : areas) {
        w::CaptionEntry e = w::captionEntryOf(12, a.rect, a.id, a.start, a.count);
        w::InteractiveFields f;
        f.trigger = a.trigger;
        f.modifiers = a.modifiers;
        f.key = a.key;
        f.partnerId = a.partner;
        f.cursor = a.cursor;
        if (!a.hint.isEmpty()) {
            f.hasSound = 1;
            f.soundName = "hint.wav";
            f.sound.wav = w::readFile(a.hint);
        }
        e.fields = f;
        s.entries.push_back(e);
    }
    std::vector<QImage> images;
    for (int i = 0; i < frames; ++i)
        images.push_back(picture(i));
    w::MovieRecipe recipe;
    recipe.captions = w::captionSection(s);
    recipe.frames = w::frameTrackSection(w::frameTrackFromImages(images, 32));
    w::writeFile(path, w::selfRunning(w::Bytes(512, 0x90), w::movieBytes(recipe)));
    return path;
}

using Samples = std::vector<int16_t>;

// Maximal runs [begin, end) of output frames that are not silent, split at gaps of minGap silent
// frames or more.
std::vector<std::pair<size_t, size_t>> soundRuns(const Samples& s, size_t minGap) {
    std::vector<std::pair<size_t, size_t>> runs;
    const size_t frames = s.size() / 2;
    auto silent = [&](size_t i) { return s[2 * i] == 0 && s[2 * i + 1] == 0; };
    size_t i = 0;
    while (i < frames) {
        while (i < frames && silent(i))
            ++i;
        if (i == frames) break;
        size_t begin = i, end = i, quiet = 0;
        for (; i < frames; ++i) {
            if (!silent(i)) {
                end = i + 1;
                quiet = 0;
            } else if (++quiet >= minGap) {
                break;
            }
        }
        runs.push_back({begin, end});
    }
    return runs;
}

} // namespace

class InteractiveWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LaunchOptions m_options;
    std::unique_ptr<PlayerWindow> m_window;
    ForwardingHost* m_host = nullptr;
    EndSpy m_spy;
    QString m_hintA, m_hintB;
    int m_programs = 0;

    PlayerWindow& open(const std::vector<Area>& areas, int frames = 10) {
        m_window = std::make_unique<PlayerWindow>(m_options, nullptr);
        MovieDocument& doc = m_window->document();
        doc.clockForTests = std::make_shared<SimulatedClock>();
        auto host = std::make_unique<ForwardingHost>(&doc);
        m_host = host.get();
        doc.captionLayer.setHost(std::move(host));
        m_window->installEventFilter(&m_spy);
        m_spy.ended = 0;
        const QString program = m_dir.path() + QString("/interactive-%1.bin").arg(m_programs++);
        m_window->initialise(makeProgram(program, areas, frames));
        m_window->show();
        return *m_window;
    }
    MovieDocument& doc() { return m_window->document(); }
    MovieView* view() { return m_window->view(); }
    bool idle() { return doc().playbackState() == 0; }
    // Runs the event loop until the movie stands at the frame, halted for an interaction, with the
    // due area armed by the movie window.
    bool waitHaltedAt(int frame) {
        bool ok = QTest::qWaitFor(
            [&] {
                return idle() && view() && view()->hasWindow() && doc().paused && doc().position == frame &&
                       doc().captionLayer.m_interactiveActive && !doc().captionLayer.m_playPosted &&
                       !doc().interactionMarker;
            },
            10000);
        if (!ok)
            qWarning("position %d, paused %d, state %d", doc().position, int(doc().paused),
                     doc().playbackState());
        return ok;
    }
    // Runs the event loop until a pass has played the movie to its end.
    bool waitEnd() {
        return QTest::qWaitFor([&] { return idle() && view() == nullptr && doc().position == 0; }, 10000);
    }
    QPoint mid(const RectL& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        m_hintA = m_dir.path() + "/hint-a.wav";
        m_hintB = m_dir.path() + "/hint-b.wav";
        QVERIFY(runSox(
            {"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", m_hintA, "synth", "0.25", "sine", "660"}));
        QVERIFY(runSox(
            {"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", m_hintB, "synth", "0.25", "sine", "990"}));
    }
    void cleanup() { m_window.reset(); }

    // With the default trigger a click completes on button up, with exactly the required keys; a
    // click beside the area or with other keys reminds; the area includes its handle squares.
    void theDefaultTriggerCompletesOnButtonUpWithTheRequiredKeys() {
        const RectL a{20, 20, 60, 50}, b{100, 60, 140, 100};
        open({{1, a, 2, 2, InteractiveCaption::kDefaultTrigger, 0, 0, 0, 0, m_hintA},
              {2, b, 4, 2, InteractiveCaption::kDefaultTrigger, 2, 0, 0, 0, m_hintB}});
        QVERIFY(waitHaltedAt(2));
        // The halted frame is shown with the area's hint.
        const QString hint =
            dynamic_cast<InteractiveCaption&>(*doc().captionLayer.m_captions[0]).playableSoundPath();
        QVERIFY(!hint.isEmpty());
        QCOMPARE(m_host->sounds, QStringList{hint});
        // The button-down part of the click does nothing.
        QTest::mousePress(view(), Qt::LeftButton, {}, mid(a));
        QCOMPARE(m_host->sounds.size(), 1);
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::ShiftModifier, mid(a));
        QCOMPARE(m_host->sounds.size(), 2); // Shift held where no keys are asked for: reminds
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(m_host->sounds.size(), 3); // beside every area: reminds
        QVERIFY(m_host->jumps.empty());
        QVERIFY(idle());
        QCOMPARE(doc().position, 2);
        // A handle square outside the rectangle's top-left corner belongs to the area.
        const int stops = m_host->stops;
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(18, 18));
        QCOMPARE(m_host->jumps, std::vector<int32_t>{4});
        QCOMPARE(m_host->stops, stops + 1); // the effect sounds are stopped
        // The pass continues at frame 4, where the next area halts it; that one asks for Ctrl.
        QVERIFY(waitHaltedAt(4));
        QTest::mouseClick(view(), Qt::LeftButton, {}, mid(b));
        QVERIFY(m_host->jumps.size() == 1);
        QTest::mouseClick(view(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, mid(b));
        QVERIFY(m_host->jumps.size() == 1); // extra keys make the click wrong
        QTest::mouseClick(view(), Qt::LeftButton, Qt::ControlModifier, mid(b));
        QCOMPARE(m_host->jumps, (std::vector<int32_t>{4, 6}));
        QVERIFY(waitEnd());
    }

    // Completing an area on the last frame ends the movie as a pass that reaches the end does,
    // instead of halting on the same area again.
    void anAreaOnTheLastFrameEndsTheMovieWhenCompleted() {
        const RectL a{20, 20, 60, 50};
        open({{1, a, 5, 1, InteractiveCaption::kDefaultTrigger, 0, 0, 0, 0, QString()}}, 6);
        QVERIFY(waitHaltedAt(5));
        const int ended = m_spy.ended;
        QTest::mouseClick(view(), Qt::LeftButton, {}, mid(a));
        QVERIFY(waitEnd());
        QCOMPARE(m_spy.ended, ended + 1);
        QVERIFY(!doc().paused);
        QVERIFY(!doc().captionLayer.m_interactiveActive);
    }

    // A button down on the source starts the drag, a button up on the target with its keys
    // completes it; the target's hint is the source's sound.
    void dragFromTheSourceOntoItsTarget() {
        const RectL source{10, 10, 40, 40}, target{80, 10, 110, 40};
        open({{1, source, 2, 3, InteractiveCaption::kDragSource, 0, 0, 2, 0, m_hintA},
              {2, target, 2, 3, InteractiveCaption::kDropTarget, 0, 0, 1, 0, QString()}});
        QVERIFY(waitHaltedAt(2));
        const QString sourceSound =
            dynamic_cast<InteractiveCaption&>(*doc().captionLayer.m_captions[0]).playableSoundPath();
        QVERIFY(!sourceSound.isEmpty());
        QCOMPARE(m_host->sounds, QStringList{sourceSound}); // the due target reminds with its source's sound
        auto& drop = dynamic_cast<InteractiveCaption&>(*doc().captionLayer.m_captions[1]);
        // A button down anywhere but on the source reminds (the areas ask for a drag); a button up
        // on the target without a drag does nothing.
        for (const QPoint p : {mid(target), QPoint(60, 80)}) {
            const qsizetype before = m_host->sounds.size();
            QTest::mousePress(view(), Qt::LeftButton, {}, p);
            QCOMPARE(m_host->sounds.size(), before + 1);
            QCOMPARE(m_host->sounds.last(), sourceSound);
            QTest::mouseRelease(view(), Qt::LeftButton, {}, p);
            QCOMPARE(m_host->sounds.size(), before + 1);
            QVERIFY(m_host->jumps.empty());
        }
        // A drag released off the target reminds, which clears the drag.
        qsizetype before = m_host->sounds.size();
        QTest::mousePress(view(), Qt::LeftButton, {}, mid(source));
        QCOMPARE(drop.m_dragStarted, 1);
        QCOMPARE(m_host->sounds.size(), before);
        QTest::mouseMove(view(), QPoint(60, 80));
        QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(60, 80));
        QCOMPARE(m_host->sounds.size(), before + 1);
        QCOMPARE(drop.m_dragStarted, 0);
        QTest::mouseRelease(view(), Qt::LeftButton, {}, mid(target));
        QVERIFY(m_host->jumps.empty());
        // Onto the target: the movie continues after the target's range.
        QTest::mousePress(view(), Qt::LeftButton, {}, mid(source));
        QTest::mouseMove(view(), mid(target));
        QTest::mouseRelease(view(), Qt::LeftButton, {}, mid(target));
        QCOMPARE(m_host->jumps, std::vector<int32_t>{5});
        QVERIFY(waitEnd());
    }

    void buttonsAndDoubleClicks_data() {
        QTest::addColumn<uint32_t>("trigger");
        QTest::addColumn<QString>("wrong");     // a wrong action
        QTest::addColumn<bool>("wrongReminds"); // whether it replays the hint
        QTest::addColumn<QString>("right");     // the action that completes
        QTest::addColumn<bool>("stopsEffects");
        constexpr uint32_t rightDown =
            InteractiveCaption::kRButtonDown | InteractiveCaption::kCompletesRButtonDown;
        constexpr uint32_t rightUp = InteractiveCaption::kRButtonUp | InteractiveCaption::kCompletesRButtonUp;
        constexpr uint32_t doubleClick =
            InteractiveCaption::kLButtonDblClk | InteractiveCaption::kCompletesLButtonDblClk;
        QTest::newRow("right button down, even with keys held")
            << rightDown << "left click" << true << "right press with Shift" << false;
        QTest::newRow("right button up") << rightUp << "left click" << true << "right click" << true;
        QTest::newRow("right button up with other keys: nothing")
            << rightUp << "right click with Shift" << false << "right click" << true;
        QTest::newRow("double click") << doubleClick << "right click" << true << "double click" << true;
        QTest::newRow("a double click where none is asked for")
            << rightUp << "double click" << true << "right click" << true;
    }
    void buttonsAndDoubleClicks() {
        QFETCH(uint32_t, trigger);
        QFETCH(QString, wrong);
        QFETCH(bool, wrongReminds);
        QFETCH(QString, right);
        QFETCH(bool, stopsEffects);
        const RectL a{30, 30, 90, 80};
        open({{1, a, 3, 2, trigger, 0, 0, 0, 0, m_hintA}});
        QVERIFY(waitHaltedAt(3));
        auto act = [&](const QString& action) {
            const QPoint p = mid(a);
            if (action == "left click")
                QTest::mouseClick(view(), Qt::LeftButton, {}, p);
            else if (action == "right click")
                QTest::mouseClick(view(), Qt::RightButton, {}, p);
            else if (action == "right click with Shift")
                QTest::mouseClick(view(), Qt::RightButton, Qt::ShiftModifier, p);
            else if (action == "right press with Shift")
                QTest::mousePress(view(), Qt::RightButton, Qt::ShiftModifier, p);
            else if (action == "double click")
                QTest::mouseDClick(view(), Qt::LeftButton, {}, p);
            else
                QFAIL("unknown action");
        };
        const qsizetype before = m_host->sounds.size();
        act(wrong);
        QCOMPARE(m_host->sounds.size() > before, wrongReminds);
        QVERIFY(m_host->jumps.empty());
        QVERIFY(idle());
        const int stops = m_host->stops;
        act(right);
        if (right == "right press with Shift")
            QTest::mouseRelease(view(), Qt::RightButton, Qt::ShiftModifier, mid(a));
        QCOMPARE(m_host->jumps, std::vector<int32_t>{5});
        QCOMPARE(m_host->stops, stops + (stopsEffects ? 1 : 0));
        QVERIFY(waitEnd());
        QCOMPARE(m_host->jumps.size(), size_t(1)); // Play was posted once
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers"); // Qt::KeyboardModifiers
        QTest::addColumn<int>("reminds");   // hint sounds the key asks for
        QTest::addColumn<int>("jump");      // the frame the movie continues at, or -1
        const int alt = int(Qt::AltModifier);
        QTest::newRow("a wrong key reminds the key-only areas, not the others")
            << int(Qt::Key_X) << 0 << 2 << -1;
        QTest::newRow("the key without its Alt") << int(Qt::Key_K) << 0 << 2 << -1;
        QTest::newRow("Alt and the key: two areas match, Play is posted once")
            << int(Qt::Key_K) << alt << 0 << 6;
        QTest::newRow("the key of the clicking area") << int(Qt::Key_J) << 0 << 0 << 5;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, reminds);
        QFETCH(int, jump);
        // Two key-only areas that ask for Alt+K, and a click area whose key is J.
        open({{1, RectL{0, 0, 20, 20}, 2, 4, 0, int32_t(kModifierAlt), 'K', 0, 0, m_hintA},
              {2, RectL{30, 0, 50, 20}, 2, 3, InteractiveCaption::kDefaultTrigger, 0, 'J', 0, 0, m_hintB},
              {3, RectL{60, 0, 80, 20}, 2, 4, 0, int32_t(kModifierAlt), 'K', 0, 0, m_hintA}});
        QVERIFY(waitHaltedAt(2));
        const qsizetype before = m_host->sounds.size();
        QTest::keyClick(view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(int(m_host->sounds.size() - before), reminds);
        const QString clickAreaHint =
            dynamic_cast<InteractiveCaption&>(*doc().captionLayer.m_captions[1]).playableSoundPath();
        for (qsizetype i = before; i < m_host->sounds.size(); ++i)
            QVERIFY2(m_host->sounds[i] != clickAreaHint, "an area with a trigger stays silent on wrong keys");
        if (jump < 0) {
            QVERIFY(m_host->jumps.empty());
            QVERIFY(idle());
            QCOMPARE(doc().position, 2);
            return;
        }
        QCOMPARE(m_host->jumps, std::vector<int32_t>{jump});
        // Not paused right after it started: the pass plays the movie to its end.
        QVERIFY(waitEnd());
        QCOMPARE(m_host->jumps.size(), size_t(1));
    }

    // Escape closes the player from the movie window, except where the movie waits for Escape.
    void escapeClosesFromTheMovieWindowUnlessAnAreaWaitsForIt() {
        {
            PlayerWindow& win = open({{1, RectL{0, 0, 20, 20}, 2, 4, 0, 0, 0x1B, 0, 0, QString()}});
            QSignalSpy finished(&win, &QDialog::finished);
            QVERIFY(waitHaltedAt(2));
            QTest::keyClick(view(), Qt::Key_Escape);
            QCOMPARE(m_host->jumps, std::vector<int32_t>{6});
            QCOMPARE(finished.count(), 0);
            m_window.reset();
        }
        PlayerWindow& win = open({{1, RectL{0, 0, 20, 20}, 2, 4, 0, 0, 'K', 0, 0, QString()}});
        QSignalSpy finished(&win, &QDialog::finished);
        QVERIFY(waitHaltedAt(2));
        QTest::keyClick(view(), Qt::Key_Escape);
        QVERIFY(m_host->jumps.empty());
        QCOMPARE(finished.count(), 1);
    }

    // The cursor code of the area under the mouse is its cursor number + 11 (13: the cross).
    void theCursorCodeOfTheAreaUnderTheMouse() {
        open({{1, RectL{20, 20, 60, 60}, 2, 2, InteractiveCaption::kDefaultTrigger, 0, 0, 0, 2, QString()},
              {2, RectL{80, 20, 120, 60}, 2, 2, InteractiveCaption::kDefaultTrigger, 0, 0, 0, 1, QString()}});
        QVERIFY(waitHaltedAt(2));
        struct Case {
            QPoint at;
            int code;
            Qt::CursorShape shape;
        } cases[] = {{QPoint(40, 40), 13, Qt::CrossCursor},
                     {QPoint(100, 40), 12, Qt::BusyCursor},
                     {QPoint(150, 100), 0, Qt::ArrowCursor}};
        for (const Case& c : cases) {
            QMouseEvent move(QEvent::MouseMove, c.at, view()->mapToGlobal(c.at), Qt::NoButton, Qt::NoButton,
                             {});
            QApplication::sendEvent(view(), &move);
            QTRY_COMPARE(doc().captionLayer.m_cursorCode, c.code);
            QCOMPARE(view()->cursor().shape(), c.shape);
        }
    }

    // The hint sound is heard when the halted frame is shown and again at every wrong action.
    void theHintSoundIsHeardOnArmingAndOnEveryRemind() {
        const QString out = m_dir.path() + "/hint.out.raw";
        QFile::remove(out);
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(out));
        const RectL a{20, 20, 60, 50};
        open({{1, a, 2, 2, InteractiveCaption::kDefaultTrigger, 0, 0, 0, 0, m_hintA}});
        QVERIFY(waitHaltedAt(2));
        QTest::qWait(800);
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(120, 100));
        QTest::qWait(800);
        QTest::mouseClick(view(), Qt::LeftButton, Qt::ShiftModifier, mid(a));
        QTest::qWait(800);
        QCOMPARE(m_host->sounds.size(), 3);
        m_window.reset(); // closes the sound device: the output is complete
        qputenv("SDL_AUDIODRIVER", "dummy");
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        Samples s(size_t(raw.size()) / 2);
        std::memcpy(s.data(), raw.constData(), s.size() * 2);
        const auto runs = soundRuns(s, audio::kOutputRate / 20);
        QCOMPARE(runs.size(), size_t(3));
        for (const auto& [begin, end] : runs) {
            // 0.25 s of a 660 Hz tone each time.
            const double seconds = double(end - begin) / audio::kOutputRate;
            QVERIFY2(seconds > 0.2 && seconds < 0.3, qPrintable(QString::number(seconds)));
            size_t crossings = 0;
            for (size_t i = begin + 1; i < end; ++i)
                crossings += (s[2 * i - 2] < 0) != (s[2 * i] < 0);
            const double hz = double(crossings) / 2 / seconds;
            QVERIFY2(std::abs(hz - 660) < 40, qPrintable(QString::number(hz)));
        }
    }
};

QTEST_MAIN(InteractiveWindowTest)
#include "interactive_window_test.moc"
