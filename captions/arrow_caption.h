#pragma once
// ArrowCaption (type 2): a straight line from m_start to m_end with a filled triangular head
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

class ArrowCaption : public Caption {
public:
    static constexpr size_t kFieldsSize = 44;

    ArrowCaption();
    explicit ArrowCaption(const RectL& rect);

    bool hitTestRect(const RectL& rect) override;
    // 1: m_start, 2: m_end, any other: (0, 0).
    PointL getHandlePoint(int n) const override;
    int getHandleCount() const override { return 2; }
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    void save(std::vector<uint8_t>& file) override;
    void saveImages(std::vector<uint8_t>& file) override;
    // The base load and the 44 bytes; stored head coordinates beyond the screen become 0.
    int load(MovieFile& file, const uint8_t* record) override;
    // The same 44 bytes, taken as they are.
    int loadShort(MovieFile& file, const uint8_t* record) override;

    // What Draw computes: the slope (kept in m_slope), the heads (the last one kept in
    // m_head) and the line.
    ArrowGeometry computeGeometry();
    // The head with its tip at tip, for the line toward tail; w the line width, m and k the
    // slope and intercept of the line, vertical when both end points share x.
    static ArrowHead computeHead(PointL tip, PointL tail, int32_t w, float m, float k, bool vertical);

    PointL m_start;
    PointL m_end;
    int32_t m_arrowStyle = 1;
    float m_slope = 1.0f;
    std::array<PointL, 3> m_head{};

private:
    void readKindFields(MovieFile& file, bool guardHead);
};

} // namespace zp
