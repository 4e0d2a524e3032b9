#pragma once
// Message boxes and the loading notice as real windows.
#include "platform/ui_sink.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QWidget;

namespace zp {

// The captionless pop-up that asks the user to wait: the application icon and one line of text.
class LoadingNotice : public QDialog {
    Q_OBJECT
public:
    explicit LoadingNotice(QWidget* owner);
    void setText(const QString& text);

private:
    QLabel* m_text;
};

class QtUiSink : public UiSink {
public:
    int showMessage(MessageOwner owner, unsigned style, const QString& caption, const QString& text) override;
    void showNotice(const QString& text, bool overMainWindow) override;
    void hideNotice() override;

    // The window that owns boxes and notices marked Main or Document.
    void setMainWindow(QWidget* w) { m_main = w; }

private:
    QPointer<QWidget> m_main;
    QPointer<LoadingNotice> m_notice;
};

} // namespace zp
