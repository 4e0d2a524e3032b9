#pragma once
// ImageCaption (type 10): an icon or a bitmap over the frames.
// - Icon (m_imageKind 0): a mask and a colour bitmap, drawn as the window system draws icons at
//   their natural size of 32 x 32 at the caption's top-left corner (the frame shows through where
//   the mask is white), stretched when it is not that size; a zoomed view stretches its colour
//   bitmap over the caption's bounds, opaque.
// - Bitmap (m_imageKind 1): stretched over m_bounds or copied at its own size, with an
//   optional mask (m_pictureMask: black where the picture is opaque, white where the frame shows
//   through) and the caption's text written over the picture.
// Any other kind shows nothing and stores nothing more.
//
// Masks. m_pictureMask, and the rendered m_mask made from it, keep the image caption's own
// polarity (white where the picture is transparent). The images block of the layer keeps its own
// (white where the caption covers the frame, the image painted on white): a stored mask is turned
// into the caption's polarity when it is adopted, and saveImages writes the block's polarity.
//
// The pictures travel compressed in the caption's own fields. A picture whose stream does not
// inflate ends the program after the message "Zlib Uncompression Error". Pictures are kept within
// the layer's budget of stored images; an icon larger than kMaxIconSide on a side is not made.
// When the caption is destroyed its pictures go to the layer's image-handle list.
#include "captions/caption.h"

#include <memory>

namespace zp {

class ImageCaption : public Caption {
public:
    static constexpr int32_t kIconSize = 32;
    static constexpr int32_t kMaxIconSide = 1024;

    // An icon as made from the stored header and bitmaps, with the pictures it is drawn with.
    struct Icon {
        int32_t fIcon = 1;
        uint32_t xHotspot = 0, yHotspot = 0;
        QImage mask;               // monochrome: 1 where the frame shows through
        QImage color;              // the colour bitmap
        QImage andMask32, color32; // both at 32 x 32, as colour bitmaps
    };

    ImageCaption();
    explicit ImageCaption(const RectL& rect);
    ~ImageCaption() override;

    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // Record, text and the own fields, each picture compressed at level 9.
    void save(std::vector<uint8_t>& file) override;
    // The rendered picture as an images block (image painted on white, mask white where it covers).
    void saveImages(std::vector<uint8_t>& file) override;
    int load(MovieFile& file, const uint8_t* record) override;
    // As Load; m_imageSize is left alone for an icon.
    int loadShort(MovieFile& file, const uint8_t* record) override;

    // Makes m_icon from the header fields and the two bitmaps; false (no icon) when either is
    // missing or larger than kMaxIconSide on a side.
    bool createIcon(int32_t fIcon, uint32_t xHotspot, uint32_t yHotspot, const QImage& monoMask,
                    const QImage& color);

    QImage m_iconColor;
    int32_t m_imageKind = -1;
    std::shared_ptr<Icon> m_icon;
    SizeL m_imageSize;
    int32_t m_originalSize = 0;
    int32_t m_hasMask = 0;
    QImage m_picture;
    QImage m_pictureMask;
    int32_t m_imageTag = -1;

private:
    void readKindFields(MovieFile& file, bool iconSize);
    // One picture blob as a bitmap; the program's ending when its stream does not inflate.
    QImage readPicture(MovieFile& file);
    // The picture kept when the layer's budget allows it, else a null picture.
    QImage charged(QImage picture);
    void drawIcon(gdi::DeviceContext& dc, const RectL* destination);
    void drawBitmap(gdi::DeviceContext& dc, const RectL* destination);
};

} // namespace zp
