/*
 * Loads, draws and saves a caption that shows either an icon or a bitmap, with m_imageKind
 * choosing the path throughout. Loading fills m_icon, or m_picture and m_pictureMask. For a
 * bitmap, draw renders these with the text into m_image and m_mask while m_dirty is set and then
 * composes that pair onto the target; an icon skips the pair and is drawn straight from m_icon.
 * save writes the loaded pictures, while saveImages writes the rendered pair and so has pixels to
 * give only after a draw has made or adopted it.
 */
#include "captions/image_caption.h"

#include "captions/caption_drawing.h"
#include "captions/caption_layer.h"
#include "captions/caption_records.h"
#include "captions/picture_blob.h"
#include "movie/bitmap_utils.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/font.h"
#include "platform/gdi/text.h"
#include "platform/program_exit.h"
#include "platform/shell.h"
#include "platform/ui_sink.h"

namespace zp {

namespace {

// A picture stretched (pixels kept, never merged) into a colour bitmap of w x h; a monochrome
// picture's 0 bits become black and its 1 bits white.
QImage stretchedTo(const QImage& picture, int w, int h) {
    QImage out = gdi::createBitmap(w, h);
    if (out.isNull() || picture.isNull()) return QImage();
    gdi::DeviceContext to(&out);
    to.setStretchMode(gdi::COLORONCOLOR);
    gdi::DeviceContext from(const_cast<QImage*>(&picture));
    gdi::stretchBlt(to, 0, 0, w, h, &from, 0, 0, picture.width(), picture.height(), gdi::SRCCOPY);
    return out;
}

// Every pixel of a colour bitmap ORed with the mask's (both of one size).
void orPixels(QImage& image, const QImage& mask) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        // The top byte is forced to FF, so the result is opaque whatever the two top bytes held:
        // 0x00102030 ORed with 0x00FFFFFF gives 0xFFFFFFFF.
        for (int x = 0; x < image.width(); ++x)
            row[x] |= m[x] | 0xFF000000u;
    }
}

} // namespace

ImageCaption::ImageCaption() = default;

ImageCaption::ImageCaption(const RectL& rect) : Caption(rect) {}

// The pictures outlive the caption on the layer's image-handle list, which the layer's Clear
// empties.
ImageCaption::~ImageCaption() {
    // Of the icon only the colour bitmap is handed over. QImage shares its pixels, so the list
    // gets them without a copy.
    if (m_icon) CaptionLayer::handOverImage({true, m_icon->color});
    for (const QImage* picture : {&m_iconColor, &m_picture, &m_pictureMask})
        if (!picture->isNull()) CaptionLayer::handOverImage({false, *picture});
}

// The old icon is dropped first and the new one is assigned only when complete, so after a failure
// m_icon is null and drawIcon draws nothing.
bool ImageCaption::createIcon(int32_t fIcon, uint32_t xHotspot, uint32_t yHotspot, const QImage& monoMask,
                              const QImage& color) {
    m_icon.reset();
    if (monoMask.isNull() || color.isNull()) return false;
    for (const QImage* p : {&monoMask, &color})
        if (p->width() > kMaxIconSide || p->height() > kMaxIconSide) return false;
    auto icon = std::make_shared<Icon>();
    icon->fIcon = fIcon;
    icon->xHotspot = xHotspot;
    icon->yHotspot = yHotspot;
    icon->mask = monoMask;
    icon->color = color;
    // The 32 x 32 copies are made once here, so an unzoomed draw is two plain blits; in a 16 x 16
    // icon each pixel is doubled both ways. The stored sizes stay in mask and color for save.
    icon->andMask32 = stretchedTo(monoMask, kIconSize, kIconSize);
    icon->color32 = stretchedTo(color, kIconSize, kIconSize);
    if (icon->andMask32.isNull() || icon->color32.isNull()) return false;
    m_icon = std::move(icon);
    return true;
}

// Without a layer there is no budget and the picture is kept. A refused picture turns null, which
// the drawing code passes over. The charge is for the unpacked pixels: 100 x 100 at 32 bits a
// pixel counts 40000 bytes.
QImage ImageCaption::charged(QImage picture) {
    if (picture.isNull() || !m_layer) return picture;
    return m_layer->chargeStoredBytes(uint64_t(picture.sizeInBytes())) ? picture : QImage();
}

QImage ImageCaption::readPicture(MovieFile& file) {
    std::vector<uint8_t> memory;
    const PictureBlob r = readPictureBlob(file, memory);
    if (r == PictureBlob::Damaged) {
        showMessage(MessageOwner::Main, MB_OK | MB_ICONERROR, kMessageCaption, "Zlib Uncompression Error");
        exitProgram(kFailureExitStatus);
        // Should exitProgram come back, the caller goes on with a null picture.
        return QImage();
    }
    // An empty picture is no error here: it yields null without a message.
    if (r != PictureBlob::Ok || memory.empty()) return QImage();
    return makeBitmap(memory);
}

// The reads follow the order in which save writes the fields, so a change to one needs the same
// change in the other. Kinds other than 0 and 1 read nothing after the kind number.
void ImageCaption::readKindFields(MovieFile& file, bool iconSize) {
    m_imageKind = file.i32();
    if (m_imageKind == 0) {
        // The icon header: flag, hotspot, and two handle slots whose stored values mean nothing.
        uint8_t stored[storedSize<IconHeader>()] = {};
        file.read(stored, sizeof stored);
        const IconHeader header = readFields<IconHeader>(stored, sizeof stored);
        // Both pictures are read before either is judged, because the second lies behind the first
        // in the file and later reads must start after both.
        const QImage mask = readPicture(file);
        const QImage color = readPicture(file);
        const QImage mono = mask.isNull() ? QImage() : monochromeCopy(mask);
        const uint64_t bytes = uint64_t(mono.sizeInBytes()) + uint64_t(color.sizeInBytes());
        // Mask and colours are charged as one sum, so the budget takes both or neither, and
        // nothing is charged when one of them is missing.
        if (!mono.isNull() && !color.isNull() && (!m_layer || m_layer->chargeStoredBytes(bytes)))
            createIcon(header.icon, header.xHotspot, header.yHotspot, mono, color);
        // The size is set even when no icon could be made.
        if (iconSize) m_imageSize = {kIconSize, kIconSize};
    } else if (m_imageKind == 1) {
        m_picture = charged(readPicture(file));
        m_hasMask = file.i32();
        // The mask is in the file only when the flag before it is not zero.
        if (m_hasMask) m_pictureMask = charged(readPicture(file));
        m_originalSize = file.i32();
        m_imageTag = file.i32();
        m_imageSize.cx = file.i32();
        m_imageSize.cy = file.i32();
    }
}

int ImageCaption::load(MovieFile& file, const uint8_t* record) {
    Caption::load(file, record);
    readKindFields(file, true);
    return 1;
}

int ImageCaption::loadShort(MovieFile& file, const uint8_t* record) {
    Caption::loadShort(file, record);
    readKindFields(file, false);
    return 1;
}

// A null dc still adopts the stored images and brings the accounting up to date, but renders and
// draws nothing, and m_dirty is left as it is.
void ImageCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    // A stored mask covers where it is white; this caption's masks are white where the picture is
    // transparent.
    const bool hadMask = m_mask != nullptr;
    adoptStoredImages();
    // hadMask was taken before the adoption, so the inversion happens once, on the draw that
    // brings the mask in; repeating it on the next draw would swap covered and transparent again.
    // White 0xFFFFFF becomes black 0x000000. A dirty caption is left out because its pair is
    // rendered anew from the pictures.
    if (!hadMask && m_mask && !m_mask->isNull() && !m_dirty) m_mask->invertPixels(QImage::InvertRgb);
    accountBitmaps();
    if (!dc) return;
    if (m_dirty) {
        if (m_imageKind == 1 && createRenderedBitmaps(*dc)) {
            gdi::DeviceContext imageDC(m_image.get()), maskDC(m_mask.get());
            // Both members point at objects of this block, so they are set back to null before it
            // ends; otherwise they would dangle.
            m_imageDC = &imageDC;
            m_maskDC = &maskDC;
            const int w = m_image->width(), h = m_image->height();
            auto place = [&](gdi::DeviceContext& to, const QImage& picture) {
                if (picture.isNull()) return;
                gdi::DeviceContext from(const_cast<QImage*>(&picture));
                // With a 100 x 50 picture and a 200 x 200 bitmap, a zero m_originalSize stretches
                // the picture over all of it, and any other value fills only the top left 100 x
                // 50.
                if (!m_originalSize)
                    gdi::stretchBlt(to, 0, 0, w, h, &from, 0, 0, m_imageSize.cx, m_imageSize.cy,
                                    gdi::SRCCOPY);
                else
                    gdi::bitBlt(to, 0, 0, m_imageSize.cx, m_imageSize.cy, &from, 0, 0, gdi::SRCCOPY);
            };
            place(imageDC, m_picture);
            place(maskDC, m_pictureMask);
            // The text goes into the image only, in the caption's font and colour.
            const QFont oldFont = imageDC.selectFont(gdi::createFontIndirect(m_font));
            // The text rectangle is in movie coordinates while the image starts at the top left of
            // m_bounds, so the bounds' corner is subtracted: text at 50 in bounds starting at 40
            // lands at 10. Negating in 64 bits keeps INT32_MIN from overflowing.
            DeviceTextMeasure measure(imageDC);
            const RectL r = normalizedRect(
                offsetRect(getTextRect(measure), -int64_t(m_bounds.left), -int64_t(m_bounds.top)));
            QRect box = drawingRect(r);
            imageDC.setBkMode(gdi::TRANSPARENT);
            imageDC.setTextColor(m_textColor);
            gdi::drawText(imageDC, textBytes(m_text), box, kCaptionTextFormat);
            imageDC.selectFont(oldFont);
            m_imageDC = m_maskDC = nullptr;
        } else if (m_imageKind != 1) {
            // Only the bitmap kind uses the rendered pair, so for the others it is freed and the
            // caption counts as up to date.
            freeBitmaps();
            m_dirty = 0;
        }
    }
    if (m_imageKind == 0)
        drawIcon(*dc, destination);
    else if (m_imageKind == 1)
        drawBitmap(*dc, destination);
    // The rendered pair may have been made or freed since the first accounting, so it is done
    // again.
    accountBitmaps();
}

// The icon at its natural size with its own transparency (AND with the mask, XOR with the
// colours); zoomed, its colour bitmap stretched over the mapped bounds.
void ImageCaption::drawIcon(gdi::DeviceContext& dc, const RectL* destination) {
    if (!m_icon) return;
    if (!destination) {
        gdi::DeviceContext mask(&m_icon->andMask32), color(&m_icon->color32);
        // The AND must come before the XOR. Over a target of 0x102030, a black mask pixel clears
        // it to 0 and the XOR puts in the icon's colour; a white one keeps 0x102030, and a black
        // colour pixel then leaves it unchanged.
        gdi::bitBlt(dc, m_rect.left, m_rect.top, kIconSize, kIconSize, &mask, 0, 0, gdi::SRCAND);
        gdi::bitBlt(dc, m_rect.left, m_rect.top, kIconSize, kIconSize, &color, 0, 0, gdi::SRCINVERT);
        return;
    }
    // Taken at the first zoomed draw and kept for later ones; the destructor hands it over
    // together with the other pictures.
    if (m_iconColor.isNull()) m_iconColor = m_icon->color32;
    const RectL& D = *destination;
    const RectL& B = m_bounds;
    const ZoomScale s = zoomScale(D, movieArea());
    // With a scale of 2, bounds starting at 10 and a destination starting at 5, x is 5 + 20 = 25.
    // The sum is made in 64 bits because two 32-bit values can exceed the range.
    const int64_t x = int64_t(D.left) + truncToInt32(s.sx * B.left);
    const int64_t y = int64_t(D.top) + truncToInt32(s.sy * B.top);
    const int32_t w = truncToInt32(s.sx * double(B.width())), h = truncToInt32(s.sy * double(B.height()));
    // A position outside 32 bits would wrap in the casts below and land elsewhere, so nothing is
    // drawn.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
    gdi::DeviceContext color(&m_iconColor);
    gdi::stretchBlt(dc, int(x), int(y), w, h, &color, 0, 0, kIconSize, kIconSize, gdi::SRCCOPY);
}

// Opaque without a mask; with one the target keeps its pixels where the mask is white.
void ImageCaption::drawBitmap(gdi::DeviceContext& dc, const RectL* destination) {
    if (!m_image || !m_mask || m_image->isNull() || m_mask->isNull()) return;
    const RectL& B = m_bounds;
    QImage* image = m_image.get();
    QImage* mask = m_mask.get();
    QPoint at(B.left, B.top);
    if (destination) {
        // The zoomed copies come with their own position in at, and width and height are then
        // taken from the copy. When they cannot be had, nothing is drawn.
        if (!scaledCopiesFor(dc, *destination, &at)) return;
        image = &m_scaledImage;
        mask = &m_scaledMask;
    } else if (B.width() <= 0 || B.height() <= 0) {
        return;
    }
    gdi::DeviceContext imageDC(image), maskDC(mask);
    const int w = image->width(), h = image->height();
    if (!m_hasMask) {
        gdi::bitBlt(dc, at.x(), at.y(), w, h, &imageDC, 0, 0, gdi::SRCCOPY);
        return;
    }
    // The three steps need no second buffer and put no demand on the picture's colours under the
    // transparent parts. With target 0x0F and image 0x35 the first XOR gives 0x3A. A white mask
    // keeps that and the second XOR returns 0x0F; a black mask makes it 0 and the second XOR gives
    // 0x35.
    gdi::bitBlt(dc, at.x(), at.y(), w, h, &imageDC, 0, 0, gdi::SRCINVERT);
    gdi::bitBlt(dc, at.x(), at.y(), w, h, &maskDC, 0, 0, gdi::SRCAND);
    gdi::bitBlt(dc, at.x(), at.y(), w, h, &imageDC, 0, 0, gdi::SRCINVERT);
}

void ImageCaption::save(std::vector<uint8_t>& file) {
    Caption::save(file);
    appendLe32(file, uint32_t(m_imageKind));
    if (m_imageKind == 0) {
        IconHeader header;
        // Without an icon the header gets the defaults of Icon and two empty pictures follow, so
        // the layout stays the same.
        header.icon = m_icon ? m_icon->fIcon : 1;
        header.xHotspot = m_icon ? m_icon->xHotspot : 0;
        header.yHotspot = m_icon ? m_icon->yHotspot : 0;
        appendFields(file, header);
        appendPictureBlob(file, m_icon ? bitmapToPacked(m_icon->mask) : std::vector<uint8_t>());
        appendPictureBlob(file, m_icon ? bitmapToPacked(m_icon->color) : std::vector<uint8_t>());
    } else if (m_imageKind == 1) {
        // The loaded picture is written, not the rendered m_image, so stretching and text are not
        // baked in by saving.
        appendPictureBlob(file, bitmapToPacked(m_picture));
        appendLe32(file, uint32_t(m_hasMask));
        if (m_hasMask) appendPictureBlob(file, bitmapToPacked(m_pictureMask));
        appendLe32(file, uint32_t(m_originalSize));
        appendLe32(file, uint32_t(m_imageTag));
        appendLe32(file, uint32_t(m_imageSize.cx));
        appendLe32(file, uint32_t(m_imageSize.cy));
    }
}

void ImageCaption::saveImages(std::vector<uint8_t>& file) {
    // An icon has no rendered pair and takes this way too, as does a bitmap not rendered yet.
    if (m_imageKind != 1 || !m_image || !m_mask || m_image->isNull() || m_mask->isNull()) {
        writeImagesBlock(file, nullptr, nullptr);
        return;
    }
    // orPixels reads whole 32-bit pixels, so both images are brought to a 32-bit format first.
    QImage image = m_image->convertToFormat(QImage::Format_RGB32);
    QImage mask(image.size(), QImage::Format_RGB32);
    if (!m_hasMask) {
        // Without a mask the picture covers its whole area, which is white in the block's mask.
        mask.fill(0xFFFFFFFFu);
    } else {
        // The block's image is painted on white, its mask white where the picture covers.
        const QImage own = m_mask->convertToFormat(QImage::Format_RGB32);
        // Transparent pixels are white in own and turn the image white; covered ones are black
        // there and leave the image's colour as it was.
        orPixels(image, own);
        mask = own;
        // Undoes the polarity change that draw makes on adopting a stored mask, so a saved block
        // loads back the same way.
        mask.invertPixels(QImage::InvertRgb);
    }
    writeImagesBlock(file, &image, &mask);
}

} // namespace zp
