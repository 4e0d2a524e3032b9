/*
 * Builds a fixed-size box whose controls sit at dialog-unit positions that DialogUnits maps to
 * pixels. The constructor makes the controls first, then sets the pictures and texts and gives the
 * OK button the focus. Each button reports its own id through ImageButton::command; all three
 * arrive in onCommand, which closes the box or starts the homepage or mail action.
 */
#include "ui/about_dialog.h"

#include "platform/shell.h"
#include "ui/button_pictures.h"
#include "ui/command_ids.h"
#include "ui/dialog_units.h"
#include "ui/image_button.h"
#include "ui/links.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

namespace zp {

namespace {
constexpr int IDS_ABOUT_VERSION = 41001; // "%s 플레이어 2004(Build 1)"
constexpr int IDS_ABOUT_TITLE = 41002;   // "%s 플레이어 정보"
constexpr int IDS_ABOUT_MAKER = 41003;
} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setFont(dialogFont());
    // The font has to be set before this: DialogUnits measures font(), and every position below
    // scales with it.
    DialogUnits du(font());
    setFixedSize(du.size(179, 87));

    // The template, in its order.
    auto* icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_MediaPlay);
    icon->setPixmap(appIcon.pixmap(32, 32));
    // Only the corner is mapped from dialog units; the size stays 32 x 32 pixels to match the
    // pixmap.
    icon->setGeometry(QRect(du.rect(7, 7, 20, 20).topLeft(), QSize(32, 32)));

    m_version = new QLabel(this);
    m_version->setTextFormat(Qt::PlainText);
    du.place(m_version, 40, 10, 132, 8);

    m_maker = new QLabel(loadText(IDS_ABOUT_MAKER), this);
    m_maker->setTextFormat(Qt::PlainText);
    du.place(m_maker, 40, 25, 132, 8);

    m_homepage = new ImageButton(ID_MAKER_HOMEPAGE, QString::fromUtf8("제작사 홈페이지로"), this);
    du.place(m_homepage, 7, 41, 89, 18);
    m_mail = new ImageButton(ID_MAIL_MAKER, QString::fromUtf8("제작사에게 편지쓰기"), this);
    du.place(m_mail, 7, 61, 89, 18);
    m_ok = new ImageButton(IDOK, QString::fromUtf8("확인"), this);
    du.place(m_ok, 124, 61, 48, 18);
    m_ok->setDefault(true);
    for (ImageButton* b : {m_homepage, m_mail, m_ok})
        connect(b, &ImageButton::command, this, &AboutDialog::onCommand);

    // Initialisation: the pictures, the version text and the title.
    m_homepage->setBitmap(buttonPicture(ButtonPicture::Homepage), kPictureKey, ImageButton::AlignLeft);
    m_ok->setBitmap(buttonPicture(ButtonPicture::Ok), kPictureKey, ImageButton::AlignLeft);
    m_mail->setBitmap(buttonPicture(ButtonPicture::Mail), kPictureKey, ImageButton::AlignLeft);
    m_version->setText(fillFormat(loadText(IDS_ABOUT_VERSION), {"Zephra"}));
    setWindowTitle(fillFormat(loadText(IDS_ABOUT_TITLE), {"Zephra"}));
    m_ok->setFocus();
}

// Returns null for an id that none of the three buttons carries, so callers have to check.
ImageButton* AboutDialog::button(int id) const {
    for (ImageButton* b : {m_homepage, m_mail, m_ok})
        if (b->controlId() == id) return b;
    return nullptr;
}

void AboutDialog::onCommand(int id) {
    switch (id) {
    // Only IDOK calls accept(); the two links do not end the dialog.
    case IDOK: accept(); break;
    case ID_MAKER_HOMEPAGE: openMakerHomepage(); break;
    case ID_MAIL_MAKER: mailMaker(); break;
    default: break;
    }
}

} // namespace zp
