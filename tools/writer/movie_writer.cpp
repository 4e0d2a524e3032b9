/*
 * Turns recipes of a movie into the bytes of the file. movieBytes joins header, optional header
 * copy, captions, sound and frame track in that order, and frameTrackSectionFor lays the track out
 * for a chosen version. Pictures become a track by comparing neighbours: the first is stored
 * whole, later ones as bands of changed rows, converted to bottom-up bitmap rows and packed with
 * zlib. A track can be built in memory by frameTrackFromImages, or written to disk piece by piece
 * by MovieStream. The stream needs open, then the frames, then finish, which puts the real frame
 * count into the header already written.
 */
#include "tools/writer/movie_writer.h"

#include "movie/bitmap_utils.h"
#include "movie/dispatch.h"
#include "movie/frame_records.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/dib.h"

#include <QFile>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

namespace zp::writer {

// The source must not lie inside out: the insert may move the vector's storage while it is still
// being read.
void append(Bytes& out, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}
void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
// Numbers go through put32 here as they do in finish, so the count patched there has the same byte
// order as the fields written by this.
void appendU32(Bytes& out, uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    append(out, b, 4);
}
void appendU16(Bytes& out, uint16_t v) {
    uint8_t b[2];
    put16(b, v);
    append(out, b, 2);
}

namespace {
// Fills a fixed-size field. The limit counts code page bytes, not characters, and one byte is held
// back for the terminator: a field of 20 takes at most 19 bytes. Clearing it first ends the text
// and keeps stray memory out of the file. size must be at least 1, or size - 1 wraps around.
void setText(char* field, size_t size, const QString& text) {
    QByteArray bytes = toCp949(text);
    size_t n = std::min(size - 1, size_t(bytes.size()));
    std::memset(field, 0, size);
    std::memcpy(field, bytes.constData(), n);
}
} // namespace

MovieHeader makeHeader(int32_t major, int32_t minor, const QString& signature, const QString& producer,
                       const QString& created, const QString& description) {
    MovieHeader h;
    setText(h.signature, sizeof h.signature, signature);
    setText(h.producer, sizeof h.producer, producer);
    setText(h.created, sizeof h.created, created);
    setText(h.description, sizeof h.description, description);
    h.versionMajor = major;
    h.versionMinor = minor;
    return h;
}

Bytes headerBytes(const MovieHeader& h) {
    auto a = h.toBytes();
    return Bytes(a.begin(), a.end());
}

Bytes zlibStream(const void* data, size_t n, int level) {
    // compressBound is the worst case for n bytes, so the buffer is large enough for data that
    // doesn't shrink. compress2 then sets len to the real length, and the resize drops the unused
    // tail. Empty input still gives a short stream, not an empty one.
    uLongf len = compressBound(uLong(n));
    Bytes out(len);
    compress2(out.data(), &len, static_cast<const Bytef*>(data), uLong(n), level);
    out.resize(len);
    return out;
}

// The length in front is that of the packed stream. The unpacked size is not stored, so a reader
// has to know it already.
Bytes compressedBlock(const Bytes& data, int level) {
    Bytes stream = zlibStream(data.data(), data.size(), level);
    Bytes out;
    appendU32(out, uint32_t(stream.size()));
    append(out, stream);
    return out;
}

Bytes emptyCaptionSection(double version, int32_t effectCounter) {
    Bytes out;
    // The newer readers expect more fields in front, so the cases fall through from the longest
    // form to the shortest. The first two give 1, 0, 0, counter (16 bytes), the image flag case 0,
    // 0, counter (12 bytes), and the rest 0, counter (8 bytes).
    switch (readersForVersion(version).captions) {
    case CaptionReader::Load:
    case CaptionReader::LoadFromLinkFlag:
        appendU32(out, 1); // linked sounds
        [[fallthrough]];
    case CaptionReader::LoadFromImageFlag:
        appendU32(out, 0); // images
        [[fallthrough]];
    default:
        appendU32(out, 0); // count
        appendU32(out, uint32_t(effectCounter));
        break;
    }
    return out;
}

Bytes silentSoundSection(double version) {
    std::vector<uint32_t> fields;
    // The layouts differ in length, and a wrong one would shift the frame track that follows: 2,
    // 6, 9 or 12 fields, that is 8, 24, 36 or 48 bytes. The 1.5 row is the 0.95 row with three
    // zeros added, and the last row is the 1.5 row with 1, 0, 0 in front.
    switch (readersForVersion(version).sound) {
    case SoundLayout::Below095: fields = {0, 0}; break;
    case SoundLayout::V095To14: fields = {0, 0, 0, 1, 1, 1}; break;
    case SoundLayout::V15To155: fields = {0, 0, 0, 1, 1, 1, 0, 0, 0}; break;
    default: fields = {1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}; break;
    }
    Bytes out;
    for (uint32_t f : fields)
        appendU32(out, f);
    return out;
}

namespace {

// Bitmap rows are padded to whole 32-bit words. Five pixels at 24 bits are 120 bits, (120 + 31) /
// 32 = 4 words, so 16 bytes. The 64-bit product keeps wide rows from overflowing.
size_t rowBytes(int width, int bitCount) {
    return size_t(((int64_t(bitCount) * width + 31) / 32) * 4);
}

QImage forBitCount(const QImage& image, int bitCount) {
    // Palette images keep their own colour table. Others are reduced without dithering, so that an
    // even area stays even instead of becoming a pattern that packs badly.
    if (bitCount <= 8) {
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
            image.format() == QImage::Format_MonoLSB)
            return image.convertToFormat(QImage::Format_Indexed8);
        return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// Writes one row in the bitmap's pixel format. Above 8 bits the image must be RGB32, up to 8 bits
// it must hold one index per byte. out must be zeroed beforehand, because palette pixels are ORed
// in and the padding at the end of the row is left alone.
void putRow(uint8_t* out, const QImage& img, int y, int bitCount) {
    int w = img.width();
    if (bitCount == 32) {
        // An RGB32 pixel lies in memory as blue, green, red and a filler byte on a little-endian
        // machine, which is already the order of a 32-bit bitmap.
        std::memcpy(out, img.constScanLine(y), size_t(w) * 4);
    } else if (bitCount == 24) {
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out[3 * x] = uint8_t(qBlue(src[x]));
            out[3 * x + 1] = uint8_t(qGreen(src[x]));
            out[3 * x + 2] = uint8_t(qRed(src[x]));
        }
    } else if (bitCount == 16) {
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Five bits per colour with red on top and the highest bit clear: white gives 31, 31,
            // 31 and so 0x7FFF, pure red 0x7C00.
            uint16_t v =
                uint16_t(((qRed(src[x]) >> 3) << 10) | ((qGreen(src[x]) >> 3) << 5) | (qBlue(src[x]) >> 3));
            put16(out + 2 * x, v);
        }
    } else {
        const uchar* src = img.constScanLine(y);
        int perByte = 8 / bitCount;
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel goes into the highest bits of its byte. At 4 bits, pixel 0 is
            // shifted by 4 and pixel 1 by 0; at 1 bit, pixel 0 is shifted by 7.
            int shift = 8 - bitCount * (x % perByte + 1);
            out[x / perByte] |= uint8_t((src[x] & ((1 << bitCount) - 1)) << shift);
        }
    }
}

} // namespace

namespace {

// The information header and colour table of a bitmap of the size.
Bytes bitmapHeader(int width, int height, int bitCount, uint32_t sizeImage, const QList<QRgb>& colorTable) {
    Bytes out;
    appendFields(out, gdi::BitmapInfoHeader{.size = uint32_t(gdi::kInfoHeaderSize),
                                            .width = width,
                                            .height = height,
                                            .planes = 1,
                                            .bitCount = uint16_t(bitCount),
                                            .sizeImage = sizeImage});
    if (bitCount <= 8) {
        // The table is written at full length for the depth, with black for the missing entries,
        // so the pixels begin at the same place whatever the image uses. At 4 bits, a table of 5
        // colours is followed by 11 black ones.
        int n = 1 << bitCount;
        for (int i = 0; i < n; ++i) {
            QRgb c = i < colorTable.size() ? colorTable[i] : qRgb(0, 0, 0);
            uint8_t e[4] = {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
            append(out, e, 4);
        }
    }
    return out;
}

} // namespace

// Height and image size stay 0 because one descriptor serves the whole track, while the bands
// bring their own height and sizes. At 32 bits it is the bare 40-byte header, at 8 bits 40 + 1024
// bytes.
Bytes frameDescriptor(int width, int bitCount, const QList<QRgb>& colorTable) {
    return bitmapHeader(width, 0, bitCount, 0, colorTable);
}

// Returns the rows top to top + height - 1, which must exist in the image, in bottom-up order.
// With height 3, row top lands in the last third of the result and row top + 2 at its start.
Bytes dibRows(const QImage& source, int top, int height, int bitCount) {
    // Up to 8 bits the source is taken as it is, so it must already be Indexed8. Converting here
    // could build a different colour table from the one in the descriptor.
    QImage img = source.format() == QImage::Format_RGB32 || bitCount <= 8
                     ? source
                     : source.convertToFormat(QImage::Format_RGB32);
    size_t rb = rowBytes(img.width(), bitCount);
    Bytes out(rb * size_t(height), 0);
    for (int r = 0; r < height; ++r)
        putRow(out.data() + rb * size_t(height - 1 - r), img, top + r, bitCount);
    return out;
}

Bytes packedBitmap(const QImage& source, int bitCount) {
    // The conversion comes first because the header needs the final colour table, and the rows
    // must hold indices into that same table.
    QImage img = forBitCount(source, bitCount);
    size_t rb = rowBytes(img.width(), bitCount);
    Bytes out = bitmapHeader(img.width(), img.height(), bitCount, uint32_t(rb * size_t(img.height())),
                             img.colorTable());
    append(out, dibRows(img, 0, img.height(), bitCount));
    return out;
}

Bytes frameTrackSection(const FrameTrackRecipe& recipe) {
    return frameTrackSectionFor(FrameLayout::V30, recipe);
}

namespace {

// A shape of the oldest layout: one bitmap, magenta where the cursor is transparent.
Bytes magentaShape(const Shape& s) {
    QImage image = makeBitmap(s.image.data(), s.image.size());
    QImage mask = makeBitmap(s.mask.data(), s.mask.size());
    // An unreadable image gives no bytes, and frameTrackSectionFor then stores the shape with a
    // length of 0.
    if (image.isNull()) return {};
    QImage keyed = image.convertToFormat(QImage::Format_RGB32);
    // The loop covers the picture's rows, so of a mask twice as high only the upper half, the AND
    // mask, is looked at. White there means transparent. Pixels beyond the mask keep their colour.
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x)
            if (!mask.isNull() && y < mask.height() && x < mask.width() &&
                (mask.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                keyed.setPixel(x, y, qRgb(255, 0, 255));
    // At 24 bits there is no colour table, so the key colour is stored exactly and can't be
    // shifted to a near match.
    return packedBitmap(keyed, 24);
}

// The record layout of a section layout (1.1 stores the records of 1.0; 1.3 and later those of the
// current layout).
RecordLayout recordLayoutOf(FrameLayout layout) {
    switch (layout) {
    case FrameLayout::Below095: return RecordLayout::Below095;
    case FrameLayout::V095: return RecordLayout::V095;
    case FrameLayout::V10:
    case FrameLayout::V11: return RecordLayout::V10;
    case FrameLayout::V12: return RecordLayout::V12;
    case FrameLayout::V125: return RecordLayout::V125;
    default: return RecordLayout::Current;
    }
}

} // namespace

Bytes frameTrackSectionFor(FrameLayout layout, const FrameTrackRecipe& recipe) {
    using F = FrameLayout;
    FrameTrackHeader h = recipe.header;
    // With the flag off, the count in the recipe's header is written as it stands, even if it
    // differs from the number of frames.
    if (recipe.frameCountFromFrames) h.frameCount = int32_t(recipe.frames.size());
    // The older headers are the first 60, 64 or 76 bytes of the current 80, so the same structure
    // is filled in and cut to the length of the layout.
    size_t headerBytes = layout == F::Below095 ? 60
                         : (layout == F::V095 || layout == F::V10 || layout == F::V11 || layout == F::V12)
                             ? 64
                         : layout == F::V125 ? 76
                                             : 80;
    // The flag is set from what will really be written, whatever the recipe's header says: a logo
    // needs the 80-byte header and a logo in the recipe. A set flag without the logo block would
    // make a reader take the descriptor for a logo.
    h.hasLogo = headerBytes == 80 && recipe.logo ? 1 : 0;
    if (headerBytes < 76) h.scaleCursor = 0, h.scaleX = 0, h.scaleY = 0;
    Bytes out;
    auto hb = h.toBytes();
    append(out, hb.data(), headerBytes);
    if (h.hasLogo) {
        const LogoRecord& l = *recipe.logo;
        // The bitmap with its length sits at a different place in the different layouts, so the
        // cases below call this where it belongs.
        auto bitmap = [&] {
            appendU32(out, uint32_t(recipe.logoImage.size()));
            append(out, recipe.logoImage);
        };
        // Version 1.3 has the bitmap alone, and 1.4 puts the corner before it. 1.5 adds 50 bytes
        // of link after the bitmap, and 1.55 to 1.6 put a zero number between the two. From 1.7
        // on, the record's fields come first and the bitmap last.
        switch (layout) {
        case F::V30:
            appendFields(out, l, LogoRecordLayout::LinkAndMail);
            bitmap();
            break;
        case F::V13: bitmap(); break;
        case F::V14:
            appendU32(out, uint32_t(l.corner));
            bitmap();
            break;
        case F::V15:
            appendU32(out, uint32_t(l.corner));
            bitmap();
            append(out, l.link, 50);
            break;
        case F::V155To16:
            appendU32(out, uint32_t(l.corner));
            bitmap();
            appendU32(out, 0);
            append(out, l.link, 50);
            break;
        default: // 1.7 and 1.8
            appendFields(out, l, LogoRecordLayout::Link);
            bitmap();
            break;
        }
    }
    if (layout == F::Below095 || layout == F::V095 || layout == F::V10) {
        // imageSize bytes without a length: the descriptor, then room for the pixels.
        Bytes block = recipe.descriptor;
        // The block takes its size from the header's imageSize, and the larger of the two values
        // is used so that a long descriptor isn't cut. A 100 x 50 track at 32 bits has imageSize
        // 40 + 400 * 50 = 20040: the 40-byte descriptor and 20000 zeros.
        block.resize(size_t(std::max<int32_t>(h.imageSize, int32_t(block.size()))), 0);
        append(out, block);
    } else {
        appendU32(out, uint32_t(recipe.descriptor.size()));
        append(out, recipe.descriptor);
    }
    appendU32(out, uint32_t(recipe.shapes.size()));
    for (const Shape& s : recipe.shapes) {
        appendU32(out, 1);
        appendU32(out, s.key);
        // This layout has no separate mask, so transparency has to go into the single bitmap.
        if (layout == F::Below095) {
            Bytes keyed = magentaShape(s);
            appendU32(out, uint32_t(keyed.size()));
            append(out, keyed);
            continue;
        }
        appendU32(out, uint32_t(s.image.size()));
        append(out, s.image);
        appendU32(out, uint32_t(s.mask.size()));
        append(out, s.mask);
    }
    const BandHeaderLayout bandLayout =
        headerBytes < 76 ? BandHeaderLayout::WithPresent : BandHeaderLayout::Plain;
    const RecordLayout recordLayout = recordLayoutOf(layout);
    for (const Frame& f : recipe.frames) {
        StoredFrameRecord r;
        // A count or size given in the recipe wins over the computed one, here and in the band
        // headers below.
        r.bandCount = f.bandCount ? *f.bandCount : uint32_t(f.bands.size());
        r.duration = f.duration;
        r.cursor = f.cursor;
        r.keyBase = f.keyBase;
        r.event = f.event;
        r.eventParam = f.eventParam;
        r.pause = f.pause;
        r.endMark = f.endMark;
        appendFields(out, r, recordLayout);
        for (const Band& b : f.bands) {
            // A band brings either a finished stream or raw rows to be packed here. With a
            // finished stream, pixels is normally empty, so pixelSize must be set too, or the
            // header would give an unpacked size of 0.
            Bytes stream = b.packed ? *b.packed : zlibStream(b.pixels.data(), b.pixels.size());
            StoredBandHeader h;
            h.present = b.absent ? 0 : 1;
            h.top = b.top;
            h.packedSize = b.packedSize ? *b.packedSize : uint32_t(stream.size());
            h.pixelSize = b.pixelSize ? *b.pixelSize : uint32_t(b.pixels.size());
            h.height = b.height;
            appendFields(out, h, bandLayout);
            // An absent band is a header alone where the header can say so. With the plain header
            // the stream is written in any case, since nothing there tells a reader to expect
            // none.
            if (!b.absent || bandLayout == BandHeaderLayout::Plain) append(out, stream);
        }
    }
    return out;
}

// Returns (first row, count) pairs in ascending order. Both images must have the same size and
// format, because the rows of before are read with the measures of after. If rows 2, 3 and 5
// differ, the result is (2, 2) and (5, 1); equal images give an empty list.
std::vector<std::pair<int, int>> changedRowRuns(const QImage& before, const QImage& after) {
    std::vector<std::pair<int, int>> runs;
    int h = after.height();
    size_t bytes = size_t(after.bytesPerLine());
    int start = -1;
    // The extra step at y == h counts as unchanged and closes a run that reaches the last row.
    for (int y = 0; y <= h; ++y) {
        bool changed = y < h && std::memcmp(before.constScanLine(y), after.constScanLine(y), bytes) != 0;
        if (changed && start < 0) start = y;
        if (!changed && start >= 0) {
            runs.emplace_back(start, y - start);
            start = -1;
        }
    }
    return runs;
}

// The first picture sets the size of the track, and the others must match it. Frames without a
// duration of their own get 100. No pictures give a recipe without frames.
FrameTrackRecipe frameTrackFromImages(const std::vector<QImage>& images, int bitCount,
                                      const std::vector<int32_t>& durations, int level) {
    FrameTrackRecipe recipe;
    if (images.empty()) return recipe;
    int w = images[0].width(), h = images[0].height();
    std::vector<QImage> frames;
    QList<QRgb> table;
    if (bitCount <= 8) {
        // One colour table for the whole track, from the first picture.
        QImage first = forBitCount(images[0], bitCount);
        table = first.colorTable();
        // With a shared table an index means the same colour in every frame. Tables per picture
        // would break both the comparison of rows and the single descriptor.
        for (const QImage& img : images)
            frames.push_back(
                img.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither));
    } else {
        for (const QImage& img : images)
            frames.push_back(img.convertToFormat(QImage::Format_RGB32));
    }
    FrameTrackHeader& hd = recipe.header;
    size_t rb = rowBytes(w, bitCount);
    hd.imageSize = int32_t(40 + rb * size_t(h));
    hd.recordedRect = {0, 0, w, h};
    hd.viewRect = hd.recordedRect;
    hd.canvasWidth = w;
    hd.canvasHeight = h;
    hd.bitsPerPixel = bitCount;
    recipe.descriptor = frameDescriptor(w, bitCount, table);
    for (size_t i = 0; i < frames.size(); ++i) {
        Frame f;
        f.duration = i < durations.size() ? durations[i] : 100;
        // The first frame has nothing before it and is one band over the full height. A frame
        // equal to its predecessor gets no bands but is still kept, because its duration counts.
        std::vector<std::pair<int, int>> runs =
            i == 0 ? std::vector<std::pair<int, int>>{{0, h}} : changedRowRuns(frames[i - 1], frames[i]);
        for (auto [top, height] : runs) {
            Band b;
            // The band header holds the position and height in 16 bits, so pictures can be at most
            // 65535 rows high.
            b.top = uint16_t(top);
            b.height = uint16_t(height);
            // Only the stream is kept: the raw rows of every band of a long movie would not fit.
            const Bytes pixels = dibRows(frames[i], top, height, bitCount);
            b.packed = zlibStream(pixels.data(), pixels.size(), level);
            b.pixelSize = uint32_t(pixels.size());
            f.bands.push_back(std::move(b));
        }
        recipe.frames.push_back(std::move(f));
    }
    return recipe;
}

bool MovieStream::open(const QString& path, const MovieRecipe& movie, const FrameTrackRecipe& track) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    FrameTrackRecipe head = track;
    // Works on a copy, without frames: the section then ends after the shapes, exactly where
    // addFrame goes on writing. The count comes out as 0 until finish replaces it.
    head.frames.clear();
    head.frameCountFromFrames = true;
    MovieRecipe recipe = movie;
    recipe.frames = frameTrackSectionFor(FrameLayout::V30, head);
    Bytes start = movieBytes(recipe);
    // The frame count is the third field of the track header, which begins the last section.
    m_frameCountAt = qint64(start.size() - recipe.frames.size()) + 8;
    m_frames = 0;
    m_ok = m_file.write(reinterpret_cast<const char*>(start.data()), qint64(start.size())) ==
           qint64(start.size());
    m_rows = track.header.canvasHeight;
    return m_ok;
}

bool MovieStream::addFrame(const Frame& f) {
    if (!m_ok) return false;
    // Builds a whole section around the single frame and cuts off its front, so streamed frames
    // have the same format as those built in memory. This recipe must stay without logo,
    // descriptor and shapes: the prefix counts just the header and two zero lengths.
    FrameTrackRecipe one;
    one.frames.push_back(f);
    Bytes section = frameTrackSectionFor(FrameLayout::V30, one);
    // Without header, descriptor and shapes: the record and its bands.
    const size_t prefix = FrameTrackHeader::kSize + 4 + 4;
    // A short write clears m_ok. Later frames are then refused and finish reports the failure, so
    // a caller may check at the end alone.
    m_ok = m_file.write(reinterpret_cast<const char*>(section.data() + prefix),
                        qint64(section.size() - prefix)) == qint64(section.size() - prefix);
    if (m_ok) ++m_frames;
    return m_ok;
}

bool MovieStream::addPicture(const QImage& picture, int32_t duration, const CursorSample& cursor,
                             int32_t event) {
    // Comparison and rows both work on 32-bit pixels, so the track given to open must be a 32-bit
    // one of the picture's size, as trackOfPictures makes it.
    QImage img = picture.convertToFormat(QImage::Format_RGB32);
    Frame f;
    f.duration = duration;
    f.cursor = cursor;
    f.event = event;
    std::vector<std::pair<int, int>> runs = m_previous.isNull()
                                                ? std::vector<std::pair<int, int>>{{0, img.height()}}
                                                : changedRowRuns(m_previous, img);
    for (auto [top, height] : runs) {
        Band b;
        b.top = uint16_t(top);
        b.height = uint16_t(height);
        const Bytes pixels = dibRows(img, top, height, 32);
        b.packed = zlibStream(pixels.data(), pixels.size());
        b.pixelSize = uint32_t(pixels.size());
        f.bands.push_back(std::move(b));
    }
    // Kept for the comparison with the next picture. QImage shares its data, so this doesn't copy
    // the pixels.
    m_previous = img;
    return addFrame(f);
}

bool MovieStream::finish() {
    if (!m_ok) {
        m_file.close();
        return false;
    }
    uint8_t count[4];
    put32(count, uint32_t(m_frames));
    // Overwrites the 4 bytes in place, and the rest of the file stays as it is. After an earlier
    // failure this step is skipped and the count remains 0.
    m_ok = m_file.seek(m_frameCountAt) && m_file.write(reinterpret_cast<const char*>(count), 4) == 4;
    m_file.close();
    // The error is checked after closing because buffered data may reach the disk only then.
    return m_ok && m_file.error() == QFileDevice::NoError;
}

FrameTrackRecipe trackOfPictures(int width, int height) {
    FrameTrackRecipe recipe;
    FrameTrackHeader& hd = recipe.header;
    // The 40-byte information header plus the pixels of one full picture: 640 x 480 gives 40 +
    // 2560 * 480 = 1228840.
    hd.imageSize = int32_t(40 + rowBytes(width, 32) * size_t(height));
    hd.recordedRect = {0, 0, width, height};
    hd.viewRect = hd.recordedRect;
    hd.canvasWidth = width;
    hd.canvasHeight = height;
    hd.bitsPerPixel = 32;
    recipe.descriptor = frameDescriptor(width, 32);
    return recipe;
}

Bytes movieBytes(const MovieRecipe& recipe) {
    Bytes out = headerBytes(recipe.header);
    // A ready-made block is written unchanged for any version. Otherwise the copy is made from the
    // header itself, and only from version 1.5 on.
    if (recipe.headerCopyBlock) {
        append(out, *recipe.headerCopyBlock);
    } else if (recipe.headerCopy && recipe.header.version() >= 1.5) {
        append(out, compressedBlock(headerBytes(recipe.header)));
    }
    append(out, recipe.captions);
    append(out, recipe.sound);
    // The track must remain the last section: MovieStream finds the frame count by counting back
    // from the end and appends its frames there.
    append(out, recipe.frames);
    return out;
}

// Has a fixed length of 20 bytes, so it can be found from the end of a file.
Bytes trailer(uint32_t offset) {
    Bytes out;
    appendU32(out, offset);
    for (int i = 0; i < 16; ++i)
        out.push_back('z');
    return out;
}

Bytes selfRunning(const Bytes& program, const Bytes& movie) {
    Bytes out = program;
    append(out, movie);
    // The offset is where the movie begins, which is the length of the program. With 1000 bytes of
    // program and 500 of movie it is 1000, and the file has 1520 bytes.
    append(out, trailer(uint32_t(program.size())));
    return out;
}

bool writeFile(const QString& path, const Bytes& bytes, bool executable) {
    QFile f(path);
    // Opening empties an existing file, so its old content is gone even when the write fails
    // afterwards.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    f.close();
    if (executable) ::chmod(QFile::encodeName(path).constData(), 0755);
    return true;
}

// An empty result stands for an empty file as well as for one that can't be opened.
Bytes readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

} // namespace zp::writer
