#pragma once
// What the player window offers beyond the control bar's buttons, for viewing a movie: the play
// times on the seek bar and its tooltip, dragging the seek bar with still frames, seeking by keys
// (5 s, a frame, the ends, chapters), chapters and the caption search, zoom and full screen,
// speed, volume, saving the picture, and the desktop's media interface with the screen saver kept
// away while playing. Nothing here acts unless the viewer asks: the window looks and plays as it
// always has until then.
#include "playback/chapters.h"
#include "playback/speed.h"
#include "playback/timeline.h"
#include "ui/mpris.h"
#include "ui/zoom.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QMenu;
class QWheelEvent;

namespace zp {

class MovieView;
class PlayerWindow;
class ScreenSaverInhibitor;
class SearchBox;

class ViewingControls : public QObject, public MediaControls {
    Q_OBJECT
public:
    explicit ViewingControls(PlayerWindow& window);
    ~ViewingControls() override;

    // The window's hooks.
    void movieLoaded();
    void viewCreated(MovieView* view);
    void viewDestroyed();
    // The idle update: the times on the seek bar, the media interface, the screen saver.
    void update();
    // A seek the window made (a click on the seek bar).
    void seeked();
    // A key for the control bar (toMovieWindow: for the movie window). True when it was one of
    // the viewing keys and acted; keys for a movie window where an interactive area waits are
    // left to the area.
    bool handleKey(QKeyEvent* e, bool toMovieWindow);
    // The wheel over the control bar: the volume, a step for each notch.
    bool handleWheel(QWheelEvent* e);
    // The viewing items of the bar's menu.
    void addMenuItems(QMenu& menu);
    // A drag of the seek bar holds the movie where the thumb is: a pass that ends is not played
    // on (the release decides).
    bool dragHoldsMovie() const { return m_dragging; }
    // The player ends: what is held of the desktop is given back.
    void shutdown();
    // The movie window's title at a zoom percentage.
    QString viewTitle(int percent) const;

    // Going places. Each refuses, as the seek bar does, while an interactive movie plays.
    bool seekToFrame(int frame);
    bool seekBy(int64_t ms);
    // One frame on or back, while paused.
    bool stepFrame(int delta);
    // The previous (-1) or next (+1) chapter.
    bool goToChapter(int direction);
    // A chapter or a found caption: the movie goes there (and plays from there when no movie
    // window is open).
    void goTo(int frame);

    void setZoom(const ViewZoom& zoom);
    const ViewZoom& zoom() const { return m_zoom; }
    void toggleFullScreen();

    void setRate(double rate);
    double rate() const { return m_rate->value(); }

    // 0 to 100 %, over the movie's own volumes.
    void setVolume(int percent);
    int volume() const { return m_volume; }
    void setMuted(bool muted);
    bool muted() const { return m_muted; }

    // Saves the picture the movie window shows (captions and cursor as shown, at the recorded
    // size) as a PNG file in the Pictures folder; the file's path, or empty.
    QString saveScreenshot();
    // Where pictures are saved (tests give their own); default: the user's Pictures folder.
    std::function<QString()> picturesFolder;

    void showSearch();
    SearchBox* searchBox() const;
    const std::vector<ChapterMark>& chapters();
    // A chapter as the menu shows it: its time and title.
    QString chapterText(const ChapterMark& c);

    // The frame on screen (the one presented last while playing, else the position).
    int shownFrame() const;
    const Timeline& timeline();
    // The last short notice shown (volume, speed, a saved picture).
    QString lastNotice() const { return m_lastNotice; }
    MprisService* mpris() const { return m_mpris.get(); }
    ScreenSaverInhibitor* inhibitor() const { return m_inhibitor.get(); }

    // MediaControls.
    Status mediaStatus() const override;
    bool mediaLoaded() const override;
    void mediaPlay() override;
    void mediaPause() override;
    void mediaPlayPause() override;
    void mediaStop() override;
    bool mediaCanSeek() const override;
    int64_t mediaPosition() const override;
    int64_t mediaLength() const override;
    void mediaSeekTo(int64_t us) override;
    int mediaSerial() const override { return m_serial; }
    QString mediaTitle() const override;
    QString mediaPath() const override;
    double mediaRate() const override { return rate(); }
    void mediaSetRate(double rate) override { setRate(rate); }
    double mediaVolume() const override { return m_volume / 100.0; }
    void mediaSetVolume(double volume) override;
    bool mediaHasChapters() const override;
    void mediaNextChapter() override { goToChapter(+1); }
    void mediaPreviousChapter() override { goToChapter(-1); }
    void mediaRaise() override;
    void mediaQuit() override;

private:
    void showNotice(const QString& text);
    void refreshTimes();
    bool seekRefused() const;
    int frameAtFraction(double fraction);
    void onDragged(double fraction);
    void onDragReleased(double fraction);
    void showDragStill();
    void zoomChanged();
    int percentOfFrame(int frame) const;

    PlayerWindow& m_window;
    Timeline m_timeline;
    std::vector<ChapterMark> m_chapters;
    int m_chaptersFrames = -1;
    uint64_t m_chaptersGeneration = 0;
    QElapsedTimer m_chaptersAge;
    ViewZoom m_zoom;
    std::shared_ptr<PlaybackRate> m_rate;
    int m_volume = 100;
    bool m_muted = false;
    int m_wheel = 0; // wheel turns short of a notch
    QTimer m_timesTimer;
    // The seek bar's drag: the frame under the thumb, the still shown last, and whether the movie
    // was playing when the drag began (it plays on from the release).
    bool m_dragging = false, m_dragResume = false;
    int m_dragFrame = -1, m_dragShown = -1;
    QElapsedTimer m_dragStill;
    QTimer m_dragTimer;
    QPointer<SearchBox> m_search;
    std::unique_ptr<MprisService> m_mpris;
    std::unique_ptr<ScreenSaverInhibitor> m_inhibitor;
    int m_serial = 0;
    QString m_lastNotice;
};

} // namespace zp
