#pragma once
// The loaded movie: header, caption layer, sound tracks and frame track, read from the movie
// appended to the running program file. Also the invisible window that receives the player
// thread's messages.
#include "captions/caption_layer.h"
#include "movie/dispatch.h"
#include "movie/frame_track.h"
#include "movie/movie_header.h"
#include "playback/pass_state.h"
#include "playback/player_thread.h"
#include "sound/sound_track_set.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

namespace zp {

class MovieFile;
class FramePresenter;
class PlaybackClock;
class PlaybackRate;

// Where the movie of a program file begins and ends; false when the file has no usable trailer.
struct MovieLocation {
    int64_t offset = 0; // first byte of the movie
    int64_t end = 0;    // where the trailer begins
};
bool locateMovie(MovieFile& file, MovieLocation* where);

class MovieDocument : public QObject {
    Q_OBJECT
public:
    explicit MovieDocument(QObject* parent = nullptr);
    ~MovieDocument() override;

    // Loads the movie appended to the running program file.
    bool loadOwnMovie();
    // Loads the movie appended to the given program file (a movie file with a trailer).
    bool loadMovieFrom(const QString& programPath);
    // Loads a movie file without a program and trailer (the companion tool's input).
    bool loadBareMovie(const QString& moviePath);
    void close();

    // Playback control (window thread).
    void setOwnerWindow(QObject* window) { ownerWindow = window; }
    void startPlayback(FramePresenter* view, const QRect* destRect, QObject* owner, bool showCaptions,
                       bool playSound, bool showCursor);
    void pause();
    void stop();
    void seekToPercent(int percent);
    // The seek to a frame (clamped to the complete records), as seekToPercent does with the frame
    // of its percentage.
    void seekToFrame(int frame);
    void haltForInteraction();
    void jumpAndPlay(int frame);
    // Still frames: the canvases are rebuilt at frame (from fromFrame on, -1 for the first frame)
    // and the presented rows copied to target (when given) at (0, 0), or into destRect, stretched
    // colour on colour when its size differs. canvases: a pass state of the caller's own (the
    // properties preview), else the document's.
    void renderFrame(QImage* target, int frame, bool captions, bool drawCursor, int fromFrame, bool drawLogo,
                     PassState* canvases = nullptr);
    void renderFrameInto(QImage* target, const QRect& destRect, int frame, bool captions, bool drawCursor,
                         int fromFrame, bool drawLogo, PassState* canvases = nullptr);
    // When the document's canvases hold the still frame of frame with cursor, captions and logo
    // (a seek or a repaint rendered it and no pass has run since), copies its presented rows as
    // renderFrameInto does and returns true; otherwise false and nothing is copied.
    bool copyStill(QImage* target, const QRect& destRect, int frame);
    // 1: a pass runs; 2: frames load in the background; 3: loading or scheduling; 0: idle.
    int playbackState() const { return player.running() ? 1 : frameTrack.loadingState(); }
    // Waits until no player thread exists.
    void waitForPlayerThread();
    // The movie holds an interactive caption (as the passes see it).
    bool interactive() const { return pass.interactive.load(); }

    QPointer<QObject> ownerWindow;
    int position = 0;
    bool paused = false;
    bool seekPending = false;
    bool interactionMarker = false;
    // The rate the passes play at, when the viewer chooses one; none: as the movie prescribes.
    std::shared_ptr<PlaybackRate> rate;
    // Still frames rendered on the document's own canvases (tests count them).
    int stillRenders = 0;
    // The clock of the passes (tests give a simulated one); none: the pass chooses.
    std::shared_ptr<PlaybackClock> clockForTests;
    // Passes inflate the bands of the next frames on other cores from their first frame on.
    bool decodeAhead = false;

    MovieHeader header;
    QString path;
    double version = 0;
    size_t headerCopySize = 0; // bytes the compressed header copy inflated to; 0 when it did not
    SectionReaders readers;
    CaptionLayer captionLayer;
    SoundTrackSet soundTracks;
    // The track of the movie, the state the passes and still frames render in, and the thread
    // that plays the passes (declared last: it ends before what it reads goes).
    FrameTrack frameTrack;
    PassState pass;
    PlayerThread player;
    std::shared_ptr<MovieFile> movieFile;

protected:
    bool event(QEvent* e) override;

private:
    bool load(const QString& filePath, bool bare);
    void startThread(FramePresenter* view, bool showCaptions, bool playSound, bool showCursor);
    void onPlaybackDone(bool reachedEnd, int frame);
    void removeNotice();
    bool m_noticeShown = false;
    // The frame whose complete still the document's canvases hold, or -1.
    int m_stillFrame = -1;
};

} // namespace zp
