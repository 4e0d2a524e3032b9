#include "platform/tempfiles.h"

#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/ticks.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp {

int createExclusive(const QString& path) {
    if (path.isEmpty()) return -1;
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
}

QString createUniqueTempFile(const QString& prefix, const QString& folderIn) {
    QString folder = folderIn.isEmpty() ? tempFolder() : folderIn;
    if (!folder.endsWith('/')) folder += '/';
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

// Deletes the files of the temporary folder named "zpr" + anything + suffix; a symlink itself is
// removed, never what it points to; folders and files that cannot be deleted stay.
void removeTemporaryFiles(const QString& suffix) {
    QString temp = tempFolder();
    if (temp.isEmpty()) return;
    QDir dir(temp);
    if (!dir.exists()) return;
    const QStringList names =
        dir.entryList({"zpr*" + suffix}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : names) {
        if (!name.startsWith("zpr") || !name.endsWith(suffix)) continue;
        QByteArray path = QFile::encodeName(temp + "/" + name);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) continue;
        ::unlink(path.constData());
    }
}

} // namespace

void cleanTemporaryFiles() {
    removeTemporaryFiles(".tmp");
    // The sound tracks' WAV files carry the prefix too; after a crash nothing else removes them.
    cleanTemporaryWavFiles();
}

void cleanTemporaryWavFiles() {
    removeTemporaryFiles(".wav");
}

void cleanTemporaryFilesUnlessFamilyRuns() {
    if (!namedObjectExists("Zephra_Running")) cleanTemporaryFiles();
}

QString plainFileName(const QString& name) {
    qsizetype cut = qMax(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    QString plain = cut >= 0 ? name.mid(cut + 1) : name;
    if (plain == "." || plain == "..") return {};
    return plain;
}

} // namespace zp
