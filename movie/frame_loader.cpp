#include "movie/frame_loader.h"

#include "movie/bitmap_utils.h"
#include "movie/frame_records.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/gdi/dc.h"
#include "platform/logging.h"
#include "platform/shell.h"

#include <QImage>
#include <cstring>

namespace zp {

namespace {

constexpr uint64_t kDescriptorRoom = FrameTrack::kDescriptorRoom;
constexpr uint32_t kMagenta = 0xFF00FF;

enum class LogoLayout { None, V13, V14, V15, V155, V17, Current };

// How a layout stores each item of the section.
struct Layout {
    size_t headerBytes = 80;
    bool descriptorWithoutLength = false; // imageSize bytes right after the header
    LogoLayout logo = LogoLayout::Current;
    bool magentaShapes = false; // one bitmap per shape, magenta transparent
    bool keepFiftyShapes = true;
    RecordLayout record = RecordLayout::Current;
    bool shortBandHeaders = false; // 28-byte band headers with a present field
    bool currentRules = true;      // the empty-record and last-frame rules; otherwise the duration cap
};

Layout layoutOf(FrameLayout l) {
    Layout s;
    switch (l) {
    case FrameLayout::Below095:
        s = {60, true, LogoLayout::None, true, false, RecordLayout::Below095, true, false};
        break;
    case FrameLayout::V095:
        s = {64, true, LogoLayout::None, false, false, RecordLayout::V095, true, false};
        break;
    case FrameLayout::V10:
        s = {64, true, LogoLayout::None, false, false, RecordLayout::V10, true, false};
        break;
    case FrameLayout::V11:
        s = {64, false, LogoLayout::None, false, false, RecordLayout::V10, true, false};
        break;
    case FrameLayout::V12:
        s = {64, false, LogoLayout::None, false, false, RecordLayout::V12, true, false};
        break;
    case FrameLayout::V125:
        s = {76, false, LogoLayout::None, false, false, RecordLayout::V125, false, false};
        break;
    // 1.3 to 1.5 store the current records and load them with the current loader and its rules.
    case FrameLayout::V13:
        s = {80, false, LogoLayout::V13, false, false, RecordLayout::Current, false, true};
        break;
    case FrameLayout::V14:
        s = {80, false, LogoLayout::V14, false, false, RecordLayout::Current, false, true};
        break;
    case FrameLayout::V15:
        s = {80, false, LogoLayout::V15, false, false, RecordLayout::Current, false, true};
        break;
    case FrameLayout::V155To16:
        s = {80, false, LogoLayout::V155, false, false, RecordLayout::Current, false, false};
        break;
    case FrameLayout::V17To18:
        s = {80, false, LogoLayout::V17, false, false, RecordLayout::Current, false, false};
        break;
    default: break; // the current layout
    }
    return s;
}

// The fields of a stored record; the band count, duration and pause for the empty-record rule.
struct StoredRecord {
    uint32_t bandCount = 0;
    FrameRecord fields;
};

StoredRecord parseRecord(RecordLayout layout, const uint8_t* f) {
    const StoredFrameRecord stored = readFields<StoredFrameRecord>(f, recordBytes(layout), layout);
    StoredRecord s;
    s.bandCount = stored.bandCount;
    FrameRecord& r = s.fields;
    r.duration = stored.duration;
    r.cursor = stored.cursor;
    r.keyBase = stored.keyBase;
    r.event = stored.event;
    r.eventParam = stored.eventParam;
    r.pause = stored.pause;
    r.endMark = stored.endMark;
    if (r.event == 256 && r.eventParam == 229) r.event = 513;
    return s;
}

// Reads the bands of a record. Their count is bounded by what the file still holds.
void readBands(MovieFile& file, FrameRecord& r, uint32_t bandCount, bool shortHeaders) {
    const BandHeaderLayout layout = shortHeaders ? BandHeaderLayout::WithPresent : BandHeaderLayout::Plain;
    const size_t headerBytes = storedSize<StoredBandHeader>(layout);
    uint64_t fit = file.remaining() / headerBytes;
    if (bandCount > fit) bandCount = uint32_t(fit);
    r.bands.clear();
    r.bands.reserve(bandCount);
    for (uint32_t b = 0; b < bandCount; ++b) {
        uint8_t h[kMaxBandHeaderBytes];
        file.read(h, headerBytes);
        const StoredBandHeader stored = readFields<StoredBandHeader>(h, headerBytes, layout);
        // A band that is not present has no data and is not kept.
        if (!stored.present) continue;
        FrameBand band;
        band.top = stored.top;
        band.packedSize = stored.packedSize;
        band.pixelSize = stored.pixelSize;
        band.height = stored.height;
        band.length = uint32_t(file.blockInPlace(band.packedSize, &band.offset));
        r.bands.push_back(band);
        if (file.isShort()) break;
    }
}

} // namespace

// Reads records into the track, with the rules of the layout.
class FrameTrackLoader {
public:
    FrameTrackLoader(FrameTrack& track, MovieFile& file, const Layout& layout)
        : m_track(track), m_file(file), m_layout(layout) {}

    // Reads record i into r; false when reading must stop.
    bool read(int i, int frameCount, FrameRecord& r) {
        uint8_t fields[44];
        size_t n = recordBytes(m_layout.record);
        m_file.read(fields, n);
        StoredRecord s = parseRecord(m_layout.record, fields);
        r = std::move(s.fields);
        if (m_layout.currentRules) {
            if (s.bandCount == 0 && r.duration == 0 && r.pause == 0) {
                if (++m_emptyRun == 21) {
                    m_track.header().frameCount = i - 20;
                    return false;
                }
            } else {
                m_emptyRun = 0;
            }
            if (i + 1 == frameCount && i > 0) {
                uint32_t a = uint32_t(m_durationSum / uint64_t(i));
                if (uint64_t(10) * a < uint64_t(uint32_t(r.duration))) r.duration = int32_t(a);
            }
            m_durationSum += uint32_t(r.duration);
        } else if (r.duration > 3000) {
            r.duration = 50;
        }
        readBands(m_file, r, s.bandCount, m_layout.shortBandHeaders);
        // The file was cut under us: the load ends before this record, whose bands may be lost.
        // (One look at the file's size for each record: the bands themselves are not read here.)
        m_file.checkSizeNow();
        if (m_file.damaged()) {
            if (m_track.header().frameCount > i) m_track.header().frameCount = i;
            return false;
        }
        return true;
    }

    static void runInBackground(FrameTrack& track, std::shared_ptr<MovieFile> file, Layout layout) {
        FrameTrackLoader loader(track, *file, layout);
        TrackLoadState& state = track.loadState();
        int frameCount = track.recordCount();
        int i = 0;
        for (; i < frameCount; ++i) {
            if (track.loaderProbe()) track.loaderProbe()(i);
            if (state.cancelRequested()) break;
            if (!loader.read(i, frameCount, track.frame(i))) break;
            track.rowIndex().add(i, track.frame(i));
            state.publish(size_t(i) + 1);
            if (i == 3) state.setReady(true);
        }
        if (i < frameCount && track.header().frameCount > i) track.header().frameCount = i;
        file->close();
        // Ready and the loader's end together, so that a wait for either sees both.
        state.setReady(true);
        state.setLoaderRunning(false);
    }

private:
    FrameTrack& m_track;
    MovieFile& m_file;
    const Layout& m_layout;
    uint32_t m_emptyRun = 0;
    uint64_t m_durationSum = 0;
};

namespace {

void readLogo(FrameTrack& track, MovieFile& file, LogoLayout layout) {
    LogoRecord& logo = track.logo();
    auto bitmap = [&] {
        uint32_t n = file.u32();
        std::vector<uint8_t> bytes = file.readBlock(n);
        track.setLogoImage(bytes.empty() ? QImage() : makeBitmap(bytes.data(), bytes.size()));
    };
    auto record = [&](LogoRecordLayout stored) {
        uint8_t rec[LogoRecord::kSize];
        const size_t n = storedSize<LogoRecord>(stored);
        file.read(rec, n);
        ByteReader in(rec, n);
        fields(in, logo, stored);
    };
    switch (layout) {
    case LogoLayout::None: return;
    case LogoLayout::V13:
        logo.corner = 1;
        bitmap();
        break;
    case LogoLayout::V14:
        logo.corner = file.i32();
        bitmap();
        break;
    case LogoLayout::V15:
        logo.corner = file.i32();
        bitmap();
        file.read(logo.link, 50);
        break;
    case LogoLayout::V155:
        logo.corner = file.i32();
        bitmap();
        file.u32();
        file.read(logo.link, 50);
        break;
    case LogoLayout::V17:
        record(LogoRecordLayout::Link);
        bitmap();
        break;
    case LogoLayout::Current:
        record(LogoRecordLayout::LinkAndMail);
        bitmap();
        break;
    }
    logo.link[49] = logo.mail[49] = 0;
}

// A recorded shape of the oldest layout: one bitmap whose magenta pixels are transparent.
CursorShape magentaShape(const std::vector<uint8_t>& bytes) {
    CursorShape shape;
    QImage image = makeBitmap(bytes.data(), bytes.size());
    if (image.isNull()) return shape;
    makeMask(image, shape.mask, kMagenta);
    QImage work(32, 32, QImage::Format_RGB32);
    work.fill(Qt::white);
    gdi::DeviceContext workDC(&work), imageDC(&image);
    transparentCopy(workDC, imageDC, 0, 0, 32, 32, kMagenta);
    shape.image = work;
    return shape;
}

void readShapes(FrameTrack& track, MovieFile& file, const Layout& layout) {
    uint32_t count = file.u32();
    for (uint32_t i = 0; i < count; ++i) {
        if (file.remaining() < (layout.magentaShapes ? 12u : 16u)) break; // each shape needs its fields
        file.u32();
        uint32_t key = file.u32();
        // Each buffer is of the shape's own size.
        uint32_t imageLength = file.u32();
        std::vector<uint8_t> image = imageLength ? file.readBlock(imageLength) : std::vector<uint8_t>();
        if (layout.magentaShapes) {
            track.storeCursorShape(key, magentaShape(image));
            continue;
        }
        uint32_t maskLength = file.u32();
        std::vector<uint8_t> mask = maskLength ? file.readBlock(maskLength) : std::vector<uint8_t>();
        if (!layout.keepFiftyShapes || i < uint32_t(FrameTrack::kMaxCursorShapes)) {
            CursorShape shape;
            if (!image.empty()) shape.image = makeBitmap(image.data(), image.size());
            if (!mask.empty()) shape.mask = makeBitmap(mask.data(), mask.size());
            track.storeCursorShape(key, std::move(shape));
        }
    }
}

bool loadLayout(FrameTrack& track, std::shared_ptr<MovieFile> file, const Layout& layout, bool background) {
    TrackLoadState& state = track.loadState();
    state.setBusy(true);
    state.setReady(false);
    track.resetRecords();
    track.rowIndex().reset(0);
    track.setMapping(file->mapping());

    uint8_t raw[FrameTrackHeader::kSize] = {};
    file->read(raw, layout.headerBytes);
    track.header() = FrameTrackHeader::fromBytes(raw);
    FrameTrackHeader& h = track.header();

    if (h.hasLogo) readLogo(track, *file, layout.logo);

    // The frame image buffer holds the descriptor and the pixels of one band. Its size is bounded by
    // what the rest of the section can inflate to (a zlib stream grows at most 1032 times), whatever
    // imageSize claims.
    uint64_t imageSize = h.imageSize > 0 ? uint64_t(h.imageSize) : 0;
    std::vector<uint8_t> desc =
        file->readBlock(layout.descriptorWithoutLength ? imageSize : uint64_t(file->u32()));
    uint64_t inflatable = kDescriptorRoom + 1032 * file->remaining();
    if (imageSize > inflatable) imageSize = inflatable;
    track.setInflatableBytes(inflatable);
    // One frame image: the descriptor and the pixels of the largest band the canvas can have.
    uint64_t bufferSize = imageSize + kDescriptorRoom;
    if (bufferSize < desc.size()) bufferSize = desc.size();
    if (bufferSize < kDescriptorRoom) bufferSize = kDescriptorRoom;
    track.setDescriptor(std::move(desc), size_t(bufferSize));
    if (layout.headerBytes < 64) h.bitsPerPixel = track.bitCount();

    // A canvas or frame image beyond what any screen needs is refused before anything of its size
    // is made (the records are not read).
    if (track.beyondLimits()) {
        ZP_DEBUG("frame track: canvas %dx%d, frame image %d bytes beyond the limits",
                 int(h.recordedRect.width()), h.canvasHeight, h.imageSize);
        track.setDescriptor({}, kDescriptorRoom);
        state.setBusy(false);
        state.setReady(true);
        return false;
    }

    track.setCanvasSize(h.canvasWidth, h.canvasHeight);
    h.viewRect = h.recordedRect;
    // The index covers the rows of the canvases renderers make (the canvas height).
    track.rowIndex().reset(track.canvasFits() ? h.canvasHeight : 0);

    readShapes(track, *file, layout);

    // Records cannot outnumber what the rest of the file can hold.
    int32_t claimed = h.frameCount > 0 ? h.frameCount : 0;
    uint64_t fit = file->remaining() / recordBytes(layout.record);
    int frameCount = int(uint64_t(claimed) < fit ? uint64_t(claimed) : fit);

    if (!background || state.loaderRunning()) {
        FrameTrackLoader reader(track, *file, layout);
        for (int i = 0; i < frameCount; ++i) {
            pumpMessages(1);
            auto r = std::make_unique<FrameRecord>();
            if (!reader.read(i, frameCount, *r)) break;
            track.appendRecord(std::move(r));
        }
        if (track.header().frameCount > track.frameCount()) track.header().frameCount = track.frameCount();
        state.setBusy(false);
        state.setReady(true);
        return true;
    }
    track.prepareRecords(size_t(frameCount));
    if (track.header().frameCount > frameCount) track.header().frameCount = frameCount;
    state.requestCancel(false);
    track.startLoader([&track, file, layout] { FrameTrackLoader::runInBackground(track, file, layout); });
    return true;
}

} // namespace

bool loadFrameTrack(FrameTrack& track, std::shared_ptr<MovieFile> file, bool background) {
    return loadLayout(track, std::move(file), Layout{}, background);
}

bool loadFrameTrackFor(FrameTrack& track, FrameLayout layout, std::shared_ptr<MovieFile> file,
                       bool background) {
    if (layout == FrameLayout::None) {
        track.loadState().setBusy(false);
        track.loadState().setReady(true);
        return true;
    }
    return loadLayout(track, std::move(file), layoutOf(layout), background);
}

} // namespace zp
