#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zp {

QString tempFolder() {
    QString t = QDir::tempPath();
    while (t.size() > 1 && t.endsWith('/'))
        t.chop(1);
    return t;
}

namespace {
bool makePrivate(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}
} // namespace

QString privateFolder() {
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray path;
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        path = runtime + "/zephra";
    } else {
        path = "/tmp/zephra-" + QByteArray::number(uint(::getuid()));
    }
    if (!makePrivate(path)) return {};
    return QString::fromLocal8Bit(path);
}

QString programFile() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return QString::fromLocal8Bit(buf, n);
}

QString programDirectoryOf(const QString& programPath) {
    qsizetype slash = programPath.lastIndexOf('/');
    if (slash < 0) return {};
    QString dir = programPath.left(slash);
    if (dir.isEmpty()) dir = "/";
    return dir;
}

QString programDirectory() {
    return programDirectoryOf(programFile());
}

bool fileExists(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode);
}

} // namespace zp
