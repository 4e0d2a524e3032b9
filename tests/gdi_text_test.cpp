// Fonts from LOGFONTA records and the DrawText layout: lines at CR LF, CR and LF, word breaks and
// the breaking of over-long words, prefixes, measuring with DT_CALCRECT, line placement (centring,
// clipping, the partial last line of DT_EDITCONTROL) seen through the background of opaque text,
// and texts drawn on monochrome bitmaps. Glyph shapes depend on the fonts installed, so the tests
// look at rectangles, line breaks and where pixels change, not at glyphs.
#include "platform/codepage.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/gdi/text.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::gdi;

namespace {

LOGFONTA logFont(int32_t height, const char* face = "굴림") {
    LOGFONTA f;
    f.lfHeight = height;
    f.lfCharSet = HANGUL_CHARSET;
    const QByteArray name = toCp949(QString::fromUtf8(face));
    std::memcpy(f.lfFaceName.data(), name.constData(), size_t(name.size()));
    return f;
}

QStringList linesOf(const TextLayout& l) {
    QStringList out;
    for (const TextLine& line : l.lines)
        out << l.text.mid(line.start, line.length);
    return out;
}

int64_t widthOf(const QFont& font, const QString& s) {
    return layoutText(font, s, INT32_MAX, DT_NOPREFIX).width;
}

// The smallest rectangle of pixels that are not white; empty when all are.
QRect changed(const QImage& img) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(Fonts, FromLogFontRecords) {
    const QFont f = createFontIndirect(logFont(-16));
    EXPECT_EQ(f.pixelSize(), 16) << "negative: the character height";
    EXPECT_EQ(QFontInfo(f).family(), "NanumGothic") << "Korean faces are substituted";
    // Positive: the cell height, the largest size whose ascent plus descent fits.
    const QFont cell = createFontIndirect(logFont(20));
    EXPECT_LE(QFontMetrics(cell).height(), 20);
    QFont bigger = cell;
    bigger.setPixelSize(cell.pixelSize() + 1);
    EXPECT_GT(QFontMetrics(bigger).height(), 20);
    EXPECT_EQ(createFontIndirect(logFont(0)).pixelSize(), kDefaultCharHeight);
    // Extreme heights stay within the font sizes the layer makes.
    EXPECT_EQ(createFontIndirect(logFont(INT_MIN)).pixelSize(), kMaxFontPixels);
    EXPECT_LE(createFontIndirect(logFont(INT_MAX)).pixelSize(), kMaxFontPixels);
    // Weight, italic, underline, strike-out.
    LOGFONTA styled = logFont(-12, "Arial");
    styled.lfWeight = 700;
    styled.lfItalic = 1;
    styled.lfUnderline = 1;
    styled.lfStrikeOut = 1;
    const QFont s = createFontIndirect(styled);
    EXPECT_EQ(s.weight(), QFont::Bold);
    EXPECT_TRUE(s.italic() && s.underline() && s.strikeOut());
    EXPECT_EQ(QFontInfo(s).family(), "Liberation Sans");
    EXPECT_EQ(createFontIndirect(logFont(-12)).weight(), QFont::Normal) << "weight 0 is normal";
    // Drawn without antialiasing.
    EXPECT_TRUE(s.styleStrategy() & QFont::NoAntialias);
    // An empty face takes the Hangul default for the Hangul character set.
    LOGFONTA empty = logFont(-12, "");
    EXPECT_EQ(QFontInfo(createFontIndirect(empty)).family(), "NanumGothic");
    // The record's 60 bytes round-trip.
    uint8_t bytes[LOGFONTA::kSize];
    styled.toBytes(bytes);
    EXPECT_EQ(LOGFONTA::fromBytes(bytes), styled);
}

TEST(TextLayout, LinesAndBreaks) {
    const QFont font = createFontIndirect(logFont(-14));
    const int64_t two = widthOf(font, "aaa bbb");
    struct Row {
        const char* name;
        QString text;
        int64_t width;
        uint32_t format;
        QStringList lines;
    } rows[] = {
        {"CR LF, CR and LF each break",
         "one\r\ntwo\rthree\nfour",
         1000,
         DT_NOPREFIX,
         {"one", "two", "three", "four"}},
        {"a break at the end starts an empty line", "one\r\n", 1000, DT_NOPREFIX, {"one", ""}},
        {"an empty text is one empty line", "", 1000, DT_NOPREFIX, {""}},
        {"single line keeps the breaks as characters",
         "a\r\nb",
         1000,
         DT_SINGLELINE | DT_NOPREFIX,
         {"a\r\nb"}},
        {"without word break nothing wraps", "aaa bbb", 10, DT_NOPREFIX, {"aaa bbb"}},
        {"two words that fit stay on one line", "aaa bbb", two, DT_WORDBREAK | DT_NOPREFIX, {"aaa bbb"}},
        {"one pixel less: the spaces at the break belong to neither line",
         "aaa   bbb",
         two - 1,
         DT_WORDBREAK | DT_NOPREFIX,
         {"aaa", "bbb"}},
        {"leading spaces of a paragraph stay", "  aaa", 1000, DT_WORDBREAK | DT_NOPREFIX, {"  aaa"}},
        {"an over-long word stays whole",
         "a bbbbbbbbbbbb ccc",
         widthOf(font, "bbbb"),
         DT_WORDBREAK | DT_NOPREFIX,
         {"a", "bbbbbbbbbbbb", "ccc"}},
        {"DT_EDITCONTROL breaks it where it overflows",
         "bbbbbbbbbbbb",
         widthOf(font, "bbbb"),
         DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX,
         {"bbbb", "bbbb", "bbbb"}},
        {"at least one character per line",
         "abc",
         0,
         DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX,
         {"a", "b", "c"}},
        {"Korean words break at spaces",
         QString::fromUtf8("한국어 문장"),
         widthOf(font, QString::fromUtf8("한국어")),
         DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX,
         {QString::fromUtf8("한국어"), QString::fromUtf8("문장")}},
    };
    for (const Row& row : rows) {
        const TextLayout l = layoutText(font, row.text, row.width, row.format);
        EXPECT_EQ(linesOf(l), row.lines) << row.name;
        EXPECT_EQ(l.height(), int64_t(row.lines.size()) * l.lineHeight) << row.name;
        if (row.format & DT_EDITCONTROL) {
            for (const TextLine& line : l.lines) {
                EXPECT_TRUE(line.width <= row.width || line.length == 1) << row.name;
            }
        }
    }
    // The cell of every line.
    const QFontMetrics fm(font);
    EXPECT_EQ(layoutText(font, "x", 100, 0).lineHeight, fm.ascent() + fm.descent());
    // A wrapped line is as wide as its words, without the spaces at the break.
    const TextLayout wrapped = layoutText(font, "aaa   bbb", two - 1, DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(wrapped.lines[0].width, widthOf(font, "aaa"));
    EXPECT_EQ(wrapped.width, std::max(widthOf(font, "aaa"), widthOf(font, "bbb")));
}

TEST(TextLayout, Prefixes) {
    const QFont font = createFontIndirect(logFont(-12));
    const TextLayout p = layoutText(font, "&File a&&b&", 1000, 0);
    EXPECT_EQ(p.text, "File a&b");
    EXPECT_EQ(p.underlined, std::vector<qsizetype>{0});
    const TextLayout n = layoutText(font, "&File", 1000, DT_NOPREFIX);
    EXPECT_EQ(n.text, "&File");
    EXPECT_TRUE(n.underlined.empty());
}

TEST(DrawText, MeasuringChangesTheRectangleAndDrawsNothing) {
    QImage img = createBitmap(200, 100);
    img.fill(0xFFFFFFFF);
    DeviceContext dc(&img);
    dc.selectFont(createFontIndirect(logFont(-14)));
    const int lh = layoutText(dc.font(), "x", 10, 0).lineHeight;
    QRect r(10, 20, 1000, 5);
    const int h = drawText(dc, QString("first\r\nsecond line"), r, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h, 2 * lh);
    EXPECT_EQ(r.topLeft(), QPoint(10, 20));
    EXPECT_EQ(r.height(), 2 * lh);
    EXPECT_EQ(r.width(), widthOf(dc.font(), "second line"));
    EXPECT_TRUE(changed(img).isEmpty());
    // Stored bytes are decoded from code page 949 up to the first NUL.
    QRect k(0, 0, 1000, 0);
    const QByteArray bytes = toCp949(QString::fromUtf8("가나")) + QByteArray("\0\r\nmore", 7);
    drawText(dc, std::string_view(bytes.constData(), size_t(bytes.size())), k, DT_CALCRECT);
    EXPECT_EQ(k.height(), lh);
    EXPECT_EQ(k.width(), widthOf(dc.font(), QString::fromUtf8("가나")));
    // Measuring needs no bitmap.
    DeviceContext none;
    none.selectFont(dc.font());
    QRect m(0, 0, 50, 0);
    EXPECT_EQ(drawText(none, QString("a"), m, DT_CALCRECT), lh);
}

TEST(DrawText, LinesArePlacedCentredClippedAndWholeInAnEditControl) {
    QImage img = createBitmap(300, 120);
    DeviceContext dc(&img);
    dc.selectFont(createFontIndirect(logFont(-14)));
    dc.setBkMode(OPAQUE);
    dc.setBkColor(RGB(0, 128, 0));
    dc.setTextColor(RGB(0, 0, 0));
    const int lh = layoutText(dc.font(), "x", 10, 0).lineHeight;
    const int64_t w1 = widthOf(dc.font(), "centred"), w2 = widthOf(dc.font(), "text");
    auto opaqueExtent = [&](const QImage& i) {
        QRect r;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                if ((i.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) r |= QRect(x, y, 1, 1);
        return r;
    };
    struct Row {
        const char* name;
        QRect rect;
        uint32_t format;
        QRect extent; // what the opaque background (and the glyphs on it) cover
    } rows[] = {
        {"left", QRect(20, 10, 200, 100), 0, QRect(20, 10, int(w1), lh)},
        {"centred: left + (width - line width) / 2", QRect(20, 10, 201, 100), DT_CENTER,
         QRect(20 + int((201 - w1) / 2), 10, int(w1), lh)},
        {"right", QRect(20, 10, 200, 100), DT_RIGHT, QRect(220 - int(w1), 10, int(w1), lh)},
        {"clipped to the rectangle", QRect(20, 10, 30, lh / 2), 0, QRect(20, 10, 30, lh / 2)},
        {"single line in the vertical middle", QRect(20, 10, 200, 40), DT_SINGLELINE | DT_VCENTER,
         QRect(20, 10 + (40 - lh) / 2, int(w1), lh)},
    };
    for (const Row& row : rows) {
        img.fill(0xFFFFFFFF);
        QRect r = row.rect;
        EXPECT_EQ(drawText(dc, QString("centred"), r, row.format), lh) << row.name;
        EXPECT_EQ(opaqueExtent(img), row.extent) << row.name;
    }
    // Two lines, each centred on its own; with DT_EDITCONTROL a last line shown only in part is
    // not drawn, without it the part is drawn.
    img.fill(0xFFFFFFFF);
    QRect both(0, 0, 300, 2 * lh);
    drawText(dc, QString("centred\ntext"), both, DT_CENTER);
    EXPECT_EQ(opaqueExtent(img),
              QRect(int((300 - w1) / 2), 0, int(w1), lh) | QRect(int((300 - w2) / 2), lh, int(w2), lh));
    img.fill(0xFFFFFFFF);
    QRect partial(0, 0, 300, lh + lh / 2);
    drawText(dc, QString("centred\ntext"), partial, DT_EDITCONTROL);
    EXPECT_EQ(opaqueExtent(img), QRect(0, 0, int(w1), lh));
    img.fill(0xFFFFFFFF);
    drawText(dc, QString("centred\ntext"), partial, 0);
    EXPECT_EQ(opaqueExtent(img), QRect(0, 0, int(w1), lh) | QRect(0, lh, int(w2), lh / 2));
    // Transparent text changes only pixels inside the line, and only to the text colour.
    img.fill(0xFFFFFFFF);
    dc.setBkMode(TRANSPARENT);
    dc.setTextColor(RGB(200, 0, 0));
    QRect t(10, 10, 200, 50);
    drawText(dc, QString("centred"), t, 0);
    const QRect inked = changed(img);
    EXPECT_FALSE(inked.isEmpty());
    EXPECT_TRUE(QRect(10, 10, int(w1) + 2, lh).contains(inked));
    for (int y = inked.top(); y <= inked.bottom(); ++y)
        for (int x = inked.left(); x <= inked.right(); ++x) {
            const uint32_t p = img.pixel(x, y) & 0xFFFFFF;
            EXPECT_TRUE(p == 0xFFFFFF || p == 0xC80000) << x << ", " << y;
        }
}

TEST(DrawText, MonochromeBitmapsAndHugeTexts) {
    QImage mono = createMonoBitmap(120, 30);
    mono.fill(1);
    DeviceContext dc(&mono);
    dc.selectFont(createFontIndirect(logFont(-16)));
    dc.setBkMode(TRANSPARENT);
    dc.setTextColor(RGB(0, 0, 0));
    QRect r(0, 0, 120, 30);
    drawText(dc, QString("Mono"), r, 0);
    int black = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            black += mono.pixelIndex(x, y) == 0;
    EXPECT_GT(black, 20);
    // A text of a million characters without a space: laid out in linear time, drawn only where
    // it shows.
    QImage img = createBitmap(100, 40);
    DeviceContext big(&img);
    big.selectFont(createFontIndirect(logFont(-12)));
    const QString text(1000000, QChar('w'));
    QRect wide(0, 0, 100, 40);
    EXPECT_GT(drawText(big, text, wide, DT_WORDBREAK | DT_EDITCONTROL), 40);
    QRect oneLine(0, 0, 100, 40);
    EXPECT_EQ(drawText(big, text, oneLine, 0), layoutText(big.font(), "w", 10, 0).lineHeight);
}
