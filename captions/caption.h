#pragma once
// CCaption: what every caption kind shares. The data members, the 180-byte record that every caption
// entry of a caption section begins with (and the 160-byte record of the oldest layout), the
// virtual operations, and the behaviour the kinds inherit.
//
// Texts are kept as the stored bytes (code page 949) and decoded only where they are shown.
// What the captions paint is also given as geometry (GetShape, GetDepthCopy, GetDepthGeometry,
// and the kinds' own geometry), so that it can be computed and checked without a device.
//
// Drawing styles. Rectangles, ellipses and arrows draw their figure straight onto the target on
// every Draw. The box kinds (types 3 to 9) render once into an image (the caption painted on
// white) and a mask (white where the caption covers the frame, black elsewhere), both as large as
// m_rectBounds, and every Draw blits them: the mask with SRCPAINT, then the image with SRCAND.
// Stored images of the movie (m_hImageDib, m_hMaskDib, in the same polarity) are adopted instead
// of rendering. Under a destination rectangle (a zoomed view) the image and mask are stretched
// once into scaled copies kept for that rectangle.
//
// Limits: the rendered image and mask are made only when m_rectBounds lies within +-2^30, holds
// at most RenderPixelLimit() pixels and the layer's pictures stay within its budget
// (CaptionLayer::kRenderedImageBudget); otherwise the caption shows nothing. A stored picture
// beyond the same limits is not adopted: the caption renders itself instead. Shapes are built
// within the coordinate window of caption_geometry.h.
//
// The moved copy of the depth effect (GetDepthCopy) is moved by the depth vector as the faces use
// it (kept in the corner's quadrant), so that the mask covers the faces whatever vector is stored.
#include "captions/caption_geometry.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/text.h"
#include "platform/geometry.h"

#include <QByteArray>
#include <QImage>
#include <QRegion>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {

class CaptionLayer;
class MovieFile;

// DrawText formats used by the captions.
using gdi::DT_CALCRECT;
using gdi::DT_CENTER;
using gdi::DT_EDITCONTROL;
using gdi::DT_NOPREFIX;
using gdi::DT_WORDBREAK;
// The format every caption text is laid out and drawn with.
constexpr uint32_t kCaptionTextFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// A font as movies store it: the 60 bytes of a LOGFONTA, kept field by field.
using gdi::LOGFONTA;

// Measures a caption text as DrawText with DT_CALCRECT does, in the font the caller has selected:
// the drawing layer implements it over its device context, the tests with fixed line heights.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The height of the text (stored bytes) laid out in the width of rect with the format.
    virtual int32_t TextHeight(const QByteArray& text, const RectL& rect, uint32_t format) const = 0;
};

class CCaption {
public:
    static constexpr size_t kRecordSize = 180;
    static constexpr size_t kShortRecordSize = 160;
    static constexpr COLORREF kDefaultShadowColor = 0x464646;

    CCaption();
    // The default caption with m_rect and m_rectBounds set to the rectangle (the layer passes the
    // m_rect of the record it has read).
    explicit CCaption(const RectL& rect);
    CCaption(const CCaption&) = delete;
    CCaption& operator=(const CCaption&) = delete;

    // The virtual operations; every kind declares its overrides in this order, so that the kinds
    // read side by side.
    virtual ~CCaption();
    // Deletes the rendered image and mask.
    virtual void FreeBitmaps();
    // Deletes the rendered and scaled bitmaps and marks the caption dirty; stored images survive.
    virtual void FreeCache();
    // The text rectangle, measured in the selected font; see caption.cpp.
    virtual RectL GetTextRect(const TextMeasure& dc);
    // Paints the depth faces and rebuilds m_rgnDepth (box kinds); the base does nothing.
    virtual void DrawDepth(gdi::DeviceContext* dc);
    virtual bool HitTestRect(const RectL& rect);
    // The handle (1..GetHandleCount) whose square holds the point, or 0.
    virtual int HitTestHandle(int32_t x, int32_t y) const;
    virtual PointL GetHandlePoint(int n) const;
    virtual int GetHandleCount() const;
    virtual RectL GetHandleRect(int n) const;
    // destination: null for the movie-sized buffer in movie coordinates, else the rectangle the
    // whole movie area is stretched into. The base adopts the stored images and draws nothing.
    virtual void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger);
    // Appends the entry in the layout that Load reads (record, text, kind fields).
    virtual void Save(std::vector<uint8_t>& file);
    // Appends the images block from the rendered bitmaps (present 0 when there are none).
    virtual void SaveImages(std::vector<uint8_t>& file);
    // Appends an images block of the two pictures (present 0 when either is missing).
    static void WriteImagesBlock(std::vector<uint8_t>& file, const QImage* image, const QImage* mask);
    // The loads: record points at the record already read (160 or 180 bytes), the file is
    // positioned just behind it. They return 1.
    virtual int LoadShort(MovieFile& file, const uint8_t* record);
    virtual int Load(MovieFile& file, const uint8_t* record);
    virtual int LoadCompat(MovieFile& file, const uint8_t* record);

    // Geometry of the rendered kinds (Rendering paints these).
    // The shape S0; the base: m_rect as a rectangle.
    virtual CaptionShape GetShape() const;
    // The copy of the outline moved by the depth vector; the base: m_rect moved.
    virtual CaptionOutline GetDepthCopy() const;
    // What DrawDepth paints; the base paints nothing.
    virtual DepthGeometry GetDepthGeometry() const;
    // Paints the caption into its image and mask, whose contexts paint in movie coordinates: the
    // box caption's render (white, shape, depth, shadow, fill and frame, mask, text, extras).
    virtual void Render(gdi::DeviceContext& imageDC, gdi::DeviceContext& maskDC);
    // What a kind paints after the text (the title bar); the base paints nothing.
    virtual void RenderExtras(gdi::DeviceContext& imageDC);

    // Due on frame n: m_nStartFrame <= n < m_nStartFrame + m_nFrameCount.
    bool IsDueOn(int64_t frame) const;
    int64_t EndFrame() const { return int64_t(m_nStartFrame) + m_nFrameCount; }
    QString TextForDisplay() const;
    bool HasStoredImages() const { return !m_hImageDib.empty() && !m_hMaskDib.empty(); }
    // The text laid out in area shrunk by 4 and centred vertically (a non-empty text).
    RectL TextBlockIn(const RectL& area, const QByteArray& text, const TextMeasure& dc) const;
    // One line of " " measured in area with the format and moved down to the middle of area,
    // spanning m_rect inset by 4 at the sides (the rectangle of an empty text).
    RectL EmptyLineIn(const RectL& area, const TextMeasure& dc, uint32_t format) const;
    // The 180-byte record of the caption's common fields (offset 68 written as 0).
    std::array<uint8_t, kRecordSize> RecordBytes() const;
    // The layer's movie area (the divisor of the zoom scales); empty without a layer.
    const RectL& MovieArea() const;
    // The most pixels a rendered image (or a scaled copy) may have: four times the movie area,
    // at least 2^22, at most the drawing layer's largest bitmap.
    int64_t RenderPixelLimit() const;
    // Bytes held by the image and mask bitmaps and the scaled copies.
    uint64_t RenderedBytes() const;
    // Reports to the layer what the caption's bitmaps hold now (after every change of them).
    void AccountBitmaps();

    // Members, in the order of the record fields they are read from.
    std::vector<uint8_t> m_hImageDib; // stored image (packed bitmap), empty when none
    std::vector<uint8_t> m_hMaskDib;  // stored mask (packed bitmap), empty when none
    CaptionLayer* m_pLayer = nullptr;
    int32_t m_nType = 0;
    int32_t m_nDepthCorner = 0;
    RectL m_rect;
    RectL m_rectText;
    RectL m_rectBounds;
    RectL m_rectScaledFor;
    int32_t m_nDepthX = 20;
    int32_t m_nDepthY = -20;
    int32_t m_bDepth = 0;
    int32_t m_bDepthHandleHit = 0;
    int32_t m_bDirty = 1;
    int32_t m_nLineWidth = 1;
    QByteArray m_strText;
    COLORREF m_crFill = 0;
    COLORREF m_crLine = 0;
    COLORREF m_crText = 0;
    LOGFONTA m_logFont;
    gdi::DeviceContext* m_pImageDC = nullptr; // work contexts, only while Draw runs
    gdi::DeviceContext* m_pMaskDC = nullptr;
    std::unique_ptr<QImage> m_pImageBitmap;
    std::unique_ptr<QImage> m_pMaskBitmap;
    QImage m_bmpScaledImage;
    QImage m_bmpScaledMask;
    QRegion m_rgnDepth;
    int32_t m_nStartFrame = 0;
    int32_t m_nFrameCount = 1;
    int32_t m_nId = 0;
    int32_t m_nShadowHandleCorner = 1;
    int32_t m_nShadowX = 10;
    int32_t m_nShadowY = 10;
    int32_t m_bShadow = 0;
    int32_t m_bShadowHandleHit = 0;
    COLORREF m_crShadow = kDefaultShadowColor;
    uint64_t m_nAccountedBytes = 0; // what the layer was last told the bitmaps hold

protected:
    // First step of every rendered Draw: bitmaps from the stored images; dirty when one is missing.
    void AdoptStoredImages();
    // Record fields up to offset 159 (start frame, frame count and id included).
    void CopyShortRecord(const uint8_t* record);
    // A 32-bit signed count and that many bytes; a count of zero or less is an empty text.
    static QByteArray ReadText(MovieFile& file);
    static void WriteText(std::vector<uint8_t>& out, const QByteArray& text);

    // Shared by the box kinds (text box and everything built like it).
    // Corner 0 top-right, 1 bottom-right, 2 bottom-left, 3 top-left of m_rect.
    PointL CornerPoint(int32_t corner) const;
    // Handles 1..8 as the base, 9 the shadow or depth handle.
    PointL BoxHandlePoint(int n) const;
    int BoxHitTestHandle(int32_t x, int32_t y) const;
    // pointer: the pointer triangle of the pointer kinds, or null.
    bool BoxHitTestRect(const RectL& r, const std::array<PointL, 3>* pointer);
    // The two faces of the rectangular depth.
    DepthGeometry RectangularDepth() const;
    // DrawDepth without the painting: m_rgnDepth from the geometry.
    void ApplyDepthRegion(const DepthGeometry& depth);
    // The Draw of the rendered kinds: stored images adopted, image and mask rendered when dirty,
    // then blitted. A null context draws nothing (the stored images are still adopted).
    void DrawRendered(gdi::DeviceContext* dc, const RectL* destination);
    // The transparent blit of image and mask, or of their copies scaled for the destination.
    void BlitRendered(gdi::DeviceContext& dc, const RectL* destination);
    // FreeBitmaps, then image and mask bitmaps of m_rectBounds compatible with the target (bitmaps
    // without pixels beyond the limits above); m_bDirty cleared. True when both have pixels.
    bool CreateRenderedBitmaps(const gdi::DeviceContext& target);
    // The copies of image and mask scaled for the destination rectangle, made again when the
    // rectangle changed; at receives where they go on the target. False when nothing is drawn.
    bool ScaledCopiesFor(const gdi::DeviceContext& dc, const RectL& destination, QPoint* at);
    // DrawDepth of the box kinds: the pieces painted with the null pen and solid brushes (when a
    // context is given), and m_rgnDepth rebuilt from the geometry.
    void PaintDepth(gdi::DeviceContext* dc, const DepthGeometry& depth);
};

} // namespace zp
