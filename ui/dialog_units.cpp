/*
 * Converts dialog units to pixels from measured font metrics, and supplies the dialogs' font and a
 * small text formatter. A DialogUnits object takes its base units once, in the constructor, so a
 * later font change needs a new object.
 */
#include "ui/dialog_units.h"

#include "platform/fonts.h"

#include <QFontMetrics>
#include <QWidget>

namespace zp {

namespace {
// The system's MulDiv: a × b / c rounded half away from zero.
int mulDiv(int a, int b, int c) {
    // The product is widened first so that it cannot overflow int; c must be positive for the half
    // to be added on the right side.
    long long p = (long long)a * b;
    long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return int(q);
}
} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics fm(font);
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QChar(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QChar(c);
    int width = fm.horizontalAdvance(letters);
    // The 52 letters divided by 26 give twice the average, and adding 1 before halving rounds it:
    // a width of 338 gives 13, then 7.
    m_baseX = std::max(1, (width / 26 + 1) / 2);
    m_baseY = std::max(1, fm.height());
}

int DialogUnits::x(int du) const {
    return mulDiv(du, m_baseX, 4);
}
int DialogUnits::y(int du) const {
    return mulDiv(du, m_baseY, 8);
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    // Both edges are mapped, so that neighbouring controls meet as they do in the template.
    int l = x(left), t = y(top);
    // With a base of 6, left 7 and width 89 give 144 - 11 = 133 pixels; mapping 89 alone would
    // give 134.
    return QRect(l, t, x(left + width) - l, y(top + height) - t);
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(x(width), y(height));
}

void DialogUnits::place(QWidget* child, int left, int top, int width, int height) const {
    child->setGeometry(rect(left, top, width, height));
}

QFont dialogFont() {
    installFontSubstitutions();
    QFont font(QString::fromUtf8("굴림"));
    font.setPointSize(9);
    return font;
}

QString fillFormat(const QString& format, std::initializer_list<QString> values) {
    QString out;
    auto next = values.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        // Once the values run out, remaining fields are copied as they stand: "%s %d" with only
        // "A" gives "A %d".
        if (c == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
            next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace zp
