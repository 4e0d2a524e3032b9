#pragma once
// The fixed records of the caption section, each described once for the captions' loads and saves
// and for the writers of fixtures: the common record of every entry, the own fields of the kinds
// that store a fixed record, the title style of a titled box and the icon header of an image caption.
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/gdi/font.h"
#include "platform/geometry_fields.h"

#include <array>
#include <cstdint>

namespace zp {

// The common record of an entry: 180 bytes, of which the oldest sections store the first 160 (the
// shadow fields are missing there). A sound caption keeps only the type, the rectangle, the start
// frame, the frame count and the id, and writes the other fields as zeros.
enum class CaptionRecordLayout { WithoutShadow, WithShadow };

struct CaptionRecord {
    int32_t type = 0;
    int32_t depthCorner = 0;
    RectL rect;
    RectL rectText;
    RectL rectBounds;
    int32_t depthX = 0;
    int32_t depthY = 0;
    int32_t depth = 0;
    uint32_t reserved = 0; // never read by the player, which writes 0
    int32_t lineWidth = 0;
    uint32_t fill = 0;
    uint32_t line = 0;
    uint32_t text = 0;
    gdi::LOGFONTA font;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    int32_t id = 0;
    int32_t shadowCorner = 0;
    int32_t shadowX = 0;
    int32_t shadowY = 0;
    int32_t shadow = 0;
    uint32_t shadowColor = 0;
};

template <class Io, RecordOf<CaptionRecord> R>
constexpr void fields(Io& io, R& r, CaptionRecordLayout layout) {
    io.i32(r.type);
    io.i32(r.depthCorner);
    fields(io, r.rect);
    fields(io, r.rectText);
    fields(io, r.rectBounds);
    io.i32(r.depthX);
    io.i32(r.depthY);
    io.i32(r.depth);
    io.u32(r.reserved);
    io.i32(r.lineWidth);
    io.u32(r.fill);
    io.u32(r.line);
    io.u32(r.text);
    fields(io, r.font);
    io.i32(r.startFrame);
    io.i32(r.frameCount);
    io.i32(r.id);
    if (layout == CaptionRecordLayout::WithoutShadow) return;
    io.i32(r.shadowCorner);
    io.i32(r.shadowX);
    io.i32(r.shadowY);
    io.i32(r.shadow);
    io.u32(r.shadowColor);
}
static_assert(storedSize<CaptionRecord>(CaptionRecordLayout::WithoutShadow) == 160);
static_assert(storedSize<CaptionRecord>(CaptionRecordLayout::WithShadow) == 180);

// The own fields of an arrow (type 2): the style, the head (a cache of the last drawing) and the
// two ends.
struct ArrowRecord {
    int32_t style = 0;
    std::array<PointL, 3> head{};
    PointL start;
    PointL end;
};

template <class Io, RecordOf<ArrowRecord> R> constexpr void fields(Io& io, R& r) {
    io.i32(r.style);
    for (auto& p : r.head)
        fields(io, p);
    fields(io, r.start);
    fields(io, r.end);
}
static_assert(storedSize<ArrowRecord>() == 44);

// The pointer of a pointer box or an ellipse pointer box (types 7 and 9).
struct PointerRecord {
    int32_t param = 0;
    PointL anchor;
    PointL tip;
    PointL base1;
    PointL base2;
};

template <class Io, RecordOf<PointerRecord> R> constexpr void fields(Io& io, R& r) {
    io.i32(r.param);
    fields(io, r.anchor);
    fields(io, r.tip);
    fields(io, r.base1);
    fields(io, r.base2);
}
static_assert(storedSize<PointerRecord>() == 36);

// The pointer of a rounded pointer box (type 8), with the corner size between tip and base corners.
// A rounded box (type 4) stores only the corner size.
struct RoundPointerRecord {
    int32_t param = 0;
    PointL anchor;
    PointL tip;
    SizeL corner;
    PointL base1;
    PointL base2;
};

template <class Io, RecordOf<RoundPointerRecord> R> constexpr void fields(Io& io, R& r) {
    io.i32(r.param);
    fields(io, r.anchor);
    fields(io, r.tip);
    fields(io, r.corner);
    fields(io, r.base1);
    fields(io, r.base2);
}
static_assert(storedSize<RoundPointerRecord>() == 44);

// The fixed part of a titled box's own fields (type 6); the counted title follows.
struct TitledBoxRecord {
    SizeL divider;
    RectL body;
    RectL title;
    RectL titleText;
};

template <class Io, RecordOf<TitledBoxRecord> R> constexpr void fields(Io& io, R& r) {
    fields(io, r.divider);
    fields(io, r.body);
    fields(io, r.title);
    fields(io, r.titleText);
}
static_assert(storedSize<TitledBoxRecord>() == 56);

// The title style block that follows a titled box's own fields: the title's text colour and font.
struct TitleStyleRecord {
    uint32_t textColor = 0;
    gdi::LOGFONTA font;
};

template <class Io, RecordOf<TitleStyleRecord> R> constexpr void fields(Io& io, R& r) {
    io.u32(r.textColor);
    fields(io, r.font);
}
static_assert(storedSize<TitleStyleRecord>() == 64);

// The header of an icon of an image caption: the icon flag, the hotspot and two handle slots whose
// stored values mean nothing (written as 0).
struct IconHeader {
    int32_t icon = 0;
    uint32_t xHotspot = 0;
    uint32_t yHotspot = 0;
    uint32_t maskSlot = 0;
    uint32_t colorSlot = 0;
};

template <class Io, RecordOf<IconHeader> R> constexpr void fields(Io& io, R& h) {
    io.i32(h.icon);
    io.u32(h.xHotspot);
    io.u32(h.yHotspot);
    io.u32(h.maskSlot);
    io.u32(h.colorSlot);
}
static_assert(storedSize<IconHeader>() == 20);

// Reads a record of one layout at the file's position, in one read; a record cut by the end of the
// file reads zeros for the rest, as the file does.
template <class T> T readRecord(MovieFile& file) {
    uint8_t bytes[storedSize<T>()];
    file.read(bytes, sizeof bytes);
    return readFields<T>(bytes, sizeof bytes);
}

} // namespace zp
