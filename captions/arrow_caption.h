#pragma once
// CArrowCaption (type 2): a straight line from m_ptStart to m_ptEnd with a filled triangular head
// at the end point (style 1), at both ends (style 2) or at neither (style 0). No text; drawn
// directly every time.
#include "captions/caption.h"

namespace zp {

// One head: the two base corners and the tip, and the midpoint of its axis where the line ends.
struct ArrowHead {
    std::array<PointL, 3> points{};
    PointL axisMid;
};

// What the arrow draws: its line (from, to) and its heads. Styles other than 0, 1 and 2 draw
// nothing; a zoomed view draws the line only.
struct ArrowGeometry {
    bool hasLine = false;
    PointL lineFrom, lineTo;
    std::vector<ArrowHead> heads;
};

class CArrowCaption : public CCaption {
public:
    static constexpr size_t kFieldsSize = 44;

    CArrowCaption();
    explicit CArrowCaption(const RectL& rect);

    bool HitTestRect(const RectL& rect) override;
    // 1: m_ptStart, 2: m_ptEnd, any other: (0, 0).
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 2; }
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    void Save(std::vector<uint8_t>& file) override;
    void SaveImages(std::vector<uint8_t>& file) override;
    // The base load and the 44 bytes; stored head coordinates beyond the screen become 0.
    int Load(MovieFile& file, const uint8_t* record) override;
    // The same 44 bytes, taken as they are.
    int LoadShort(MovieFile& file, const uint8_t* record) override;

    // What Draw computes: the slope (kept in m_fSlope), the heads (the last one kept in
    // m_aptHead) and the line.
    ArrowGeometry ComputeGeometry();
    // The head with its tip at tip, for the line toward tail; w the line width, m and k the
    // slope and intercept of the line, vertical when both end points share x.
    static ArrowHead ComputeHead(PointL tip, PointL tail, int32_t w, float m, float k, bool vertical);

    PointL m_ptStart;
    PointL m_ptEnd;
    int32_t m_nArrowStyle = 1;
    float m_fSlope = 1.0f;
    std::array<PointL, 3> m_aptHead{};

private:
    void ReadFields(MovieFile& file, bool guardHead);
};

} // namespace zp
