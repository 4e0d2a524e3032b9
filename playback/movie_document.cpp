#include "playback/movie_document.h"

#include "movie/compressed_block.h"
#include "movie/frame_band.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/messages.h"
#include "platform/ticks.h"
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

#include <algorithm>
#include <vector>

namespace zp {

namespace {
constexpr int kTrailerSize = 20;
constexpr int IDS_BAD_FILE = 32789;
constexpr int IDS_NEWER_VERSION = 32790;
constexpr int IDS_READING_FILE = 472;
} // namespace

bool locateMovie(MovieFile& file, MovieLocation* where) {
    if (file.fileSize() < kTrailerSize) return false;
    int64_t trailerStart = file.fileSize() - kTrailerSize;
    file.setEnd(file.fileSize());
    file.seek(trailerStart);
    uint8_t trailer[kTrailerSize];
    file.read(trailer, kTrailerSize);
    int64_t offset = le32(trailer);
    // The movie lies between the program and the trailer; an offset beyond that is no movie.
    if (offset > trailerStart) return false;
    where->offset = offset;
    where->end = trailerStart;
    return true;
}

MovieDocument::MovieDocument(QObject* parent) : QObject(parent), frameTrack(FrameTrack::instance()) {
    connectCaptionLayer(captionLayer, this);
}

MovieDocument::~MovieDocument() {
    close();
}

bool MovieDocument::loadOwnMovie() {
    return loadMovieFrom(programFile());
}

void MovieDocument::removeNotice() {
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
        showMessage(MessageOwner::Document, MB_ICONERROR, "Zephra", loadText(IDS_BAD_FILE));
        return false;
    }
    path = programPath;
    version = header.version();
    readers = readersForVersion(version);

    uiSink().showNotice(loadText(IDS_READING_FILE), true);
    m_noticeShown = true;
    pumpMessages(2);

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
        showMessage(MessageOwner::Main, MB_ICONWARNING, "Zephra", loadText(IDS_NEWER_VERSION));
        removeNotice();
        return false;
    }

    switch (readers.captions) {
    case CaptionReader::Load: captionLayer.Load(*file); break;
    case CaptionReader::LoadFromLinkFlag: captionLayer.LoadFromLinkFlag(*file); break;
    case CaptionReader::LoadFromImageFlag: captionLayer.LoadFromImageFlag(*file); break;
    case CaptionReader::LoadFromCount: captionLayer.LoadFromCount(*file); break;
    case CaptionReader::LoadOldest: captionLayer.LoadOldest(*file); break;
    case CaptionReader::None: break;
    }

    bool soundOk = soundTracks.Load(*file, readers.sound, programPath);
    if (!soundOk && readers.soundFailureEndsLoad) {
        close();
        path = programPath;
        removeNotice();
        return false;
    }

    movieFile = file;
    loadFrameTrackFor(readers.frames, file, readers.background);

    captionLayer.m_rectMovie = frameTrack.header().recordedRect;
    frameTrack.busy.store(true);
    captionLayer.BuildSchedule(frameTrack, true);
    frameTrack.busy.store(false);
    frameTrack.setInteractive(captionLayer.HasInteractive());
    removeNotice();
    return true;
}

void MovieDocument::close() {
    if (playbackState() != 0) stop();
    frameTrack.stopRequest.store(true);
    waitForPlayerThread();
    frameTrack.clear();
    soundTracks.Reset();
    captionLayer.Clear();
    header = MovieHeader{};
    position = 0;
    paused = false;
    seekPending = false;
    interactionMarker = false;
    movieFile.reset();
}

void MovieDocument::waitForPlayerThread() {
    while (frameTrack.playerThreadExists.load())
        sleepMs(1);
    joinPlayerThread();
}

void MovieDocument::startPlayback(FramePresenter* view, const QRect* destRect, QObject* owner,
                                  bool showCaptions, bool playSound, bool showCursor) {
    if (owner) ownerWindow = owner;
    paused = false;
    QRect dest = destRect ? *destRect : QRect(QPoint(0, 0), view ? view->clientSize() : QSize());
    frameTrack.setInteractive(captionLayer.HasInteractive());
    frameTrack.setNotifyWindow(this);
    frameTrack.setViewRect(dest.left(), dest.top(), dest.left() + dest.width(), dest.top() + dest.height());
    if (playSound) {
        // The narration starts at the first frame shown, which a start time may put after the position.
        int first = std::max(position, frameTrack.frameAtTime(frameTrack.startTime()));
        soundTracks.Seek(frameTrack.timeBeforeFrame(first), position == 0 ? 0 : 0xFFFFFFFFu);
        soundTracks.Start(true, true);
    }
    startThread(view, showCaptions, playSound, showCursor);
}

void MovieDocument::startThread(FramePresenter* view, bool showCaptions, bool playSound, bool showCursor) {
    if (frameTrack.playerThreadExists.load()) return;
    while (!frameTrack.ready.load())
        sleepMs(1);
    int records = frameTrack.recordCount();
    int startFrame = std::max(position, frameTrack.frameAtTime(frameTrack.startTime()));
    startFrame = std::min(startFrame, records - 1);
    if (startFrame < 0) startFrame = 0;
    auto request = std::make_unique<PlaybackRequest>();
    request->view = view;
    request->startFrame = startFrame;
    request->captions = showCaptions ? &captionLayer : nullptr;
    request->sound = playSound ? &soundTracks : nullptr;
    request->drawCursor = showCursor;
    request->progressWindow = ownerWindow;
    request->endFrame = frameTrack.frameAtTime(frameTrack.endTime());
    request->documentWindow = this;
    request->clock = clockForTests;
    startPlayerThread(std::move(request));
}

void MovieDocument::pause() {
    paused = true;
    frameTrack.stopRequest.store(true);
    soundTracks.Stop(true, true, false);
}

void MovieDocument::stop() {
    paused = false;
    frameTrack.stopRequest.store(true);
    soundTracks.Stop(true, true, false);
    position = 0;
    frameTrack.setCurrentFrame(0);
    soundTracks.Stop(true, true, false);
    soundTracks.Seek(0, 0);
}

void MovieDocument::seekToPercent(int percent) {
    int64_t count = frameTrack.header().frameCount;
    if (count <= 0 || frameTrack.frameCount() <= 0) return;
    int frame = int(int64_t(percent) * (count - 1) / 100);
    frame = std::clamp(frame, 0, frameTrack.frameCount() - 1);
    position = frame;
    captionLayer.m_nCurrentFrame = frame;
    frameTrack.setCurrentFrame(frame);
    if (frameTrack.playerThreadExists.load()) {
        seekPending = true;
        pause();
        return;
    }
    renderFrame(nullptr, frame, true, true, -1, true);
    uint32_t t = frameTrack.timeBeforeFrame(frame);
    soundTracks.Seek(t, frameTrack.interactive() ? 0xFFFFFFFFu : t);
}

void MovieDocument::haltForInteraction() {
    paused = true;
    soundTracks.Stop(false, true, false);
    interactionMarker = true;
}

void MovieDocument::jumpAndPlay(int frame) {
    position = frame;
    postMessage(ownerWindow, WM_PLAYER_PLAY);
}

bool MovieDocument::event(QEvent* e) {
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
    bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    joinPlayerThread();
    if (seekPending) {
        renderFrame(nullptr, position, true, true, -1, true);
    } else if (reachedEnd) {
        position = 0;
        paused = false;
        frameTrack.setInteractive(false);
        captionLayer.m_bInteractiveActive = 0;
        soundTracks.Stop(true, true, false);
    } else {
        position = paused ? frame : 0;
    }
    soundTracks.Stop(!frameTrack.interactive(), true, false);
    captionLayer.m_nCurrentFrame = position;
    frameTrack.setCurrentFrame(position);
    if (ownerWindow) postMessage(ownerWindow, WM_PLAYER_ENDED, reachedEnd ? 1 : 0, 0);
    releaseCaptionCaches(captionLayer, position);
    if (cursor) QGuiApplication::restoreOverrideCursor();
}

void MovieDocument::renderFrame(QImage* target, int frame, bool captions, bool drawCursor, int fromFrame,
                                bool drawLogo, StillCanvases* canvases) {
    const FrameTrackHeader& h = frameTrack.header();
    QRect dest(0, 0, int(h.recordedRect.width()), int(h.recordedRect.height()));
    renderFrameInto(target, dest, frame, captions, drawCursor, fromFrame, drawLogo, canvases);
}

void MovieDocument::renderFrameInto(QImage* target, const QRect& destRect, int frame, bool captions,
                                    bool drawCursor, int fromFrame, bool drawLogo, StillCanvases* canvases) {
    if (frame < 0 || frame >= frameTrack.frameCount()) return;
    waitForPlayerThread();
    if (!frameTrack.canvasFits()) return;
    const FrameTrackHeader& h = frameTrack.header();
    int w = int(h.recordedRect.width()), ch = h.canvasHeight;
    QImage& composite = canvases ? canvases->composite : frameTrack.compositeImage();
    QImage& clean = canvases ? canvases->clean : frameTrack.cleanImage();
    if (fromFrame == -1) composite = QImage();
    if (composite.size() != QSize(w, ch)) {
        composite = QImage(w, ch, QImage::Format_RGB32);
        composite.fill(Qt::black);
    }
    if (clean.size() != QSize(w, ch)) {
        clean = makeCleanCanvas(w, ch);
        clean.fill(Qt::black);
    }
    copyCleanToComposite(clean, composite, composite.rect());
    int first = std::max({fromFrame, frameTrack.frame(frame).m_nKeyBase, 0});
    applyVisibleBands(frameTrack, first, frame, composite);
    copyCompositeToClean(composite, clean, composite.rect());
    if (drawCursor) zp::drawCursor(frameTrack, composite, frameTrack.frame(frame).m_cursor);
    if (captions) drawRepaintCaptions(captionLayer, composite, h, frame, frameTrack.interactive());
    if (drawLogo) zp::drawLogo(frameTrack, composite);
    if (!target || destRect.isEmpty()) return;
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

} // namespace zp
