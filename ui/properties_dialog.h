#pragma once
// The movie's properties: what its header says, the recorded area, the playing time, the size of
// the movie file, a preview of the first frame, and buttons to the maker's homepage and mail.
#include "playback/movie_document.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace zp {

class ImageButton;

// The preview of the first frame: paints its bitmap 1:1, nothing when it has none.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent);
    void setBitmap(QImage bitmap);
    const QImage& bitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_bitmap;
};

class PropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // Control identifiers of the template.
    enum : int {
        IDC_PREVIEW = 106,
        IDC_VERSION = 1041,
        IDC_PRODUCER = 1042,
        IDC_CREATED = 1043,
        IDC_DESCRIPTION = 1044,
        IDC_AREA = 1045,
        IDC_PLAY_TIME = 1046,
        IDC_SIZE = 1047,
        IDC_NOTE = 1004,
        IDC_HOMEPAGE = 1066,
        IDC_EDIT = 1040,
    };

    // Composes the texts from the document and renders the preview; the document must be idle.
    explicit PropertiesDialog(MovieDocument& document, QWidget* parent = nullptr);

    // The text shown by the static control id (one of the IDC_ texts above).
    QString controlText(int id) const;
    ImageButton* button(int id) const;
    PreviewWindow* preview() const { return m_preview; }
    QFrame* placeholder() const { return m_placeholder; }
    // What the homepage and mail buttons open.
    const QString& homepageAddress() const { return m_homepageAddress; }
    const QString& mailAddress() const { return m_mailAddress; }

private:
    void composeTexts();
    void createControls();
    void renderPreview();
    void onCommand(int id);

    MovieDocument& m_document;
    // The eight texts of the static controls.
    QString m_version, m_producer, m_created, m_area, m_playTime, m_sizeText, m_description, m_note;
    QString m_homepageAddress, m_mailAddress;
    bool m_homepageFromLogo = false, m_mailFromLogo = false;
    // The preview's own canvases: the track's canvases hold the picture where playback stands.
    PassState m_canvases;

    QFrame* m_placeholder = nullptr;
    PreviewWindow* m_preview = nullptr;
    QLabel* m_labels[8] = {};
    ImageButton* m_buttons[5] = {};
};

} // namespace zp
