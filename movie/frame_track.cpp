#include "movie/frame_track.h"

#include "movie/file_mapping.h"
#include "movie/frame_records.h"
#include "platform/bytes.h"
#include "platform/gdi/dib.h"
#include "platform/screen.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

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

namespace {

// The logo's top-left corner relative to the recorded area: 4 pixels in from the corner the record
// names; any other corner puts it at canvas point (500, 500).
std::pair<int64_t, int64_t> logoPlacement(const FrameTrackHeader& header, int corner, const QImage& logo) {
    const int64_t w = logo.width(), h = logo.height();
    const int64_t W = header.recordedRect.width(), H = header.recordedRect.height();
    switch (corner) {
    case 0: return {4, 4};
    case 1: return {W - w - 4, 4};
    case 2: return {4, H - h - 4};
    case 3: return {W - w - 4, H - h - 4};
    default: return {500, 500 - int64_t(header.recordedRect.top)};
    }
}

// Stored corners are unchecked: the placement is kept where sums with it stay in range.
int clampPlacement(int64_t v) {
    return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30));
}

} // namespace

QRect FrameTrack::logoRect() const {
    if (m_logoImage.isNull()) return QRect(0, 0, 0, 0);
    const auto [x, y] = logoPlacement(m_header, m_logo.corner, m_logoImage);
    return QRect(clampPlacement(x), clampPlacement(y), m_logoImage.width(), m_logoImage.height());
}

QPoint FrameTrack::logoCanvasPoint() const {
    const auto [x, y] = logoPlacement(m_header, m_logo.corner, m_logoImage);
    return QPoint(clampPlacement(x), clampPlacement(y + int64_t(m_header.recordedRect.top)));
}

uint32_t FrameTrack::timeBeforeFrame(int n) const {
    int count = frameCount();
    int end = n < count ? n : count;
    uint32_t sum = 0;
    for (int k = 0; k < end; ++k) {
        const FrameRecord& r = *m_records[size_t(k)];
        uint32_t pause = r.pause < 0 ? 0u - uint32_t(r.pause) : uint32_t(r.pause);
        sum += uint32_t(r.duration) + pause;
    }
    return sum;
}

int FrameTrack::frameAtTime(int32_t t) const {
    int count = frameCount();
    uint32_t s = 0;
    for (int i = 0; i < count; ++i) {
        if (s >= uint32_t(t)) return i;
        const FrameRecord& r = *m_records[size_t(i)];
        s += uint32_t(r.duration);
        if (r.pause < 0) s += 0u - uint32_t(r.pause);
    }
    return -1;
}

bool FrameTrack::canvasFits() const {
    int64_t w = m_header.recordedRect.width(), h = m_header.canvasHeight;
    if (w <= 0 || h <= 0 || w > kMaxCanvasSide || h > kMaxCanvasSide) return false;
    if (uint64_t(w) * uint64_t(h) * 4 > kMaxCanvasBytes) return false;
    // Room for a 4096 x 4096 canvas whatever the section holds; beyond that, only what its bands
    // could inflate to.
    uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    return bytes <= (uint64_t(64) << 20) || bytes <= m_inflatableBytes;
}

const uint8_t* FrameTrack::bandData(const FrameBand& band) const {
    if (!band.length || !m_mapping) return nullptr;
    return m_mapping->bytes(band.offset, band.length);
}

bool FrameTrack::beyondLimits() const {
    // A side of 0 or less makes no canvas (canvasFits refuses it); only canvases that would be
    // made are measured.
    auto beyond = [](int64_t w, int64_t h) {
        if (w <= 0 || h <= 0) return false;
        return w > kMaxCanvasSide || h > kMaxCanvasSide || uint64_t(w) * uint64_t(h) * 4 > kMaxCanvasBytes;
    };
    if (beyond(m_header.recordedRect.width(), m_header.canvasHeight)) return true;
    if (beyond(m_header.canvasWidth, m_header.canvasHeight)) return true;
    // The frame image, as far as the section can fill it.
    if (m_imageBufferSize > kMaxCanvasBytes + kDescriptorRoom) return true;
    // The descriptor's rows (a negative height is a top-down bitmap).
    if (m_descriptor.size() >= 12) {
        const int64_t dh = int32_t(le32(m_descriptor.data() + 8));
        if (m_descriptorWidth > kMaxCanvasSide || dh > kMaxCanvasSide || -dh > kMaxCanvasSide) return true;
        if (beyond(m_descriptorWidth, dh < 0 ? -dh : dh)) return true;
    }
    return false;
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
    m_rowIndex.add(int(m_records.size()) - 1, *m_records.back());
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
    m_mapping.reset();
    m_rowIndex.reset(0);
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
