#pragma once
// The settings of the run: how often the movie plays and which of its layers are shown. The player
// window copies its values in before the dialog is shown and takes them back after OK.
#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace zp {

class ImageButton;

// The up-down control attached to an edit: its arrows (and the Up and Down keys in the edit) step
// the edit's number within the range, without wrapping.
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent);
    // Attaches to the edit at its right: the control takes the right end of the edit's rectangle.
    void attach(QLineEdit* buddy);
    void setRange(int lower, int upper);
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    // One step up (+1) or down (-1).
    void step(int delta);
    QToolButton* upArrow() const { return m_up; }
    QToolButton* downArrow() const { return m_down; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_lower = 0, m_upper = 100, m_pos = 0;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Control identifiers of the template.
    enum : int {
        IDC_SHOW_CAPTIONS = 1002,
        IDC_SHOW_CURSOR = 1003,
        IDC_PLAY_SOUND = 1004,
        IDC_PLAY_COUNT_MODE = 1005,
        IDC_REPEAT_MODE = 1101,
        IDC_PLAY_COUNT = 1102,
        IDC_SPIN = 1001,
    };

    explicit SettingsDialog(QWidget* parent = nullptr);

    // The fields, moved to the controls when the dialog is shown and back by OK.
    int playCount = 1; // 1..10
    int playMode = 1;  // 0: play playCount times; 1: repeat forever
    bool showCaptions = true;
    bool showCursor = true;
    bool playSound = false;

    // OK: moves the controls to the fields when the count is valid, and only then ends the dialog.
    void accept() override;

    QLineEdit* countEdit() const { return m_count; }
    UpDownControl* upDown() const { return m_spin; }
    QRadioButton* countModeButton() const { return m_countMode; }
    QRadioButton* repeatModeButton() const { return m_repeatMode; }
    QCheckBox* checkBox(int id) const;
    ImageButton* button(int id) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void initialise();
    void fieldsToControls();
    bool controlsToFields();
    void enableCount(bool on);

    bool m_initialised = false;
    QRadioButton* m_countMode = nullptr;
    QLineEdit* m_count = nullptr;
    QRadioButton* m_repeatMode = nullptr;
    UpDownControl* m_spin = nullptr;
    QCheckBox* m_captions = nullptr;
    QCheckBox* m_sound = nullptr;
    QCheckBox* m_cursor = nullptr;
    ImageButton* m_ok = nullptr;
    ImageButton* m_cancel = nullptr;
};

} // namespace zp
