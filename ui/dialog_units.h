#pragma once
// Dialog templates give positions in dialog units: a quarter of the dialog font's average character
// width horizontally and an eighth of its height vertically. The player's dialogs all use 굴림 9 pt.
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <initializer_list>

class QWidget;

namespace zp {

class DialogUnits {
public:
    // The base units of the font: the average width of "A".."Z" and "a".."z" (rounded) and the
    // font's height.
    explicit DialogUnits(const QFont& font);

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    // Dialog units to pixels, rounded as the system's dialog mapping rounds.
    int x(int du) const;
    int y(int du) const;
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

    // Places a child at a template position (x, y, width, height in dialog units).
    void place(QWidget* child, int x, int y, int width, int height) const;

private:
    int m_baseX = 1;
    int m_baseY = 1;
};

// The font of the player's dialogs: 굴림 9 pt, resolved through the face substitutions.
QFont dialogFont();

// Fills the "%s" and "%d" fields of a format from left to right with the given texts; a text that
// itself holds a "%" is never read as a field.
QString fillFormat(const QString& format, std::initializer_list<QString> values);

} // namespace zp
