#include "movie/frame_track.h"

#include "platform/bytes.h"
#include "platform/screen.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zp {

FrameTrackHeader FrameTrackHeader::fromBytes(const uint8_t* b) {
    FrameTrackHeader h;
    h.recordedSeconds = le32s(b + 0);
    h.reserved1 = le32s(b + 4);
    h.frameCount = le32s(b + 8);
    h.imageBuffer = le32(b + 12);
    h.imageSize = le32s(b + 16);
    h.recordedRect = {le32s(b + 20), le32s(b + 24), le32s(b + 28), le32s(b + 32)};
    h.viewRect = {le32s(b + 36), le32s(b + 40), le32s(b + 44), le32s(b + 48)};
    h.canvasWidth = le32s(b + 52);
    h.canvasHeight = le32s(b + 56);
    h.bitsPerPixel = le32s(b + 60);
    h.scaleCursor = le32s(b + 64);
    h.scaleX = lef32(b + 68);
    h.scaleY = lef32(b + 72);
    h.hasLogo = le32s(b + 76);
    return h;
}

std::array<uint8_t, FrameTrackHeader::kSize> FrameTrackHeader::toBytes() const {
    std::array<uint8_t, kSize> b{};
    auto p = [&](size_t off, uint32_t v) { put32(b.data() + off, v); };
    auto pf = [&](size_t off, float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put32(b.data() + off, u);
    };
    p(0, uint32_t(recordedSeconds));
    p(4, uint32_t(reserved1));
    p(8, uint32_t(frameCount));
    p(12, imageBuffer);
    p(16, uint32_t(imageSize));
    p(20, uint32_t(recordedRect.left));
    p(24, uint32_t(recordedRect.top));
    p(28, uint32_t(recordedRect.right));
    p(32, uint32_t(recordedRect.bottom));
    p(36, uint32_t(viewRect.left));
    p(40, uint32_t(viewRect.top));
    p(44, uint32_t(viewRect.right));
    p(48, uint32_t(viewRect.bottom));
    p(52, uint32_t(canvasWidth));
    p(56, uint32_t(canvasHeight));
    p(60, uint32_t(bitsPerPixel));
    p(64, uint32_t(scaleCursor));
    pf(68, scaleX);
    pf(72, scaleY);
    p(76, uint32_t(hasLogo));
    return b;
}

void ImageBuffer::allocate(size_t size, const uint8_t* descriptor, size_t descriptorLength) {
    m_data.reset(new (std::nothrow) uint8_t[size]);
    m_size = m_data ? size : 0;
    if (!m_data) return;
    size_t head = std::min(size, std::max<size_t>(descriptorLength, 40 + 4 * 256));
    std::memset(m_data.get(), 0, head);
    if (descriptorLength) std::memcpy(m_data.get(), descriptor, std::min(size, descriptorLength));
}

size_t grownCapacity(size_t current, size_t requested) {
    if (requested <= current) return current;
    size_t step = current / 8;
    if (step < 4) step = 4;
    if (step > 1024) step = 1024;
    size_t grown = current + step;
    return requested > grown ? requested : grown;
}

FrameTrack& FrameTrack::instance() {
    static FrameTrack track;
    return track;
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
    auto clampInt = [](int64_t v) { return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
    return QRect(clampInt(x), clampInt(y), w, h);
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

int FrameTrack::playbackState() const {
    if (playerThreadExists.load()) return 1;
    if (loaderThreadExists.load()) return 2;
    if (busy.load()) return 3;
    return 0;
}

size_t FrameTrack::descriptorLength() const {
    if (m_imageBuffer.size() < 40) return 40;
    int bits = le16(m_imageBuffer.data() + 14);
    size_t table = bits <= 8 ? (size_t(1) << bits) : 0;
    return 40 + 4 * table;
}

int FrameTrack::bitCount() const {
    return m_imageBuffer.size() < 40 ? 0 : le16(m_imageBuffer.data() + 14);
}
int FrameTrack::descriptorWidth() const {
    return m_imageBuffer.size() < 40 ? 0 : le32s(m_imageBuffer.data() + 4);
}

namespace {
std::atomic<int> g_canvasWidth{-1}, g_canvasHeight{-1};
void initCanvasFromScreen() {
    if (g_canvasWidth.load() >= 0) return;
    const QSize screen = defaultScreenSize();
    g_canvasWidth.store(screen.width());
    g_canvasHeight.store(screen.height());
}
} // namespace

int FrameTrack::canvasWidth() {
    initCanvasFromScreen();
    return g_canvasWidth.load();
}
int FrameTrack::canvasHeight() {
    initCanvasFromScreen();
    return g_canvasHeight.load();
}
void FrameTrack::setCanvasSize(int w, int h) {
    g_canvasWidth.store(w);
    g_canvasHeight.store(h);
}

void FrameTrack::resetRecords() {
    m_completed.store(0, std::memory_order_release);
    m_records.clear();
    m_records.shrink_to_fit();
}

void FrameTrack::appendRecord(std::unique_ptr<FrameRecord> record) {
    if (m_records.size() == m_records.capacity())
        m_records.reserve(grownCapacity(m_records.capacity(), m_records.size() + 1));
    m_records.push_back(std::move(record));
    m_completed.store(m_records.size(), std::memory_order_release);
}

void FrameTrack::prepareRecords(size_t count) {
    m_completed.store(0, std::memory_order_release);
    m_records.clear();
    m_records.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_records.push_back(std::make_unique<FrameRecord>());
}

void FrameTrack::joinLoader() {
    std::lock_guard g(m_loaderLock);
    if (m_loader.joinable()) m_loader.join();
    loaderThreadExists.store(false);
}

void FrameTrack::clear() {
    cancelLoad.store(true);
    joinLoader();
    stopRequest.store(false);
    resetRecords();
    m_imageBuffer.clear();
    m_inflatableBytes = 0;
    m_header = FrameTrackHeader{};
    int w = canvasWidth(), h = canvasHeight();
    m_header.recordedRect = {0, 0, w, h};
    m_header.viewRect = {0, 0, w, h};
    m_cursorShapes.clear();
    m_composite = QImage();
    m_clean = QImage();
    m_logoImage = QImage();
    m_logo = LogoRecord{};
    m_interactive.store(false);
    m_currentFrame.store(0);
    m_startTime = m_endTime = 0;
    ready.store(false);
}

} // namespace zp
