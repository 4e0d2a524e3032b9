#include "platform/paths.h"

#include "platform/logging.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp {

QString tempFolder() {
    QString t = QDir::tempPath();
    while (t.size() > 1 && t.endsWith('/'))
        t.chop(1);
    return t;
}

QString withTrailingSlash(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

namespace {

// Makes the folder (mode 0700) when it is missing and accepts it only when it is a real folder of
// this user, never a symlink; a group or other bit is taken away.
bool makePrivate(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

// The user's cache folder: XDG_CACHE_HOME, else ~/.cache (the home from HOME or the user database).
QByteArray cacheFolder() {
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.startsWith('/')) return cache;
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        const struct passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? QByteArray(pw->pw_dir) : QByteArray();
    }
    if (!home.startsWith('/')) return {};
    return home + "/.cache";
}

// A folder of this user under the cache folder, for when the shared one's name was taken. A home
// can be shared by several machines, whose players must not meet: the host's name is part of it.
QByteArray homeFallback() {
    const QByteArray cache = cacheFolder();
    if (cache.isEmpty()) return {};
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
    QByteArray name(host);
    name.replace('/', '_');
    if (::mkdir(cache.constData(), 0700) != 0 && errno != EEXIST) return {};
    const QByteArray zephra = cache + "/zephra";
    if (!makePrivate(zephra)) return {};
    const QByteArray path = zephra + "/run-" + name;
    return makePrivate(path) ? path : QByteArray();
}

} // namespace

QString privateFolder() {
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        // The session's own folder: nobody else can have made anything in it.
        QByteArray path = runtime + "/zephra";
        return makePrivate(path) ? QString::fromLocal8Bit(path) : QString();
    }
    QByteArray shared = "/tmp/zephra-" + QByteArray::number(uint(::getuid()));
    if (makePrivate(shared)) return QString::fromLocal8Bit(shared);
    // Another user made something of that name first (a folder, a symlink): never use it.
    QByteArray fallback = homeFallback();
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        ZP_DEBUG("private folder: %s is not this user's own; using %s instead", shared.constData(),
                 fallback.isEmpty() ? "none" : fallback.constData());
    return QString::fromLocal8Bit(fallback);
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
