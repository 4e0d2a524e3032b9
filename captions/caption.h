#pragma once
// Caption: what every caption kind shares. The data members, the 180-byte record that every caption
// entry of a caption section begins with (and the 160-byte record of the oldest layout), the
// virtual operations, and the behaviour the kinds inherit.
//
// Texts are kept as the stored bytes (code page 949) and decoded only where they are shown.
// What the captions paint is also given as geometry (getShape, getDepthCopy, getDepthGeometry,
// and the kinds' own geometry), so that it can be computed and checked without a device.
//
// Drawing styles. Rectangles, ellipses and arrows draw their figure straight onto the target on
// every Draw. The box kinds (types 3 to 9) render once into an image (the caption painted on
// white) and a mask (white where the caption covers the frame, black elsewhere), both as large as
// m_bounds, and every Draw blits them: the mask with SRCPAINT, then the image with SRCAND.
// Stored images of the movie (m_storedImage, m_storedMask, in the same polarity) are adopted instead
// of rendering. Under a destination rectangle (a zoomed view) the image and mask are stretched
// once into scaled copies kept for that rectangle.
//
// Limits: the rendered image and mask are made only when m_bounds lies within +-2^30, holds
// at most renderPixelLimit() pixels and the layer's pictures stay within its budget
// (CaptionLayer::kRenderedImageBudget); otherwise the caption shows nothing. A stored picture
// beyond the same limits is not adopted: the caption renders itself instead. Shapes are built
// within the coordinate window of caption_geometry.h.
//
// The moved copy of the depth effect (getDepthCopy) is moved by the depth vector as the faces use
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
    virtual int32_t textHeight(const QByteArray& text, const RectL& rect, uint32_t format) const = 0;
};

class Caption {
public:
    static constexpr size_t kRecordSize = 180;
    static constexpr size_t kShortRecordSize = 160;
    static constexpr ColorRef kDefaultShadowColor = 0x464646;

    Caption();
    // The default caption with m_rect and m_bounds set to the rectangle (the layer passes the
    // m_rect of the record it has read).
    explicit Caption(const RectL& rect);
    Caption(const Caption&) = delete;
    Caption& operator=(const Caption&) = delete;

    // The virtual operations; every kind declares its overrides in this order, so that the kinds
    // read side by side.
    virtual ~Caption();
    // Deletes the rendered image and mask.
    virtual void freeBitmaps();
    // Deletes the rendered and scaled bitmaps and marks the caption dirty; stored images survive.
    virtual void freeCache();
    // The text rectangle, measured in the selected font; see caption.cpp.
    virtual RectL getTextRect(const TextMeasure& dc);
    // Paints the depth faces and rebuilds m_depthRegion (box kinds); the base does nothing.
    virtual void drawDepth(gdi::DeviceContext* dc);
    virtual bool hitTestRect(const RectL& rect);
    // The handle (1..getHandleCount) whose square holds the point, or 0.
    virtual int hitTestHandle(int32_t x, int32_t y) const;
    virtual PointL getHandlePoint(int n) const;
    virtual int getHandleCount() const;
    virtual RectL getHandleRect(int n) const;
    // destination: null for the movie-sized buffer in movie coordinates, else the rectangle the
    // whole movie area is stretched into. The base adopts the stored images and draws nothing.
    virtual void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger);
    // Appends the entry in the layout that Load reads (record, text, kind fields).
    virtual void save(std::vector<uint8_t>& file);
    // Appends the images block from the rendered bitmaps (present 0 when there are none).
    virtual void saveImages(std::vector<uint8_t>& file);
    // Appends an images block of the two pictures (present 0 when either is missing).
    static void writeImagesBlock(std::vector<uint8_t>& file, const QImage* image, const QImage* mask);
    // The loads: record points at the record already read (160 or 180 bytes), the file is
    // positioned just behind it. They return 1.
    virtual int loadShort(MovieFile& file, const uint8_t* record);
    virtual int load(MovieFile& file, const uint8_t* record);
    virtual int loadCompat(MovieFile& file, const uint8_t* record);

    // Geometry of the rendered kinds (Rendering paints these).
    // The shape S0; the base: m_rect as a rectangle.
    virtual CaptionShape getShape() const;
    // The copy of the outline moved by the depth vector; the base: m_rect moved.
    virtual CaptionOutline getDepthCopy() const;
    // What drawDepth paints; the base paints nothing.
    virtual DepthGeometry getDepthGeometry() const;
    // Paints the caption into its image and mask, whose contexts paint in movie coordinates: the
    // box caption's render (white, shape, depth, shadow, fill and frame, mask, text, extras).
    virtual void render(gdi::DeviceContext& imageDC, gdi::DeviceContext& maskDC);
    // What a kind paints after the text (the title bar); the base paints nothing.
    virtual void renderExtras(gdi::DeviceContext& imageDC);

    // Due on frame n: m_startFrame <= n < m_startFrame + m_frameCount.
    bool isDueOn(int64_t frame) const;
    int64_t endFrame() const { return int64_t(m_startFrame) + m_frameCount; }
    QString textForDisplay() const;
    bool hasStoredImages() const { return !m_storedImage.empty() && !m_storedMask.empty(); }
    // The text laid out in area shrunk by 4 and centred vertically (a non-empty text).
    RectL textBlockIn(const RectL& area, const QByteArray& text, const TextMeasure& dc) const;
    // One line of " " measured in area with the format and moved down to the middle of area,
    // spanning m_rect inset by 4 at the sides (the rectangle of an empty text).
    RectL emptyLineIn(const RectL& area, const TextMeasure& dc, uint32_t format) const;
    // The 180-byte record of the caption's common fields (offset 68 written as 0).
    std::array<uint8_t, kRecordSize> recordBytes() const;
    // The layer's movie area (the divisor of the zoom scales); empty without a layer.
    const RectL& movieArea() const;
    // The most pixels a rendered image (or a scaled copy) may have: four times the movie area,
    // at least 2^22, at most the drawing layer's largest bitmap.
    int64_t renderPixelLimit() const;
    // Bytes held by the image and mask bitmaps and the scaled copies.
    uint64_t renderedBytes() const;
    // Reports to the layer what the caption's bitmaps hold now (after every change of them).
    void accountBitmaps();

    // Members, in the order of the record fields they are read from.
    std::vector<uint8_t> m_storedImage; // stored image (packed bitmap), empty when none
    std::vector<uint8_t> m_storedMask;  // stored mask (packed bitmap), empty when none
    CaptionLayer* m_layer = nullptr;
    int32_t m_type = 0;
    int32_t m_depthCorner = 0;
    RectL m_rect;
    RectL m_textRect;
    RectL m_bounds;
    RectL m_scaledFor;
    int32_t m_depthX = 20;
    int32_t m_depthY = -20;
    int32_t m_hasDepth = 0;
    int32_t m_depthHandleHit = 0;
    int32_t m_dirty = 1;
    int32_t m_lineWidth = 1;
    QByteArray m_text;
    ColorRef m_fillColor = 0;
    ColorRef m_lineColor = 0;
    ColorRef m_textColor = 0;
    LOGFONTA m_font;
    gdi::DeviceContext* m_imageDC = nullptr; // work contexts, only while Draw runs
    gdi::DeviceContext* m_maskDC = nullptr;
    std::unique_ptr<QImage> m_image;
    std::unique_ptr<QImage> m_mask;
    QImage m_scaledImage;
    QImage m_scaledMask;
    QRegion m_depthRegion;
    int32_t m_startFrame = 0;
    int32_t m_frameCount = 1;
    int32_t m_id = 0;
    int32_t m_shadowHandleCorner = 1;
    int32_t m_shadowX = 10;
    int32_t m_shadowY = 10;
    int32_t m_hasShadow = 0;
    int32_t m_shadowHandleHit = 0;
    ColorRef m_shadowColor = kDefaultShadowColor;
    uint64_t m_accountedBytes = 0; // what the layer was last told the bitmaps hold

protected:
    // First step of every rendered Draw: bitmaps from the stored images; dirty when one is missing.
    void adoptStoredImages();
    // Record fields up to offset 159 (start frame, frame count and id included).
    void copyShortRecord(const uint8_t* record);
    // A 32-bit signed count and that many bytes; a count of zero or less is an empty text.
    static QByteArray readText(MovieFile& file);
    static void writeText(std::vector<uint8_t>& out, const QByteArray& text);

    // Shared by the box kinds (text box and everything built like it).
    // Corner 0 top-right, 1 bottom-right, 2 bottom-left, 3 top-left of m_rect.
    PointL cornerPoint(int32_t corner) const;
    // Handles 1..8 as the base, 9 the shadow or depth handle.
    PointL boxHandlePoint(int n) const;
    int boxHitTestHandle(int32_t x, int32_t y) const;
    // pointer: the pointer triangle of the pointer kinds, or null.
    bool boxHitTestRect(const RectL& r, const std::array<PointL, 3>* pointer);
    // The two faces of the rectangular depth.
    DepthGeometry rectangularDepth() const;
    // drawDepth without the painting: m_depthRegion from the geometry.
    void applyDepthRegion(const DepthGeometry& depth);
    // The Draw of the rendered kinds: stored images adopted, image and mask rendered when dirty,
    // then blitted. A null context draws nothing (the stored images are still adopted).
    void drawRendered(gdi::DeviceContext* dc, const RectL* destination);
    // The transparent blit of image and mask, or of their copies scaled for the destination.
    void blitRendered(gdi::DeviceContext& dc, const RectL* destination);
    // freeBitmaps, then image and mask bitmaps of m_bounds compatible with the target (bitmaps
    // without pixels beyond the limits above); m_dirty cleared. True when both have pixels.
    bool createRenderedBitmaps(const gdi::DeviceContext& target);
    // The copies of image and mask scaled for the destination rectangle, made again when the
    // rectangle changed; at receives where they go on the target. False when nothing is drawn.
    bool scaledCopiesFor(const gdi::DeviceContext& dc, const RectL& destination, QPoint* at);
    // drawDepth of the box kinds: the pieces painted with the null pen and solid brushes (when a
    // context is given), and m_depthRegion rebuilt from the geometry.
    void paintDepth(gdi::DeviceContext* dc, const DepthGeometry& depth);
};

} // namespace zp
