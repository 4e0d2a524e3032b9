#include "ui/launch_options.h"

#include "platform/paths.h"

namespace zp {

namespace {

// Longer arguments are cut to what a 260-character path buffer holds with its terminator.
constexpr qsizetype kWorkingBuffer = 259;

// The decimal value of the text: leading blanks, one sign, digits up to the first other character.
int32_t decimalValue(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i].unicode() - '0');
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return int32_t(v);
}

} // namespace

void parseLaunchOptions(const QStringList& arguments, LaunchOptions& o) {
    o = LaunchOptions{};
    for (const QString& argument : arguments) {
        // An argument longer than the working buffer names no usable file and no switch.
        if (argument.size() > kWorkingBuffer) continue;
        QString word = argument.toLower();
        // The existence test uses the argument as given: on a case-sensitive file system the
        // lower-cased copy names another file.
        if (fileExists(argument)) o.moviePath = argument;
        if (!word.startsWith('/')) continue;
        QStringView key = QStringView(word).mid(1);
        if (key == u"q")
            o.quitAtEnd = 1;
        else if (key == u"l")
            o.repeatForever = 1;
        else if (key == u"h")
            o.minimizeBar = 1;
        else if (key == u"o")
            o.recordedPosition = 1;
        else if (key.startsWith(u"nc"))
            o.noCaption = 1;
        else if (key == u"t")
            o.topMost = 1;
        else if (key.startsWith(u"st:"))
            o.startTime = decimalValue(key.mid(3));
        else if (key.startsWith(u"et:"))
            o.endTime = decimalValue(key.mid(3));
        else if (key.startsWith(u"tx:"))
            o.viewX = decimalValue(key.mid(3));
        else if (key.startsWith(u"ty:"))
            o.viewY = decimalValue(key.mid(3));
        else if (key.startsWith(u"sx:"))
            o.barX = decimalValue(key.mid(3));
        else if (key.startsWith(u"sy:"))
            o.barY = decimalValue(key.mid(3));
    }
}

LaunchOptions& launchOptions() {
    static LaunchOptions options;
    return options;
}

} // namespace zp
