/*
 * Serves texts, message boxes, key state and event pumping to the other layers. Texts come from a
 * Qt resource parsed once into a hash, and each one loaded passes through a short locked ring.
 * Boxes go to the installed sink unless termination was requested. The idle handler is a global
 * without a lock, so set and run it on one thread.
 */
#include "platform/shell.h"

#include "platform/messages.h"
#include "platform/termination.h"
#include "platform/ticks.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <deque>
#include <mutex>

namespace zp {
namespace {

// A backslash and the character after it become one: n gives a line feed, t a tab, and anything
// else itself, so a doubled backslash gives one. A lone backslash at the end is kept.
QString unescape(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            QChar n = s[++i];
            if (n == 'n')
                out += '\n';
            else if (n == 't')
                out += '\t';
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// Built on first use and constant afterwards, so lookups need no lock. If the resource cannot be
// opened, the table stays empty for the whole run.
const QHash<int, QString>& stringTable() {
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        QFile f(":/zephra/strings.txt");
        if (!f.open(QIODevice::ReadOnly)) return t;
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith('#')) continue;
            qsizetype tab = line.indexOf('\t');
            // The first tab ends the id, and later tabs belong to the text. A line with no tab, or
            // with nothing before it, is skipped.
            if (tab <= 0) continue;
            bool ok = false;
            int id = line.left(tab).toInt(&ok);
            if (ok) t.insert(id, unescape(QStringView(line).mid(tab + 1)));
        }
        return t;
    }();
    return table;
}

std::mutex g_textLock;
std::deque<QString> g_recentTexts;
std::function<void(int)> g_idle;

} // namespace

QString loadText(int id) {
    auto it = stringTable().constFind(id);
    if (it == stringTable().constEnd()) return {};
    std::lock_guard g(g_textLock);
    g_recentTexts.push_back(*it);
    if (g_recentTexts.size() > 10) g_recentTexts.pop_front();
    return g_recentTexts.back();
}

int showMessage(MessageOwner owner, unsigned style, const QString& caption, const QString& text) {
    // The program is ending: nobody is there to answer a box.
    if (terminationRequested()) return IDCANCEL;
    return uiSink().showMessage(owner, style, caption, text);
}

QString groupDigits(int64_t value, int groupSize) {
    // Negating the lowest int64_t would overflow, so 1 is added before the negation and given back
    // as unsigned: -1234 goes through 1233 to 1234.
    QString digits = QString::number(value < 0 ? -(value + 1) + 1ull : uint64_t(value));
    if (groupSize > 0) {
        // Working from the right keeps the remaining positions valid: 1234567 in threes gets
        // commas at 4, then 1, giving 1,234,567. Stopping above 0 prevents a leading comma.
        for (qsizetype i = digits.size() - groupSize; i > 0; i -= groupSize)
            digits.insert(i, ',');
    }
    return value < 0 ? "-" + digits : digits;
}

namespace {
bool modifierDown(Qt::KeyboardModifier m) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::queryKeyboardModifiers() & m;
}
} // namespace

bool isControlDown() {
    return modifierDown(Qt::ControlModifier);
}
bool isShiftDown() {
    return modifierDown(Qt::ShiftModifier);
}
bool isAltDown() {
    return modifierDown(Qt::AltModifier);
}

void pumpMessages(int n) {
    if (!QCoreApplication::instance()) return;
    for (int i = 0; i < n; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        runIdle(0);
        runIdle(1);
    }
}

void waitHandlingEvents(uint32_t ms) {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        sleepMs(ms);
        return;
    }
    QEventLoop loop;
    // Queued before exec, so even 0 ms ends the loop.
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void setIdleHandler(std::function<void(int)> handler) {
    g_idle = std::move(handler);
}
void runIdle(int idleCount) {
    if (g_idle) g_idle(idleCount);
}

void postMessage(QObject* receiver, int message, intptr_t wParam, intptr_t lParam) {
    // The event must be on the heap, as postEvent takes ownership of it.
    if (receiver) QCoreApplication::postEvent(receiver, new MessageEvent(message, wParam, lParam));
}

} // namespace zp
