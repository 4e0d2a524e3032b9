#pragma once
// The about box: the application icon, the version line, a line about the maker, and buttons to
// the maker's homepage and to a new mail to the maker.
#include <QDialog>

class QLabel;

namespace zp {

class ImageButton;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // Control identifiers of the template.
    enum : int { IDC_VERSION = 1003 };

    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QLabel* makerLabel() const { return m_maker; }
    ImageButton* button(int id) const;

private:
    void onCommand(int id);

    QLabel* m_version = nullptr;
    QLabel* m_maker = nullptr;
    ImageButton* m_homepage = nullptr;
    ImageButton* m_mail = nullptr;
    ImageButton* m_ok = nullptr;
};

} // namespace zp
