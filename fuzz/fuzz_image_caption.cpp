// The pictures of image captions: arbitrary bytes as the packed bitmaps of an image caption (its
// icon's mask and colours, or its bitmap and mask) and of the caption's stored images, compressed
// into a caption section of one of the five layouts; the section is read and its caption drawn,
// zoomed and triggered as the caption target does (caption_exercise.h).
//
// The input: a flags byte (bits 0-2 the layout, bit 3 a bitmap rather than an icon, bit 4 the
// bitmap's mask, bit 5 the bitmap at its original size, bit 6 the images block, bit 7 a text), the
// caption's width and height, the stored picture size (two signed bytes), the icon's hotspot (two
// bytes), the caption's offset, a u16 where the second bitmap starts, then the two bitmaps.
#include "fuzz/caption_exercise.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/caption_writer.h"

#include <algorithm>
#include <cstdint>

namespace fc = zp::fuzz::captions;
namespace w = zp::writer;

namespace {

constexpr size_t kParameters = 10;

w::Picture pictureOf(const uint8_t* data, size_t size) {
    w::Picture p;
    p.packed.assign(data, data + size);
    p.stream = w::zlibStream(data, size, 1);
    return p;
}

} // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    fc::setUpProcess(argv, "fuzz-image-captions");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kParameters) return 0;
    const uint8_t flags = data[0];
    const int layout = (flags & 7) % 5;
    const int32_t offset = data[7] & 63;
    const zp::RectL rect{offset, offset, offset + data[1], offset + data[2]};
    const size_t split = std::min<size_t>(size - kParameters, size_t(data[8]) | size_t(data[9]) << 8);
    const uint8_t* first = data + kParameters;
    const w::Picture one = pictureOf(first, split),
                     two = pictureOf(first + split, size - kParameters - split);

    w::CaptionEntry entry = w::captionEntryOf(10, rect, 1, 0, 3);
    if (flags & 0x80) entry.text = QString::fromUtf8("그림 text\r\nline");
    w::ImageFields fields;
    fields.kind = flags & 0x08 ? 1 : 0;
    fields.hotspotX = data[5];
    fields.hotspotY = data[6];
    fields.iconMask = one;
    fields.iconColor = two;
    fields.bitmap = one;
    fields.hasMask = (flags & 0x10) != 0;
    fields.mask = two;
    fields.originalSize = (flags & 0x20) != 0;
    fields.size = {int8_t(data[3]), int8_t(data[4])};
    entry.fields = fields;
    w::CaptionSection section;
    section.layout = w::CaptionLayout(layout);
    section.imagesFlag = (flags & 0x40) != 0;
    if (section.imagesFlag) entry.images = w::ImagesBlock{1, one, two};
    section.entries = {entry};
    const w::Bytes bytes = w::captionSection(section);

    const QString path = zp::fuzz::inputFile(bytes.data(), bytes.size());
    zp::MovieFile file;
    if (path.isEmpty() || !file.open(path)) return 0;
    zp::CaptionLayer layer;
    fc::load(layer, file, layout);
    fc::exercise(layer);
    return 0;
}
