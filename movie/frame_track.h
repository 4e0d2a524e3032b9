#pragma once
// The recorded screen of a movie: frame records with their compressed bands, the cursor shapes,
// the logo and the frame image descriptor, and the state of its loading.
#include "movie/row_index.h"
#include "platform/geometry.h"

#include <QImage>
#include <QRect>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zp {

class FileMapping;
class MovieFile;

// 80 bytes at the start of the frame-track section.
struct FrameTrackHeader {
    static constexpr size_t kSize = 80;
    int32_t recordedSeconds = 0;
    int32_t reserved1 = 0;
    int32_t frameCount = 0;
    uint32_t imageBuffer = 0; // meaningless in the file
    int32_t imageSize = 0;
    RectL recordedRect;
    RectL viewRect;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    int32_t bitsPerPixel = 0;
    int32_t scaleCursor = 0;
    float scaleX = 0;
    float scaleY = 0;
    int32_t hasLogo = 0;

    static FrameTrackHeader fromBytes(const uint8_t* b);
    std::array<uint8_t, kSize> toBytes() const;
};

struct CursorSample {
    int32_t kind = 0;  // 0: a recorded shape; otherwise a standard cursor
    int32_t shape = 0; // key of the shape, or index 0..14 of the standard cursor
    int32_t x = 0;
    int32_t y = 0;
};

// A band of a frame. Its zlib stream is read in place: `length` bytes at `offset` of the track's
// mapping of the movie file (shorter than packedSize in a cut file).
struct FrameBand {
    uint64_t offset = 0;
    uint32_t length = 0;
    uint16_t top = 0;
    uint32_t packedSize = 0;
    uint32_t pixelSize = 0;
    uint16_t height = 0;
    bool hasData() const { return length != 0; }
};

struct FrameRecord {
    std::vector<FrameBand> bands;
    int32_t duration = 0;
    CursorSample cursor;
    int32_t event = 0;
    int32_t eventParam = 0;
    int32_t pause = 0;
    int32_t endMark = 0;
    int32_t keyBase = 0;
};

struct CursorShape {
    QImage image; // 32 x 32, white where transparent
    QImage mask;  // 32 wide; the top 32 rows are the AND mask
};

struct LogoRecord {
    static constexpr size_t kSize = 104;
    int32_t corner = 0;
    char link[50] = {};
    char mail[50] = {};
};

// The growth rule of the frame arrays: a step of an eighth of the size, at least 4 and at most 1024
// entries, or the requested size when that is larger.
size_t grownCapacity(size_t current, size_t requested);

// Where a track's loading stands, and the waits on it. The loader publishes records one at a time;
// readers wait on the condition instead of polling.
class TrackLoadState {
public:
    // Enough records for playback to start (the first four, or all the loader will read).
    bool ready() const;
    // A loader or the caption schedule builder is running.
    bool busy() const;
    bool loaderRunning() const;
    // Records that are complete; nothing reads a record at or beyond this count.
    size_t completed() const { return m_completed.load(std::memory_order_acquire); }

    // Waits until ready, or until no loader runs that could make it so. timeoutMs < 0: without a
    // limit. False when the time ran out.
    bool waitReady(int timeoutMs = -1) const;
    // Waits until record i is complete (true), or until no loader will complete it or stop is set
    // (false).
    bool waitForRecord(size_t i, const std::atomic<bool>& stop) const;
    // Wakes every wait so that it tests its stop flag again.
    void wakeWaiters() const;

    // Used by the loaders and the document.
    void setBusy(bool busy);
    void setReady(bool ready);
    void setLoaderRunning(bool running);
    void publish(size_t completed);
    void requestCancel(bool cancel) { m_cancel.store(cancel); }
    bool cancelRequested() const { return m_cancel.load(); }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_ready = false, m_busy = false, m_loaderRunning = false;
    std::atomic<size_t> m_completed{0};
    std::atomic<bool> m_cancel{false};
};

// The recorded screen of one movie: header, frame records with their compressed bands, cursor
// shapes, logo and the frame image descriptor. A loader fills it (in the background, records are
// published one at a time); once published, a record is only read. Renderers keep their canvases
// and working buffers in pass states of their own, so any number of them can read one track, and
// any number of tracks can be loaded at once.
class FrameTrack {
public:
    FrameTrack();
    ~FrameTrack();
    FrameTrack(const FrameTrack&) = delete;
    FrameTrack& operator=(const FrameTrack&) = delete;

    static constexpr int kMaxCursorShapes = 50;
    // The largest canvas and frame image a movie may claim: beyond the largest real screens, a
    // movie is refused before anything of that size is allocated.
    static constexpr int64_t kMaxCanvasSide = 16384;
    static constexpr uint64_t kMaxCanvasBytes = uint64_t(1) << 30;
    // The information header and the largest colour table.
    static constexpr size_t kDescriptorRoom = 40 + 4 * 256;

    // Header and records. frameCount() counts the records that are complete.
    FrameTrackHeader& header() { return m_header; }
    const FrameTrackHeader& header() const { return m_header; }
    int frameCount() const { return int(m_load.completed()); }
    // Records in memory, complete or being filled (the prepared records of the background mode).
    int recordCount() const { return int(m_records.size()); }
    FrameRecord& frame(int i) { return *m_records[size_t(i)]; }
    const FrameRecord& frame(int i) const { return *m_records[size_t(i)]; }

    const CursorShape* cursorShape(uint32_t key) const;
    void storeCursorShape(uint32_t key, CursorShape shape);
    size_t cursorShapeCount() const { return m_cursorShapes.size(); }

    LogoRecord& logo() { return m_logo; }
    const LogoRecord& logo() const { return m_logo; }
    bool hasLogoImage() const { return !m_logoImage.isNull(); }
    const QImage& logoImage() const { return m_logoImage; }
    void setLogoImage(QImage img) { m_logoImage = std::move(img); }
    // Where the logo goes: relative to the recorded area (the view's hit test), and on the canvas
    // (where it is drawn). Both come from one placement, kept within +-2^30.
    QRect logoRect() const;
    QPoint logoCanvasPoint() const;

    uint32_t timeBeforeFrame(int n) const;
    int frameAtTime(int32_t t) const;
    uint32_t totalPlayTime() const { return timeBeforeFrame(frameCount()); }

    // 2: the loader thread exists; 3: busy; 0: idle.
    int loadingState() const;
    TrackLoadState& loadState() { return m_load; }
    const TrackLoadState& loadState() const { return m_load; }
    // Ends a background loader, then empties the track.
    void clear();

    // The frame image descriptor (the information header and its colour table) and the size of
    // the frame image buffer a renderer needs: the descriptor, then room for the pixels of a band.
    const std::vector<uint8_t>& descriptor() const { return m_descriptor; }
    size_t imageBufferSize() const { return m_imageBufferSize; }
    void setDescriptor(std::vector<uint8_t> descriptor, size_t imageBufferSize);
    size_t descriptorLength() const; // 40 + colour table
    int bitCount() const { return m_bitCount; }
    int descriptorWidth() const { return m_descriptorWidth; }
    // Changes with every load, so that renderers know their buffers are stale.
    uint64_t generation() const { return m_generation; }

    // Whether the canvas (recorded width x canvas height) can be allocated: both sides positive and
    // no larger than what the section's bands could ever fill.
    bool canvasFits() const;
    // Whether the header and descriptor claim a canvas or a frame image beyond the limits above.
    bool beyondLimits() const;
    void setInflatableBytes(uint64_t n) { m_inflatableBytes = n; }

    // The canvas size of the last loaded track (the screen size before the first), which an
    // emptied track takes as its recorded area.
    int canvasWidth() const { return m_canvasWidth; }
    int canvasHeight() const { return m_canvasHeight; }
    void setCanvasSize(int w, int h);

    // The band's stream, read in place from the movie file; null when the band has no data or the
    // file no longer holds it (it was cut while the movie was open).
    const uint8_t* bandData(const FrameBand& band) const;
    const std::shared_ptr<const FileMapping>& mapping() const { return m_mapping; }

    // For every canvas row, the last band that wrote it, as far as the track has loaded.
    const RowIndex& rowIndex() const { return m_rowIndex; }

    // Used by the loaders.
    RowIndex& rowIndex() { return m_rowIndex; }
    void setMapping(std::shared_ptr<const FileMapping> mapping) { m_mapping = std::move(mapping); }
    void resetRecords();
    void appendRecord(std::unique_ptr<FrameRecord> record);
    void prepareRecords(size_t count);
    void startLoader(std::function<void()> body);
    // Waits until the loader thread has ended (used by clear and the tests).
    void joinLoader();
    // Called by the background loader before it reads record i; lets tests pace the loader.
    void setLoaderProbe(std::function<void(int)> probe) { m_loaderProbe = std::move(probe); }
    const std::function<void(int)>& loaderProbe() const { return m_loaderProbe; }

private:
    FrameTrackHeader m_header;
    std::vector<std::unique_ptr<FrameRecord>> m_records;
    std::shared_ptr<const FileMapping> m_mapping;
    RowIndex m_rowIndex;
    std::map<uint32_t, CursorShape> m_cursorShapes;
    LogoRecord m_logo;
    QImage m_logoImage;
    std::vector<uint8_t> m_descriptor;
    int m_bitCount = 0, m_descriptorWidth = 0; // read once from the descriptor
    size_t m_imageBufferSize = 0;
    uint64_t m_generation = 0;
    uint64_t m_inflatableBytes = 0;
    int m_canvasWidth = 0, m_canvasHeight = 0;

    TrackLoadState m_load;
    std::thread m_loader;
    std::function<void(int)> m_loaderProbe;
    std::mutex m_loaderLock;
};

} // namespace zp
