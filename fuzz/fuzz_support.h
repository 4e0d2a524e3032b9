#pragma once
// What the fuzz targets share: traps for broken invariants, and scratch files and folders of the
// fuzzing process's own, all in one folder of the temporary folder (TMPDIR) that goes when the
// process exits.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The process's folder <temp>/zephra-fuzz-XXXXXX, made on first use (empty when it cannot be) and
// removed with everything in it when the process exits.
inline const QByteArray& processFolder() {
    static const QByteArray made = [] {
        QByteArray dir = baseTempFolder() + "/zephra-fuzz-XXXXXX";
        if (!mkdtemp(dir.data())) return QByteArray();
        std::atexit([] { QDir(QString::fromLocal8Bit(processFolder())).removeRecursively(); });
        return dir;
    }();
    return made;
}

// A new empty file <process folder>/<stem>-XXXXXX; empty when it cannot be made.
inline QString scratchFile(const char* stem) {
    if (processFolder().isEmpty()) return QString();
    QByteArray name = processFolder() + "/" + stem + "-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) return QString();
    close(fd);
    return QString::fromLocal8Bit(name);
}

// A new folder <process folder>/<stem> that becomes the process's temporary folder and the folder
// of its private folder (TMPDIR and XDG_RUNTIME_DIR), so that the code under test makes and cleans
// up its files there; empty when it cannot be made. Call once.
inline QString privateTempFolder(const char* stem) {
    if (processFolder().isEmpty()) return QString();
    QByteArray dir = processFolder() + "/" + stem;
    if (mkdir(dir.constData(), 0700) != 0) return QString();
    setenv("TMPDIR", dir.constData(), 1);
    setenv("XDG_RUNTIME_DIR", dir.constData(), 1);
    return QString::fromLocal8Bit(dir);
}

// The input's bytes as a file that lives in memory only (nothing touches a disk for each input);
// returns its path, or an empty path when it cannot be written. The file is the same for every
// input of the process.
inline QString inputFile(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) return QString();
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0) return QString();
        done += size_t(n);
    }
    return QString("/proc/self/fd/%1").arg(fd);
}

} // namespace zp::fuzz
