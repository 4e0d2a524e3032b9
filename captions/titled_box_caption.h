#pragma once
// TitledBoxCaption (type 6): a text box divided into a title bar, filled with the line colour
// and carrying its own text, font and colour, and a body that carries the caption text. In the
// movie its own fields are followed by a 64-byte title style block, which the layer reads.
#include "captions/caption.h"

namespace zp {

class TitledBoxCaption : public Caption {
public:
    static constexpr size_t kTitleStyleSize = 64;

    TitledBoxCaption() = default;
    explicit TitledBoxCaption(const RectL& rect) : Caption(rect) {}

    // Both text rectangles: the title's into m_titleTextRect, the body's (returned; stored in
    // m_textRect for a non-empty text), measured in the selected font.
    RectL getTextRect(const TextMeasure& dc) override;
    void drawDepth(gdi::DeviceContext* dc) override;
    bool hitTestRect(const RectL& rect) override;
    int hitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, 10 the bottom centre of the title bar.
    PointL getHandlePoint(int n) const override;
    int getHandleCount() const override { return 10; }
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The title bar filled with the line colour, and the title in its own font and colour;
    // m_textRect keeps the body's rectangle.
    void renderExtras(gdi::DeviceContext& imageDC) override;
    // Record and text, the kind fields, the title style block.
    void save(std::vector<uint8_t>& file) override;
    int load(MovieFile& file, const uint8_t* record) override;
    int loadShort(MovieFile& file, const uint8_t* record) override;
    DepthGeometry getDepthGeometry() const override;

    // The title style block: m_titleTextColor and m_titleFont.
    void loadTitleStyle(const uint8_t* block);
    std::array<uint8_t, kTitleStyleSize> titleStyleBytes() const;

    SizeL m_dividerOffset;    // stored and restored only
    int32_t m_titleState = 0; // reset by every load, not used in playback
    RectL m_titleRect;
    RectL m_bodyRect;
    RectL m_titleTextRect;
    QByteArray m_title;
    LOGFONTA m_titleFont;
    ColorRef m_titleTextColor = 0xFFFFFF;

private:
    void readKindFields(MovieFile& file);
};

} // namespace zp
