#include "movie/frame_loader.h"

#include "movie/bitmap_utils.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/logging.h"
#include "platform/shell.h"

#include <QImage>

namespace zp {

namespace {

constexpr size_t kRecordSize = 40;
constexpr size_t kBandHeaderSize = 16;
constexpr uint64_t kDescriptorRoom = 40 + 4 * 256; // the information header and the largest colour table

// Reads one record's fields and bands. The band count is bounded by what the file still holds.
void readRecord(MovieFile& file, FrameRecord& r, const uint8_t* fields) {
    r.m_nDuration = le32s(fields + 4);
    r.m_cursor.kind = le32s(fields + 8);
    r.m_cursor.shape = le32s(fields + 12);
    r.m_cursor.x = le32s(fields + 16);
    r.m_cursor.y = le32s(fields + 20);
    r.m_nEvent = le32s(fields + 24);
    r.m_nEventParam = le32s(fields + 28);
    if (r.m_nEvent == 256 && r.m_nEventParam == 229) r.m_nEvent = 513;
    r.m_nPause = le32s(fields + 32);
    r.m_bEndMark = le32s(fields + 36);
    r.m_nTriggerId = -1;
}

void readBands(MovieFile& file, FrameRecord& r, uint32_t bandCount) {
    uint64_t fit = file.remaining() / kBandHeaderSize;
    if (bandCount > fit) bandCount = uint32_t(fit);
    r.m_aBands.clear();
    r.m_aBands.reserve(bandCount);
    for (uint32_t b = 0; b < bandCount; ++b) {
        uint8_t h[kBandHeaderSize];
        file.read(h, sizeof h);
        FrameBand band;
        band.top = le16(h);
        band.packedSize = le32(h + 4);
        band.pixelSize = le32(h + 8);
        band.height = le16(h + 12);
        band.data = file.readBlock(band.packedSize);
        r.m_aBands.push_back(std::move(band));
        if (file.isShort()) break;
    }
}

struct RecordReader {
    FrameTrack& track;
    MovieFile& file;
    bool background;
    uint32_t emptyRun = 0;
    uint64_t durationSum = 0;

    // Reads record i into r; false when reading must stop.
    bool read(int i, int frameCount, FrameRecord& r) {
        uint8_t fields[kRecordSize];
        file.read(fields, sizeof fields);
        uint32_t bandCount = le32(fields);
        int32_t duration = le32s(fields + 4);
        int32_t pause = le32s(fields + 32);
        if (bandCount == 0 && duration == 0 && pause == 0) {
            if (++emptyRun == 21) {
                track.header().frameCount = i - 20;
                return false;
            }
        } else {
            emptyRun = 0;
        }
        readRecord(file, r, fields);
        if (i + 1 == frameCount && i > 0) {
            uint32_t a = uint32_t(durationSum / uint64_t(i));
            if (uint64_t(10) * a < uint64_t(uint32_t(r.m_nDuration))) r.m_nDuration = int32_t(a);
        }
        durationSum += uint32_t(r.m_nDuration);
        readBands(file, r, bandCount);
        return true;
    }
};

void readShapes(FrameTrack& track, MovieFile& file) {
    uint32_t count = file.u32();
    for (uint32_t i = 0; i < count; ++i) {
        if (file.remaining() < 16) break; // every shape needs at least its four fields
        file.u32();
        uint32_t key = file.u32();
        uint32_t imageLength = file.u32();
        std::vector<uint8_t> image = imageLength ? file.readBlock(imageLength) : std::vector<uint8_t>();
        uint32_t maskLength = file.u32();
        std::vector<uint8_t> mask = maskLength ? file.readBlock(maskLength) : std::vector<uint8_t>();
        if (i < uint32_t(FrameTrack::kMaxCursorShapes)) {
            CursorShape shape;
            if (!image.empty()) shape.image = makeBitmap(image.data(), image.size());
            if (!mask.empty()) shape.mask = makeBitmap(mask.data(), mask.size());
            track.storeCursorShape(key, std::move(shape));
        }
    }
}

} // namespace

class FrameTrackLoader {
public:
    static void run(FrameTrack& track, std::shared_ptr<MovieFile> file) {
        RecordReader reader{track, *file, true};
        int frameCount = track.recordCount();
        int i = 0;
        for (; i < frameCount; ++i) {
            if (track.loaderProbe()) track.loaderProbe()(i);
            if (track.cancelLoad.load()) break;
            if (!reader.read(i, frameCount, track.frame(i))) break;
            track.publishCompleted(size_t(i) + 1);
            if (i == 3) track.ready.store(true);
        }
        if (i < frameCount && track.header().frameCount > i) track.header().frameCount = i;
        track.ready.store(true);
        file->close();
        track.loaderThreadExists.store(false);
    }
};

void FrameTrack::startLoader(std::shared_ptr<MovieFile> file) {
    std::lock_guard g(m_loaderLock);
    if (m_loader.joinable()) m_loader.join();
    loaderThreadExists.store(true);
    m_loader = std::thread([this, file] { FrameTrackLoader::run(*this, file); });
}

bool loadFrameTrack(FrameTrack& track, std::shared_ptr<MovieFile> file, bool background) {
    track.busy.store(true);
    track.ready.store(false);
    track.resetRecords();

    uint8_t raw[FrameTrackHeader::kSize];
    file->read(raw, sizeof raw);
    track.header() = FrameTrackHeader::fromBytes(raw);
    FrameTrackHeader& h = track.header();

    if (h.hasLogo) {
        uint8_t rec[LogoRecord::kSize];
        file->read(rec, sizeof rec);
        LogoRecord& logo = track.logo();
        logo.corner = le32s(rec);
        std::memcpy(logo.link, rec + 4, 50);
        std::memcpy(logo.mail, rec + 54, 50);
        uint32_t n = file->u32();
        std::vector<uint8_t> bytes = file->readBlock(n);
        track.setLogoImage(bytes.empty() ? QImage() : makeBitmap(bytes.data(), bytes.size()));
    }

    // The frame image buffer holds the descriptor and the pixels of one band. Its size is bounded by
    // what the rest of the section can inflate to (a zlib stream grows at most 1032 times), whatever
    // imageSize claims.
    uint32_t descLength = file->u32();
    std::vector<uint8_t> desc = file->readBlock(descLength);
    uint64_t imageSize = h.imageSize > 0 ? uint64_t(h.imageSize) : 0;
    uint64_t inflatable = kDescriptorRoom + 1032 * file->remaining();
    if (imageSize > inflatable) imageSize = inflatable;
    track.setInflatableBytes(inflatable);
    uint64_t bufferSize = 2 * imageSize;
    if (bufferSize < desc.size()) bufferSize = desc.size();
    if (bufferSize < kDescriptorRoom) bufferSize = kDescriptorRoom;
    track.imageBuffer().allocate(size_t(bufferSize), desc.data(), desc.size());

    FrameTrack::setCanvasSize(h.canvasWidth, h.canvasHeight);
    h.viewRect = h.recordedRect;

    readShapes(track, *file);

    // Records cannot outnumber what the rest of the file can hold (40 bytes each).
    int32_t claimed = h.frameCount > 0 ? h.frameCount : 0;
    uint64_t fit = file->remaining() / kRecordSize;
    int frameCount = int(uint64_t(claimed) < fit ? uint64_t(claimed) : fit);

    bool runInBackground = background && !track.loaderThreadExists.load();
    if (!runInBackground) {
        RecordReader reader{track, *file, false};
        for (int i = 0; i < frameCount; ++i) {
            pumpMessages(1);
            auto r = std::make_unique<FrameRecord>();
            if (!reader.read(i, frameCount, *r)) break;
            track.appendRecord(std::move(r));
        }
        if (track.header().frameCount > track.frameCount()) track.header().frameCount = track.frameCount();
        track.busy.store(false);
        track.ready.store(true);
        return true;
    }
    track.prepareRecords(size_t(frameCount));
    if (track.header().frameCount > frameCount) track.header().frameCount = frameCount;
    track.cancelLoad.store(false);
    track.startLoader(std::move(file));
    return true;
}

bool loadFrameTrackFor(FrameLayout layout, std::shared_ptr<MovieFile> file, bool background) {
    FrameTrack& track = FrameTrack::instance();
    switch (layout) {
    case FrameLayout::V30: return loadFrameTrack(track, std::move(file), background);
    default:
        ZP_DEBUG("frame layout %d is not read yet", int(layout));
        track.busy.store(false);
        track.ready.store(true);
        return true;
    }
}

} // namespace zp
