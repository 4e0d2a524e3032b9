#pragma once
// The one way the program reaches the user: message boxes and the loading notice. The player
// installs a sink with real windows; the command-line tool and the tests install their own, which
// record instead of blocking.
#include <QString>
#include <QStringList>
#include <mutex>

namespace zp {

// Message box styles and results, with their Win32 values (platform/ mirrors those interfaces).
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Which window owns a message box.
enum class MessageOwner { None, Main, Document };

class UiSink {
public:
    virtual ~UiSink() = default;
    virtual int showMessage(MessageOwner owner, unsigned style, const QString& caption,
                            const QString& text) = 0;
    // Shows the loading notice with the text (centred on the screen, or over the main window).
    virtual void showNotice(const QString& text, bool overMainWindow) = 0;
    virtual void hideNotice() = 0;
};

// Writes messages to standard error and answers IDOK; shows no notice.
class ConsoleSink : public UiSink {
public:
    int showMessage(MessageOwner, unsigned style, const QString& caption, const QString& text) override;
    void showNotice(const QString&, bool) override {}
    void hideNotice() override {}
};

// Records every message and notice; answers IDOK.
class RecordingSink : public UiSink {
public:
    struct Message {
        MessageOwner owner;
        unsigned style;
        QString caption;
        QString text;
    };
    int showMessage(MessageOwner owner, unsigned style, const QString& caption, const QString& text) override;
    void showNotice(const QString& text, bool overMainWindow) override;
    void hideNotice() override;

    std::vector<Message> messages() const;
    QStringList notices() const;
    bool noticeShown() const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<Message> m_messages;
    QStringList m_notices;
    bool m_noticeShown = false;
};

// The installed sink (a ConsoleSink until one is installed). The sink is not owned.
UiSink& uiSink();
void installUiSink(UiSink* sink);

// Appends "caption<TAB>text" (line breaks as \n) to the file named by ZEPHRA_MESSAGE_LOG, when set,
// so that a test driving a real player process can see its messages.
void logMessageForTests(const QString& caption, const QString& text);

} // namespace zp
