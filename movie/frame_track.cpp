#include "movie/frame_track.h"

#include "movie/frame_records.h"
#include "platform/bytes.h"
#include "platform/gdi/dib.h"
#include "platform/screen.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zp {

FrameTrackHeader FrameTrackHeader::fromBytes(const uint8_t* b) {
    return readFields<FrameTrackHeader>(b, kSize);
}

std::array<uint8_t, FrameTrackHeader::kSize> FrameTrackHeader::toBytes() const {
    return fieldArray<kSize>(*this);
}

size_t grownCapacity(size_t current, size_t requested) {
    if (requested <= current) return current;
    size_t step = current / 8;
    if (step < 4) step = 4;
    if (step > 1024) step = 1024;
    size_t grown = current + step;
    return requested > grown ? requested : grown;
}

namespace {
// Unique over the process, so that a buffer made for one track is never taken for another's, even
// when a new track is made where an old one stood.
uint64_t nextGeneration() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}
} // namespace

FrameTrack::FrameTrack() {
    QSize screen = defaultScreenSize();
    setCanvasSize(screen.width(), screen.height());
    m_header.recordedRect = m_header.viewRect = {0, 0, m_canvasWidth, m_canvasHeight};
}

FrameTrack::~FrameTrack() {
    m_load.requestCancel(true);
    joinLoader();
}

const CursorShape* FrameTrack::cursorShape(uint32_t key) const {
    auto it = m_cursorShapes.find(key);
    return it == m_cursorShapes.end() ? nullptr : &it->second;
}

void FrameTrack::storeCursorShape(uint32_t key, CursorShape shape) {
    m_cursorShapes[key] = std::move(shape);
}

QRect FrameTrack::logoRect() const {
    if (m_logoImage.isNull()) return QRect(0, 0, 0, 0);
    int w = m_logoImage.width(), h = m_logoImage.height();
    int64_t W = m_header.recordedRect.width(), H = m_header.recordedRect.height();
    int64_t x, y;
    switch (m_logo.corner) {
    case 0: x = 4, y = 4; break;
    case 1: x = W - w - 4, y = 4; break;
    case 2: x = 4, y = H - h - 4; break;
    case 3: x = W - w - 4, y = H - h - 4; break;
    default:
        // Drawn at canvas point (500, 500); relative to the recorded area that is row 500 - top.
        x = 500, y = 500 - int64_t(m_header.recordedRect.top);
        break;
    }
    // A corner far out of the int range stays there, with room for the logo's size: the rectangle
    // holds its right and bottom edges too.
    auto clampInt = [](int64_t v, int size) {
        const int64_t most = int64_t(INT32_MAX) - size;
        return int(v < INT32_MIN ? INT32_MIN : v > most ? most : v);
    };
    return QRect(clampInt(x, w), clampInt(y, h), w, h);
}

uint32_t FrameTrack::timeBeforeFrame(int n) const {
    int count = frameCount();
    int end = n < count ? n : count;
    uint32_t sum = 0;
    for (int k = 0; k < end; ++k) {
        const FrameRecord& r = *m_records[size_t(k)];
        uint32_t pause = r.m_nPause < 0 ? 0u - uint32_t(r.m_nPause) : uint32_t(r.m_nPause);
        sum += uint32_t(r.m_nDuration) + pause;
    }
    return sum;
}

int FrameTrack::frameAtTime(int32_t t) const {
    int count = frameCount();
    uint32_t s = 0;
    for (int i = 0; i < count; ++i) {
        if (s >= uint32_t(t)) return i;
        const FrameRecord& r = *m_records[size_t(i)];
        s += uint32_t(r.m_nDuration);
        if (r.m_nPause < 0) s += 0u - uint32_t(r.m_nPause);
    }
    return -1;
}

bool FrameTrack::canvasFits() const {
    int64_t w = m_header.recordedRect.width(), h = m_header.canvasHeight;
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return false;
    // Room for a 4096 x 4096 canvas whatever the section holds; beyond that, only what its bands
    // could inflate to.
    uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    return bytes <= (uint64_t(64) << 20) || bytes <= m_inflatableBytes;
}

int FrameTrack::loadingState() const {
    if (m_load.loaderRunning()) return 2;
    if (m_load.busy()) return 3;
    return 0;
}

void FrameTrack::setDescriptor(std::vector<uint8_t> descriptor, size_t imageBufferSize) {
    // Kept as the head of a zero-filled frame image buffer: at least the information header and
    // the largest colour table, zeros where the stored descriptor is shorter.
    if (descriptor.size() < kDescriptorRoom) descriptor.resize(kDescriptorRoom, 0);
    if (descriptor.size() > imageBufferSize) descriptor.resize(imageBufferSize);
    m_descriptor = std::move(descriptor);
    const auto header = readFields<gdi::BitmapInfoHeader>(m_descriptor.data(), m_descriptor.size());
    m_bitCount = header.bitCount;
    m_descriptorWidth = header.width;
    m_imageBufferSize = imageBufferSize;
    m_generation = nextGeneration();
}

size_t FrameTrack::descriptorLength() const {
    int bits = bitCount();
    size_t table = bits <= 8 ? (size_t(1) << bits) : 0;
    return 40 + 4 * table;
}

void FrameTrack::setCanvasSize(int w, int h) {
    m_canvasWidth = w;
    m_canvasHeight = h;
}

void FrameTrack::resetRecords() {
    m_load.publish(0);
    m_records.clear();
    m_records.shrink_to_fit();
}

void FrameTrack::appendRecord(std::unique_ptr<FrameRecord> record) {
    if (m_records.size() == m_records.capacity())
        m_records.reserve(grownCapacity(m_records.capacity(), m_records.size() + 1));
    m_records.push_back(std::move(record));
    m_load.publish(m_records.size());
}

void FrameTrack::prepareRecords(size_t count) {
    m_load.publish(0);
    m_records.clear();
    m_records.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_records.push_back(std::make_unique<FrameRecord>());
}

void FrameTrack::startLoader(std::function<void()> body) {
    std::lock_guard g(m_loaderLock);
    if (m_loader.joinable()) m_loader.join();
    m_load.setLoaderRunning(true);
    m_loader = std::thread(std::move(body));
}

void FrameTrack::joinLoader() {
    std::lock_guard g(m_loaderLock);
    if (m_loader.joinable()) m_loader.join();
    m_load.setLoaderRunning(false);
}

void FrameTrack::clear() {
    m_load.requestCancel(true);
    joinLoader();
    resetRecords();
    m_descriptor.clear();
    m_bitCount = m_descriptorWidth = 0;
    m_imageBufferSize = 0;
    m_generation = nextGeneration();
    m_inflatableBytes = 0;
    m_header = FrameTrackHeader{};
    m_header.recordedRect = {0, 0, m_canvasWidth, m_canvasHeight};
    m_header.viewRect = {0, 0, m_canvasWidth, m_canvasHeight};
    m_cursorShapes.clear();
    m_logoImage = QImage();
    m_logo = LogoRecord{};
    m_load.setReady(false);
    m_load.setBusy(false);
}

bool TrackLoadState::ready() const {
    std::lock_guard g(m_lock);
    return m_ready;
}
bool TrackLoadState::busy() const {
    std::lock_guard g(m_lock);
    return m_busy;
}
bool TrackLoadState::loaderRunning() const {
    std::lock_guard g(m_lock);
    return m_loaderRunning;
}

bool TrackLoadState::waitReady(int timeoutMs) const {
    std::unique_lock g(m_lock);
    // Without a loader nothing will make the track ready: a load that failed has nothing to wait for.
    auto isReady = [this] { return m_ready || !m_loaderRunning; };
    if (timeoutMs < 0) {
        m_changed.wait(g, isReady);
        return true;
    }
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), isReady);
}

bool TrackLoadState::waitForRecord(size_t i, const std::atomic<bool>& stop) const {
    if (i < completed()) return true;
    std::unique_lock g(m_lock);
    m_changed.wait(g, [&] { return i < completed() || !m_loaderRunning || stop.load(); });
    return i < completed();
}

void TrackLoadState::wakeWaiters() const {
    // Taking the lock orders the wake-up after a waiter's test of its predicate.
    { std::lock_guard g(m_lock); }
    m_changed.notify_all();
}

void TrackLoadState::setBusy(bool busy) {
    {
        std::lock_guard g(m_lock);
        m_busy = busy;
    }
    m_changed.notify_all();
}
void TrackLoadState::setReady(bool ready) {
    {
        std::lock_guard g(m_lock);
        m_ready = ready;
    }
    m_changed.notify_all();
}
void TrackLoadState::setLoaderRunning(bool running) {
    {
        std::lock_guard g(m_lock);
        m_loaderRunning = running;
    }
    m_changed.notify_all();
}
void TrackLoadState::publish(size_t completed) {
    {
        std::lock_guard g(m_lock);
        m_completed.store(completed, std::memory_order_release);
    }
    m_changed.notify_all();
}

} // namespace zp
