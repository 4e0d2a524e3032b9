/*
 * Draws a filled bar with centred text and turns mouse input into seeks. A press stores a
 * percentage and posts its address to the top-level window; moving on with the button held emits
 * dragged, and letting go then emits dragReleased. The width painted last is kept in m_lastFill,
 * which lets setPosition skip repaints that would not move the edge.
 */
#include "ui/seek_bar.h"

#include "platform/messages.h"
#include "ui/cursors.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace zp {

SeekBar::SeekBar(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    m_fill = p.color(QPalette::Highlight);
    m_empty = p.color(QPalette::Base);
    m_textOnEmpty = p.color(QPalette::Highlight);
    m_textOnFill = p.color(QPalette::Base);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events are needed without a button held too, so that updateCursor can follow changes in
    // whether seeking is refused.
    setMouseTracking(true);
}

void SeekBar::setRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    update();
}

int SeekBar::fillWidth() const {
    if (m_lower >= m_upper) return 0;
    // The product is taken in 64 bits, as width times position could overflow an int. A width of
    // 200 with position 29 of 0..100 gives 58.
    return int(int64_t(width()) * (int64_t(m_position) - m_lower) / (int64_t(m_upper) - m_lower));
}

int SeekBar::setPosition(int position) {
    int previous = m_position;
    m_position = position;
    // With width 200 and range 0..1000, positions 290 and 294 both fill 58 pixels, so moving
    // between them paints nothing.
    if (fillWidth() != m_lastFill) repaint();
    return previous;
}

void SeekBar::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    update();
}

void SeekBar::setShowText(bool show) {
    m_showText = show;
    update();
}

QString SeekBar::displayedText() const {
    if (!m_text.isEmpty()) return m_text;
    if (m_lower >= m_upper) return QString();
    // The percentage in integers: position 29 of 0..100 shows 29 %.
    int64_t percent = (int64_t(m_position) - m_lower) * 100 / (int64_t(m_upper) - m_lower);
    return QString::asprintf("%d%%", int(percent));
}

void SeekBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_lower >= m_upper) return;
    int fill = fillWidth();
    m_lastFill = fill;
    QRect all = rect();
    QRect filled(0, 0, fill, height()), empty(fill, 0, width() - fill, height());
    p.fillRect(filled, m_fill);
    p.fillRect(empty, m_empty);
    if (!m_showText) return;
    QString text = shownText();
    // The text is drawn twice at the same place, clipped to each part in turn, so a letter
    // crossing the edge changes colour exactly there.
    p.setClipRect(filled);
    p.setPen(m_textOnFill);
    p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.setClipRect(empty);
    p.setPen(m_textOnEmpty);
    p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void SeekBar::resizeEvent(QResizeEvent*) {
    // Makes the next setPosition repaint, since a position within the range never fills -1 pixels.
    m_lastFill = -1;
}

int* SeekBar::clickedPercent() {
    // Static, so the posted address stays valid after the press handler returns. All bars share
    // it, and a later click overwrites the value.
    static int percent = 0;
    return &percent;
}

void SeekBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (m_refused && m_refused()) return;
    if (width() <= 0) return;
    *clickedPercent() = int(double(e->position().x()) * 100.0 / double(width()));
    postMessage(window(), WM_PLAYER_SEEK, 0, intptr_t(clickedPercent()));
    // Set only after the refusal check, so a refused press can't grow into a drag.
    m_pressed = true;
    m_dragging = false;
    m_pressX = e->position().x();
}

void SeekBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool dragged = m_dragging;
    // Cleared before the signal, so dragging() is already false in its slots. A plain click emits
    // nothing here, its seek having been posted on the press.
    m_pressed = m_dragging = false;
    if (dragged) emit dragReleased(fractionAt(e->position().x()));
}

void SeekBar::setTimeText(const QString& text) {
    if (text == m_timeText) return;
    m_timeText = text;
    update();
}

QString SeekBar::shownText() const {
    const QString text = displayedText();
    if (m_timeText.isEmpty()) return text;
    return text.isEmpty() ? m_timeText : text + "  " + m_timeText;
}

double SeekBar::fractionAt(double x) const {
    // The clamp matters while dragging, when the pointer can be left or right of the bar: -10
    // gives 0, and 250 on a width of 200 gives 1.
    return width() > 0 ? std::clamp(x / double(width()), 0.0, 1.0) : 0.0;
}

bool SeekBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && m_tipAt) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = m_tipAt(fractionAt(help->pos().x()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void SeekBar::updateCursor() {
    if (m_refused && m_refused())
        setCursor(Qt::ForbiddenCursor);
    else
        setCursor(applicationCursor(278));
}

void SeekBar::mouseMoveEvent(QMouseEvent* e) {
    updateCursor();
    if (!m_pressed || !(e->buttons() & Qt::LeftButton)) return;
    // A few pixels of slack, so that a click whose pointer trembles stays a click.
    if (!m_dragging && std::abs(e->position().x() - m_pressX) < 3) return;
    // From here on the slack no longer applies, so dragging back to the starting point is still
    // reported.
    m_dragging = true;
    const double fraction = fractionAt(e->position().x());
    if (m_tipAt) QToolTip::showText(e->globalPosition().toPoint(), m_tipAt(fraction), this);
    emit dragged(fraction);
}
void SeekBar::enterEvent(QEnterEvent*) {
    updateCursor();
}

} // namespace zp
