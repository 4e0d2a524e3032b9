/*
 * Loads a movie, either appended to a program or alone in a file, and runs playback, seeking and
 * still rendering on it. The version in the header selects the readers for captions, sound and
 * frames. The player thread works on the document's own track, pass state, captions and sound, so
 * the thread is joined before these are cleared or a still is drawn. A pass ends with a posted
 * message, on which onPlaybackDone settles the position and tells the owner window. A finished
 * still stays in the pass canvases, where copyStill can take it without rendering again.
 */
#include "playback/movie_document.h"

#include "movie/compressed_block.h"
#include "movie/frame_band.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/messages.h"
#include "playback/caption_calls.h"
#include "playback/overlay.h"
#include "playback/player_thread.h"
#include "playback/still_frame.h"

#include "movie/frame_loader.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/logging.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <vector>

namespace zp {

namespace {
// Of these last bytes of the program only the first four, the movie's offset, are used here.
constexpr int kTrailerSize = 20;
constexpr int IDS_BAD_FILE = 32789;
constexpr int IDS_NEWER_VERSION = 32790;
constexpr int IDS_READING_FILE = 472;
} // namespace

bool locateMovie(MovieFile& file, MovieLocation* where) {
    if (file.fileSize() < kTrailerSize) return false;
    int64_t trailerStart = file.fileSize() - kTrailerSize;
    // The limit has to take in the trailer for this read; load then lowers it to the trailer's
    // start.
    file.setEnd(file.fileSize());
    file.seek(trailerStart);
    uint8_t trailer[kTrailerSize];
    file.read(trailer, kTrailerSize);
    // In a file of 1000 bytes the trailer starts at 980: offset 600 gives the range 600 to 980,
    // and 990 is refused.
    int64_t offset = le32(trailer);
    // The movie lies between the program and the trailer; an offset beyond that is no movie.
    if (offset > trailerStart) return false;
    where->offset = offset;
    where->end = trailerStart;
    return true;
}

MovieDocument::MovieDocument(QObject* parent) : QObject(parent) {
    connectCaptionLayer(captionLayer, this);
}

MovieDocument::~MovieDocument() {
    close();
}

bool MovieDocument::loadOwnMovie() {
    return loadMovieFrom(programFile());
}

void MovieDocument::removeNotice() {
    // Only a notice this document put up is hidden, so the call can stand on exits with or without
    // one.
    if (m_noticeShown) uiSink().hideNotice();
    m_noticeShown = false;
}

bool MovieDocument::loadMovieFrom(const QString& programPath) {
    return load(programPath, false);
}
bool MovieDocument::loadBareMovie(const QString& moviePath) {
    return load(moviePath, true);
}

bool MovieDocument::load(const QString& programPath, bool bare) {
    // The old movie goes first, player thread included, because the steps below refill the same
    // members.
    close();
    auto file = std::make_shared<MovieFile>();
    if (!file->open(programPath)) {
        path.clear();
        return false;
    }
    header = MovieHeader{};
    headerCopySize = 0;
    MovieLocation where;
    bool located = bare ? true : locateMovie(*file, &where);
    // A bare movie has no trailer: it starts at 0 and runs to the end of the file.
    if (bare) where = {0, file->fileSize()};
    uint8_t raw[MovieHeader::kSize] = {};
    if (located) {
        // Reads of the movie stop where the trailer begins.
        file->setEnd(where.end);
        file->seek(where.offset);
        file->read(raw, sizeof raw);
        header = MovieHeader::fromBytes(raw);
    }
    if (!located || !header.signatureAccepted()) {
        showMessage(MessageOwner::Document, MB_ICONERROR, kMessageCaption, loadText(IDS_BAD_FILE));
        return false;
    }
    path = programPath;
    version = header.version();
    readers = readersForVersion(version);

    uiSink().showNotice(loadText(IDS_READING_FILE), true);
    m_noticeShown = true;
    pumpMessages(2);

    // From 1.5 on, a length and a packed copy of the header follow. The copy replaces header when
    // it inflates, otherwise the raw one stays. version and readers are already chosen and do not
    // change with it.
    if (version >= 1.5) {
        uint32_t n = file->u32();
        std::vector<uint8_t> packed = file->readBlock(n);
        uint8_t copy[MovieHeader::kSize] = {};
        if (inflateBlock(packed.data(), packed.size(), copy, sizeof copy, &headerCopySize))
            header = MovieHeader::fromBytes(copy);
        else
            ZP_DEBUG("header copy does not inflate");
    }
    if (readers.refused) {
        showMessage(MessageOwner::Main, MB_ICONWARNING, kMessageCaption, loadText(IDS_NEWER_VERSION));
        removeNotice();
        return false;
    }

    switch (readers.captions) {
    case CaptionReader::Load: captionLayer.load(*file); break;
    case CaptionReader::LoadFromLinkFlag: captionLayer.loadFromLinkFlag(*file); break;
    case CaptionReader::LoadFromImageFlag: captionLayer.loadFromImageFlag(*file); break;
    case CaptionReader::LoadFromCount: captionLayer.loadFromCount(*file); break;
    case CaptionReader::LoadOldest: captionLayer.loadOldest(*file); break;
    case CaptionReader::None: break;
    }

    // A sound failure ends the load only where the readers for this version say so; otherwise the
    // movie loads on.
    bool soundOk = soundTracks.load(*file, readers.sound, programPath);
    if (!soundOk && readers.soundFailureEndsLoad) {
        close();
        path = programPath;
        removeNotice();
        return false;
    }

    movieFile = file;
    if (!loadFrameTrackFor(frameTrack, readers.frames, file, readers.background)) {
        // A canvas or frame image larger than any screen: refused as a damaged movie is.
        close();
        removeNotice();
        showMessage(MessageOwner::Document, MB_ICONERROR, "Zephra", loadText(IDS_BAD_FILE));
        return false;
    }

    // Captions are read before the frame track, so the area and the schedule, which need its
    // header and record count, can only be set now.
    captionLayer.m_movieArea = frameTrack.header().recordedRect;
    frameTrack.loadState().setBusy(true);
    captionLayer.buildSchedule(frameTrack.recordCount(), true);
    frameTrack.loadState().setBusy(false);
    pass.interactive.store(captionLayer.hasInteractive());
    removeNotice();
    return true;
}

void MovieDocument::close() {
    if (playbackState() != 0) stop();
    // Asked for here too, because stop() is skipped in state 0 and the join below needs a thread
    // that has been told to end. Only after the join may the track, pass and captions be cleared,
    // as the thread holds pointers to them.
    player.requestStop();
    waitForPlayerThread();
    frameTrack.clear();
    pass.clear();
    m_stillFrame = -1;
    soundTracks.reset();
    captionLayer.clear();
    header = MovieHeader{};
    position = 0;
    paused = false;
    seekPending = false;
    interactionMarker = false;
    movieFile.reset();
}

void MovieDocument::waitForPlayerThread() {
    player.join();
}

void MovieDocument::startPlayback(FramePresenter* view, const QRect* destRect, QObject* owner,
                                  bool showCaptions, bool playSound, bool showCursor) {
    if (owner) ownerWindow = owner;
    paused = false;
    // Without a rectangle the view's whole client area is used; without a view as well, the
    // rectangle is empty.
    QRect dest = destRect ? *destRect : QRect(QPoint(0, 0), view ? view->clientSize() : QSize());
    pass.interactive.store(captionLayer.hasInteractive());
    // The right and bottom edges are exclusive here, while QRect::right() is one less: left 10 and
    // width 100 give 110, not 109.
    pass.viewRect = {dest.left(), dest.top(), dest.left() + dest.width(), dest.top() + dest.height()};
    if (playSound) {
        // The narration starts at the first frame shown, which a start time may put after the position.
        int first = std::max(position, frameTrack.frameAtTime(pass.startTime));
        soundTracks.seek(frameTrack.timeBeforeFrame(first), position == 0 ? 0 : 0xFFFFFFFFu);
        soundTracks.start(true, true);
    }
    startThread(view, showCaptions, playSound, showCursor);
}

void MovieDocument::startThread(FramePresenter* view, bool showCaptions, bool playSound, bool showCursor) {
    // A second start is dropped, so two threads cannot draw on the same pass.
    if (player.running()) return;
    m_stillFrame = -1;
    // The loader publishes its first records (or its end) without delay.
    frameTrack.loadState().waitReady();
    int records = frameTrack.recordCount();
    // The later of position and start time wins, held within the records: position 50, a start
    // time at frame 80 and 60 records give 59. With no records the result is 0.
    int startFrame = std::max(position, frameTrack.frameAtTime(pass.startTime));
    startFrame = std::min(startFrame, records - 1);
    if (startFrame < 0) startFrame = 0;
    auto request = std::make_unique<PlaybackRequest>();
    // Plain pointers to the document's members: they must stay valid until the thread is joined.
    request->track = &frameTrack;
    request->pass = &pass;
    request->view = view;
    request->startFrame = startFrame;
    request->captions = showCaptions ? &captionLayer : nullptr;
    request->sound = playSound ? &soundTracks : nullptr;
    request->drawCursor = showCursor;
    request->rate = rate;
    request->progressWindow = ownerWindow;
    request->endFrame = frameTrack.frameAtTime(pass.endTime);
    request->documentWindow = this;
    request->clock = clockForTests;
    request->decodeAhead = decodeAhead;
    player.start(std::move(request));
}

// Does not wait for the thread. With paused set, onPlaybackDone later takes the frame the pass
// reports as the new position.
void MovieDocument::pause() {
    paused = true;
    player.requestStop();
    soundTracks.stop(true, true, false);
}

void MovieDocument::stop() {
    // Cleared so that onPlaybackDone, when the pass reports its end, returns to frame 0 instead of
    // keeping the frame.
    paused = false;
    player.requestStop();
    soundTracks.stop(true, true, false);
    position = 0;
    pass.currentFrame.store(0);
    soundTracks.stop(true, true, false);
    soundTracks.seek(0, 0);
}

void MovieDocument::seekToPercent(int percent) {
    int64_t count = frameTrack.header().frameCount;
    if (count <= 0 || frameTrack.frameCount() <= 0) return;
    // Multiplied in 64 bits so a long movie cannot overflow. With 201 frames, 50 percent gives
    // frame 100 and 100 percent the last, 200. seekToFrame then limits the result to the frames
    // present.
    seekToFrame(int(int64_t(percent) * (count - 1) / 100));
}

void MovieDocument::seekToFrame(int frame) {
    if (frameTrack.header().frameCount <= 0 || frameTrack.frameCount() <= 0) return;
    frame = std::clamp(frame, 0, frameTrack.frameCount() - 1);
    position = frame;
    captionLayer.m_currentFrame = frame;
    pass.currentFrame.store(frame);
    // The running pass still owns the canvases, so the still is not drawn here. The flag makes
    // onPlaybackDone render position once the thread has ended.
    if (player.running()) {
        seekPending = true;
        pause();
        return;
    }
    renderFrame(nullptr, frame, true, true, -1, true);
    uint32_t t = frameTrack.timeBeforeFrame(frame);
    soundTracks.seek(t, interactive() ? 0xFFFFFFFFu : t);
}

// Called through the caption host when an interactive caption is armed. It requests no stop from
// the player: the pass halts when drawFrameCaptions or haltAtInteractive returns true. paused
// makes onPlaybackDone stay on that frame.
void MovieDocument::haltForInteraction() {
    paused = true;
    soundTracks.stop(false, true, false);
    interactionMarker = true;
}

void MovieDocument::jumpAndPlay(int frame) {
    // An area on the last frame continues past every record: the movie has ended there, as a pass
    // that reaches the end does. (Played from there, the pass would start on the last frame again
    // and halt on the same area, so the exercise could never be finished.)
    if (frame >= frameTrack.recordCount() && frameTrack.recordCount() > 0) {
        // With 10 records, frame 10 lies past the last index, 9. The end is posted so that it goes
        // through event() as a pass's own does, after the calling caption has returned.
        postMessage(this, WM_PLAYBACK_DONE, 1, frame);
        return;
    }
    // Set before the message goes out, since startPlayback begins from position.
    position = frame;
    postMessage(ownerWindow, WM_PLAYER_PLAY);
}

bool MovieDocument::event(QEvent* e) {
    // The type is tested before the cast, because only these messages carry wParam and lParam.
    if (e->type() == QEvent::Type(WM_PLAYBACK_DONE)) {
        auto* m = static_cast<MessageEvent*>(e);
        onPlaybackDone(m->wParam != 0, int(m->lParam));
        return true;
    }
    if (e->type() == QEvent::Type(WM_PLAYBACK_MILESTONE)) {
        releaseCaptionCaches(captionLayer, int(static_cast<MessageEvent*>(e)->lParam));
        return true;
    }
    return QObject::event(e);
}

void MovieDocument::onPlaybackDone(bool reachedEnd, int frame) {
    // The wait cursor belongs to the application's windows: a document that lives on another
    // thread (an export) has none to show.
    bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
                  QThread::currentThread() == QCoreApplication::instance()->thread();
    if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The message can arrive while the thread is still finishing; what follows changes state it
    // uses.
    player.join();
    // A pending seek comes before the other outcomes, so the frame it chose is neither reset to 0
    // nor replaced by the frame where the pass stopped.
    if (seekPending) {
        renderFrame(nullptr, position, true, true, -1, true);
    } else if (reachedEnd) {
        position = 0;
        paused = false;
        pass.interactive.store(false);
        captionLayer.m_interactiveActive = 0;
        soundTracks.stop(true, true, false);
    } else {
        // Paused at frame 42, the position becomes 42; after stop() it is 0.
        position = paused ? frame : 0;
    }
    soundTracks.stop(!interactive(), true, false);
    captionLayer.m_currentFrame = position;
    pass.currentFrame.store(position);
    if (ownerWindow) postMessage(ownerWindow, WM_PLAYER_ENDED, reachedEnd ? 1 : 0, 0);
    releaseCaptionCaches(captionLayer, position);
    if (cursor) QGuiApplication::restoreOverrideCursor();
}

namespace {

// Copies the presented rows of the composite into destRect of target: unchanged when destRect has
// the recorded size, otherwise stretched colour on colour.
void copyPresentedRows(QImage& composite, const FrameTrackHeader& h, QImage* target, const QRect& destRect) {
    int w = int(h.recordedRect.width());
    // Composite rows are screen rows but columns begin at the recorded area, so only y is shifted:
    // top 40 and height 600 take rows 40 to 639.
    QRect source(0, h.recordedRect.top, w, int(h.recordedRect.height()));
    gdi::DeviceContext to(target), from(&composite);
    if (destRect.size() == source.size()) {
        gdi::bitBlt(to, destRect.x(), destRect.y(), w, source.height(), &from, 0, source.y(), gdi::SRCCOPY);
    } else {
        int previous = to.setStretchMode(gdi::COLORONCOLOR);
        gdi::stretchBlt(to, destRect.x(), destRect.y(), destRect.width(), destRect.height(), &from, 0,
                        source.y(), w, source.height(), gdi::SRCCOPY);
        to.setStretchMode(previous);
    }
}

} // namespace

// False means the caller has to render: there is no complete still of this frame, or a pass is
// drawing on the canvases. With a null target or an empty rectangle it only answers whether the
// still is there.
bool MovieDocument::copyStill(QImage* target, const QRect& destRect, int frame) {
    if (m_stillFrame < 0 || m_stillFrame != frame || player.running()) return false;
    if (target && !destRect.isEmpty())
        copyPresentedRows(pass.composite, frameTrack.header(), target, destRect);
    return true;
}

void MovieDocument::renderFrame(QImage* target, int frame, bool captions, bool drawCursor, int fromFrame,
                                bool drawLogo, PassState* canvases) {
    const FrameTrackHeader& h = frameTrack.header();
    QRect dest(0, 0, int(h.recordedRect.width()), int(h.recordedRect.height()));
    renderFrameInto(target, dest, frame, captions, drawCursor, fromFrame, drawLogo, canvases);
}

void MovieDocument::renderFrameInto(QImage* target, const QRect& destRect, int frame, bool captions,
                                    bool drawCursor, int fromFrame, bool drawLogo, PassState* canvases) {
    if (frame < 0 || frame >= frameTrack.frameCount()) return;
    // This joins without requesting a stop, so a call during playback blocks until the pass ends
    // by itself. seekToFrame avoids that by pausing first.
    waitForPlayerThread();
    if (!frameTrack.canvasFits()) return;
    PassState& state = canvases ? *canvases : pass;
    // Drawing on the document's own canvases invalidates the kept still at once; canvases supplied
    // by the caller leave it alone.
    if (&state == &pass) {
        m_stillFrame = -1;
        ++stillRenders;
    }
    if (fromFrame == -1) state.composite = QImage();
    state.prepareCanvases(frameTrack);
    const FrameTrackHeader& h = frameTrack.header();
    QImage& composite = state.composite;
    // Wipes the cursor, captions and logo of the previous drawing, so that the bands go onto bare
    // movie pixels.
    copyCleanToComposite(state.clean, composite, composite.rect());
    state.captionExtents.clear();
    // Decoding need not start before the key base. For frame 120 with key base 90, fromFrame 100
    // starts at 100, while -1 or 70 starts at 90.
    int first = std::max({fromFrame, frameTrack.frame(frame).keyBase, 0});
    applyVisibleBands(frameTrack, state.imageBuffer, first, frame, composite);
    // Saved before the cursor, captions and logo are drawn, or they would become part of the clean
    // picture.
    copyCompositeToClean(composite, state.clean, composite.rect());
    // The patch under the cursor is kept, for the pass that starts from the still to erase it.
    state.cursorPatch = CursorPatch{};
    if (drawCursor) {
        const CursorSample& cursor = frameTrack.frame(frame).cursor;
        // Taken from clean, which already shows this frame without a cursor.
        saveCursor(state.cursorPatch, state.clean, cursorPosition(h, cursor));
        zp::drawCursor(frameTrack, composite, cursor);
    }
    if (captions)
        drawRepaintCaptions(captionLayer, composite, h, frame, interactive(), &state.captionExtents);
    if (drawLogo) zp::drawLogo(frameTrack, composite);
    // Only a still with all its layers is kept, because copyStill cannot tell which were left out.
    if (&state == &pass && captions && drawCursor && drawLogo) m_stillFrame = frame;
    // Without a target the canvases are still brought up to date, which is what seekToFrame needs.
    if (!target || destRect.isEmpty()) return;
    copyPresentedRows(composite, h, target, destRect);
}

} // namespace zp
