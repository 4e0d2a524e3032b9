#pragma once
// The push button of the player's dialogs: drawn by itself, flat, with a small picture beside its
// text. A raised frame shows while the mouse is over it, a sunken frame while it is pressed, and a
// dotted focus rectangle while it has the focus; around all that the dialog's background shows.
#include "platform/gdi/color.h"
#include "platform/gdi/dc.h"

#include <QImage>
#include <QPushButton>

namespace zp {

class ImageButton : public QPushButton {
    Q_OBJECT
public:
    // The owner-draw state bits of a drawing request.
    enum : unsigned { ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010 };
    // Picture placement: 0 at the left, 1 at the right, 2 centred.
    enum : int { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

    // The button of control identifier id in its dialog.
    ImageButton(int id, const QString& text, QWidget* parent);

    int controlId() const { return m_id; }
    // Replaces the picture; pixels of keyColour are drawn transparent. The picture is drawn as a
    // square of its width.
    void setBitmap(const QImage& bitmap, gdi::ColorRef keyColour, int alignment);

    bool hover() const { return m_hover; }
    int alignment() const { return m_alignment; }
    int bitmapSize() const { return m_bitmapSize; }
    gdi::ColorRef keyColour() const { return m_keyColour; }
    // Whether the parent is repainted under the button before the button is drawn (on by default).
    bool redrawParent() const { return m_redrawParent; }
    void setRedrawParent(bool on) { m_redrawParent = on; }

signals:
    // The button's command: its control identifier, sent when it is clicked (by the mouse, the
    // space bar, its mnemonic or Enter while it has the focus).
    void command(int id);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    // One drawing request: rect is the whole button, state the ODS_ bits.
    virtual void drawItem(gdi::DeviceContext& dc, const QRect& rect, unsigned state);
    // The text centred in rect, "&" marking the mnemonic; embossed when disabled.
    virtual void paintText(gdi::DeviceContext& dc, const QString& text, const QRect& rect, unsigned state);
    // Sunken frame when pressed, raised frame while hovered, else the focus rectangle when focused.
    virtual void paintFrame(gdi::DeviceContext& dc, const QRect& rect, unsigned state);
    // Frame, text (shifted beside the picture) and picture.
    virtual void paintContent(gdi::DeviceContext& dc, const QRect& rect, unsigned state);
    // The picture at its alignment, key colour transparent.
    virtual void paintBitmap(gdi::DeviceContext& dc, const QRect& rect, unsigned state);

private:
    int m_id;
    bool m_hover = false;
    bool m_redrawParent = true;
    QImage m_bitmap; // colour bitmap; none when null
    gdi::ColorRef m_keyColour = 0;
    int m_alignment = 0;
    int m_bitmapSize = 0;
};

} // namespace zp
