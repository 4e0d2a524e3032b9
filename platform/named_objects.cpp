/*
 * Named objects shared between processes are built from files in the private folder and flock
 * locks on them. A name counts as existing while some descriptor holds its lock, not while its
 * file is there, so a file left behind by an ended process does no harm. The first holder has the
 * lock exclusively while it sets the file up and then makes it shared; later holders wait for that
 * and join with shared locks of their own.
 */
#include "platform/named_objects.h"

#include "platform/paths.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zp {
namespace {

// Empty when there is no private folder. Slashes become underscores so that the name stays a
// single file name; "a/b" and "a_b" thus mean the same object.
QByteArray objectPath(const QString& name, const char* suffix) {
    QString folder = privateFolder();
    if (folder.isEmpty()) return {};
    QString plain = name;
    plain.replace('/', '_');
    return QFile::encodeName(folder + "/" + plain + suffix);
}

// Opens (creating when asked) the object's file and takes a shared lock on it. alreadyExisted is
// true when another open file description held the lock when we looked.
int openHeld(const QByteArray& path, bool createIt, bool* alreadyExisted, bool* firstHolder) {
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (createIt ? O_CREAT : 0);
    int fd = ::open(path.constData(), flags, 0600);
    if (fd < 0) return -1;
    struct stat st;
    // Checked on the open descriptor, so the answer is about the very file that gets locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    bool existed;
    // An exclusive lock is granted only when no other descriptor holds one, which tells the first
    // holder from the rest.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        existed = false;
        if (!createIt) {
            // Nobody holds it: a stale file of a process that ended.
            ::flock(fd, LOCK_UN);
            ::close(fd);
            return -1;
        }
    } else {
        existed = true;
    }
    if (firstHolder) *firstHolder = !existed;
    if (!existed) {
        // The first holder; callers may initialise the file before the lock becomes shared.
        if (alreadyExisted) *alreadyExisted = false;
        return fd;
    }
    // Blocks while the first holder still has its exclusive lock, so a block is not mapped before
    // it has been sized.
    if (::flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        return -1;
    }
    if (alreadyExisted) *alreadyExisted = true;
    return fd;
}

} // namespace

// Succeeds for later holders too; alreadyExisted is what tells them apart. Nothing here makes one
// holder wait for another's work.
bool NamedMutex::create(const QString& name, bool* alreadyExisted) {
    close();
    if (alreadyExisted) *alreadyExisted = false;
    QByteArray path = objectPath(name, ".lock");
    if (path.isEmpty()) return false;
    bool first = false;
    m_fd = openHeld(path, true, alreadyExisted, &first);
    if (m_fd < 0) return false;
    // A mutex file has no content to set up, so the lock becomes shared at once; left exclusive,
    // it would block every later create.
    if (first) ::flock(m_fd, LOCK_SH);
    return true;
}

void NamedMutex::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool namedObjectExists(const QString& name) {
    for (const char* suffix : {".lock", ".shm"}) {
        QByteArray path = objectPath(name, suffix);
        if (path.isEmpty()) return false;
        int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Only a refused lock proves a holder. If the probe does get the lock, closing the
        // descriptor gives it back.
        bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held) return true;
    }
    return false;
}

NamedSharedMemory::~NamedSharedMemory() {
    close();
    if (mapping >= 0) ::close(mapping);
}

bool NamedSharedMemory::create(const QString& blockName, uint32_t blockSize) {
    if (blockSize == 0) return false;
    close();
    QByteArray path = objectPath(blockName, ".shm");
    if (path.isEmpty()) return false;
    bool first = false;
    int fd = openHeld(path, true, nullptr, &first);
    if (fd < 0) return false;
    // Cutting the file to nothing first discards the bytes of an earlier run; growing it again
    // yields zeros.
    if (first) {
        // New block: zero-filled pages of the given size.
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(blockSize)) != 0) {
            ::close(fd);
            return false;
        }
        ::flock(fd, LOCK_SH);
    }
    struct stat st;
    // An existing block keeps its size, so a larger request fails here; touching mapped pages
    // beyond the file's end would raise a signal.
    if (::fstat(fd, &st) != 0 || st.st_size < off_t(blockSize)) {
        ::close(fd);
        return false;
    }
    void* v = ::mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (v == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // A descriptor kept from an earlier block is released only now, so a failed create leaves that
    // block's name held.
    if (mapping >= 0) ::close(mapping);
    name = blockName;
    size = blockSize;
    mapping = fd;
    view = data = v;
    viewSize = blockSize;
    m_created = true;
    return true;
}

bool NamedSharedMemory::open(const QString& blockName) {
    close();
    QByteArray path = objectPath(blockName, ".shm");
    if (path.isEmpty()) return false;
    int fd = openHeld(path, false, nullptr, nullptr);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    void* v = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (v == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    name = blockName;
    // The requested size is unknown to an opener; viewSize carries the mapped length, taken from
    // the file.
    size = 0;
    if (mapping >= 0) ::close(mapping);
    mapping = fd;
    view = data = v;
    viewSize = size_t(st.st_size);
    m_created = false;
    return true;
}

void NamedSharedMemory::close() {
    if (view) ::munmap(view, viewSize);
    view = data = nullptr;
    viewSize = 0;
    // A creator keeps its descriptor, and with it the lock and the name, until the destructor runs
    // or another block replaces it. An opener lets go here.
    if (!m_created && mapping >= 0) {
        ::close(mapping);
        mapping = -1;
    }
}

} // namespace zp
