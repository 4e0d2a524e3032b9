#include "ui/seek_bar.h"

#include "platform/messages.h"
#include "ui/cursors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace zp {

SeekBar::SeekBar(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    m_fill = p.color(QPalette::Highlight);
    m_empty = p.color(QPalette::Base);
    m_textOnEmpty = p.color(QPalette::Highlight);
    m_textOnFill = p.color(QPalette::Base);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void SeekBar::setRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    update();
}

int SeekBar::fillWidth() const {
    if (m_lower >= m_upper) return 0;
    return int(int64_t(width()) * (int64_t(m_position) - m_lower) / (int64_t(m_upper) - m_lower));
}

int SeekBar::setPosition(int position) {
    int previous = m_position;
    m_position = position;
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
    QString text = displayedText();
    p.setClipRect(filled);
    p.setPen(m_textOnFill);
    p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.setClipRect(empty);
    p.setPen(m_textOnEmpty);
    p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void SeekBar::resizeEvent(QResizeEvent*) {
    m_lastFill = -1;
}

int* SeekBar::clickedPercent() {
    static int percent = 0;
    return &percent;
}

void SeekBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (m_refused && m_refused()) return;
    if (width() <= 0) return;
    *clickedPercent() = int(double(e->position().x()) * 100.0 / double(width()));
    postMessage(window(), WM_PLAYER_SEEK, 0, intptr_t(clickedPercent()));
}

void SeekBar::updateCursor() {
    if (m_refused && m_refused())
        setCursor(Qt::ForbiddenCursor);
    else
        setCursor(applicationCursor(278));
}

void SeekBar::mouseMoveEvent(QMouseEvent*) {
    updateCursor();
}
void SeekBar::enterEvent(QEnterEvent*) {
    updateCursor();
}

} // namespace zp
