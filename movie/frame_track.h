#pragma once
// The recorded screen of a movie: frame records with their compressed bands, the cursor shapes,
// the logo and the canvases. One per process, shared by the loader, the player thread and the
// windows.
#include "platform/geometry.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zp {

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

struct FrameBand {
    std::vector<uint8_t> data; // the zlib stream; may be shorter than packedSize in a cut file
    uint16_t top = 0;
    uint32_t packedSize = 0;
    uint32_t pixelSize = 0;
    uint16_t height = 0;
    bool hasData() const { return !data.empty(); }
};

struct FrameRecord {
    std::vector<FrameBand> m_aBands;
    int32_t m_nDuration = 0;
    CursorSample m_cursor;
    int32_t m_nEvent = 0;
    int32_t m_nEventParam = 0;
    int32_t m_nPause = 0;
    int32_t m_bEndMark = 0;
    int32_t m_nKeyBase = 0;
    // The caption schedule, written only by the schedule builder.
    std::vector<uint32_t> m_adwCaptionIds;
    std::vector<uint32_t> m_adwEndingIds;
    int32_t m_nTriggerId = -1;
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

// The frame image buffer: the descriptor with its colour table, then room for the pixels of one
// band. Only the descriptor part is initialised; pixels are written by inflating before they are
// read, so the (possibly large) rest is never touched until a band needs it.
class ImageBuffer {
public:
    void allocate(size_t size, const uint8_t* descriptor, size_t descriptorLength);
    void clear() {
        m_data.reset();
        m_size = 0;
    }
    uint8_t* data() { return m_data.get(); }
    const uint8_t* data() const { return m_data.get(); }
    size_t size() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
};

// The growth rule of the frame arrays: a step of an eighth of the size, at least 4 and at most 1024
// entries, or the requested size when that is larger.
size_t grownCapacity(size_t current, size_t requested);

class FrameTrack {
public:
    static FrameTrack& instance();

    static constexpr int kMaxCursorShapes = 50;

    // Header and records. frameCount() counts the records that are complete: the background
    // loader publishes them one at a time, and nothing reads a record beyond that count.
    FrameTrackHeader& header() { return m_header; }
    const FrameTrackHeader& header() const { return m_header; }
    int frameCount() const { return int(m_completed.load(std::memory_order_acquire)); }
    // Records in memory, complete or being filled (the prepared records of the background mode).
    int recordCount() const { return int(m_records.size()); }
    FrameRecord& frame(int i) { return *m_records[size_t(i)]; }
    const FrameRecord& frame(int i) const { return *m_records[size_t(i)]; }

    int currentFrame() const { return m_currentFrame.load(); }
    void setCurrentFrame(int f) { m_currentFrame.store(f); }
    bool interactive() const { return m_interactive.load(); }
    void setInteractive(bool b) { m_interactive.store(b); }
    void setPlayRange(int32_t startTime, int32_t endTime) {
        m_startTime = startTime;
        m_endTime = endTime;
    }
    int32_t startTime() const { return m_startTime; }
    int32_t endTime() const { return m_endTime; }
    void setViewRect(int32_t l, int32_t t, int32_t r, int32_t b) { m_header.viewRect = {l, t, r, b}; }
    void setNotifyWindow(QObject* w) { m_notifyWindow = w; }
    QObject* notifyWindow() const { return m_notifyWindow; }

    const CursorShape* cursorShape(uint32_t key) const;
    void storeCursorShape(uint32_t key, CursorShape shape);
    size_t cursorShapeCount() const { return m_cursorShapes.size(); }

    LogoRecord& logo() { return m_logo; }
    const LogoRecord& logo() const { return m_logo; }
    bool hasLogoImage() const { return !m_logoImage.isNull(); }
    const QImage& logoImage() const { return m_logoImage; }
    void setLogoImage(QImage img) { m_logoImage = std::move(img); }
    QRect logoRect() const;

    uint32_t timeBeforeFrame(int n) const;
    int frameAtTime(int32_t t) const;
    uint32_t totalPlayTime() const { return timeBeforeFrame(frameCount()); }

    // 1: the player thread exists; 2: the loader thread exists; 3: busy; 0: idle.
    int playbackState() const;
    void clear();

    // The frame image buffer: the descriptor, its colour table and room for the pixels of a band.
    ImageBuffer& imageBuffer() { return m_imageBuffer; }
    size_t descriptorLength() const; // 40 + colour table
    int bitCount() const;
    int descriptorWidth() const;

    // Whether the canvas (recorded width x canvas height) can be allocated: both sides positive and
    // no larger than what the section's bands could ever fill.
    bool canvasFits() const;
    void setInflatableBytes(uint64_t n) { m_inflatableBytes = n; }

    // The canvases: recorded width x canvas height, kept between passes.
    QImage& compositeImage() { return m_composite; }
    QImage& cleanImage() { return m_clean; }

    // Process-wide canvas size: the screen size at start-up, the track's canvas once loaded.
    static int canvasWidth();
    static int canvasHeight();
    static void setCanvasSize(int w, int h);

    // Flags shared between threads.
    std::atomic<bool> ready{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> cancelLoad{false};
    std::atomic<bool> inFrameLoop{false};
    std::atomic<bool> playerThreadExists{false};
    std::atomic<bool> loaderThreadExists{false};

    // Used by the loaders.
    void resetRecords();
    void appendRecord(std::unique_ptr<FrameRecord> record);
    void prepareRecords(size_t count);
    void publishCompleted(size_t count) { m_completed.store(count, std::memory_order_release); }
    void startLoader(std::function<void()> body);
    // Waits until the loader thread has ended (used by clear and the tests).
    void joinLoader();
    // Called by the background loader before it reads record i; lets tests pace the loader.
    void setLoaderProbe(std::function<void(int)> probe) { m_loaderProbe = std::move(probe); }
    const std::function<void(int)>& loaderProbe() const { return m_loaderProbe; }

private:
    FrameTrack() = default;

    FrameTrackHeader m_header;
    std::vector<std::unique_ptr<FrameRecord>> m_records;
    std::atomic<size_t> m_completed{0};
    std::map<uint32_t, CursorShape> m_cursorShapes;
    LogoRecord m_logo;
    QImage m_logoImage;
    ImageBuffer m_imageBuffer;
    uint64_t m_inflatableBytes = 0;
    QImage m_composite, m_clean;

    std::atomic<int> m_currentFrame{0};
    std::atomic<bool> m_interactive{false};
    int32_t m_startTime = 0, m_endTime = 0;
    QPointer<QObject> m_notifyWindow;

    std::thread m_loader;
    std::function<void(int)> m_loaderProbe;
    std::mutex m_loaderLock;

    friend class FrameTrackLoader;
};

} // namespace zp
