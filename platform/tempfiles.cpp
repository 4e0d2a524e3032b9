#include "platform/tempfiles.h"

#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/ticks.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zp {

int createExclusive(const QString& path) {
    if (path.isEmpty()) return -1;
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
}

QString createUniqueTempFile(const QString& prefix, const QString& folderIn) {
    QString folder = folderIn.isEmpty() ? playerTempFolder() : folderIn;
    if (folder.isEmpty()) return {};
    folder = withTrailingSlash(folder);
    // Like the system service: start from a value that changes between runs, then count up.
    static std::atomic<uint32_t> counter{0};
    uint32_t start = tickCount() ^ (uint32_t(::getpid()) << 4);
    start += counter.fetch_add(1);
    for (uint32_t i = 0; i < 0x10000; ++i) {
        uint32_t unique = (start + i) & 0xFFFF;
        if (unique == 0) continue;
        QString path =
            folder + prefix + QString::number(unique, 16).toUpper().rightJustified(4, '0') + ".tmp";
        int fd = createExclusive(path);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

namespace {

// The folders of the processes' temporary files in the private folder: "temp-" + six characters
// of mkdtemp. Each holds the lock file whose exclusive lock its process keeps while it lives.
const char* const kFolderPrefix = "temp-";
const char* const kHeldName = ".held";
// Making a folder and the clean-up of others' folders take this lock of the private folder in
// turn, so that a clean-up never meets a folder whose lock is not yet taken.
const char* const kFoldersLockName = ".temp-folders.lock";

struct OwnFolder {
    QByteArray root; // the private folder it was made in
    QByteArray path;
    int held = -1; // the lock file, locked
    pid_t pid = 0; // a child made by fork inherits the entry but not the folder
};

std::mutex g_ownLock;
std::vector<OwnFolder> g_own;

class FoldersLock {
public:
    explicit FoldersLock(const QByteArray& root) {
        const QByteArray path = root + "/" + kFoldersLockName;
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
                          ::flock(m_fd, LOCK_EX) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FoldersLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FoldersLock(const FoldersLock&) = delete;
    FoldersLock& operator=(const FoldersLock&) = delete;
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool isOwnFolder(const QByteArray& path) {
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

// Removes a folder of ours with everything in it; symlinks are removed, never followed, and other
// file systems mounted below are not entered.
void removeFolder(const QByteArray& path) {
    if (!isOwnFolder(path)) return;
    ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// Removes the temporary folders in the private folder whose process no longer runs.
void removeEndedFolders(const QByteArray& root) {
    FoldersLock lock(root);
    if (!lock) return;
    DIR* dir = ::opendir(root.constData());
    if (!dir) return;
    std::vector<QByteArray> ended;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(kFolderPrefix)) continue;
        const QByteArray path = root + "/" + name;
        if (!isOwnFolder(path)) continue;
        const int held = ::open((path + "/" + kHeldName).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // Without its lock file the folder's process ended before it could take the lock.
        if (held < 0 && errno != ENOENT) continue;
        const bool free = held < 0 || ::flock(held, LOCK_EX | LOCK_NB) == 0;
        if (free) removeFolder(path);
        if (held >= 0) ::close(held);
    }
    ::closedir(dir);
}

// Forgets the folders of the parent of a process made by fork: they are the parent's, and so is the
// lock (closing the inherited descriptor leaves the parent's lock in place).
void dropInherited() {
    const pid_t self = ::getpid();
    std::erase_if(g_own, [self](const OwnFolder& own) {
        if (own.pid == self) return false;
        ::close(own.held);
        return true;
    });
}

} // namespace

QString playerTempFolder() {
    const QString privateRoot = privateFolder();
    if (privateRoot.isEmpty()) return {};
    const QByteArray root = QFile::encodeName(privateRoot);
    std::lock_guard guard(g_ownLock);
    dropInherited();
    for (auto it = g_own.begin(); it != g_own.end(); ++it) {
        if (it->root != root) continue;
        if (isOwnFolder(it->path)) return QFile::decodeName(it->path);
        // Gone with the whole private folder: make a new one.
        ::close(it->held);
        g_own.erase(it);
        break;
    }
    FoldersLock lock(root);
    if (!lock) return {};
    QByteArray path = root + "/" + kFolderPrefix + "XXXXXX";
    if (!::mkdtemp(path.data())) return {};
    const int held = ::open((path + "/" + kHeldName).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0) {
        if (held >= 0) ::close(held);
        removeFolder(path);
        return {};
    }
    g_own.push_back({root, path, held, ::getpid()});
    return QFile::decodeName(path);
}

void cleanTemporaryFiles() {
    {
        std::lock_guard guard(g_ownLock);
        dropInherited();
        for (const OwnFolder& own : g_own) {
            removeFolder(own.path);
            ::close(own.held);
        }
        g_own.clear();
    }
    // While a recorder or producer of the family runs, what is left in the private folder may be
    // its own.
    if (namedObjectExists(kFamilyRunningName)) return;
    const QString root = privateFolder();
    if (!root.isEmpty()) removeEndedFolders(QFile::encodeName(root));
}

QString plainFileName(const QString& name) {
    qsizetype cut = qMax(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    QString plain = cut >= 0 ? name.mid(cut + 1) : name;
    if (plain == "." || plain == "..") return {};
    return plain;
}

} // namespace zp
