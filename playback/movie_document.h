#pragma once
// The loaded movie: header, caption layer, sound tracks and frame track, read from the movie
// appended to the running program file. Also the invisible window that receives the player
// thread's messages.
#include "captions/caption_layer.h"
#include "movie/dispatch.h"
#include "movie/frame_track.h"
#include "movie/movie_header.h"
#include "sound/sound_track_set.h"

#include <QObject>
#include <QString>
#include <memory>

namespace zp {

class MovieFile;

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

    MovieHeader header;
    QString path;
    double version = 0;
    size_t headerCopySize = 0; // bytes the compressed header copy inflated to; 0 when it did not
    SectionReaders readers;
    CaptionLayer captionLayer;
    SoundTrackSet soundTracks;
    FrameTrack& frameTrack;
    std::shared_ptr<MovieFile> movieFile;

private:
    bool load(const QString& filePath, bool bare);
    void removeNotice();
    bool m_noticeShown = false;
};

} // namespace zp
