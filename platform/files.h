#pragma once
// Files read by offset, and the few file operations the readers of movies and sounds need beside
// it. Every path is a local file name; nothing here follows a name read from a movie without the
// caller having reduced it first.
#include <QString>
#include <cstddef>
#include <cstdint>

namespace zp {

// A regular file opened for reading at offsets. Opening never waits (a FIFO without a writer, a
// terminal) and refuses anything that is not a regular file.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when the path cannot be opened or is not a regular file.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The file's size when it was opened.
    uint64_t size() const { return m_size; }
    // The descriptor, for mapping the file (-1 when closed).
    int descriptor() const { return m_fd; }
    // Reads up to n bytes at the offset, resuming after interruptions; returns the bytes delivered
    // (fewer only at the end of the file or on an error).
    size_t readAt(uint64_t offset, void* out, size_t n) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Whether the path names a regular file (following a symlink).
bool isRegularFile(const QString& path);
// Deletes the file (a symlink itself, not its target); false when it could not be deleted.
bool removeFile(const QString& path);
// Cuts an existing file to length 0; never through a symlink, never creates one.
void truncateFile(const QString& path);

} // namespace zp
