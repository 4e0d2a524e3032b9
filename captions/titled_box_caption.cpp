#include "captions/titled_box_caption.h"

#include "captions/caption_drawing.h"
#include "captions/caption_records.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/gdi/blit.h"

namespace zp {

RectL CTitledBoxCaption::GetTextRect(const TextMeasure& dc) {
    const uint32_t emptyFormat = DT_CENTER | DT_WORDBREAK | DT_CALCRECT;
    m_rectTitleText = m_strTitle.isEmpty() ? EmptyLineIn(m_rectTitle, dc, emptyFormat)
                                           : TextBlockIn(m_rectTitle, m_strTitle, dc);
    if (m_strText.isEmpty()) return EmptyLineIn(m_rectBody, dc, emptyFormat);
    m_rectText = TextBlockIn(m_rectBody, m_strText, dc);
    return m_rectText;
}

void CTitledBoxCaption::DrawDepth(gdi::DeviceContext* dc) {
    PaintDepth(dc, GetDepthGeometry());
}
bool CTitledBoxCaption::HitTestRect(const RectL& rect) {
    return BoxHitTestRect(rect, nullptr);
}
int CTitledBoxCaption::HitTestHandle(int32_t x, int32_t y) const {
    return BoxHitTestHandle(x, y);
}

PointL CTitledBoxCaption::GetHandlePoint(int n) const {
    if (n != 10) return BoxHandlePoint(n);
    RectL t = normalizedRect(m_rectTitle);
    return pointAt(int64_t(t.left) + t.width() / 2, t.bottom);
}

void CTitledBoxCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    DrawRendered(dc, destination);
}

void CTitledBoxCaption::RenderExtras(gdi::DeviceContext& imageDC) {
    // The bar covers the frame and any body text under it.
    gdi::fillRect(imageDC, drawingRect(normalizedRect(m_rectTitle)), gdi::Brush::solid(m_crLine));
    imageDC.setTextColor(m_crTitleText);
    const QFont oldFont = imageDC.selectFont(gdi::createFontIndirect(m_logFontTitle));
    const RectL body = m_rectText;
    DeviceTextMeasure measure(imageDC);
    GetTextRect(measure); // m_rectTitleText, now in the title's font
    QRect r = drawingRect(m_rectTitleText);
    gdi::drawText(imageDC, textBytes(m_strTitle), r, kCaptionTextFormat);
    imageDC.selectFont(oldFont);
    m_rectText = body;
}

void CTitledBoxCaption::ReadFields(MovieFile& file) {
    const TitledBoxRecord r = readRecord<TitledBoxRecord>(file);
    m_sizeDividerOffset = r.divider;
    m_rectBody = r.body;
    m_rectTitle = r.title;
    m_rectTitleText = r.titleText;
    m_strTitle = ReadText(file);
    m_nTitleState = 0;
}

int CTitledBoxCaption::Load(MovieFile& file, const uint8_t* record) {
    CCaption::Load(file, record);
    ReadFields(file);
    return 1;
}

int CTitledBoxCaption::LoadShort(MovieFile& file, const uint8_t* record) {
    CCaption::LoadShort(file, record);
    ReadFields(file);
    return 1;
}

void CTitledBoxCaption::Save(std::vector<uint8_t>& file) {
    CCaption::Save(file);
    appendFields(file, TitledBoxRecord{m_sizeDividerOffset, m_rectBody, m_rectTitle, m_rectTitleText});
    WriteText(file, m_strTitle);
    auto style = TitleStyleBytes();
    file.insert(file.end(), style.begin(), style.end());
}

DepthGeometry CTitledBoxCaption::GetDepthGeometry() const {
    return RectangularDepth();
}

static_assert(storedSize<TitleStyleRecord>() == CTitledBoxCaption::kTitleStyleSize);

void CTitledBoxCaption::LoadTitleStyle(const uint8_t* block) {
    const TitleStyleRecord style = readFields<TitleStyleRecord>(block, kTitleStyleSize);
    m_crTitleText = style.textColor;
    m_logFontTitle = style.font;
}

std::array<uint8_t, CTitledBoxCaption::kTitleStyleSize> CTitledBoxCaption::TitleStyleBytes() const {
    return fieldArray<kTitleStyleSize>(TitleStyleRecord{m_crTitleText, m_logFontTitle});
}

} // namespace zp
