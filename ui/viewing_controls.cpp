/*
 * Carries out what the viewer asks of a movie beyond plain playing: moving about in it, zooming,
 * changing speed and volume, saving a picture and answering the desktop's media interface. Keys,
 * menu items, seek bar signals and media calls end in the same few methods, so seekToFrame,
 * setZoom, setRate and setVolume hold the rules for whichever route led there. Seeks go through
 * the window's document, whose playbackState decides whether the frame is drawn here or left to
 * the running pass. The timeline and the chapter list are caches brought up to date when asked
 * for. A timer that runs while a movie window exists refreshes the times, the media interface and
 * the screen saver hold.
 */
#include "ui/viewing_controls.h"

#include "platform/audio/audio_device.h"
#include "platform/shell.h"
#include "ui/movie_view.h"
#include "ui/player_window.h"
#include "ui/screen_saver.h"
#include "ui/search_box.h"
#include "ui/seek_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace zp {

namespace {

// These ids go to loadText. Some of the texts, such as those for the rate, the volume and the
// saved file, are completed with arg and so need a place marker.
constexpr int IDS_CHAPTERS = 43001, IDS_SEARCH = 43002, IDS_SPEED = 43003, IDS_TIMES = 43004;
constexpr int IDS_ZOOM = 43005, IDS_ACTUAL = 43006, IDS_DOUBLE = 43007, IDS_FIT = 43008,
              IDS_FULL_SCREEN = 43009;
constexpr int IDS_SMOOTH = 43010, IDS_SCREEN_PIXELS = 43011, IDS_MUTE = 43012, IDS_VOLUME = 43013;
constexpr int IDS_MUTED = 43014, IDS_SAVE_PICTURE = 43015, IDS_SAVED = 43016, IDS_NOT_SAVED = 43017;
constexpr int IDS_EXERCISE_LABEL = 43018, IDS_EXERCISE = 43019, IDS_END_MARK = 43020, IDS_PAUSE = 43021;
constexpr int IDS_RATE = 43025, IDS_NO_CHAPTERS = 43026, IDS_REFUSED = 43027;
constexpr int IDS_PLAYING = 32793;

// Seeks count in milliseconds of movie time and the volume in percentage points. kDragStillMs is
// the least time from one still of a drag to the next, and a fifth of it, 10 ms, is the wait while
// a pass is still ending.
constexpr int64_t kSeekStepMs = 5000;
constexpr int kVolumeStep = 5;
constexpr int kDragStillMs = 50;
constexpr int kNoticeMs = 1500;

// Three significant digits without trailing zeros: 1.25 gives "1.25" and 2.0 gives "2".
QString rateText(double rate) {
    return QString::number(rate, 'g', 3);
}

} // namespace

ViewingControls::ViewingControls(PlayerWindow& window)
    : QObject(&window), m_window(window), m_rate(std::make_shared<PlaybackRate>()) {
    // The document shares this one PlaybackRate object, so setRate changes the value in place and
    // has nothing to hand over again.
    m_window.m_document.rate = m_rate;
    SeekBar* bar = m_window.m_seekBar;
    connect(bar, &SeekBar::dragged, this, &ViewingControls::onDragged);
    connect(bar, &SeekBar::dragReleased, this, &ViewingControls::onDragReleased);
    bar->setTipAt([this](double fraction) -> QString {
        if (!m_window.movieLoaded()) return QString();
        const Timeline& t = timeline();
        // The time of the frame a click there goes to.
        const int64_t count = m_window.m_document.frameTrack.header().frameCount;
        // The fraction is cut to a whole percent before it becomes a frame. With 201 frames, 0.376
        // becomes 37 and then frame 37 * 200 / 100 = 74. The 64-bit product keeps long movies from
        // overflowing.
        const int percent = int(fraction * 100);
        const int frame = int(int64_t(percent) * std::max<int64_t>(count - 1, 0) / 100);
        // During a drag the tip tells the time of the frame under the thumb, which frameAtFraction
        // has worked out more finely than a percent. Hours are asked for by the movie's whole
        // length, so the form stays the same along the bar.
        return playTimeText(t.timeOf(m_dragging ? m_dragFrame : frame), t.total() >= 3600 * 1000);
    });
    // Four updates a second, but only between viewCreated and viewDestroyed, which start and stop
    // the timer.
    m_timesTimer.setInterval(250);
    connect(&m_timesTimer, &QTimer::timeout, this, &ViewingControls::update);
    // Fires once for each start: onDragged arms it, and showDragStill arms it again while a pass
    // is ending.
    m_dragTimer.setSingleShot(true);
    connect(&m_dragTimer, &QTimer::timeout, this, &ViewingControls::showDragStill);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus both pointers stay null, which is why they are tested before each use.
    if (bus.isConnected()) {
        m_mpris = std::make_unique<MprisService>(*this, bus);
        m_inhibitor = std::make_unique<ScreenSaverInhibitor>(bus);
    }
}

// Defined here because the header only declares ScreenSaverInhibitor, and the unique_ptr needs the
// complete type to delete it.
ViewingControls::~ViewingControls() = default;

// The search box deletes itself on closing, and m_search, a QPointer, turns null with it.
void ViewingControls::shutdown() {
    if (m_inhibitor) m_inhibitor->releaseNow();
    if (m_search) m_search->close();
}

// ---- The window's hooks ----

void ViewingControls::movieLoaded() {
    // The serial tells the media interface that this is another movie. The timeline is emptied and
    // the chapter count set to -1, which no real frame count equals, so that neither cache passes
    // for the new movie's.
    ++m_serial;
    m_timeline.clear();
    m_chaptersFrames = -1;
    // An open search box gets its own words again, because what it found belongs to the movie
    // before.
    if (m_search) m_search->setWords(m_search->words());
    refreshTimes();
    update();
}

// The zoom outlives the movie window: m_zoom may have been set while none was open, and is applied
// to the new one here.
void ViewingControls::viewCreated(MovieView* view) {
    connect(view, &MovieView::zoomChanged, this, &ViewingControls::zoomChanged);
    connect(view, &MovieView::fullScreenToggled, this, &ViewingControls::toggleFullScreen);
    if (!m_zoom.isDefault()) view->setZoom(m_zoom);
    m_timesTimer.start();
}

void ViewingControls::viewDestroyed() {
    // The next movie window opens as a window again.
    m_zoom.fullScreen = false;
    // A drag cannot go on without its window. Clearing m_dragging makes shownFrame go back to the
    // document's position, and a release that still arrives returns at once in onDragReleased.
    m_timesTimer.stop();
    m_dragging = false;
    m_dragTimer.stop();
}

// Safe to call at any time and often, since it derives everything from the present state. The
// screen saver is held off only in the Playing status, so a pause lets it go at the next update.
void ViewingControls::update() {
    refreshTimes();
    if (m_mpris) m_mpris->refresh();
    if (m_inhibitor) m_inhibitor->setInhibited(mediaStatus() == Status::Playing);
}

void ViewingControls::seeked() {
    refreshTimes();
    if (m_mpris) m_mpris->seeked();
}

// The timeline is brought up to date with the frame track on each call, so the times also cover
// frames loaded since the last one. The reference is to the member, which the next call may
// change.
const Timeline& ViewingControls::timeline() {
    m_timeline.update(m_window.m_document.frameTrack);
    return m_timeline;
}

// The order matters: a drag's frame comes before the one presented last, and that before the
// document's position. A negative frame means none yet, so the next choice is taken.
int ViewingControls::shownFrame() const {
    const MovieDocument& doc = m_window.m_document;
    if (m_dragging && m_dragFrame >= 0) return m_dragFrame;
    if (doc.playbackState() == 1 && m_window.m_view && m_window.m_view->lastPresentedFrame() >= 0)
        return m_window.m_view->lastPresentedFrame();
    return doc.position;
}

// Rounds down and divides by the count, not by the last index: frame 50 of 200 gives 25, and the
// last frame, 199, gives 99. An empty track gives 0.
int ViewingControls::percentOfFrame(int frame) const {
    const int count = m_window.m_document.frameTrack.frameCount();
    return count > 0 ? int(int64_t(frame) * 100 / count) : 0;
}

void ViewingControls::refreshTimes() {
    if (!m_window.movieLoaded()) {
        m_window.m_seekBar->setTimeText(QString());
        return;
    }
    // The speed is added only when it is not exactly 1, so at normal speed the bar shows the times
    // alone.
    const Timeline& t = timeline();
    QString text = playTimesText(t.timeOf(shownFrame()), t.total());
    if (rate() != 1.0) text += "  " + loadText(IDS_TIMES).arg(rateText(rate()));
    m_window.m_seekBar->setTimeText(text);
}

// The text is kept in m_lastNotice as well as shown. It appears just inside the movie window, or
// inside the player window when no movie window is visible.
void ViewingControls::showNotice(const QString& text) {
    m_lastNotice = text;
    QWidget* anchor = m_window.m_view && m_window.m_view->isVisible() ? static_cast<QWidget*>(m_window.m_view)
                                                                      : static_cast<QWidget*>(&m_window);
    QToolTip::showText(anchor->mapToGlobal(QPoint(8, 8)), text, anchor, QRect(), kNoticeMs);
}

// The file name is joined on after arg has run, so a percent sign in it is never taken for a place
// marker. The second % here has no digit after it and stays as it is.
QString ViewingControls::viewTitle(int percent) const {
    return m_window.m_titleFile + QString(" (%1 %)").arg(percent) + loadText(IDS_PLAYING);
}

// ---- Going places ----

bool ViewingControls::seekRefused() const {
    // Only a running pass, state 1, can refuse: for an interactive movie throughout, for others as
    // long as the player is not in its frame loop.
    const MovieDocument& doc = m_window.m_document;
    const int state = doc.playbackState();
    return (doc.interactive() && state == 1) || (state == 1 && !doc.player.inFrameLoop());
}

// The frame is clamped, so callers may pass one beyond the ends. False means that nothing moved:
// no movie, no frames yet, or a refusal. A notice is shown only when the refusal is due to an
// interactive movie playing, as the other kind passes by itself.
bool ViewingControls::seekToFrame(int frame) {
    PlayerWindow& w = m_window;
    MovieDocument& doc = w.m_document;
    if (!w.movieLoaded() || doc.frameTrack.frameCount() <= 0) return false;
    if (seekRefused()) {
        if (doc.interactive() && doc.playbackState() == 1) showNotice(loadText(IDS_REFUSED));
        return false;
    }
    // Read before the seek, so that the drawing below depends on whether a pass was running when
    // the seek was asked for.
    const int state = doc.playbackState();
    frame = std::clamp(frame, 0, doc.frameTrack.frameCount() - 1);
    doc.seekToFrame(frame);
    // While a pass runs, the seek ends it and the pass that follows shows the frame.
    if (w.m_view && w.m_view->hasWindow() && state != 1) {
        w.m_view->render(doc.pass.currentFrame.load(), doc.interactionMarker);
        w.m_view->update();
    }
    w.m_seekBar->setPosition(percentOfFrame(frame));
    seeked();
    return true;
}

// Moves by time but lands on a frame. Say frame 10 starts at 20000 ms and lasts 8 s: 5 s on is
// 25000 ms, still frame 10, so the seek goes to frame 11 instead of starting frame 10 again. 5 s
// back is 15000 ms, which already lies in an earlier frame. On the last frame a step forward stays
// there.
bool ViewingControls::seekBy(int64_t ms) {
    const Timeline& t = timeline();
    if (t.frames() <= 0) return false;
    const int shown = shownFrame();
    const int64_t now = int64_t(t.timeOf(shown));
    const int64_t target = std::clamp<int64_t>(now + ms, 0, int64_t(t.total()));
    int frame = t.frameAt(uint64_t(target));
    // Frames are the places to go: a frame that lasts longer than the step is left for the next.
    if (ms > 0 && frame <= shown) frame = std::min(shown + 1, t.frames() - 1);
    return seekToFrame(frame);
}

// Works only while paused with no pass running. A step past either end is turned down here, as
// seekToFrame would clamp it and show the same frame again.
bool ViewingControls::stepFrame(int delta) {
    MovieDocument& doc = m_window.m_document;
    if (!doc.paused || doc.playbackState() != 0 || !m_window.m_view) return false;
    const int target = doc.position + delta;
    if (target < 0 || target >= doc.frameTrack.frameCount()) return false;
    return seekToFrame(target);
}

// The reference is to the cached list, and a later call may build that list anew, so don't keep it
// or its elements.
const std::vector<ChapterMark>& ViewingControls::chapters() {
    const MovieDocument& doc = m_window.m_document;
    const bool stale = m_chaptersFrames != doc.frameTrack.frameCount() ||
                       m_chaptersGeneration != doc.frameTrack.generation();
    // While frames still load, the list grows with them: it is made again at most once a second.
    const bool loading =
        doc.frameTrack.loadingState() == 2 && m_chaptersGeneration == doc.frameTrack.generation();
    // A changed generation is never held back, because loading is true only when the generation is
    // the one the list was made for. With the same generation, frames that arrive 300 ms after the
    // last build still get the old list, and the first call after a full second builds it again.
    if (stale && !(loading && m_chaptersAge.isValid() && m_chaptersAge.elapsed() < 1000)) {
        m_chapters = movieChapters(doc.frameTrack, doc.captionLayer);
        m_chaptersFrames = doc.frameTrack.frameCount();
        m_chaptersGeneration = doc.frameTrack.generation();
        m_chaptersAge.start();
    }
    return m_chapters;
}

// Starts with the time of the chapter's frame, in the same form as on the seek bar. A pause is
// told in seconds with three digits at most: 1500 ms gives "1.5" and 12340 ms gives "12.3".
QString ViewingControls::chapterText(const ChapterMark& c) {
    QString title;
    switch (c.kind) {
    case ChapterMark::Caption: title = c.title; break;
    case ChapterMark::Exercise:
        title = c.title.isEmpty() ? loadText(IDS_EXERCISE) : loadText(IDS_EXERCISE_LABEL).arg(c.title);
        break;
    case ChapterMark::EndMark: title = loadText(IDS_END_MARK); break;
    case ChapterMark::Pause:
        title = loadText(IDS_PAUSE).arg(QString::number(c.pauseMs / 1000.0, 'g', 3));
        break;
    }
    const Timeline& t = timeline();
    return playTimeText(t.timeOf(c.frame), t.total() >= 3600 * 1000) + "  " + title;
}

// A negative frame from the chapter search means there is none in that direction. True says that a
// chapter was found, not that the movie could go there.
bool ViewingControls::goToChapter(int direction) {
    const int frame = direction < 0 ? previousChapterFrame(chapters(), shownFrame())
                                    : nextChapterFrame(chapters(), shownFrame());
    if (frame < 0) return false;
    goTo(frame);
    return true;
}

void ViewingControls::goTo(int frame) {
    PlayerWindow& w = m_window;
    if (!w.movieLoaded()) return;
    if (w.m_view && w.m_view->hasWindow()) {
        seekToFrame(frame);
        return;
    }
    // Without a movie window only an idle player is sent off. The seek must come before playPause,
    // so that the pass begins at the frame.
    if (w.m_document.playbackState() != 0) return;
    // No movie window: the movie plays from there.
    w.m_document.seekToFrame(frame);
    w.playPause();
}

// ---- The seek bar's drag ----

int ViewingControls::frameAtFraction(double fraction) {
    // Scaled by the last index, so that 1.0 is the last frame and not one beyond it: with 101
    // frames, 0.376 gives 37.6 and so frame 38. The clamp covers fractions outside 0 to 1.
    const int count = m_window.m_document.frameTrack.frameCount();
    if (count <= 0) return 0;
    return std::clamp(int(std::lround(fraction * (count - 1))), 0, count - 1);
}

// Comes for each move of the thumb, so it only notes the frame and leaves the drawing to the
// timer. An interactive movie in a pass is left alone.
void ViewingControls::onDragged(double fraction) {
    MovieDocument& doc = m_window.m_document;
    if (!m_window.movieLoaded() || (doc.interactive() && doc.playbackState() != 0)) return;
    m_dragFrame = frameAtFraction(fraction);
    if (!m_dragging) {
        m_dragging = true;
        m_dragShown = -1;
        // A movie that plays pauses under the drag and plays on from where it is released.
        m_dragResume = doc.playbackState() == 1 || doc.seekPending;
        if (doc.playbackState() == 1) doc.pause();
    }
    m_window.m_seekBar->setPosition(percentOfFrame(m_dragFrame));
    refreshTimes();
    // An active timer is left to run, and shows whichever frame is the latest when it fires. If
    // the last still began 20 ms ago the next waits 30 ms; after 50 ms or more, or with no still
    // before, it comes at once.
    if (!m_dragTimer.isActive())
        m_dragTimer.start(m_dragStill.isValid() ? std::max<int>(0, kDragStillMs - int(m_dragStill.elapsed()))
                                                : 0);
}

void ViewingControls::showDragStill() {
    // A thumb that has not left its frame needs no new still.
    if (!m_dragging || m_dragFrame == m_dragShown) return;
    MovieDocument& doc = m_window.m_document;
    if (doc.playbackState() != 0) {
        // The pass is still ending: the still comes once it has.
        m_dragTimer.start(kDragStillMs / 5);
        return;
    }
    // The clock starts before the seek, so the time spent drawing counts towards the wait for the
    // next still.
    m_dragShown = m_dragFrame;
    m_dragStill.start();
    seekToFrame(m_dragFrame);
}

void ViewingControls::onDragReleased(double fraction) {
    if (!m_dragging) return;
    MovieDocument& doc = m_window.m_document;
    m_dragFrame = frameAtFraction(fraction);
    // Cleared before the seek, so that the times refreshed by it come from the document and
    // dragHoldsMovie no longer holds the movie back.
    m_dragging = false;
    m_dragTimer.stop();
    const int frame = m_dragFrame;
    // This goes straight to the document, because seekToFrame here would refuse while the player
    // is outside its frame loop, and the release would be lost.
    if (doc.playbackState() == 1) {
        // The pass the drag paused has not ended yet: it plays on from the frame once it has.
        doc.seekToFrame(frame);
        return;
    }
    seekToFrame(frame);
    m_dragShown = frame;
    // playPause is a toggle, so it is called only with no pass running. A movie that was paused
    // when the drag began stays paused.
    if (m_dragResume && doc.playbackState() == 0 && m_window.m_view) m_window.playPause();
    m_dragResume = false;
}

// ---- Zoom ----

void ViewingControls::setZoom(const ViewZoom& zoom) {
    // Kept even with no movie window, for viewCreated to apply later. zoomChanged then renews the
    // title.
    m_zoom = zoom;
    if (m_window.m_view && m_window.m_view->hasWindow()) m_window.m_view->setZoom(zoom);
    zoomChanged();
}

void ViewingControls::toggleFullScreen() {
    if (!m_window.m_view || !m_window.m_view->hasWindow()) return;
    // Only the full screen flag is turned in the copy, so leaving full screen brings back the zoom
    // mode from before.
    ViewZoom z = m_zoom;
    z.fullScreen = !z.fullScreen;
    setZoom(z);
    // The bar stays in reach over the movie.
    m_window.raise();
}

// Runs on the view's signal and from setZoom, and touches the title only when its text differs.
void ViewingControls::zoomChanged() {
    MovieView* v = m_window.m_view;
    if (!v || !v->hasWindow()) return;
    const QString title = viewTitle(v->mapping().percent());
    if (v->windowTitle() != title) v->setWindowTitle(title);
}

// ---- Speed and volume ----

void ViewingControls::setRate(double rate) {
    // The value is read back from m_rate, so that the sound, the notice and the document go by the
    // same one.
    m_rate->set(rate);
    audio::setPlaybackRate(m_rate->value());
    showNotice(loadText(IDS_RATE).arg(rateText(m_rate->value())));
    refreshTimes();
    if (m_mpris) m_mpris->refresh();
}

void ViewingControls::setVolume(int percent) {
    m_volume = std::clamp(percent, 0, 100);
    // The steps sound even: the gain follows the square of the percentage.
    const double level = m_volume / 100.0;
    // 65536 is full gain. 50 % gives 0.25 of it, 16384, and 5 % gives 164.
    audio::setMasterGain(uint32_t(std::lround(65536.0 * level * level)));
    // Changing the volume ends muting. m_volume is already set, so the notice setMuted shows has
    // the new percentage.
    if (m_muted) setMuted(false);
    showNotice(loadText(IDS_VOLUME).arg(m_volume));
    if (m_mpris) m_mpris->refresh();
}

// The gain is not touched, so the sound comes back at the volume it had.
void ViewingControls::setMuted(bool muted) {
    m_muted = muted;
    audio::setMuted(muted);
    showNotice(muted ? loadText(IDS_MUTED) : loadText(IDS_VOLUME).arg(m_volume));
}

void ViewingControls::mediaSetVolume(double volume) {
    // The value comes from another program. A NaN would pass through clamp and has no meaningful
    // rounding; an infinity is dropped as well.
    if (!std::isfinite(volume)) return;
    setVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

// ---- The picture ----

QString ViewingControls::saveScreenshot() {
    // An empty path means that no file was written: no movie window, no picture yet, or a failed
    // write. Only the last shows a notice.
    MovieView* v = m_window.m_view;
    if (!v || !v->hasWindow()) return QString();
    const QImage picture = v->backBuffer();
    if (picture.isNull()) return QString();
    QString folder = picturesFolder ? picturesFolder()
                                    : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    QDir().mkpath(folder);
    // Only the last suffix is cut off: "a.b.c" gives "a.b".
    QString name = QFileInfo(m_window.m_titleFile).completeBaseName();
    if (name.isEmpty()) name = "Zephra";
    // The time is written with dots, because some file systems refuse colons in names.
    const QString stem =
        QDir(folder).filePath(name + " " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH.mm.ss"));
    QString path = stem + ".png";
    // The name is exact to the second, so a second picture within it gets " (2)", the next " (3)",
    // and none is overwritten.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QString(" (%1).png").arg(n);
    QImageWriter writer(path, "png");
    if (!writer.write(picture)) {
        showNotice(loadText(IDS_NOT_SAVED).arg(writer.errorString()));
        return QString();
    }
    showNotice(loadText(IDS_SAVED).arg(QDir::toNativeSeparators(path)));
    return path;
}

// ---- The search ----

SearchBox* ViewingControls::searchBox() const {
    return m_search.data();
}

void ViewingControls::showSearch() {
    if (!m_window.movieLoaded()) return;
    // Made at the first use and again after each closing, since WA_DeleteOnClose deletes the box
    // and m_search is then null. An open one is only brought to the front.
    if (!m_search) {
        m_search = new SearchBox(
            &m_window,
            [this](const QString& words) {
                // The document is read at each search and not captured, so a box left open
                // searches the movie loaded now.
                const MovieDocument& doc = m_window.m_document;
                return searchCaptions(doc.frameTrack, doc.captionLayer, words);
            },
            [this](int frame) {
                const Timeline& t = timeline();
                return playTimeText(t.timeOf(frame), t.total() >= 3600 * 1000);
            },
            [this](int frame) { goTo(frame); });
        m_search->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_search->show();
    m_search->raise();
    m_search->activateWindow();
}

// ---- Keys and the menu ----

bool ViewingControls::handleKey(QKeyEvent* e, bool toMovieWindow) {
    // True means that the key is used up, even where the action was refused, such as a step past
    // the last frame. False leaves it to the caller.
    MovieView* v = m_window.m_view;
    // An interactive area that waits has the movie window's keys.
    if (toMovieWindow && v && v->areaArmed()) return false;
    if (!m_window.movieLoaded()) return false;
    // Keys of the number pad carry a modifier of their own; without it they count as plain.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier, shift = mods == Qt::ShiftModifier;
    const bool view = v && v->hasWindow();
    // A held key would flip full screen or muting back and forth, or save picture after picture,
    // so repeats are swallowed there. Volume, seeking and chapters go on with each repeat.
    const bool repeat = e->isAutoRepeat();
    const QString text = e->text();
    // Compared as text and before the modifiers are looked at, because some keyboard layouts need
    // AltGr for the brackets.
    if (text == "[" || text == "]") {
        if (!repeat) setRate(text == "[" ? m_rate->slower() : m_rate->faster());
        return true;
    }
    switch (e->key()) {
    case Qt::Key_F:
        if (mods == Qt::ControlModifier) {
            showSearch();
            return true;
        }
        if (!plain || !view) return false;
        if (!repeat) toggleFullScreen();
        return true;
    case Qt::Key_S:
        if (!plain || !view) return false;
        if (!repeat) saveScreenshot();
        return true;
    case Qt::Key_M:
        if (!plain) return false;
        if (!repeat) setMuted(!m_muted);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!plain) return false;
        setVolume(m_volume + (e->key() == Qt::Key_Up ? kVolumeStep : -kVolumeStep));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!view || !(plain || shift)) return false;
        if (shift)
            stepFrame(e->key() == Qt::Key_Right ? 1 : -1);
        else
            seekBy(e->key() == Qt::Key_Right ? kSeekStepMs : -kSeekStepMs);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!view || !plain) return false;
        // With no frames loaded End gives -1, and seekToFrame returns before using it.
        seekToFrame(e->key() == Qt::Key_Home ? 0 : m_window.m_document.frameTrack.frameCount() - 1);
        return true;
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2: {
        // Alt+1: the recorded size, Alt+2: twice that, Alt+0: fitted to a window the viewer sizes.
        if (mods != Qt::AltModifier || !view) return false;
        ViewZoom z = m_zoom;
        z.mode = e->key() == Qt::Key_1   ? ZoomMode::Actual
                 : e->key() == Qt::Key_2 ? ZoomMode::Double
                                         : ZoomMode::Fit;
        z.fullScreen = false;
        if (!repeat) setZoom(z);
        return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!view || !plain) return false;
        goToChapter(e->key() == Qt::Key_PageUp ? -1 : +1);
        return true;
    default: return false;
    }
}

bool ViewingControls::handleWheel(QWheelEvent* e) {
    // Notches of 120; a touchpad's smaller steps add up.
    m_wheel += e->angleDelta().y();
    // The division cuts towards zero, so both directions behave alike: 100 and then 50 make one
    // step and keep 30, and -150 makes one step down and keeps -30.
    const int steps = m_wheel / 120;
    m_wheel -= steps * 120;
    if (steps) setVolume(m_volume + steps * kVolumeStep);
    return true;
}

// Fills the menu with the state of the moment, so it has to be called for a menu built anew for
// each showing; the checks and enabled items don't follow later changes.
void ViewingControls::addMenuItems(QMenu& menu) {
    const bool loaded = m_window.movieLoaded();
    MovieView* v = m_window.m_view;
    const bool view = v && v->hasWindow();
    menu.addSeparator();

    QMenu* chapterMenu = menu.addMenu(loadText(IDS_CHAPTERS));
    chapterMenu->setEnabled(loaded);
    if (loaded) {
        for (const ChapterMark& c : chapters()) {
            // The action keeps the number and not the mark, because the list may be built anew
            // before the item is chosen.
            const int frame = c.frame;
            chapterMenu->addAction(chapterText(c), this, [this, frame] { goTo(frame); });
        }
        if (chapters().empty()) chapterMenu->addAction(loadText(IDS_NO_CHAPTERS))->setEnabled(false);
    }
    menu.addAction(loadText(IDS_SEARCH), this, &ViewingControls::showSearch)->setEnabled(loaded);

    QMenu* speed = menu.addMenu(loadText(IDS_SPEED));
    // An action group is exclusive by default, so one speed is marked at a time. The menu is its
    // parent and deletes it.
    auto* rates = new QActionGroup(speed);
    for (double r : PlaybackRate::kSteps) {
        QAction* a = speed->addAction(loadText(IDS_TIMES).arg(rateText(r)), this, [this, r] { setRate(r); });
        a->setCheckable(true);
        // Compared with a tolerance, as the rates are floating-point numbers.
        a->setChecked(std::abs(r - rate()) < 1e-9);
        rates->addAction(a);
    }

    QMenu* zoomMenu = menu.addMenu(loadText(IDS_ZOOM));
    auto* modes = new QActionGroup(zoomMenu);
    const std::pair<ZoomMode, int> choices[] = {
        {ZoomMode::Actual, IDS_ACTUAL}, {ZoomMode::Double, IDS_DOUBLE}, {ZoomMode::Fit, IDS_FIT}};
    for (auto [mode, text] : choices) {
        // A structured binding cannot be captured by its plain name before C++20, hence the copy
        // mode = mode. The zoom is read when the item is chosen, so smoothing and screen pixels
        // stay as they are.
        QAction* a = zoomMenu->addAction(loadText(text), this, [this, mode = mode] {
            ViewZoom z = m_zoom;
            z.mode = mode;
            z.fullScreen = false;
            setZoom(z);
        });
        a->setCheckable(true);
        // In full screen no mode is marked, and choosing one leaves full screen.
        a->setChecked(m_zoom.mode == mode && !m_zoom.fullScreen);
        modes->addAction(a);
    }
    zoomMenu->addSeparator();
    QAction* full = zoomMenu->addAction(loadText(IDS_FULL_SCREEN), this, &ViewingControls::toggleFullScreen);
    full->setCheckable(true);
    full->setChecked(m_zoom.fullScreen);
    full->setEnabled(view);
    QAction* smooth = zoomMenu->addAction(loadText(IDS_SMOOTH), this, [this](bool on) {
        ViewZoom z = m_zoom;
        z.smooth = on;
        setZoom(z);
    });
    smooth->setCheckable(true);
    smooth->setChecked(m_zoom.smooth);
    // A screen with more device pixels than logical ones.
    const QScreen* screen = view ? v->screen() : m_window.screen();
    if (screen && screen->devicePixelRatio() != 1.0) {
        QAction* pixels = zoomMenu->addAction(loadText(IDS_SCREEN_PIXELS), this, [this](bool on) {
            ViewZoom z = m_zoom;
            z.screenPixels = on;
            setZoom(z);
        });
        pixels->setCheckable(true);
        pixels->setChecked(m_zoom.screenPixels);
    }

    QAction* mute = menu.addAction(loadText(IDS_MUTE), this, [this](bool on) { setMuted(on); });
    mute->setCheckable(true);
    mute->setChecked(m_muted);
    menu.addAction(loadText(IDS_SAVE_PICTURE), this, [this] { saveScreenshot(); })->setEnabled(view);
}

// ---- The desktop's media interface ----

MediaControls::Status ViewingControls::mediaStatus() const {
    // Paused stands for an open movie window without a pass in state 1; a loaded movie without a
    // window is Stopped.
    const MovieDocument& doc = m_window.m_document;
    if (!m_window.movieLoaded()) return Status::Stopped;
    if (doc.playbackState() == 1) return Status::Playing;
    if (m_window.m_view && m_window.m_view->hasWindow()) return Status::Paused;
    return Status::Stopped;
}

bool ViewingControls::mediaLoaded() const {
    return m_window.movieLoaded();
}

void ViewingControls::mediaPlay() {
    // playPause is a toggle, so these methods look at the state first: a play request during a
    // pass would otherwise pause it. In states other than 0 and 1 none of the three does anything.
    if (m_window.m_document.playbackState() == 0) m_window.playPause();
}

void ViewingControls::mediaPause() {
    if (m_window.m_document.playbackState() == 1) m_window.playPause();
}

void ViewingControls::mediaPlayPause() {
    const int state = m_window.m_document.playbackState();
    if (state == 0 || state == 1) m_window.playPause();
}

void ViewingControls::mediaStop() {
    m_window.stopPlayback();
}

bool ViewingControls::mediaCanSeek() const {
    const MovieDocument& doc = m_window.m_document;
    return m_window.movieLoaded() && !(doc.interactive() && doc.playbackState() == 1);
}

int64_t ViewingControls::mediaPosition() const {
    // The cast is needed because asking for the timeline brings its cache up to date. The media
    // interface counts in microseconds, the timeline in milliseconds.
    auto& self = const_cast<ViewingControls&>(*this);
    return int64_t(self.timeline().timeOf(shownFrame())) * 1000;
}

int64_t ViewingControls::mediaLength() const {
    auto& self = const_cast<ViewingControls&>(*this);
    return m_window.movieLoaded() ? int64_t(self.timeline().total()) * 1000 : 0;
}

void ViewingControls::mediaSeekTo(int64_t us) {
    // Negative times become 0, and parts of a millisecond are dropped: 2500999 gives 2500 ms.
    const int frame = timeline().frameAt(uint64_t(std::max<int64_t>(us, 0) / 1000));
    if (frame < 0) return;
    // Without a movie window only the position is moved and nothing starts to play, unlike in
    // goTo.
    if (m_window.m_view && m_window.m_view->hasWindow())
        seekToFrame(frame);
    else if (m_window.m_document.playbackState() == 0)
        m_window.m_document.seekToFrame(frame);
}

QString ViewingControls::mediaTitle() const {
    return m_window.movieLoaded() ? m_window.m_document.header.descriptionText().trimmed() : QString();
}

QString ViewingControls::mediaPath() const {
    return m_window.movieLoaded() ? m_window.m_titleFile : QString();
}

bool ViewingControls::mediaHasChapters() const {
    return m_window.movieLoaded() && !const_cast<ViewingControls&>(*this).chapters().empty();
}

void ViewingControls::mediaRaise() {
    // showNormal brings the window back if it was minimized. The movie window is raised last and
    // so ends up in front.
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
    if (m_window.m_view) m_window.m_view->raise();
}

void ViewingControls::mediaQuit() {
    m_window.closeRequested();
}

} // namespace zp
