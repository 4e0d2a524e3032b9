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
        for (int x = 0; x < image.width(); ++x)
            row[x] |= m[x] | 0xFF000000u;
    }
}

} // namespace

CImageCaption::CImageCaption() = default;

CImageCaption::CImageCaption(const RectL& rect) : CCaption(rect) {}

// The pictures outlive the caption on the layer's image-handle list, which the layer's Clear
// empties.
CImageCaption::~CImageCaption() {
    if (m_hIcon) CaptionLayer::HandOverImage({true, m_hIcon->color});
    for (const QImage* picture : {&m_bmpIconColor, &m_bmpImage, &m_bmpImageMask})
        if (!picture->isNull()) CaptionLayer::HandOverImage({false, *picture});
}

bool CImageCaption::CreateIcon(int32_t fIcon, uint32_t xHotspot, uint32_t yHotspot, const QImage& monoMask,
                               const QImage& color) {
    m_hIcon.reset();
    if (monoMask.isNull() || color.isNull()) return false;
    for (const QImage* p : {&monoMask, &color})
        if (p->width() > kMaxIconSide || p->height() > kMaxIconSide) return false;
    auto icon = std::make_shared<Icon>();
    icon->fIcon = fIcon;
    icon->xHotspot = xHotspot;
    icon->yHotspot = yHotspot;
    icon->mask = monoMask;
    icon->color = color;
    icon->andMask32 = stretchedTo(monoMask, kIconSize, kIconSize);
    icon->color32 = stretchedTo(color, kIconSize, kIconSize);
    if (icon->andMask32.isNull() || icon->color32.isNull()) return false;
    m_hIcon = std::move(icon);
    return true;
}

QImage CImageCaption::Charged(QImage picture) {
    if (picture.isNull() || !m_pLayer) return picture;
    return m_pLayer->ChargeStoredBytes(uint64_t(picture.sizeInBytes())) ? picture : QImage();
}

QImage CImageCaption::ReadPicture(MovieFile& file) {
    std::vector<uint8_t> memory;
    const PictureBlob r = readPictureBlob(file, memory);
    if (r == PictureBlob::Damaged) {
        showMessage(MessageOwner::Main, MB_OK | MB_ICONERROR, kMessageCaption, "Zlib Uncompression Error");
        exitProgram(kFailureExitStatus);
        return QImage();
    }
    if (r != PictureBlob::Ok || memory.empty()) return QImage();
    return makeBitmap(memory);
}

void CImageCaption::ReadFields(MovieFile& file, bool iconSize) {
    m_nImageKind = file.i32();
    if (m_nImageKind == 0) {
        // The icon header: flag, hotspot, and two handle slots whose stored values mean nothing.
        uint8_t stored[storedSize<IconHeader>()] = {};
        file.read(stored, sizeof stored);
        const IconHeader header = readFields<IconHeader>(stored, sizeof stored);
        const QImage mask = ReadPicture(file);
        const QImage color = ReadPicture(file);
        const QImage mono = mask.isNull() ? QImage() : monochromeCopy(mask);
        const uint64_t bytes = uint64_t(mono.sizeInBytes()) + uint64_t(color.sizeInBytes());
        if (!mono.isNull() && !color.isNull() && (!m_pLayer || m_pLayer->ChargeStoredBytes(bytes)))
            CreateIcon(header.icon, header.xHotspot, header.yHotspot, mono, color);
        if (iconSize) m_sizeImage = {kIconSize, kIconSize};
    } else if (m_nImageKind == 1) {
        m_bmpImage = Charged(ReadPicture(file));
        m_bHasMask = file.i32();
        if (m_bHasMask) m_bmpImageMask = Charged(ReadPicture(file));
        m_bOriginalSize = file.i32();
        m_nImageTag = file.i32();
        m_sizeImage.cx = file.i32();
        m_sizeImage.cy = file.i32();
    }
}

int CImageCaption::Load(MovieFile& file, const uint8_t* record) {
    CCaption::Load(file, record);
    ReadFields(file, true);
    return 1;
}

int CImageCaption::LoadShort(MovieFile& file, const uint8_t* record) {
    CCaption::LoadShort(file, record);
    ReadFields(file, false);
    return 1;
}

void CImageCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    // A stored mask covers where it is white; this caption's masks are white where the picture is
    // transparent.
    const bool hadMask = m_pMaskBitmap != nullptr;
    AdoptStoredImages();
    if (!hadMask && m_pMaskBitmap && !m_pMaskBitmap->isNull() && !m_bDirty)
        m_pMaskBitmap->invertPixels(QImage::InvertRgb);
    AccountBitmaps();
    if (!dc) return;
    if (m_bDirty) {
        if (m_nImageKind == 1 && CreateRenderedBitmaps(*dc)) {
            gdi::DeviceContext imageDC(m_pImageBitmap.get()), maskDC(m_pMaskBitmap.get());
            m_pImageDC = &imageDC;
            m_pMaskDC = &maskDC;
            const int w = m_pImageBitmap->width(), h = m_pImageBitmap->height();
            auto place = [&](gdi::DeviceContext& to, const QImage& picture) {
                if (picture.isNull()) return;
                gdi::DeviceContext from(const_cast<QImage*>(&picture));
                if (!m_bOriginalSize)
                    gdi::stretchBlt(to, 0, 0, w, h, &from, 0, 0, m_sizeImage.cx, m_sizeImage.cy,
                                    gdi::SRCCOPY);
                else
                    gdi::bitBlt(to, 0, 0, m_sizeImage.cx, m_sizeImage.cy, &from, 0, 0, gdi::SRCCOPY);
            };
            place(imageDC, m_bmpImage);
            place(maskDC, m_bmpImageMask);
            // The text goes into the image only, in the caption's font and colour.
            const QFont oldFont = imageDC.selectFont(gdi::createFontIndirect(m_logFont));
            DeviceTextMeasure measure(imageDC);
            const RectL r = normalizedRect(
                offsetRect(GetTextRect(measure), -int64_t(m_rectBounds.left), -int64_t(m_rectBounds.top)));
            QRect box = drawingRect(r);
            imageDC.setBkMode(gdi::TRANSPARENT);
            imageDC.setTextColor(m_crText);
            gdi::drawText(imageDC, textBytes(m_strText), box, kCaptionTextFormat);
            imageDC.selectFont(oldFont);
            m_pImageDC = m_pMaskDC = nullptr;
        } else if (m_nImageKind != 1) {
            FreeBitmaps();
            m_bDirty = 0;
        }
    }
    if (m_nImageKind == 0)
        DrawIcon(*dc, destination);
    else if (m_nImageKind == 1)
        DrawBitmap(*dc, destination);
    AccountBitmaps();
}

// The icon at its natural size with its own transparency (AND with the mask, XOR with the
// colours); zoomed, its colour bitmap stretched over the mapped bounds.
void CImageCaption::DrawIcon(gdi::DeviceContext& dc, const RectL* destination) {
    if (!m_hIcon) return;
    if (!destination) {
        gdi::DeviceContext mask(&m_hIcon->andMask32), color(&m_hIcon->color32);
        gdi::bitBlt(dc, m_rect.left, m_rect.top, kIconSize, kIconSize, &mask, 0, 0, gdi::SRCAND);
        gdi::bitBlt(dc, m_rect.left, m_rect.top, kIconSize, kIconSize, &color, 0, 0, gdi::SRCINVERT);
        return;
    }
    if (m_bmpIconColor.isNull()) m_bmpIconColor = m_hIcon->color32;
    const RectL& D = *destination;
    const RectL& B = m_rectBounds;
    const ZoomScale s = zoomScale(D, MovieArea());
    const int64_t x = int64_t(D.left) + truncToInt32(s.sx * B.left);
    const int64_t y = int64_t(D.top) + truncToInt32(s.sy * B.top);
    const int32_t w = truncToInt32(s.sx * double(B.width())), h = truncToInt32(s.sy * double(B.height()));
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
    gdi::DeviceContext color(&m_bmpIconColor);
    gdi::stretchBlt(dc, int(x), int(y), w, h, &color, 0, 0, kIconSize, kIconSize, gdi::SRCCOPY);
}

// Opaque without a mask; with one the target keeps its pixels where the mask is white.
void CImageCaption::DrawBitmap(gdi::DeviceContext& dc, const RectL* destination) {
    if (!m_pImageBitmap || !m_pMaskBitmap || m_pImageBitmap->isNull() || m_pMaskBitmap->isNull()) return;
    const RectL& B = m_rectBounds;
    QImage* image = m_pImageBitmap.get();
    QImage* mask = m_pMaskBitmap.get();
    QPoint at(B.left, B.top);
    if (destination) {
        if (!ScaledCopiesFor(dc, *destination, &at)) return;
        image = &m_bmpScaledImage;
        mask = &m_bmpScaledMask;
    } else if (B.width() <= 0 || B.height() <= 0) {
        return;
    }
    gdi::DeviceContext imageDC(image), maskDC(mask);
    const int w = image->width(), h = image->height();
    if (!m_bHasMask) {
        gdi::bitBlt(dc, at.x(), at.y(), w, h, &imageDC, 0, 0, gdi::SRCCOPY);
        return;
    }
    gdi::bitBlt(dc, at.x(), at.y(), w, h, &imageDC, 0, 0, gdi::SRCINVERT);
    gdi::bitBlt(dc, at.x(), at.y(), w, h, &maskDC, 0, 0, gdi::SRCAND);
    gdi::bitBlt(dc, at.x(), at.y(), w, h, &imageDC, 0, 0, gdi::SRCINVERT);
}

void CImageCaption::Save(std::vector<uint8_t>& file) {
    CCaption::Save(file);
    appendLe32(file, uint32_t(m_nImageKind));
    if (m_nImageKind == 0) {
        IconHeader header;
        header.icon = m_hIcon ? m_hIcon->fIcon : 1;
        header.xHotspot = m_hIcon ? m_hIcon->xHotspot : 0;
        header.yHotspot = m_hIcon ? m_hIcon->yHotspot : 0;
        appendFields(file, header);
        appendPictureBlob(file, m_hIcon ? bitmapToPacked(m_hIcon->mask) : std::vector<uint8_t>());
        appendPictureBlob(file, m_hIcon ? bitmapToPacked(m_hIcon->color) : std::vector<uint8_t>());
    } else if (m_nImageKind == 1) {
        appendPictureBlob(file, bitmapToPacked(m_bmpImage));
        appendLe32(file, uint32_t(m_bHasMask));
        if (m_bHasMask) appendPictureBlob(file, bitmapToPacked(m_bmpImageMask));
        appendLe32(file, uint32_t(m_bOriginalSize));
        appendLe32(file, uint32_t(m_nImageTag));
        appendLe32(file, uint32_t(m_sizeImage.cx));
        appendLe32(file, uint32_t(m_sizeImage.cy));
    }
}

void CImageCaption::SaveImages(std::vector<uint8_t>& file) {
    if (m_nImageKind != 1 || !m_pImageBitmap || !m_pMaskBitmap || m_pImageBitmap->isNull() ||
        m_pMaskBitmap->isNull()) {
        WriteImagesBlock(file, nullptr, nullptr);
        return;
    }
    QImage image = m_pImageBitmap->convertToFormat(QImage::Format_RGB32);
    QImage mask(image.size(), QImage::Format_RGB32);
    if (!m_bHasMask) {
        mask.fill(0xFFFFFFFFu);
    } else {
        // The block's image is painted on white, its mask white where the picture covers.
        const QImage own = m_pMaskBitmap->convertToFormat(QImage::Format_RGB32);
        orPixels(image, own);
        mask = own;
        mask.invertPixels(QImage::InvertRgb);
    }
    WriteImagesBlock(file, &image, &mask);
}

} // namespace zp
