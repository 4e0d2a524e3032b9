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

    // The process-wide percentage a click posts the address of.
    static int* clickedPercent();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;

private:
    int fillWidth() const;
    void updateCursor();

    int m_position = 0, m_lower = 0, m_upper = 100;
    QString m_text;
    bool m_showText = true;
    QColor m_fill, m_empty, m_textOnEmpty, m_textOnFill;
    int m_lastFill = -1;
    std::function<bool()> m_refused;
};

} // namespace zp
