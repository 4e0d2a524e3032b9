/*
 * Sends boxes and notices through one replaceable pointer that starts at a static console sink, so
 * uiSink always has something to return. RecordingSink locks around its lists and returns copies,
 * so one thread can inspect what another reports. An installed sink must outlive its use: install
 * null, which brings back the console sink, before destroying it.
 */
#include "platform/ui_sink.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zp {

int ConsoleSink::showMessage(MessageOwner, unsigned, const QString& caption, const QString& text) {
    logMessageForTests(caption, text);
    QByteArray line = (caption + ": " + text).toUtf8();
    // Keeps each message on a single line of output.
    line.replace('\n', ' ');
    std::fprintf(stderr, "%s\n", line.constData());
    return IDOK;
}

int RecordingSink::showMessage(MessageOwner owner, unsigned style, const QString& caption,
                               const QString& text) {
    std::lock_guard g(m_lock);
    m_messages.push_back({owner, style, caption, text});
    return IDOK;
}
void RecordingSink::showNotice(const QString& text, bool) {
    std::lock_guard g(m_lock);
    m_notices << text;
    m_noticeShown = true;
}
void RecordingSink::hideNotice() {
    std::lock_guard g(m_lock);
    // Only the flag changes; the notice's text stays in the list until clear.
    m_noticeShown = false;
}
std::vector<RecordingSink::Message> RecordingSink::messages() const {
    std::lock_guard g(m_lock);
    return m_messages;
}
QStringList RecordingSink::notices() const {
    std::lock_guard g(m_lock);
    return m_notices;
}
bool RecordingSink::noticeShown() const {
    std::lock_guard g(m_lock);
    return m_noticeShown;
}
void RecordingSink::clear() {
    std::lock_guard g(m_lock);
    m_messages.clear();
    m_notices.clear();
    m_noticeShown = false;
}

namespace {
ConsoleSink g_console;
UiSink* g_sink = &g_console;
} // namespace

UiSink& uiSink() {
    return *g_sink;
}
void installUiSink(UiSink* sink) {
    g_sink = sink ? sink : &g_console;
}

void logMessageForTests(const QString& caption, const QString& text) {
    QByteArray path = qgetenv("ZEPHRA_MESSAGE_LOG");
    if (path.isEmpty()) return;
    QString body = text;
    body.replace('\n', "\\n");
    QByteArray line = (caption + "\t" + body + "\n").toUtf8();
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // O_APPEND puts each write at the current end of the file, so earlier messages are kept.
    ssize_t w = ::write(fd, line.constData(), size_t(line.size()));
    (void)w;
    ::close(fd);
}

} // namespace zp
