/*
 * Reads regular files at given offsets, and tests, deletes or empties files by path. A
 * ReadOnlyFile owns one descriptor: open() stores it only after its checks pass, and close() sets
 * it back to -1, so m_fd >= 0 marks an open file. The free functions keep no state.
 */
#include "platform/files.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp {

bool ReadOnlyFile::open(const QString& path) {
    // Releases an earlier descriptor first, so reopening leaks nothing and a failed open leaves
    // the object closed.
    close();
    if (path.isEmpty()) return false;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // Tested on the open descriptor, not the path, so a rename in between cannot swap the file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = uint64_t(st.st_size);
    return true;
}

void ReadOnlyFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

size_t ReadOnlyFile::readAt(uint64_t offset, void* out, size_t n) const {
    auto* dst = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (m_fd >= 0 && done < n) {
        // pread leaves the descriptor's file position alone, so reads do not depend on each
        // other's order.
        ssize_t got = ::pread(m_fd, dst + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

bool isRegularFile(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool removeFile(const QString& path) {
    return !path.isEmpty() && ::unlink(QFile::encodeName(path).constData()) == 0;
}

void truncateFile(const QString& path) {
    if (path.isEmpty()) return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

} // namespace zp
