/*
 * Builds the settings dialog and the spin control beside its count edit. The public fields go into
 * the controls at the first show, and accept moves them back once the count has passed its check;
 * cancelling leaves them untouched. The count edit and its spin control are enabled together,
 * following the play-count radio button. Arrow clicks and the Up and Down keys share one stepping
 * routine that reads the number from the edit.
 */
#include "ui/settings_dialog.h"

#include "platform/shell.h"
#include "ui/button_pictures.h"
#include "ui/dialog_units.h"
#include "ui/image_button.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace zp {

namespace {
constexpr int IDS_INTEGER_RANGE = 41020; // "%1와(과) %2 사이의 정수를 입력하십시오."
constexpr int kMinCount = 1, kMaxCount = 10;
} // namespace

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // Clicking an arrow must not take the focus away from the edit.
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(5, 5));
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
}

// Both widgets need the same parent, and both must already have their geometry: the edit's
// rectangle is split using this control's current width. An edit 44 pixels wide and a control of
// 16 leave 28 for the edit, with the control starting where it ends. The control takes at most
// half.
void UpDownControl::attach(QLineEdit* buddy) {
    m_buddy = buddy;
    buddy->installEventFilter(this);
    QRect r = buddy->geometry();
    int w = std::min(width(), r.width() / 2);
    buddy->setGeometry(r.x(), r.y(), r.width() - w, r.height());
    setGeometry(r.x() + r.width() - w, r.y(), w, r.height());
}

void UpDownControl::setRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // The bounds may be given in reverse, so they are sorted for the clamp. The edit's text is not
    // changed here.
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
}

void UpDownControl::step(int delta) {
    if (!m_buddy || !isEnabled()) return;
    int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
    // The edit's number when it is one; the last position otherwise.
    bool ok = false;
    int value = m_buddy->text().trimmed().toInt(&ok);
    // A typed number outside the range is pulled in before the step: with 1..10, "25" becomes 10
    // and Up stays at 10, while Down gives 9.
    if (ok) m_pos = std::clamp(value, lo, hi);
    // In a reversed range, such as 10..1, up moves towards the upper bound and so lowers the
    // number.
    int next = std::clamp(m_pos + (m_upper >= m_lower ? delta : -delta), lo, hi);
    m_pos = next;
    m_buddy->setText(QString::number(next));
    m_buddy->selectAll();
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_buddy && e->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            // Consumed, so the edit doesn't act on the key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void UpDownControl::resizeEvent(QResizeEvent*) {
    int h = height() / 2;
    m_up->setGeometry(0, 0, width(), h);
    // The lower arrow gets the odd pixel: a height of 11 splits into 5 and 6.
    m_down->setGeometry(0, h, width(), height() - h);
}

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setFont(dialogFont());
    DialogUnits du(font());
    setFixedSize(du.size(231, 109));
    setWindowTitle(QString::fromUtf8("환경 설정"));

    // The template, in its order.
    auto* playGroup = new QGroupBox(QString::fromUtf8("재생 방식"), this);
    du.place(playGroup, 7, 7, 107, 62);
    m_countMode = new QRadioButton(QString::fromUtf8("재생(&P)"), this);
    du.place(m_countMode, 14, 19, 40, 13);
    m_count = new QLineEdit(this);
    // Admits digits only, but also an empty edit or a number such as 25; controlsToFields checks
    // the range.
    m_count->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_count));
    du.place(m_count, 59, 19, 22, 13);
    auto* times = new QLabel(QString::fromUtf8("번(&T)"), this);
    times->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    times->setBuddy(m_count);
    du.place(times, 85, 19, 23, 13);
    m_repeatMode = new QRadioButton(QString::fromUtf8("계속 반복(&R)"), this);
    du.place(m_repeatMode, 14, 35, 53, 13);
    m_spin = new UpDownControl(this);
    // Only the width given here lasts, because attach replaces the position and height. It must
    // therefore come before attach, as must the placing of the edit.
    du.place(m_spin, 86, 39, 8, 10);
    m_spin->attach(m_count);

    auto* layerGroup = new QGroupBox(QString::fromUtf8("개체 포함"), this);
    du.place(layerGroup, 118, 7, 106, 62);
    m_captions = new QCheckBox(QString::fromUtf8("이미지/그리기 개체(&C)"), this);
    du.place(m_captions, 126, 19, 85, 14);
    m_sound = new QCheckBox(QString::fromUtf8("사운드(&S)"), this);
    du.place(m_sound, 126, 35, 69, 14);
    m_cursor = new QCheckBox(QString::fromUtf8("마우스 커서(&M)"), this);
    du.place(m_cursor, 126, 51, 69, 14);

    m_ok = new ImageButton(IDOK, QString::fromUtf8("확인"), this);
    du.place(m_ok, 64, 84, 45, 18);
    m_ok->setDefault(true);
    m_cancel = new ImageButton(IDCANCEL, QString::fromUtf8("취소"), this);
    du.place(m_cancel, 122, 84, 45, 18);

    // The group boxes lie under the controls they frame.
    playGroup->lower();
    layerGroup->lower();
    // An explicit group gives fieldsToControls something on which to switch exclusivity off.
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_countMode, 0);
    modes->addButton(m_repeatMode, 1);
    // toggled also fires when the button goes off, so choosing the repeat mode disables the count
    // without a connection of its own.
    connect(m_countMode, &QRadioButton::toggled, this, [this](bool on) { enableCount(on); });
    connect(m_ok, &ImageButton::command, this, [this] { accept(); });
    connect(m_cancel, &ImageButton::command, this, [this] { reject(); });
}

void SettingsDialog::showEvent(QShowEvent* e) {
    // Happens once per dialog object: fields changed after the first show don't reach the
    // controls, and a later show keeps what the controls held.
    if (!m_initialised) {
        m_initialised = true;
        initialise();
    }
    QDialog::showEvent(e);
}

void SettingsDialog::initialise() {
    fieldsToControls();
    m_spin->setRange(kMinCount, kMaxCount);
    // Needed besides the toggled connection: with playMode 1 the count button starts clear and
    // stays clear, so no signal comes and the edit would remain enabled.
    enableCount(playMode == 0);
    m_ok->setBitmap(buttonPicture(ButtonPicture::Ok), kPictureKey, ImageButton::AlignLeft);
    m_cancel->setBitmap(buttonPicture(ButtonPicture::Cancel), kPictureKey, ImageButton::AlignLeft);
    m_ok->setFocus();
}

void SettingsDialog::fieldsToControls() {
    m_count->setText(QString::number(playCount));
    // A mode that is neither leaves both radio buttons clear.
    m_countMode->group()->setExclusive(false);
    // An exclusive group refuses to clear its checked button, hence the switch to non-exclusive
    // around these two lines.
    m_countMode->setChecked(playMode == 0);
    m_repeatMode->setChecked(playMode == 1);
    m_countMode->group()->setExclusive(true);
    m_captions->setChecked(showCaptions);
    m_sound->setChecked(playSound);
    m_cursor->setChecked(showCursor);
}

bool SettingsDialog::controlsToFields() {
    bool ok = false;
    int count = m_count->text().trimmed().toInt(&ok);
    // An empty edit fails the conversion, so it gets the same message as 0 or 11. Nothing has been
    // stored yet, so a failure leaves every field as it was.
    if (!ok || count < kMinCount || count > kMaxCount) {
        showMessage(MessageOwner::Main, MB_ICONWARNING, "Zephra Player",
                    loadText(IDS_INTEGER_RANGE).arg(kMinCount).arg(kMaxCount));
        m_count->setFocus();
        m_count->selectAll();
        return false;
    }
    playCount = count;
    // -1 stands for neither button checked, matching the case that fieldsToControls allows.
    playMode = m_countMode->isChecked() ? 0 : m_repeatMode->isChecked() ? 1 : -1;
    showCaptions = m_captions->isChecked();
    playSound = m_sound->isChecked();
    showCursor = m_cursor->isChecked();
    return true;
}

void SettingsDialog::accept() {
    // On a bad count the dialog stays open for the user to correct it.
    if (!controlsToFields()) return;
    QDialog::accept();
}

void SettingsDialog::enableCount(bool on) {
    m_count->setEnabled(on);
    m_spin->setEnabled(on);
}

QCheckBox* SettingsDialog::checkBox(int id) const {
    switch (id) {
    case IDC_SHOW_CAPTIONS: return m_captions;
    case IDC_PLAY_SOUND: return m_sound;
    case IDC_SHOW_CURSOR: return m_cursor;
    // Other identifiers, including those of the radio buttons and the edit, give null, so callers
    // must pass one of the three above.
    default: return nullptr;
    }
}

ImageButton* SettingsDialog::button(int id) const {
    return id == IDOK ? m_ok : id == IDCANCEL ? m_cancel : nullptr;
}

} // namespace zp
