#pragma once
// Writes movies in the layouts the player reads: the header and its compressed copy, caption and
// sound sections, frame tracks, and self-running movies (a program file with a movie and the
// trailer). Fixtures of the tests and the companion tool are made with it.
#include "movie/dispatch.h"
#include "movie/frame_track.h"
#include "movie/movie_header.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zp::writer {

using Bytes = std::vector<uint8_t>;

void append(Bytes& out, const void* data, size_t n);
void append(Bytes& out, const Bytes& more);
void appendU32(Bytes& out, uint32_t v);
void appendU16(Bytes& out, uint16_t v);

// A header with texts in code page 949 (UTF-8 given here).
MovieHeader makeHeader(int32_t major, int32_t minor,
                       const QString& signature = "Didevoz Irizi Ver. 3.0, Ent.",
                       const QString& producer = QString(), const QString& created = QString(),
                       const QString& description = QString());
Bytes headerBytes(const MovieHeader& h);
// A u32 byte count and a zlib stream of the data.
Bytes compressedBlock(const Bytes& data, int level = 6);
Bytes zlibStream(const void* data, size_t n, int level = 6);

// Caption section without captions, in the layout of the given version (the readers' chain).
Bytes emptyCaptionSection(double version, int32_t effectCounter = 0);
// The 48-byte sound section of a movie without sound (twelve fields 1,0,0,0,0,0,1,1,1,0,0,0), or
// the header of the older layouts with nothing present.
Bytes silentSoundSection(double version = 3.0);

// A packed device-independent bitmap of the image, bottom-up rows, at 1, 4, 8, 24 or 32 bits.
// Images of 8 bits or less use their colour table (the image is converted when needed).
Bytes packedBitmap(const QImage& image, int bitCount);
// The 40-byte information header for a canvas of the width and bit count, with its colour table.
Bytes frameDescriptor(int width, int bitCount, const QList<QRgb>& colorTable = {});
// The pixel rows of image rows [top, top + height), bottom-up, in the bit count (indices for 8).
Bytes dibRows(const QImage& image, int top, int height, int bitCount);

struct Band {
    uint16_t top = 0;
    uint16_t height = 0;
    Bytes pixels;                       // raw rows; compressed when written
    std::optional<Bytes> packed;        // the stored stream as is (overrides pixels)
    std::optional<uint32_t> packedSize; // the stored packedSize (overrides the stream's length)
    std::optional<uint32_t> pixelSize;  // the stored pixelSize (overrides pixels.size())
    bool absent = false;                // layouts with a present field: stored as not present
};

struct Frame {
    int32_t duration = 100;
    CursorSample cursor{1, 1, -100, -100};
    int32_t event = 0;
    int32_t eventParam = 0;
    int32_t pause = 0;
    int32_t endMark = 0;
    std::vector<Band> bands;
    std::optional<uint32_t> bandCount; // stored count (overrides bands.size())
    int32_t keyBase = 0;               // layouts that store it
};

struct Shape {
    uint32_t key = 0;
    Bytes image; // packed bitmap
    Bytes mask;  // packed bitmap
};

struct FrameTrackRecipe {
    FrameTrackHeader header;
    std::optional<LogoRecord> logo;
    Bytes logoImage;  // packed bitmap
    Bytes descriptor; // the frame image descriptor
    std::vector<Shape> shapes;
    std::vector<Frame> frames;
    bool frameCountFromFrames = true; // header.frameCount = frames.size()
};

Bytes frameTrackSection(const FrameTrackRecipe& recipe);
// The section in the layout of an earlier version (the dispatch table says which): the header's
// stored part, the logo block, the descriptor, the shapes, the records and the band headers of that
// layout. Key bases come from Frame::keyBase; bands with present 0 from Band::absent.
Bytes frameTrackSectionFor(FrameLayout layout, const FrameTrackRecipe& recipe);

// A frame track from a sequence of pictures of one size: the first frame holds the whole canvas,
// every later frame one band per run of changed rows. The canvas is the pictures' size, recorded
// at rectangle (0, 0, width, height).
FrameTrackRecipe frameTrackFromImages(const std::vector<QImage>& images, int bitCount,
                                      const std::vector<int32_t>& durations = {}, int level = 6);
// The runs of rows that differ between two pictures, as (top, height) pairs.
std::vector<std::pair<int, int>> changedRowRuns(const QImage& before, const QImage& after);

struct MovieRecipe {
    MovieHeader header = makeHeader(3, 0);
    bool headerCopy = true;               // written for versions 1.5 and later
    std::optional<Bytes> headerCopyBlock; // the stored copy as is
    Bytes captions = emptyCaptionSection(3.0);
    Bytes sound = silentSoundSection(3.0);
    Bytes frames;
};

Bytes movieBytes(const MovieRecipe& recipe);

// A movie of the current layout written to a file as its frames come: only the frame being added
// (and, for pictures, the one before it) is held, so movies of any length are written in little
// memory. The frame count of the track header is filled in by finish().
class MovieStream {
public:
    // Writes the movie's sections and the track's header, descriptor, logo and shapes (the
    // recipes' frames are not used).
    bool open(const QString& path, const MovieRecipe& movie, const FrameTrackRecipe& track);
    // A frame as given: its bands' streams (or pixels, compressed now).
    bool addFrame(const Frame& frame);
    // A frame from a picture of the canvas's size at 32 bits: the first holds the whole canvas,
    // each later one a band per run of rows that changed since the picture before.
    bool addPicture(const QImage& picture, int32_t duration, const CursorSample& cursor = {1, 1, -100, -100},
                    int32_t event = 0);
    bool finish();
    int frames() const { return m_frames; }

private:
    QFile m_file;
    qint64 m_frameCountAt = 0;
    int m_frames = 0;
    int m_rows = 0;
    bool m_ok = false;
    QImage m_previous;
};
// The track header and descriptor of 32-bit pictures of the size (recorded at (0, 0)).
FrameTrackRecipe trackOfPictures(int width, int height);
// The program file with the movie and the 20-byte trailer appended.
Bytes selfRunning(const Bytes& program, const Bytes& movie);
Bytes trailer(uint32_t offset);

bool writeFile(const QString& path, const Bytes& bytes, bool executable = false);
Bytes readFile(const QString& path);

} // namespace zp::writer
