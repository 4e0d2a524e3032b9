/*
 * Builds a fixed-size dialog describing one movie, all of it in the constructor: the texts are
 * composed from the document, copied into labels and buttons are added, then one frame is rendered
 * into a picture over the sunken frame. Nothing is refreshed later, so a change to the document
 * does not reach an open dialog. Two constant tables place the labels and buttons, and their order
 * ties them by index to the member arrays. The buttons report their ids to a single handler, which
 * follows the flags set while composing to choose between the logo's address and the maker's.
 */
#include "ui/properties_dialog.h"

#include "platform/codepage.h"
#include "platform/shell.h"
#include "ui/button_pictures.h"
#include "ui/command_ids.h"
#include "ui/dialog_units.h"
#include "ui/image_button.h"
#include "ui/links.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <cstring>

namespace zp {

namespace {

// Ids for loadText. The placeholders are filled from the list passed to fillFormat, so a changed
// string must keep the number and order its caller supplies, such as left, top, right, bottom for
// the area.
constexpr int IDS_PRODUCER_LINE = 41010;    // "내용제작 : %s"
constexpr int IDS_CREATED_LINE = 41011;     // "제작일시 : %s"
constexpr int IDS_AREA_LINE = 41012;        // "녹화영역 : %d, %d, %d, %d (l, t, r, b)"
constexpr int IDS_PLAY_TIME_LINE = 41013;   // "재생시간 : %d 초"
constexpr int IDS_SIZE_LINE = 41014;        // "데이터 크기 : %s KB"
constexpr int IDS_SIZE_UNKNOWN = 41015;     // "데이터 크기 : 알 수 없음"
constexpr int IDS_DESCRIPTION_LINE = 41016; // "설명 : %s"

// One label's id and rectangle. The numbers are dialog units, turned into pixels by
// DialogUnits::place, so the layout follows the font.
struct StaticTemplate {
    int id;
    int x, y, w, h;
};
// The static texts in template order; every one breaks its text into lines at its width.
constexpr StaticTemplate kStatics[8] = {
    {PropertiesDialog::IDC_VERSION, 123, 7, 137, 12},      {PropertiesDialog::IDC_PRODUCER, 123, 20, 137, 12},
    {PropertiesDialog::IDC_CREATED, 123, 32, 137, 12},     {PropertiesDialog::IDC_AREA, 123, 44, 137, 12},
    {PropertiesDialog::IDC_PLAY_TIME, 123, 56, 137, 12},   {PropertiesDialog::IDC_SIZE, 123, 68, 137, 12},
    {PropertiesDialog::IDC_DESCRIPTION, 123, 85, 137, 19}, {PropertiesDialog::IDC_NOTE, 7, 117, 257, 12},
};

struct ButtonTemplate {
    int id;
    int x, y, w, h;
    const char* text;
    bool hidden;
    ButtonPicture picture;
};
// The row number is also the index into m_buttons, and both loops in createControls count to five;
// adding a row means changing them and the array size too.
constexpr ButtonTemplate kButtons[5] = {
    {PropertiesDialog::IDC_HOMEPAGE, 7, 142, 117, 20, "제작사 홈페이지로(&C)", false,
     ButtonPicture::Homepage},
    {ID_MAKER_HOMEPAGE, 143, 142, 117, 20, "(주) 코반타 시스템 홈페이지", true, ButtonPicture::Homepage},
    {ID_MAIL_MAKER, 7, 166, 117, 20, "제작사에게 편지쓰기(&M)", false, ButtonPicture::Mail},
    {PropertiesDialog::IDC_EDIT, 143, 166, 55, 20, "수정(&E)", true, ButtonPicture::Edit},
    {IDOK, 205, 166, 55, 20, "확인", false, ButtonPicture::Ok},
};

} // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent) {}

void PreviewWindow::setBitmap(QImage bitmap) {
    m_bitmap = std::move(bitmap);
    // Only schedules a repaint; the picture appears when the event loop delivers the paint event.
    update();
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, m_bitmap);
}

PropertiesDialog::PropertiesDialog(MovieDocument& document, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_document(document) {
    // The order matters: createControls copies the composed texts into the labels, and
    // renderPreview takes its geometry from the placeholder made there.
    composeTexts();
    createControls();
    renderPreview();
}

void PropertiesDialog::composeTexts() {
    const MovieHeader& h = m_document.header;
    m_description = fillFormat(loadText(IDS_DESCRIPTION_LINE), {h.descriptionText()});
    m_producer = fillFormat(loadText(IDS_PRODUCER_LINE), {h.producerText()});
    m_created = fillFormat(loadText(IDS_CREATED_LINE), {h.createdText()});

    const RectL& area = m_document.frameTrack.header().recordedRect;
    m_area = fillFormat(loadText(IDS_AREA_LINE), {QString::number(area.left), QString::number(area.top),
                                                  QString::number(area.right), QString::number(area.bottom)});
    // The division turns the total into the seconds the line shows: 65000 becomes 65.
    m_playTime = fillFormat(loadText(IDS_PLAY_TIME_LINE),
                            {QString::number(m_document.frameTrack.totalPlayTime() / 1000)});

    QFile file(m_document.path);
    // Opening the file proves it can be read before its size is shown. An empty path or a failed
    // open gives the "unknown" text instead. The size is divided by 1000, not 1024, and truncated:
    // 1,234,567 bytes gives 1234, and 999 bytes gives 0.
    if (!m_document.path.isEmpty() && file.open(QIODevice::ReadOnly))
        m_sizeText = fillFormat(loadText(IDS_SIZE_LINE), {groupDigits(file.size() / 1000, 3)});
    else
        m_sizeText = loadText(IDS_SIZE_UNKNOWN);

    // Older movies name their version in the signature.
    if (std::memcmp(h.signature, "Zephra", 6) == 0)
        m_version = "Zephra" + fromCp949(h.signature + 6, sizeof h.signature - 6) + " Final";

    // The buttons prefer what the logo names.
    const LogoRecord& logo = m_document.frameTrack.logo();
    QString link = movieLinkAddress(logo.link, sizeof logo.link);
    QString mail = fromCp949(logo.mail, sizeof logo.mail);
    // A link counts only if it is non-empty and passes isWebAddress; otherwise the maker's
    // homepage takes its place. The flag is kept because onCommand opens the two kinds by
    // different functions.
    m_homepageFromLogo = !link.isEmpty() && isWebAddress(link);
    m_homepageAddress = m_homepageFromLogo ? link : makerHomepageAddress();
    m_mailFromLogo = !mail.isEmpty();
    m_mailAddress = "mailto:" + (m_mailFromLogo ? mail : makerMailAddress());
}

void PropertiesDialog::createControls() {
    setFont(dialogFont());
    // The units are measured from the dialog's font, so setFont has to come first, or every size
    // and position would be computed for the wrong font.
    DialogUnits du(font());
    setFixedSize(du.size(267, 193));
    setWindowTitle(QString::fromUtf8("파일 등록정보"));

    m_placeholder = new QFrame(this);
    m_placeholder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_placeholder->setLineWidth(1);
    du.place(m_placeholder, 7, 7, 109, 94);

    // Same order as kStatics, since the loop below pairs texts[i] with kStatics[i]; swapping
    // entries in one list alone would put a text under the wrong id.
    const QString texts[8] = {m_version,  m_producer, m_created,     m_area,
                              m_playTime, m_sizeText, m_description, m_note};
    // An etched line; one dialog unit is thinner than the two pixels it draws.
    auto addLine = [this, &du](int x, int y, int w) {
        auto* line = new QFrame(this);
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        du.place(line, x, y, w, 1);
        if (line->height() < 2) line->resize(line->width(), 2);
    };
    for (int i = 0; i < 8; ++i) {
        const StaticTemplate& t = kStatics[i];
        if (t.id == IDC_NOTE) addLine(7, 110, 253);
        auto* label = new QLabel(texts[i], this);
        // Some of these texts come from the movie. Left to detect the format itself, a QLabel
        // could take markup in them for rich text instead of showing it literally.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        du.place(label, t.x, t.y, t.w, t.h);
        m_labels[i] = label;
    }
    addLine(7, 131, 253);

    for (int i = 0; i < 5; ++i) {
        const ButtonTemplate& t = kButtons[i];
        auto* b = new ImageButton(t.id, QString::fromUtf8(t.text), this);
        du.place(b, t.x, t.y, t.w, t.h);
        if (t.hidden) {
            // A hidden row still gets its button, so button(id) finds it and the table indexes
            // stay aligned.
            b->setEnabled(false);
            b->hide();
        }
        connect(b, &ImageButton::command, this, &PropertiesDialog::onCommand);
        m_buttons[i] = b;
    }
    ImageButton* ok = button(IDOK);
    ok->setDefault(true);

    // Initialisation: the pictures, the Edit button kept disabled.
    for (int i = 0; i < 5; ++i)
        m_buttons[i]->setBitmap(buttonPicture(kButtons[i].picture), kPictureKey, ImageButton::AlignLeft);
    button(IDC_EDIT)->setEnabled(false);
    ok->setFocus();
}

void PropertiesDialog::renderPreview() {
    // The preview lies over the placeholder, 2 pixels inside it on every side.
    m_preview = new PreviewWindow(this);
    m_preview->setGeometry(m_placeholder->geometry().adjusted(2, 2, -2, -2));
    m_preview->show();
    QSize size = m_preview->size();
    // With no frames or no room the preview keeps its null bitmap and paints nothing.
    if (m_document.frameTrack.frameCount() <= 0 || size.isEmpty()) return;
    QImage bitmap(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; black covers whatever the frame does not draw.
    bitmap.fill(Qt::black);
    m_document.renderFrameInto(&bitmap, QRect(QPoint(0, 0), size), 0, true, false, -1, false, &m_canvases);
    m_preview->setBitmap(std::move(bitmap));
}

QString PropertiesDialog::controlText(int id) const {
    for (int i = 0; i < 8; ++i)
        if (kStatics[i].id == id) return m_labels[i]->text();
    return {};
}

ImageButton* PropertiesDialog::button(int id) const {
    // Entries are null until createControls fills them, hence the check. An unknown id gives null,
    // which the caller must handle.
    for (ImageButton* b : m_buttons)
        if (b && b->controlId() == id) return b;
    return nullptr;
}

void PropertiesDialog::onCommand(int id) {
    switch (id) {
    case IDOK: accept(); break;
    case IDC_HOMEPAGE:
        // The flag decides, not the address: m_homepageAddress is filled in both cases, but the
        // maker's page is opened through its own function.
        if (m_homepageFromLogo)
            openMovieLink(m_homepageAddress);
        else
            openMakerHomepage();
        break;
    case ID_MAIL_MAKER:
        if (m_mailFromLogo)
            openMovieLink(m_mailAddress);
        else
            mailMaker();
        break;
    case ID_MAKER_HOMEPAGE: openMakerHomepage(); break;
    default: break; // the Edit button does nothing
    }
}

} // namespace zp
