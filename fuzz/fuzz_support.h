#pragma once
// What the fuzz targets share: traps for broken invariants and scratch files and folders of the
// fuzzing process's own.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdlib>
#include <unistd.h>

namespace zp::fuzz {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The temporary folder the process started with.
inline QByteArray baseTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return QByteArray(tmp && *tmp ? tmp : "/tmp");
}

// A new empty file <temp>/<stem>-XXXXXX.
inline QString scratchFile(const char* stem) {
    QByteArray name = baseTempFolder() + "/" + stem + "-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return QString::fromLocal8Bit(name);
}

// A new folder <temp>/<stem>-XXXXXX that becomes the process's temporary folder (the code under
// test creates and cleans up its files there) and is removed when the process exits; empty when it
// cannot be made. Call once.
inline QString privateTempFolder(const char* stem) {
    QByteArray dir = baseTempFolder() + "/" + stem + "-XXXXXX";
    if (!mkdtemp(dir.data())) return QString();
    setenv("TMPDIR", dir.constData(), 1);
    static QString made = QString::fromLocal8Bit(dir);
    std::atexit([] { QDir(made).removeRecursively(); });
    return made;
}

} // namespace zp::fuzz
