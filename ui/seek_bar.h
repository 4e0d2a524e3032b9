#pragma once
// The bar under the toolbar that shows the playback position and takes seek clicks.
#include <QColor>
#include <QWidget>
#include <functional>

namespace zp {

class SeekBar : public QWidget {
    Q_OBJECT
public:
    explicit SeekBar(QWidget* parent = nullptr);

    void setRange(int lower, int upper);
    // Stores the position and returns the previous one; repaints only when the filled width changes.
    int setPosition(int position);
    int position() const { return m_position; }
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setShowText(bool show);
    // The text drawn over the bar: the window text, else "%d%%" of the position.
    QString displayedText() const;
    int lastFillWidth() const { return m_lastFill; }
    // Whether seeking is refused now (an interactive movie that is not idle).
    void setSeekRefused(std::function<bool()> refused) { m_refused = std::move(refused); }

    // The play times drawn beside the percentage ("m:ss / m:ss"); empty: none.
    void setTimeText(const QString& text);
    QString timeText() const { return m_timeText; }
    // What the bar shows: the displayed text, then the times.
    QString shownText() const;
    // The tooltip over the bar: the text for the point at the fraction (0..1) of the bar's width.
    void setTipAt(std::function<QString(double fraction)> tipAt) { m_tipAt = std::move(tipAt); }
    // The fraction (0..1) of the bar's width at x.
    double fractionAt(double x) const;
    bool dragging() const { return m_dragging; }

    // The process-wide percentage a click posts the address of.
    static int* clickedPercent();

signals:
    // The pointer moves with the button held, having left the point of the click: the fraction
    // under it, while dragging and once more where the button is released.
    void dragged(double fraction);
    void dragReleased(double fraction);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    bool event(QEvent*) override;

private:
    int fillWidth() const;
    void updateCursor();

    int m_position = 0, m_lower = 0, m_upper = 100;
    QString m_text;
    bool m_showText = true;
    QColor m_fill, m_empty, m_textOnEmpty, m_textOnFill;
    int m_lastFill = -1;
    std::function<bool()> m_refused;
    QString m_timeText;
    std::function<QString(double)> m_tipAt;
    // A press the bar took (not refused), where it was, and whether the pointer has left it since.
    bool m_pressed = false, m_dragging = false;
    double m_pressX = 0;
};

} // namespace zp
