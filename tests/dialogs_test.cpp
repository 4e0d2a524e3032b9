// The player's dialogs on the offscreen platform: the image buttons' drawing and keys, the settings
// dialog's validation and transfer, the properties dialog's texts, preview and buttons, the about
// box, the links that may and may not be opened, and the hand-over to the producer.
//
// Run one group with its name as the first argument (test_dialogs Settings ...); without one,
// every group runs. With ZEPHRA_DIALOG_SHOTS naming a folder, the dialogs' pictures are saved there.
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/ui_sink.h"
#include "playback/movie_document.h"
#include "tools/writer/movie_writer.h"
#include "ui/about_dialog.h"
#include "ui/button_pictures.h"
#include "ui/command_ids.h"
#include "ui/image_button.h"
#include "ui/links.h"
#include "ui/properties_dialog.h"
#include "ui/settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

using namespace zp;
namespace w = zp::writer;

namespace {

// Shared by all five suites: main installs it before they run and takes it out afterwards. Its
// messages pile up across tests, so a test that counts them relies on clear() having been called
// first, in its suite's init() or just before the action under test.
RecordingSink g_sink;

// The fixed format makes pixel() return opaque 0xFFrrggbb values, so they compare directly with
// qRgb() and rgb(), whatever format the grab came in. Only the widget and its children are
// rendered, not overlapping siblings.
QImage shot(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Does nothing unless the environment names a folder. The result of save() is dropped, so a folder
// that cannot be written to loses the pictures without failing a test.
void saveShot(QWidget* widget, const QString& name) {
    QString folder = qEnvironmentVariable("ZEPHRA_DIALOG_SHOTS");
    if (!folder.isEmpty()) shot(widget).save(folder + "/" + name + ".png");
}

// Gives the colour the same opaque alpha that the pixels from shot() carry; a differing alpha
// would make equal colours compare as unequal.
QRgb rgb(const QColor& c) {
    return c.rgb() | 0xFF000000u;
}

// The bounding box of the pixels that pick accepts.
QRect boxOf(const QImage& image, const std::function<bool(QRgb)>& pick) {
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel. If pick
    // accepts nothing the result stays QRect(), which the tests use to mean that nothing was
    // drawn.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pick(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// Shows the window and waits until it is the active window, so that focus is real.
bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    // Returns false when the window has not become active within Qt's time limit, so callers wrap
    // the call in QVERIFY; the focus checks after it would mean nothing otherwise.
    return QTest::qWaitForWindowActive(window);
}

// Sends the event straight to the widget, without a real pointer. It is handled before the
// function returns, so the hover state can be checked on the next line.
void moveMouse(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}
void leaveWidget(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// Everything handed to the desktop to open, whatever its scheme.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Diverts QDesktopServices::openUrl for these schemes to the slot named "open". Qt finds the
    // slot by that name, so it has to remain a slot under it. Create the recorder before the
    // clicks to be observed, and one at a time: handlers are kept per scheme for the whole
    // process.
    UrlRecorder() {
        for (const char* s : kSchemes)
            QDesktopServices::setUrlHandler(s, this, "open");
    }
    // The handlers hold a pointer to this object, so they have to go before it does; a later
    // openUrl would otherwise be directed at a destroyed recorder.
    ~UrlRecorder() override {
        for (const char* s : kSchemes)
            QDesktopServices::unsetUrlHandler(s);
    }
    // In the order of the calls, which the tests compare along with the addresses.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    // Includes schemes that the program must refuse. Without a handler for file or smb, a wrongly
    // accepted link would go to the real desktop and leave no trace in opened.
    static constexpr const char* kSchemes[] = {"http", "https",      "mailto", "ftp",
                                               "file", "javascript", "data",   "smb"};
};

// Counts the keys of the player's own (space and ".") that reach any widget.
class PlayerKeySpy : public QObject {
public:
    // Installed on the application object, the filter sees key events before their receivers do,
    // so it works whichever widget has the focus.
    PlayerKeySpy() { qApp->installEventFilter(this); }
    ~PlayerKeySpy() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    // One key stroke can be counted more than once, as a ShortcutOverride and as a KeyPress and
    // again for a parent it is passed on to. The count therefore serves to show that no such key
    // arrived, not how many did.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Period) ++count;
        }
        // Lets the event go on to its receiver, so the spy does not change the behaviour it
        // watches.
        return false;
    }
};

// A window that notes being closed.
class CloseProbe : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        // The base class leaves the event accepted, so the window really closes as well as being
        // counted.
        QWidget::closeEvent(e);
    }
};

// Movies: pictures of 64 x 48 whose frame 0 is four coloured quadrants.
constexpr QRgb kQuadrants[4] = {0xFFC02020, 0xFF20A040, 0xFF2040C0, 0xFFE0C020};

QRgb quadrantColour(int x, int y, int width, int height) {
    // The index is the row times two plus the column. In a 64 x 48 picture the point (40, 10) lies
    // above row 24 and right of column 32, giving 0 + 1, the second colour; (40, 30) gives 2 + 1,
    // the fourth.
    return kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}

// Three pictures, a number that MovieFixture::durations and the check in loadMovie() both repeat.
// Adding or removing one means changing those too.
std::vector<QImage> moviePictures() {
    std::vector<QImage> v;
    QImage first(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            first.setPixel(x, y, quadrantColour(x, y, 64, 48));
    v.push_back(first);
    QImage second(64, 48, QImage::Format_RGB32);
    second.fill(qRgb(250, 250, 250));
    v.push_back(second);
    // Differs from the second picture only in the rows 10 to 29, so the last two frames share
    // their upper and lower parts. It looks nothing like frame 0, which is what the preview test
    // needs.
    QImage third = second.copy();
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 64; ++x)
            third.setPixel(x, y, qRgb(10, 10, 10));
    v.push_back(third);
    return v;
}

// What a test may vary about its movie. The defaults give a three-frame movie with a current
// signature, no logo and no padding, so a test sets just the fields it is about.
struct MovieFixture {
    MovieHeader header = w::makeHeader(3, 0, "Compact Movie Ver. 3.0");
    // Milliseconds, one value for each picture of moviePictures().
    std::vector<int32_t> durations = {1500, 2000, 700};
    // Negative so that the play time has to use its absolute value: 1500 + 2000 + 300 + 700 makes
    // 4500 ms and reads as 4 seconds, while adding it with its sign would make 3900 ms and read as
    // 3.
    int32_t pauseOfSecond = -300;
    // When unset, the rectangles that frameTrackFromImages() put into the header are kept.
    std::optional<RectL> recordedRect;
    std::optional<LogoRecord> logo;
    qint64 fileSize = 0; // 0: the movie's own size
};

// Writes the fixture as a self-running movie (padded to fileSize) and returns its path.
QString writeMovie(const QString& name, const MovieFixture& f) {
    w::FrameTrackRecipe frames = w::frameTrackFromImages(moviePictures(), 32, f.durations);
    // The pause belongs to the middle frame; the other two keep what the recipe gave them.
    frames.frames[1].pause = f.pauseOfSecond;
    if (f.recordedRect) {
        frames.header.recordedRect = *f.recordedRect;
        frames.header.viewRect = *f.recordedRect;
    }
    frames.logo = f.logo;
    w::MovieRecipe movieFile;
    movieFile.header = f.header;
    movieFile.frames = w::frameTrackSection(frames);
    w::Bytes movie = w::movieBytes(movieFile);
    // The file consists of the program, the movie and 20 more bytes that selfRunning() adds, so
    // the program's size is what remains of the wanted total. sizeLine() checks the finished file
    // against this sum. Without a wanted size the program part is empty.
    qint64 programSize = f.fileSize ? f.fileSize - qint64(movie.size()) - 20 : 0;
    // The wanted size is smaller than the movie alone. The empty path returned here makes
    // loadMovie() fail, so the test stops there instead of going on with a file of another size.
    if (programSize < 0) return {};
    // The program part is plain filler; these tests need its length, not its content.
    w::Bytes file = w::selfRunning(w::Bytes(size_t(programSize), 0x90), movie);
    QString path = tempFolder() + "/" + name;
    if (!w::writeFile(path, file)) return {};
    return path;
}

// Turns every failure into false: an empty path from writeMovie(), a file that does not load, or a
// frame count other than that of moviePictures().
bool loadMovie(MovieDocument& doc, const QString& path) {
    if (path.isEmpty() || !doc.loadMovieFrom(path)) return false;
    // The frames are read by a loader of the track's own, so it is joined before the count is
    // looked at.
    doc.frameTrack.joinLoader();
    return doc.frameTrack.frameCount() == 3;
}

LogoRecord logoWith(const char* link, const char* mail) {
    LogoRecord logo;
    // Copies at most one byte less than the field holds. Shorter texts are padded with zeros by
    // strncpy; for a text that fills the field, the terminator is the last byte, which is left as
    // LogoRecord initialised it.
    std::strncpy(logo.link, link, sizeof logo.link - 1);
    std::strncpy(logo.mail, mail, sizeof logo.mail - 1);
    return logo;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Image buttons: frames, pictures, text and Enter.
class ImageButtons : public QObject {
    Q_OBJECT
    const QColor m_background{170, 200, 230};
    // Owns the buttons too, as their parent: resetting it destroys them. The tests therefore never
    // delete a button made by makeButton() themselves, except where one is replaced.
    std::unique_ptr<QDialog> m_host;
    // The button init() makes, without text or picture. Not owned here and valid only until m_host
    // is reset; init() points it at a new button for the next test.
    ImageButton* m_button = nullptr;

    ImageButton* makeButton(const QString& text, QSize size) {
        auto* b = new ImageButton(2000, text, m_host.get());
        b->setGeometry(QRect(QPoint(20, 20), size));
        // Needed for buttons made after the host is on screen, since Qt leaves a child added to a
        // visible parent hidden. Buttons made one after another lie on the same spot, which does
        // no harm because shot() renders one of them without its siblings.
        b->show();
        return b;
    }
    static QImage testPicture() {
        // Blue, with a key-coloured hole in its middle.
        QImage p(16, 16, QImage::Format_RGB32);
        // The picture is 16 x 16 and the hole covers 6 to 9 in both directions. Blue and the key
        // colour both differ from the dialog's background, so picture, hole and background can be
        // told apart by pixel.
        p.fill(qRgb(0, 0, 255));
        for (int y = 6; y < 10; ++y)
            for (int x = 6; x < 10; ++x)
                p.setPixel(x, y, qRgb(255, 0, 255));
        return p;
    }
    bool isBackground(QRgb p) const { return p == rgb(m_background); }
    // Pixels of the text: neither the dialog's background nor the picture's blue.
    QRect textBox(const QImage& img) const {
        // The picture's key-coloured hole shows the background and so is not taken for text.
        // Blended pixels at the edges of the letters do count, as they match neither colour.
        return boxOf(img, [this](QRgb p) { return !isBackground(p) && p != qRgb(0, 0, 255); });
    }

private slots:
    // QtTest runs this before every test and every data row, so no hover, pressed or focus state
    // is carried from one row to the next.
    void init() {
        m_host = std::make_unique<QDialog>();
        QPalette pal = m_host->palette();
        // An unusual colour that the frame's light and dark edges do not share, so that any pixel
        // drawn by the button stands out from the dialog.
        pal.setColor(QPalette::Window, m_background);
        m_host->setPalette(pal);
        m_host->resize(320, 140);
        m_button = makeButton(QString(), QSize(120, 40));
        QVERIFY(showActive(m_host.get()));
        m_host->setFocus(); // the buttons start without the focus
    }
    void cleanup() { m_host.reset(); }

    void frames_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("plain") << "plain";
        QTest::newRow("hover") << "hover";
        QTest::newRow("pressed") << "pressed";
        QTest::newRow("focus") << "focus";
        QTest::newRow("hover, then away") << "away";
    }
    void frames() {
        QFETCH(QString, state);
        // A focus rectangle left from the start would spoil the plain, hover and pressed rows.
        QVERIFY(!m_button->hasFocus());
        if (state == "hover" || state == "away") moveMouse(m_button, QPoint(30, 20));
        if (state == "away") leaveWidget(m_button);
        // Sets the pressed look without a click, so it lasts until the picture is taken and no
        // command is sent.
        if (state == "pressed") m_button->setDown(true);
        if (state == "focus") {
            m_button->setFocus(Qt::TabFocusReason);
            QVERIFY(m_button->hasFocus());
        }
        // Only a mouse that is over the button counts as hovering; being pressed or focused does
        // not set it, and leaving clears it again.
        QCOMPARE(m_button->hover(), state == "hover");
        m_button->setText(QString::fromUtf8("확인"));
        m_button->setBitmap(buttonPicture(ButtonPicture::Ok), kPictureKey, ImageButton::AlignLeft);
        saveShot(m_button, "button-" + state);
        // Text and picture were there for the saved shot only. They are taken off again so that
        // the pixels examined below can come from nothing but the frame, the focus rectangle and
        // the background.
        m_button->setText(QString());
        m_button->setBitmap(QImage(), kPictureKey, ImageButton::AlignLeft);
        QImage img = shot(m_button);
        const int wd = img.width(), ht = img.height();
        QRgb bg = rgb(m_background);
        // Asks for the active colour group by name, so the expected colours do not depend on the
        // state the button happens to be in.
        QRgb light = rgb(m_button->palette().color(QPalette::Active, QPalette::Light));
        QRgb dark = rgb(m_button->palette().color(QPalette::Active, QPalette::Dark));
        // Samples the middle of each edge, away from the corners, where a light and a dark line
        // meet.
        QRgb top = img.pixel(wd / 2, 0), left = img.pixel(0, ht / 2);
        QRgb bottom = img.pixel(wd / 2, ht - 1), right = img.pixel(wd - 1, ht / 2);
        if (state == "plain" || state == "away") {
            // Nothing but the dialog's background: no frame is left behind.
            QCOMPARE(boxOf(img, [&](QRgb p) { return p != bg; }), QRect());
        } else if (state == "hover") {
            QCOMPARE(top, light);
            QCOMPARE(left, light);
            QCOMPARE(bottom, dark);
            QCOMPARE(right, dark);
        } else if (state == "pressed") {
            // The same two colours as for hover with the sides exchanged, which makes the button
            // look sunken instead of raised.
            QCOMPARE(top, dark);
            QCOMPARE(left, dark);
            QCOMPARE(bottom, light);
            QCOMPARE(right, light);
        } else if (state == "focus") {
            // A dotted rectangle one pixel inside the edge; the edge itself stays background.
            QCOMPARE(top, bg);
            QCOMPARE(left, bg);
            // A dot is the background with its three colour channels inverted and its alpha kept:
            // (170, 200, 230) becomes (85, 55, 25). Dots sit where x + y is even, so (1, 1) and
            // (3, 1) are inverted and (2, 1) is not.
            QCOMPARE(img.pixel(1, 1), bg ^ 0x00FFFFFFu);
            QCOMPARE(img.pixel(2, 1), bg);
            QCOMPARE(img.pixel(3, 1), bg ^ 0x00FFFFFFu);
            // Works out from the same parity rule whether the opposite corner is a dot. For the
            // 120 x 40 button it is the pixel (118, 38) with the sum 156, hence inverted.
            QCOMPARE(img.pixel(wd - 2, ht - 2), (((wd - 2) + (ht - 2)) % 2 == 0) ? bg ^ 0x00FFFFFFu : bg);
            QCOMPARE(img.pixel(wd / 2, ht / 2), bg);
        }
        if (state != "plain" && state != "away")
            QCOMPARE(img.pixel(wd / 2, ht / 2), bg); // inside: background
    }

    void pictureAlignment_data() {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // x = width / 10 from the left, width / 10 from the right, or centred; y centred.
        QTest::newRow("left") << 0 << QSize(120, 40) << QPoint(12, 12);
        // For 120 x 40 the margin is 120 / 10 = 12, so the picture starts at 120 - 16 - 12 = 92,
        // and vertically at (40 - 16) / 2 = 12.
        QTest::newRow("right") << 1 << QSize(120, 40) << QPoint(120 - 16 - 12, 12);
        QTest::newRow("centre") << 2 << QSize(120, 40) << QPoint(52, 12);
        // Odd sizes pin down the integer divisions: 97 / 10 gives 9 and (33 - 16) / 2 gives 8,
        // both rounded down. Centred, (97 - 16) / 2 gives 40.
        QTest::newRow("left, odd size") << 0 << QSize(97, 33) << QPoint(9, 8);
        QTest::newRow("right, odd size") << 1 << QSize(97, 33) << QPoint(97 - 16 - 9, 8);
        QTest::newRow("centre, odd size") << 2 << QSize(97, 33) << QPoint(40, 8);
        QTest::newRow("any other value is at the left") << 7 << QSize(120, 40) << QPoint(12, 12);
    }
    void pictureAlignment() {
        QFETCH(int, alignment);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        m_button->resize(size);
        m_button->setBitmap(testPicture(), kPictureKey, alignment);
        // A single number, as the button treats the picture as a square; pictureLowerThanWide()
        // covers one that is not.
        QCOMPARE(m_button->bitmapSize(), 16);
        QImage img = shot(m_button);
        // An empty text shows the picture and nothing else.
        QCOMPARE(boxOf(img, [this](QRgb p) { return !isBackground(p); }), QRect(expected, QSize(16, 16)));
        QCOMPARE(img.pixel(expected), qRgb(0, 0, 255));
        // Offset (7, 7) falls into the hole, which spans 6 to 9.
        QVERIFY(isBackground(img.pixel(expected + QPoint(7, 7)))); // the key colour is transparent
    }

    void pictureLowerThanWide() {
        // A 22 x 20 picture: its square is cut to its 20 rows, the two rows below stay background.
        const QImage& house = buttonPicture(ButtonPicture::Homepage);
        QCOMPARE(house.size(), QSize(22, 20));
        m_button->setBitmap(house, kPictureKey, ImageButton::AlignLeft);
        QImage img = shot(m_button);
        QRect box = boxOf(img, [this](QRgb p) { return !isBackground(p); });
        // The square has the picture's width, 22, as its side and is centred in the 40 rows of the
        // button: it starts at (40 - 22) / 2 = 9. The picture's 20 rows then take 9 to 28, and 29
        // and 30 remain background.
        int y = (40 - 22) / 2;
        // Tests bounds rather than an exact box, since key-coloured pixels at the picture's edges
        // are transparent and may make the visible part smaller.
        QVERIFY2(box.top() >= y && box.bottom() < y + 20,
                 qPrintable(QString("rows %1..%2").arg(box.top()).arg(box.bottom())));
        QVERIFY(box.left() >= 12 && box.right() < 12 + 22);
    }

    void textBesideThePicture_data() {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("shift");
        // The text's rectangle loses width / 10 + picture size at its left (alignment 0) or gains
        // it (1): its centre moves by half of that.
        QTest::newRow("left") << 0 << (160 / 10 + 16) / 2;
        // Half of the margin 16 plus the picture's 16, so the text moves 16 pixels: to the right
        // for a picture at the left, to the left for one at the right.
        QTest::newRow("right") << 1 << -(160 / 10 + 16) / 2;
        QTest::newRow("centre") << 2 << 0;
    }
    void textBesideThePicture() {
        QFETCH(int, alignment);
        QFETCH(int, shift);
        // This test compares two buttons of its own. Do not use m_button after this line: it is
        // destroyed as soon as deferred deletions are handled.
        m_button->deleteLater();
        ImageButton* plain = makeButton(QString::fromUtf8("확인"), QSize(160, 40));
        ImageButton* pictured = makeButton(QString::fromUtf8("확인"), QSize(160, 40));
        pictured->setBitmap(testPicture(), kPictureKey, alignment);
        QRect without = textBox(shot(plain)), with = textBox(shot(pictured));
        QVERIFY(!without.isEmpty());
        // One pixel of tolerance, because both centres and the halved rectangle are rounded to
        // whole pixels.
        QVERIFY2(std::abs(with.center().x() - without.center().x() - shift) <= 1,
                 qPrintable(QString("moved by %1").arg(with.center().x() - without.center().x())));
        if (alignment != 2) QCOMPARE(with.center().y(), without.center().y()); // a centred picture hides some
    }

    void mnemonicIsNotDrawnAsText() {
        // The ampersand marks X as the mnemonic. If it were drawn as a character the marked text
        // would come out wider than the unmarked one.
        ImageButton* marked = makeButton(QString::fromUtf8("취소(&X)"), QSize(160, 40));
        ImageButton* unmarked = makeButton(QString::fromUtf8("취소(X)"), QSize(160, 40));
        QRect a = textBox(shot(marked)), b = textBox(shot(unmarked));
        QVERIFY(!b.isEmpty());
        QCOMPARE(a.width(), b.width());
        QVERIFY(a.height() >= b.height()); // the underline
    }

    void disabledTextIsEmbossed() {
        ImageButton* on = makeButton(QString::fromUtf8("확인"), QSize(160, 40));
        ImageButton* off = makeButton(QString::fromUtf8("확인"), QSize(160, 40));
        off->setEnabled(false);
        auto darkest = [](const QImage& img) {
            int d = 255;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    d = std::min(d, qGray(img.pixel(x, y)));
            return d;
        };
        QImage enabled = shot(on), disabled = shot(off);
        int shadow = qGray(off->palette().color(QPalette::Active, QPalette::Dark).rgb());
        // Establishes first that normal text is clearly darker than the shadow colour; without
        // that, the next check would pass for text that is not greyed at all.
        QVERIFY(darkest(enabled) < shadow - 20);
        // Nothing on the disabled button is darker than the shadow, give or take 2 levels, so the
        // normal text colour was not used.
        QVERIFY(darkest(disabled) >= shadow - 2);
        // The highlight under the shadow shows as pixels brighter than the background.
        int bg = qGray(rgb(m_background));
        // The background (170, 200, 230) has the grey value 194, so a highlight pixel needs more
        // than 204. Text drawn once in the shadow colour would have none.
        QVERIFY(!boxOf(disabled, [bg](QRgb p) { return qGray(p) > bg + 10; }).isEmpty());
    }

    void clickSendsTheControlIdentifier() {
        // Records the command signal, whose first argument is the identifier that makeButton()
        // passed to the constructor.
        QSignalSpy commands(m_button, &ImageButton::command);
        QTest::mouseClick(m_button, Qt::LeftButton);
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), 2000);
    }

    void enterClicksTheFocusedButton_data() {
        QTest::addColumn<int>("focused"); // a control of the settings dialog
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("count"); // the dialog's field afterwards; the edit holds 6
        // The dialog starts with the count 4 and the edit is set to 6, so the final value tells
        // which button Enter reached: 4 stays after Cancel, 6 arrives after OK.
        QTest::newRow("Cancel") << int(IDCANCEL) << int(QDialog::Rejected) << 4;
        QTest::newRow("OK") << int(IDOK) << int(QDialog::Accepted) << 6;
        QTest::newRow("the count edit: the default button")
            << int(SettingsDialog::IDC_PLAY_COUNT) << int(QDialog::Accepted) << 6;
    }
    void enterClicksTheFocusedButton() {
        QFETCH(int, focused);
        QFETCH(int, result);
        QFETCH(int, count);
        SettingsDialog dialog;
        // The fields are assigned before the dialog is shown, because showing is when they appear
        // in the controls. The edit is changed after that, so the new text is not overwritten.
        dialog.playMode = 0;
        dialog.playCount = 4;
        QVERIFY(showActive(&dialog));
        // The edit is not an ImageButton and has its own accessor; the cast gives both branches
        // the common type QWidget*.
        QWidget* target = focused == SettingsDialog::IDC_PLAY_COUNT
                              ? static_cast<QWidget*>(dialog.countEdit())
                              : dialog.button(focused);
        target->setFocus(Qt::TabFocusReason);
        QVERIFY(target->hasFocus());
        dialog.countEdit()->setText("6");
        // Created just before the key press so that it covers nothing but Enter and what follows
        // from it.
        PlayerKeySpy keys;
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        QCOMPARE(dialog.playCount, count);
        QCOMPARE(keys.count, 0); // Enter never becomes a key of the player's
    }
};

// ---------------------------------------------------------------------------------------------
// The settings dialog.
class Settings : public QObject {
    Q_OBJECT
    static constexpr const char* kRangeMessage = "1와(과) 10 사이의 정수를 입력하십시오.";

private slots:
    // Runs before each data row as well, so every expected number of messages counts from zero.
    void init() { g_sink.clear(); }

    void validation_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("11") << "11" << false;
        QTest::newRow("nothing") << "" << false;
        // 99999999999 does not fit into a 32-bit int. It has to be refused as out of range, not
        // cut down to some number that might lie between 1 and 10.
        QTest::newRow("far too many digits") << "99999999999" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("10") << "10" << true;
        // Read as decimal 7, both by the dialog and by the toInt() that the test compares with.
        QTest::newRow("leading zero") << "07" << true;
    }
    void validation() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        SettingsDialog dialog;
        dialog.playMode = 0;
        dialog.playCount = 3;
        QVERIFY(showActive(&dialog));
        QLineEdit* edit = dialog.countEdit();
        // Empties the edit by keys as a user would, since it was filled with 3 when the dialog was
        // shown. For the row "nothing" no key follows and it stays empty.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        // Out-of-range numbers can be typed in full; the range is checked when OK is pressed, not
        // while typing.
        QCOMPARE(edit->text(), typed);
        QTest::mouseClick(dialog.button(IDOK), Qt::LeftButton);
        auto messages = g_sink.messages();
        if (accepted) {
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.playCount, typed.toInt());
            QCOMPARE(messages.size(), size_t(0));
        } else {
            QVERIFY(dialog.isVisible());
            QCOMPARE(messages.size(), size_t(1));
            QCOMPARE(messages[0].text, QString::fromUtf8(kRangeMessage));
            // The mask 0xF0 leaves the icon part of the style, so buttons and other flags in it do
            // not matter here.
            QCOMPARE(messages[0].style & 0xF0u, unsigned(MB_ICONWARNING));
            // After the message the edit has the focus and its whole text is selected, so typing
            // replaces the refused number. The dialog stays open and its field keeps the old
            // count.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
            QCOMPARE(edit->selectedText(), typed);
            QCOMPARE(dialog.playCount, 3);
        }
    }

    void editTakesDigitsOnly() {
        SettingsDialog dialog;
        dialog.playMode = 0;
        QVERIFY(showActive(&dialog));
        QLineEdit* edit = dialog.countEdit();
        edit->clear();
        QTest::keyClicks(edit, "a-1 x2");
        // Refused characters are dropped one at a time and do not end the input: the letters, the
        // minus sign and the blank go, 1 and 2 remain.
        QCOMPARE(edit->text(), QString("12"));
    }

    void repeatModeDisablesTheCountButStillValidatesIt() {
        SettingsDialog dialog;
        dialog.playMode = 1;
        dialog.playCount = 5;
        QVERIFY(showActive(&dialog));
        QVERIFY(dialog.repeatModeButton()->isChecked());
        QVERIFY(!dialog.countEdit()->isEnabled());
        QVERIFY(!dialog.upDown()->isEnabled());
        // Set by program, since a disabled edit takes no keys. OK is refused all the same: the
        // count is checked even in the mode that does not use it.
        dialog.countEdit()->setText("0");
        QTest::mouseClick(dialog.button(IDOK), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(g_sink.messages().size(), size_t(1));
        // Back to counted plays: the count can be mended and OK goes through.
        QTest::mouseClick(dialog.countModeButton(), Qt::LeftButton);
        QVERIFY(dialog.countEdit()->isEnabled());
        QVERIFY(dialog.upDown()->isEnabled());
        dialog.countEdit()->setText("2");
        QTest::mouseClick(dialog.button(IDOK), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.playMode, 0);
        QCOMPARE(dialog.playCount, 2);
        // Still the one message from the first attempt; the second OK added none.
        QCOMPARE(g_sink.messages().size(), size_t(1));
    }

    void radioButtonsEnableTheCount() {
        SettingsDialog dialog;
        dialog.playMode = 0;
        QVERIFY(showActive(&dialog));
        QVERIFY(dialog.countEdit()->isEnabled());
        QTest::mouseClick(dialog.repeatModeButton(), Qt::LeftButton);
        QVERIFY(!dialog.countEdit()->isEnabled());
        QVERIFY(!dialog.upDown()->isEnabled());
        QTest::mouseClick(dialog.countModeButton(), Qt::LeftButton);
        QVERIFY(dialog.countEdit()->isEnabled());
        QVERIFY(dialog.upDown()->isEnabled());
    }

    void transfer_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("captions");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<bool>("sound");
        QTest::newRow("counted, captions and sound") << 3 << 0 << true << false << true;
        QTest::newRow("forever, cursor only") << 10 << 1 << false << true << false;
        QTest::newRow("once, nothing shown") << 1 << 0 << false << false << false;
    }
    void transfer() {
        QFETCH(int, count);
        QFETCH(int, mode);
        QFETCH(bool, captions);
        QFETCH(bool, cursor);
        QFETCH(bool, sound);
        SettingsDialog dialog;
        dialog.playCount = count;
        dialog.playMode = mode;
        dialog.showCaptions = captions;
        dialog.showCursor = cursor;
        dialog.playSound = sound;
        QVERIFY(showActive(&dialog));
        QCOMPARE(dialog.countEdit()->text(), QString::number(count));
        QCOMPARE(dialog.countModeButton()->isChecked(), mode == 0);
        QCOMPARE(dialog.repeatModeButton()->isChecked(), mode == 1);
        QCOMPARE(dialog.countEdit()->isEnabled(), mode == 0);
        QCOMPARE(dialog.checkBox(SettingsDialog::IDC_SHOW_CAPTIONS)->isChecked(), captions);
        QCOMPARE(dialog.checkBox(SettingsDialog::IDC_SHOW_CURSOR)->isChecked(), cursor);
        QCOMPARE(dialog.checkBox(SettingsDialog::IDC_PLAY_SOUND)->isChecked(), sound);
        // Every choice turned over comes back by OK.
        for (int id : {SettingsDialog::IDC_SHOW_CAPTIONS, SettingsDialog::IDC_SHOW_CURSOR,
                       SettingsDialog::IDC_PLAY_SOUND})
            QTest::mouseClick(dialog.checkBox(id), Qt::LeftButton);
        // Clicks the radio button that is not checked at the moment, so the mode changes in either
        // direction.
        QTest::mouseClick(mode == 0 ? dialog.repeatModeButton() : dialog.countModeButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.button(IDOK), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The count was not touched, so it comes back as it went in, also when the dialog ends in
        // repeat mode with the edit disabled.
        QCOMPARE(dialog.playCount, count);
        QCOMPARE(dialog.playMode, 1 - mode);
        QCOMPARE(dialog.showCaptions, !captions);
        QCOMPARE(dialog.showCursor, !cursor);
        QCOMPARE(dialog.playSound, !sound);
    }

    void cancelTransfersNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelTransfersNothing() {
        QFETCH(bool, escape);
        SettingsDialog dialog;
        dialog.playCount = 2;
        dialog.playMode = 0;
        dialog.showCaptions = true;
        dialog.showCursor = false;
        dialog.playSound = true;
        QVERIFY(showActive(&dialog));
        // A count that would pass validation. If it does not reach the field, that is due to
        // cancelling and not to a refused value.
        dialog.countEdit()->setText("9");
        QTest::mouseClick(dialog.repeatModeButton(), Qt::LeftButton);
        for (int id : {SettingsDialog::IDC_SHOW_CAPTIONS, SettingsDialog::IDC_SHOW_CURSOR,
                       SettingsDialog::IDC_PLAY_SOUND})
            QTest::mouseClick(dialog.checkBox(id), Qt::LeftButton);
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.button(IDCANCEL), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.playCount, 2);
        QCOMPARE(dialog.playMode, 0);
        QCOMPARE(dialog.showCaptions, true);
        QCOMPARE(dialog.showCursor, false);
        QCOMPARE(dialog.playSound, true);
        // Cancelling does not validate and so reports nothing.
        QCOMPARE(g_sink.messages().size(), size_t(0));
    }

    void upDown_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        QTest::newRow("up") << "5"
                            << "up arrow"
                            << "6";
        QTest::newRow("down") << "5"
                              << "down arrow"
                              << "4";
        // The range ends at 1 and 10 without wrapping round, the same limits that validation()
        // checks for typed numbers.
        QTest::newRow("up at 10 stays") << "10"
                                        << "up arrow"
                                        << "10";
        QTest::newRow("down at 1 stays") << "1"
                                         << "down arrow"
                                         << "1";
        QTest::newRow("Up key in the edit") << "9"
                                            << "Up key"
                                            << "10";
        QTest::newRow("Down key in the edit") << "3"
                                              << "Down key"
                                              << "2";
    }
    void upDown() {
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(QString, result);
        SettingsDialog dialog;
        dialog.playMode = 0;
        dialog.playCount = start.toInt();
        QVERIFY(showActive(&dialog));
        QCOMPARE(dialog.countEdit()->text(), start);
        if (action == "up arrow") QTest::mouseClick(dialog.upDown()->upArrow(), Qt::LeftButton);
        if (action == "down arrow") QTest::mouseClick(dialog.upDown()->downArrow(), Qt::LeftButton);
        // The keys go to the edit, not to the arrows, so this shows that the edit hands Up and
        // Down on to the up-down control.
        if (action == "Up key") QTest::keyClick(dialog.countEdit(), Qt::Key_Up);
        if (action == "Down key") QTest::keyClick(dialog.countEdit(), Qt::Key_Down);
        QCOMPARE(dialog.countEdit()->text(), result);
    }

    void looks() {
        SettingsDialog dialog;
        dialog.playMode = 0;
        dialog.playCount = 3;
        QVERIFY(showActive(&dialog));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("환경 설정"));
        // Every control lies inside the dialog.
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->metaObject()->className()));
        saveShot(&dialog, "settings");
    }
};

// ---------------------------------------------------------------------------------------------
// The properties dialog.
class Properties : public QObject {
    Q_OBJECT

private slots:
    void init() { g_sink.clear(); }

    void texts() {
        MovieFixture f;
        f.header = w::makeHeader(3, 0, "Compact Movie Ver. 3.0", QString::fromUtf8("코반타 시스템"),
                                 QString::fromUtf8("2004년 5월 6일 오후 3:20"),
                                 QString::fromUtf8("설치 과정을 보여주는 동영상입니다."));
        // Wide by 72 - 8 = 64 and high by 48, the size of the pictures. The left edge differs from
        // the top one, so a mix-up in the order of the four numbers would show.
        f.recordedRect = RectL{8, 0, 72, 48};
        f.fileSize = 1234567;
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie("texts.zmv", f)));
        PropertiesDialog dialog(doc);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("파일 등록정보"));
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_VERSION), QString()); // a current movie
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_PRODUCER),
                 QString::fromUtf8("내용제작 : 코반타 시스템"));
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_CREATED),
                 QString::fromUtf8("제작일시 : 2004년 5월 6일 오후 3:20"));
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_AREA),
                 QString::fromUtf8("녹화영역 : 8, 0, 72, 48 (l, t, r, b)"));
        // 1500 + 2000 + |-300| + 700 ms, in whole seconds.
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_PLAY_TIME), QString::fromUtf8("재생시간 : 4 초"));
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_SIZE), QString::fromUtf8("데이터 크기 : 1,234 KB"));
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_DESCRIPTION),
                 QString::fromUtf8("설명 : 설치 과정을 보여주는 동영상입니다."));
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_NOTE), QString());
        QVERIFY(showActive(&dialog));
        // Direct children only, because geometry() is relative to a widget's own parent; for
        // anything nested deeper, the comparison with the dialog's rectangle would mix two
        // coordinate systems.
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->metaObject()->className()));
        saveShot(&dialog, "properties");
    }

    void textsAreNotMarkup() {
        MovieFixture f;
        f.header = w::makeHeader(3, 0, "Compact Movie Ver. 3.0", "<b>A&B</b>");
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie("markup.zmv", f)));
        PropertiesDialog dialog(doc);
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_PRODUCER), QString("내용제작 : <b>A&B</b>"));
        QLabel* label = nullptr;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->text().contains("A&B")) label = l;
        QVERIFY(label);
        // By default QLabel decides by itself whether a text is rich text, and tags in a movie's
        // header would then be interpreted. With PlainText the text shows as it was stored.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void versionLine_data() {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("line");
        // This signature and the one in the next row count as current and leave the line empty.
        // For the others the line is the signature with " Final" appended.
        QTest::newRow("current") << "Compact Movie Ver. 3.0"
                                 << "";
        QTest::newRow("other current") << "Didevoz Irizi Ver. 3.0, Ent."
                                       << "";
        QTest::newRow("older") << "Zephra Ver. 1.2"
                               << "Zephra Ver. 1.2 Final";
        QTest::newRow("older, signature alone") << "Zephra"
                                                << "Zephra Final";
    }
    void versionLine() {
        QFETCH(QString, signature);
        QFETCH(QString, line);
        MovieFixture f;
        // A description that fills its field (100 bytes: 50 Korean syllables less the terminator).
        f.header =
            w::makeHeader(3, 0, signature, QString::fromUtf8("제작사"), "2004-01-02",
                          QString::fromUtf8("이 동영상은 설명 칸을 거의 가득 채우는 긴 설명을 가지고 있어서 "
                                            "두 줄로 나뉩니다"));
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie("version.zmv", f)));
        PropertiesDialog dialog(doc);
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_VERSION), line);
        // Picks the row with the longer line for the picture: "Zephra Final" has exactly 12
        // characters and is passed over, "Zephra Ver. 1.2 Final" has 21.
        if (!line.isEmpty() && line.size() > 12) {
            QVERIFY(showActive(&dialog));
            saveShot(&dialog, "properties-older");
        }
    }

    void sizeLine_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("line");
        QTest::newRow("1 234 567") << qint64(1234567) << QString::fromUtf8("데이터 크기 : 1,234 KB");
        // A KB is 1000 bytes here and the rest is dropped: 1000999 / 1000 gives 1000 and 999999
        // gives 999, with no rounding up. The zeros after the thousands separator must be kept.
        QTest::newRow("1 000 999") << qint64(1000999) << QString::fromUtf8("데이터 크기 : 1,000 KB");
        QTest::newRow("12 345 678") << qint64(12345678) << QString::fromUtf8("데이터 크기 : 12,345 KB");
        QTest::newRow("below a thousand thousands")
            << qint64(999999) << QString::fromUtf8("데이터 크기 : 999 KB");
    }
    void sizeLine() {
        QFETCH(qint64, bytes);
        QFETCH(QString, line);
        MovieFixture f;
        f.fileSize = bytes;
        QString path = writeMovie("size.zmv", f);
        // Makes sure that writeMovie() padded the file to the wanted size; otherwise a wrong text
        // below could be the fixture's fault.
        QCOMPARE(QFileInfo(path).size(), bytes);
        MovieDocument doc;
        QVERIFY(loadMovie(doc, path));
        PropertiesDialog dialog(doc);
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_SIZE), line);
    }

    void sizeUnknownWhenTheFileIsGone() {
        MovieDocument doc;
        QString path = writeMovie("gone.zmv", MovieFixture{});
        QVERIFY(loadMovie(doc, path));
        // Removed between loading and building the dialog, so the size cannot be looked up on disk
        // any more when the text is made.
        QVERIFY(QFile::remove(path));
        PropertiesDialog dialog(doc);
        QCOMPARE(dialog.controlText(PropertiesDialog::IDC_SIZE),
                 QString::fromUtf8("데이터 크기 : 알 수 없음"));
    }

    void previewIsFrameZeroScaled() {
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie("preview.zmv", MovieFixture{})));
        // Playback stands at frame 2: the track's canvases hold that picture.
        doc.renderFrame(nullptr, 2, true, true, -1, true);
        // Deep copies taken before the dialog exists. They are what the canvases are compared with
        // at the end, to show that making the preview did not draw over the playback picture.
        const QImage composite = doc.pass.composite.copy();
        const QImage clean = doc.pass.clean.copy();

        PropertiesDialog dialog(doc);
        // The preview sits inside the placeholder's frame, two pixels in on every side.
        QRect expected = dialog.placeholder()->geometry().adjusted(2, 2, -2, -2);
        QCOMPARE(dialog.preview()->geometry(), expected);
        const QImage& bitmap = dialog.preview()->bitmap();
        QCOMPARE(bitmap.size(), expected.size());
        QVERIFY(bitmap.width() > 64 && bitmap.height() > 48); // stretched, not copied 1:1
        int wrong = 0;
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = 0; x < bitmap.width(); ++x) {
                // Source position; pixels within one source pixel of a quadrant edge may go either way.
                double sx = (x + 0.5) * 64 / bitmap.width(), sy = (y + 0.5) * 48 / bitmap.height();
                // Positions are taken at pixel centres. In a bitmap 128 wide, x = 63 maps to 63.5
                // * 64 / 128 = 31.75, less than one source pixel from the edge at 32, and is
                // skipped because scaling may blend or round there.
                if (std::abs(sx - 32) < 1 || std::abs(sy - 24) < 1) continue;
                // The alpha byte is forced to opaque, since the bitmap's own format need not fill
                // it in as the constants have it.
                if ((bitmap.pixel(x, y) | 0xFF000000u) != quadrantColour(int(sx), int(sy), 64, 48)) ++wrong;
            }
        }
        QCOMPARE(wrong, 0);
        // The track's canvases still hold frame 2.
        QVERIFY(doc.pass.composite == composite);
        QVERIFY(doc.pass.clean == clean);

        // The preview window paints its bitmap 1:1.
        QVERIFY(showActive(&dialog));
        QImage painted = shot(dialog.preview());
        QCOMPARE(painted, bitmap.convertToFormat(QImage::Format_RGB32));
    }

    void buttons() {
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie("buttons.zmv", MovieFixture{})));
        PropertiesDialog dialog(doc);
        QVERIFY(showActive(&dialog));
        struct Row {
            int id;
            bool shown;
        } rows[] = {{PropertiesDialog::IDC_HOMEPAGE, true},
                    {ID_MAKER_HOMEPAGE, false},
                    {ID_MAIL_MAKER, true},
                    {PropertiesDialog::IDC_EDIT, false},
                    {IDOK, true}};
        for (const Row& r : rows) {
            // The buttons that are not shown exist nevertheless and have their pictures; they are
            // hidden and disabled rather than left out.
            ImageButton* b = dialog.button(r.id);
            QVERIFY(b);
            QCOMPARE(b->isVisible(), r.shown);
            QCOMPARE(b->isEnabled(), r.shown);
            QVERIFY(b->bitmapSize() > 0);
            QCOMPARE(b->keyColour(), kPictureKey);
        }
        QVERIFY(dialog.button(IDOK)->isDefault());
        QTest::mouseClick(dialog.button(IDOK), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void linkButtons_data() {
        QTest::addColumn<bool>("hasLogo");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("homepageOpens"); // empty: nothing opens
        QTest::addColumn<QString>("mailOpens");
        // What a button opens when the logo offers nothing usable: the build's own addresses.
        const QString maker = makerHomepageAddress(), makerMail = "mailto:" + makerMailAddress();
        QTest::newRow("no logo") << false << ""
                                 << "" << maker << makerMail;
        QTest::newRow("logo without addresses") << true << ""
                                                << "" << maker << makerMail;
        QTest::newRow("logo link and mail") << true << "http://logo.example.com/page"
                                            << "logo@example.com"
                                            << "http://logo.example.com/page"
                                            << "mailto:logo@example.com";
        QTest::newRow("https link") << true << "https://secure.example.com/"
                                    << ""
                                    << "https://secure.example.com/" << makerMail;
        // A link that is not a web address is treated like a missing one, so the maker's page
        // opens in its place.
        QTest::newRow("link that is not a web address") << true << "file:///etc/passwd"
                                                        << "" << maker << makerMail;
        // Unlike an unusable link, this address is not replaced by the maker's: the button opens
        // nothing at all.
        QTest::newRow("mail asking for an attachment") << true << ""
                                                       << "x@example.com?attach=/etc/passwd" << maker << "";
        // The logo's texts are code page 949; a bare "www." address is a web address.
        QTest::newRow("Korean link") << true << QString::fromUtf8("http://예제.example.com/소개") << ""
                                     << QString::fromUtf8("http://예제.example.com/소개") << makerMail;
        QTest::newRow("link without a scheme") << true << "www.example.com/about"
                                               << ""
                                               << "http://www.example.com/about" << makerMail;
    }
    void linkButtons() {
        QFETCH(bool, hasLogo);
        QFETCH(QString, link);
        QFETCH(QString, mail);
        QFETCH(QString, homepageOpens);
        QFETCH(QString, mailOpens);
        MovieFixture f;
        // The byte arrays from toCp949() are temporaries that live until the end of this
        // statement, long enough because logoWith() copies the characters.
        if (hasLogo) f.logo = logoWith(toCp949(link).constData(), toCp949(mail).constData());
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie("links.zmv", f)));
        PropertiesDialog dialog(doc);
        QVERIFY(showActive(&dialog));
        UrlRecorder urls;
        QTest::mouseClick(dialog.button(PropertiesDialog::IDC_HOMEPAGE), Qt::LeftButton);
        QTest::mouseClick(dialog.button(ID_MAIL_MAKER), Qt::LeftButton);
        // Built in the order of the two clicks, homepage first, as the comparison covers order as
        // well as content.
        QList<QUrl> expected;
        if (!homepageOpens.isEmpty()) expected << QUrl(homepageOpens);
        if (!mailOpens.isEmpty()) expected << QUrl(mailOpens);
        QCOMPARE(urls.opened, expected);
        QVERIFY(dialog.isVisible());
    }
};

// ---------------------------------------------------------------------------------------------
// Links, the about box.
class Links : public QObject {
    Q_OBJECT

private slots:
    void onlyWebAndMailAddressesOpen_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://www.example.com/" << true;
        QTest::newRow("https with a query") << "https://www.example.com/a?b=1" << true;
        QTest::newRow("upper-case scheme") << "HTTP://WWW.EXAMPLE.COM/" << true;
        QTest::newRow("mailto") << "mailto:someone@example.com" << true;
        QTest::newRow("surrounding blanks") << "  http://www.example.com/  " << true;
        QTest::newRow("empty") << "" << false;
        // openMovieLink() does not complete an address. Adding the scheme to a bare www name is
        // the work of movieLinkAddress(), tested below.
        QTest::newRow("no scheme") << "www.example.com" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://ftp.example.com/" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        QTest::newRow("smb") << "smb://host/share" << false;
        // A path without a scheme must not be turned into a file address and started.
        QTest::newRow("a local program") << "/usr/bin/xterm" << false;
        QTest::newRow("http without a host") << "http://" << false;
        QTest::newRow("mailto without a recipient") << "mailto:" << false;
        QTest::newRow("mailto asking for an attachment")
            << "mailto:a@example.com?attach=/etc/passwd" << false;
        QTest::newRow("control character") << "http://www.example.com/\x01" << false;
    }
    void onlyWebAndMailAddressesOpen() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        UrlRecorder urls;
        QCOMPARE(openMovieLink(address), opens);
        // Looks beyond the return value: a refused address must not have reached the desktop, and
        // an accepted one must have done so once.
        QCOMPARE(urls.opened.size(), opens ? 1 : 0);
        if (opens) QCOMPARE(urls.opened[0], QUrl(address.trimmed()));
    }

    void movieLinkAddresses_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("address");
        QTest::newRow("web address") << QByteArray("https://www.example.com/") << "https://www.example.com/";
        QTest::newRow("code page 949")
            << toCp949(QString::fromUtf8("http://예제.kr/안내")) << QString::fromUtf8("http://예제.kr/안내");
        QTest::newRow("www without a scheme") << QByteArray("www.example.com") << "http://www.example.com";
        QTest::newRow("upper-case www") << QByteArray("WWW.EXAMPLE.COM/a") << "http://WWW.EXAMPLE.COM/a";
        QTest::newRow("blanks around it") << QByteArray("  www.example.com ") << "http://www.example.com";
        QTest::newRow("other bare names stay") << QByteArray("example.com") << "example.com";
        QTest::newRow("other schemes stay")
            << QByteArray("ftp://www.example.com/") << "ftp://www.example.com/";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void movieLinkAddresses() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, address);
        // Zero-filled, and the copy below takes at most 49 bytes, so the text is terminated within
        // the field however long the row's data is.
        char field[50] = {};
        std::memcpy(field, stored.constData(), std::min<size_t>(sizeof field - 1, size_t(stored.size())));
        QCOMPARE(movieLinkAddress(field, sizeof field), address);
        // Only web and mail addresses open, the completed ones among them.
        UrlRecorder urls;
        // Holds because the rows contain no mail address: those that come out beginning with
        // "http" open, while the bare name, the ftp address and the empty text do not.
        QCOMPARE(openMovieLink(address), address.startsWith("http"));
    }

    void fixedAddressesComeFromTheBuild() {
        QString mail = ZEPHRA_MAIL_ADDRESS;
        // The build may define the address with or without the scheme; the program is expected to
        // open it with exactly one.
        if (!mail.startsWith("mailto:")) mail = "mailto:" + mail;
        UrlRecorder urls;
        QVERIFY(openProductHomepage());
        QVERIFY(openMakerHomepage());
        QVERIFY(mailMaker());
        // The additional parentheses keep the commas of the braced list from being read as further
        // macro arguments.
        QCOMPARE(urls.opened, (QList<QUrl>{QUrl(ZEPHRA_HOMEPAGE_URL), QUrl(ZEPHRA_MAKER_URL), QUrl(mail)}));
    }

    void aboutBox() {
        AboutDialog dialog;
        QVERIFY(showActive(&dialog));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Zephra 플레이어 정보"));
        QCOMPARE(dialog.versionLabel()->text(), QString::fromUtf8("Zephra 플레이어 2004(Build 1)"));
        QVERIFY(!dialog.makerLabel()->text().isEmpty());
        // The cast gives the braced list a single element type, which the range-based for needs.
        for (int id : {ID_MAKER_HOMEPAGE, ID_MAIL_MAKER, int(IDOK)}) {
            QVERIFY(dialog.button(id));
            QVERIFY(dialog.button(id)->bitmapSize() > 0);
        }
        QVERIFY(dialog.button(IDOK)->isDefault());
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->metaObject()->className()));
        saveShot(&dialog, "about");
        UrlRecorder urls;
        QTest::mouseClick(dialog.button(ID_MAKER_HOMEPAGE), Qt::LeftButton);
        QTest::mouseClick(dialog.button(ID_MAIL_MAKER), Qt::LeftButton);
        QCOMPARE(urls.opened,
                 (QList<QUrl>{QUrl(makerHomepageAddress()), QUrl("mailto:" + makerMailAddress())}));
        // Opening a link does not close the box; that is left to OK, here pressed with Enter.
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.button(IDOK), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

// ---------------------------------------------------------------------------------------------
// The hand-over to the producer.
class Producer : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_scratch;
    // PATH and the current folder belong to the whole process. They are kept here by init() and
    // put back by cleanup(), as the tests change them.
    QByteArray m_savedPath;
    QString m_savedCurrent;

    QString scratch(const QString& name) const { return m_scratch->path() + "/" + name; }
    // A producer that writes its argument count and first argument to the file ZEPHRA_TEST_OUT names.
    bool writeProducer(const QString& folder) const {
        QDir().mkpath(folder);
        QFile f(folder + "/zephra");
        if (!f.open(QIODevice::WriteOnly)) return false;
        // The script sets a PATH of its own because the test's PATH, which it inherits, does not
        // lead to mv. It writes to a second name and renames that at the end, so the file a test
        // waits for is complete as soon as it exists.
        f.write(
            "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"$ZEPHRA_TEST_OUT.new\"\n"
            "mv \"$ZEPHRA_TEST_OUT.new\" \"$ZEPHRA_TEST_OUT\"\n");
        f.close();
        // The execute permission is what makes the file a program that can be found and started;
        // it is set after the content has been written and closed.
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void init() {
        g_sink.clear();
        m_scratch = std::make_unique<QTemporaryDir>(tempFolder() + "/producer-XXXXXX");
        m_savedPath = qgetenv("PATH");
        m_savedCurrent = QDir::currentPath();
        // Handed on through the environment, which the started producer inherits. The name lies in
        // the fresh scratch folder, so no output of an earlier test can be mistaken for a new one.
        qputenv("ZEPHRA_TEST_OUT", QFile::encodeName(scratch("out.txt")));
    }
    void cleanup() {
        qputenv("PATH", m_savedPath);
        // Leaves the scratch folder before the next line deletes it; notFound() makes a folder
        // inside it the current one.
        QDir::setCurrent(m_savedCurrent);
        m_scratch.reset();
    }

    void notFound() {
        // One in the current folder does not count, nor do relative and empty PATH entries.
        QVERIFY(writeProducer(scratch("here")));
        QDir().mkpath(scratch("empty"));
        QDir::setCurrent(scratch("here"));
        // The entries are ".", an empty one, an absolute folder without a producer, "here" and "."
        // again. The dot and the empty entry would lead a shell to the current folder, which does
        // contain one.
        qputenv("PATH", QFile::encodeName(".::" + scratch("empty") + ":here:."));
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie("edit.zmv", MovieFixture{})));
        // Drops whatever loading may have reported, so that the count below is that of editMovie()
        // alone.
        g_sink.clear();
        CloseProbe window;
        window.show();
        QVERIFY(!editMovie(doc, &window));
        // Closing is posted to the window rather than done at once. The queue is emptied before
        // the check, so that a close posted by mistake would have been delivered and counted.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window.closes, 0);
        QVERIFY(window.isVisible());
        auto messages = g_sink.messages();
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].text, QString::fromUtf8("Zephra 프로듀서를 찾을 수 없습니다."));
        QCOMPARE(messages[0].caption, QString("Zephra Player"));
        QCOMPARE(messages[0].style & 0xF0u, unsigned(MB_ICONERROR));
        QVERIFY(!QFile::exists(scratch("out.txt")));
    }

    void startsWithThePathAsOneArgument() {
        QVERIFY(writeProducer(scratch("bin")));
        // The first folder does not exist, so the search has to carry on to the second entry.
        qputenv("PATH", QFile::encodeName(scratch("nothing") + ":" + scratch("bin")));
        // Blanks, quotes, a variable and a semicolon: a command line put through a shell would
        // split or expand the name. It has to arrive unchanged as one argument.
        QString name = QString::fromUtf8("내 동영상 \"1\" $HOME;.zmv");
        MovieDocument doc;
        QVERIFY(loadMovie(doc, writeMovie(name, MovieFixture{})));
        g_sink.clear();
        CloseProbe window;
        window.show();
        QVERIFY(editMovie(doc, &window));
        QCOMPARE(window.closes, 0); // posted, not yet handled
        QTRY_COMPARE_WITH_TIMEOUT(window.closes, 1, 20000);
        QVERIFY(g_sink.messages().empty());
        // The producer is a process of its own and may finish after the window has closed, so its
        // output is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(scratch("out.txt")), 20000);
        QFile out(scratch("out.txt"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(out.readAll()), "1\n" + tempFolder() + "/" + name + "\n");
    }

    void ignoredWithoutAMovie() {
        QVERIFY(writeProducer(scratch("bin")));
        // A producer can be found here, so the refusal comes from the empty document. It is
        // silent, unlike the one in notFound().
        qputenv("PATH", QFile::encodeName(scratch("bin")));
        MovieDocument doc; // nothing loaded
        CloseProbe window;
        window.show();
        QVERIFY(!editMovie(doc, &window));
        QCoreApplication::processEvents();
        QCOMPARE(window.closes, 0);
        QVERIFY(g_sink.messages().empty());
    }
};

int main(int argc, char** argv) {
    // This and the other variables are set before QApplication is constructed, since it picks its
    // platform there. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Movies open the sound output when they load; no real device is wanted here.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    // Declared before the application and therefore destroyed after it, which removes the folder
    // once the widgets and the suites are gone. It is created in the usual temporary folder,
    // before TMPDIR is pointed inside it.
    QTemporaryDir scratch(QDir::tempPath() + "/zephra-dialogs-XXXXXX");
    if (!scratch.isValid()) return 2;
    QDir(scratch.path()).mkpath("tmp");
    QDir(scratch.path()).mkpath("run");
    // A runtime folder has to be accessible to its owner alone; Qt warns about one with wider
    // permissions.
    QFile::setPermissions(scratch.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("TMPDIR", QFile::encodeName(scratch.path() + "/tmp"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path() + "/run"));
    QApplication app(argc, argv);
    installFontSubstitutions();
    installUiSink(&g_sink);

    QStringList args = app.arguments();
    QString only;
    // The group's name is taken out of the list because QtTest would read it as the name of a test
    // function. What follows it is passed on, so "Settings upDown" runs that single test. A first
    // argument with a dash is an option for QtTest and stays.
    if (args.size() > 1 && !args[1].startsWith('-')) only = args.takeAt(1);
    ImageButtons imageButtons;
    Settings settings;
    Properties properties;
    Links links;
    Producer producer;
    int status = 0;
    for (QObject* suite :
         std::initializer_list<QObject*>{&imageButtons, &settings, &properties, &links, &producer}) {
        if (!only.isEmpty() && only != suite->metaObject()->className()) continue;
        // qExec() returns the number of failed tests. Combining the results with OR keeps the
        // status non-zero once a suite has failed, whatever the later ones return.
        status |= QTest::qExec(suite, args);
    }
    installUiSink(nullptr);
    return status;
}

#include "dialogs_test.moc"
