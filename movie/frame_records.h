#pragma once
// The fixed records of the frame-track section, each described once for the loader and for the
// writers of movies: the track header, the logo record, the frame records of every layout and the
// band headers.
#include "movie/frame_track.h"
#include "platform/bytes.h"
#include "platform/geometry_fields.h"

namespace zp {

// The 80-byte track header. Older layouts store only its first 60, 64 or 76 bytes; the rest then
// reads as zeros.
template <class Io, RecordOf<FrameTrackHeader> R> constexpr void fields(Io& io, R& h) {
    io.i32(h.recordedSeconds);
    io.i32(h.reserved1);
    io.i32(h.frameCount);
    io.u32(h.imageBuffer);
    io.i32(h.imageSize);
    fields(io, h.recordedRect);
    fields(io, h.viewRect);
    io.i32(h.canvasWidth);
    io.i32(h.canvasHeight);
    io.i32(h.bitsPerPixel);
    io.i32(h.scaleCursor);
    io.f32(h.scaleX);
    io.f32(h.scaleY);
    io.i32(h.hasLogo);
}
static_assert(storedSize<FrameTrackHeader>() == FrameTrackHeader::kSize);

// The logo record: corner and link (56 bytes, with two bytes of padding, in 1.7 and 1.8), or
// corner, link and mail address (104 bytes, from 3.0). Earlier layouts store the corner and the
// link around the bitmap, not as one record.
enum class LogoRecordLayout { Link, LinkAndMail };

template <class Io, RecordOf<LogoRecord> R> constexpr void fields(Io& io, R& l, LogoRecordLayout layout) {
    io.i32(l.corner);
    io.bytes(l.link, sizeof l.link);
    if (layout == LogoRecordLayout::LinkAndMail)
        io.bytes(l.mail, sizeof l.mail);
    else
        io.zeros(2);
}
static_assert(storedSize<LogoRecord>(LogoRecordLayout::Link) == 56);
static_assert(storedSize<LogoRecord>(LogoRecordLayout::LinkAndMail) == LogoRecord::kSize);

template <class Io, RecordOf<CursorSample> R> constexpr void fields(Io& io, R& c) {
    io.i32(c.kind);
    io.i32(c.shape);
    io.i32(c.x);
    io.i32(c.y);
}

// The fields of a stored frame record, in order.
enum class RecordLayout {
    Below095, // band count, duration, cursor (4), key base, event, parameter
    V095,     // ... key base, event, parameter, pause (signed)
    V10,      // ... key base, event, parameter, pause magnitude, pause sign
    V12,      // ... event, parameter, pause magnitude, pause sign
    V125,     // ... event, parameter, pause (signed)
    Current,  // ... event, parameter, pause, end mark
};

// A frame record as stored; the bands follow it. Fields a layout does not store stay 0.
struct StoredFrameRecord {
    uint32_t bandCount = 0;
    int32_t duration = 0;
    CursorSample cursor;
    int32_t keyBase = 0;
    int32_t event = 0;
    int32_t eventParam = 0;
    int32_t pause = 0;
    int32_t endMark = 0;
};

// A pause stored as its magnitude and a sign (0: negative, anything else: positive).
constexpr int32_t signedPause(uint32_t magnitude, int32_t sign) {
    return sign == 0 ? int32_t(0u - magnitude) : int32_t(magnitude);
}

template <class Io, class Pause> constexpr void pauseMagnitudeAndSign(Io& io, Pause& pause) {
    uint32_t magnitude = pause < 0 ? 0u - uint32_t(pause) : uint32_t(pause);
    int32_t sign = pause < 0 ? 0 : 1;
    io.u32(magnitude);
    io.i32(sign);
    if constexpr (Io::kReads) pause = signedPause(magnitude, sign);
}

template <class Io, RecordOf<StoredFrameRecord> R> constexpr void fields(Io& io, R& r, RecordLayout layout) {
    using L = RecordLayout;
    io.u32(r.bandCount);
    io.i32(r.duration);
    fields(io, r.cursor);
    if (layout == L::Below095 || layout == L::V095 || layout == L::V10) io.i32(r.keyBase);
    io.i32(r.event);
    io.i32(r.eventParam);
    switch (layout) {
    case L::Below095: break;
    case L::V095:
    case L::V125:
    case L::Current: io.i32(r.pause); break;
    case L::V10:
    case L::V12: pauseMagnitudeAndSign(io, r.pause); break;
    }
    if (layout == L::Current) io.i32(r.endMark);
}
static_assert(storedSize<StoredFrameRecord>(RecordLayout::Below095) == 36);
static_assert(storedSize<StoredFrameRecord>(RecordLayout::V095) == 40);
static_assert(storedSize<StoredFrameRecord>(RecordLayout::V10) == 44);
static_assert(storedSize<StoredFrameRecord>(RecordLayout::V12) == 40);
static_assert(storedSize<StoredFrameRecord>(RecordLayout::V125) == 36);
static_assert(storedSize<StoredFrameRecord>(RecordLayout::Current) == 40);

constexpr size_t recordBytes(RecordLayout layout) {
    return storedSize<StoredFrameRecord>(layout);
}
constexpr size_t kMaxRecordBytes = recordBytes(RecordLayout::V10);

// The header of a band: 16 bytes, or 28 with a present field and reserved bytes in the layouts
// before 1.25. A band that is not present has no data.
enum class BandHeaderLayout { Plain, WithPresent };

struct StoredBandHeader {
    uint32_t present = 1; // stored by the older layouts only
    uint16_t top = 0;
    uint32_t packedSize = 0;
    uint32_t pixelSize = 0;
    uint16_t height = 0;
};

template <class Io, RecordOf<StoredBandHeader> R>
constexpr void fields(Io& io, R& b, BandHeaderLayout layout) {
    if (layout == BandHeaderLayout::WithPresent) {
        io.u32(b.present);
        io.zeros(8);
    }
    io.u16(b.top);
    io.zeros(2);
    io.u32(b.packedSize);
    io.u32(b.pixelSize);
    io.u16(b.height);
    io.zeros(2);
}
static_assert(storedSize<StoredBandHeader>(BandHeaderLayout::Plain) == 16);
static_assert(storedSize<StoredBandHeader>(BandHeaderLayout::WithPresent) == 28);

constexpr size_t kMaxBandHeaderBytes = storedSize<StoredBandHeader>(BandHeaderLayout::WithPresent);

} // namespace zp
