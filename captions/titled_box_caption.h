#pragma once
// CTitledBoxCaption (type 6): a text box divided into a title bar, filled with the line colour
// and carrying its own text, font and colour, and a body that carries the caption text. In the
// movie its own fields are followed by a 64-byte title style block, which the layer reads.
#include "captions/caption.h"

namespace zp {

class CTitledBoxCaption : public CCaption {
public:
    static constexpr size_t kTitleStyleSize = 64;

    CTitledBoxCaption() = default;
    explicit CTitledBoxCaption(const RectL& rect) : CCaption(rect) {}

    // Both text rectangles: the title's into m_rectTitleText, the body's (returned; stored in
    // m_rectText for a non-empty text), measured in the selected font.
    RectL GetTextRect(const TextMeasure& dc) override;
    void DrawDepth(gdi::DeviceContext* dc) override;
    bool HitTestRect(const RectL& rect) override;
    int HitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, 10 the bottom centre of the title bar.
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 10; }
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The title bar filled with the line colour, and the title in its own font and colour;
    // m_rectText keeps the body's rectangle.
    void RenderExtras(gdi::DeviceContext& imageDC) override;
    // Record and text, the kind fields, the title style block.
    void Save(std::vector<uint8_t>& file) override;
    int Load(MovieFile& file, const uint8_t* record) override;
    int LoadShort(MovieFile& file, const uint8_t* record) override;
    DepthGeometry GetDepthGeometry() const override;

    // The title style block: m_crTitleText and m_logFontTitle.
    void LoadTitleStyle(const uint8_t* block);
    std::array<uint8_t, kTitleStyleSize> TitleStyleBytes() const;

    SizeL m_sizeDividerOffset; // stored and restored only
    int32_t m_nTitleState = 0; // reset by every load, not used in playback
    RectL m_rectTitle;
    RectL m_rectBody;
    RectL m_rectTitleText;
    QByteArray m_strTitle;
    LOGFONTA m_logFontTitle;
    COLORREF m_crTitleText = 0xFFFFFF;

private:
    void ReadFields(MovieFile& file);
};

} // namespace zp
