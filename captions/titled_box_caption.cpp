/*
 * Lays out, draws and stores a box with a title bar. getTextRect measures title and body in
 * whatever font is selected, so renderExtras calls it with the title font and keeps only the
 * title's result. Loading reads the kind fields and the title text but stops before the style
 * block, which comes in through loadTitleStyle, while saving writes the block too.
 */
#include "captions/titled_box_caption.h"

#include "captions/caption_drawing.h"
#include "captions/caption_records.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/gdi/blit.h"

namespace zp {

RectL TitledBoxCaption::getTextRect(const TextMeasure& dc) {
    const uint32_t emptyFormat = DT_CENTER | DT_WORDBREAK | DT_CALCRECT;
    m_titleTextRect =
        m_title.isEmpty() ? emptyLineIn(m_titleRect, dc, emptyFormat) : textBlockIn(m_titleRect, m_title, dc);
    // With an empty text m_textRect keeps its old value, and only the returned rectangle describes
    // the empty line.
    if (m_text.isEmpty()) return emptyLineIn(m_bodyRect, dc, emptyFormat);
    m_textRect = textBlockIn(m_bodyRect, m_text, dc);
    return m_textRect;
}

void TitledBoxCaption::drawDepth(gdi::DeviceContext* dc) {
    paintDepth(dc, getDepthGeometry());
}
bool TitledBoxCaption::hitTestRect(const RectL& rect) {
    return boxHitTestRect(rect, nullptr);
}
int TitledBoxCaption::hitTestHandle(int32_t x, int32_t y) const {
    return boxHitTestHandle(x, y);
}

PointL TitledBoxCaption::getHandlePoint(int n) const {
    if (n != 10) return boxHandlePoint(n);
    // Normalized so that swapped edges still give the bottom centre. A left edge of 20 and a width
    // of 81 give x 60.
    RectL t = normalizedRect(m_titleRect);
    return pointAt(int64_t(t.left) + t.width() / 2, t.bottom);
}

void TitledBoxCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    drawRendered(dc, destination);
}

void TitledBoxCaption::renderExtras(gdi::DeviceContext& imageDC) {
    // The bar covers the frame and any body text under it.
    gdi::fillRect(imageDC, drawingRect(normalizedRect(m_titleRect)), gdi::Brush::solid(m_lineColor));
    imageDC.setTextColor(m_titleTextColor);
    const QFont oldFont = imageDC.selectFont(gdi::createFontIndirect(m_titleFont));
    // getTextRect below also measures the body, but in the title font, so the body's rectangle is
    // put aside here and put back at the end.
    const RectL body = m_textRect;
    DeviceTextMeasure measure(imageDC);
    getTextRect(measure); // m_titleTextRect, now in the title's font
    QRect r = drawingRect(m_titleTextRect);
    gdi::drawText(imageDC, textBytes(m_title), r, kCaptionTextFormat);
    imageDC.selectFont(oldFont);
    m_textRect = body;
}

void TitledBoxCaption::readKindFields(MovieFile& file) {
    const TitledBoxRecord r = readRecord<TitledBoxRecord>(file);
    m_dividerOffset = r.divider;
    m_bodyRect = r.body;
    m_titleRect = r.title;
    m_titleTextRect = r.titleText;
    m_title = readText(file);
    m_titleState = 0;
}

int TitledBoxCaption::load(MovieFile& file, const uint8_t* record) {
    Caption::load(file, record);
    readKindFields(file);
    return 1;
}

int TitledBoxCaption::loadShort(MovieFile& file, const uint8_t* record) {
    Caption::loadShort(file, record);
    readKindFields(file);
    return 1;
}

void TitledBoxCaption::save(std::vector<uint8_t>& file) {
    Caption::save(file);
    appendFields(file, TitledBoxRecord{m_dividerOffset, m_bodyRect, m_titleRect, m_titleTextRect});
    writeText(file, m_title);
    // Held in a variable because begin and end must come from the same array; two calls would make
    // two.
    auto style = titleStyleBytes();
    file.insert(file.end(), style.begin(), style.end());
}

DepthGeometry TitledBoxCaption::getDepthGeometry() const {
    return rectangularDepth();
}

// The block has a fixed size in the movie, so a record layout of another size must fail the build.
static_assert(storedSize<TitleStyleRecord>() == TitledBoxCaption::kTitleStyleSize);

// Reads kTitleStyleSize bytes, so block must hold that many.
void TitledBoxCaption::loadTitleStyle(const uint8_t* block) {
    const TitleStyleRecord style = readFields<TitleStyleRecord>(block, kTitleStyleSize);
    m_titleTextColor = style.textColor;
    m_titleFont = style.font;
}

std::array<uint8_t, TitledBoxCaption::kTitleStyleSize> TitledBoxCaption::titleStyleBytes() const {
    return fieldArray<kTitleStyleSize>(TitleStyleRecord{m_titleTextColor, m_titleFont});
}

} // namespace zp
