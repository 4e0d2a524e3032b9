#include "playback/movie_document.h"

#include "movie/compressed_block.h"
#include "movie/frame_loader.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/logging.h"
#include "platform/paths.h"
#include "platform/shell.h"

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

MovieDocument::MovieDocument(QObject* parent) : QObject(parent), frameTrack(FrameTrack::instance()) {}

MovieDocument::~MovieDocument() { close(); }

bool MovieDocument::loadOwnMovie() { return loadMovieFrom(programFile()); }

void MovieDocument::removeNotice() {
    if (m_noticeShown) uiSink().hideNotice();
    m_noticeShown = false;
}

bool MovieDocument::loadMovieFrom(const QString& programPath) { return load(programPath, false); }
bool MovieDocument::loadBareMovie(const QString& moviePath) { return load(moviePath, true); }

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
    captionLayer.m_pDocument = this;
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
    case CaptionReader::Load: captionLayer.Load(*file, this); break;
    case CaptionReader::LoadFromLinkFlag: captionLayer.LoadFromLinkFlag(*file, this); break;
    case CaptionReader::LoadFromImageFlag: captionLayer.LoadFromImageFlag(*file, this); break;
    case CaptionReader::LoadFromCount: captionLayer.LoadFromCount(*file, this); break;
    case CaptionReader::LoadOldest: captionLayer.LoadOldest(*file, this); break;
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
    frameTrack.stopRequest.store(true);
    frameTrack.clear();
    soundTracks.Reset();
    captionLayer.Clear();
    header = MovieHeader{};
    movieFile.reset();
}

} // namespace zp
