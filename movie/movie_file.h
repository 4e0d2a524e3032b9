#pragma once
// The open movie file: every read of a movie goes through it. Its readable range ends where the
// trailer of a self-running movie begins; reads past that range are short and leave zeros.
#include "movie/file_mapping.h"
#include "platform/files.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {

class MovieFile {
public:
    // Reads are issued in pieces of at most this many bytes.
    static constexpr size_t kPiece = 1 << 20;
    static constexpr size_t kAhead = 256 << 10;

    MovieFile() = default;
    ~MovieFile() { close(); }
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    const QString& path() const { return m_path; }

    int64_t fileSize() const { return m_size; }
    // The end of the readable range (the whole file until set).
    int64_t end() const { return m_end; }
    void setEnd(int64_t end);
    int64_t pos() const { return m_pos; }
    void seek(int64_t pos) { m_pos = pos < 0 ? 0 : pos; }
    void skip(uint64_t n);
    // Bytes between the position and the end of the readable range.
    uint64_t remaining() const { return m_pos < m_end ? uint64_t(m_end - m_pos) : 0; }

    // Reads n bytes; what could not be read is zero-filled. Returns the bytes delivered.
    size_t read(void* out, size_t n);
    uint32_t u32();
    int32_t i32() { return int32_t(u32()); }
    uint16_t u16();
    // Reads a block of n bytes into a new buffer. The buffer never grows beyond what the file
    // still holds: a block cut by the end of the file comes back shorter than n.
    std::vector<uint8_t> readBlock(uint64_t n);
    // Passes over a block of n bytes that is read in place: offset receives its position, and the
    // result is the bytes of it the readable range holds (fewer than n when it is cut).
    uint64_t blockInPlace(uint64_t n, uint64_t* offset);
    // True once a read has come back short.
    bool isShort() const { return m_short; }

    // The read-only mapping of the file (or, where it cannot be mapped, a copy of it), which the
    // blocks read in place are found in. Reads go through it while the file is open.
    std::shared_ptr<const FileMapping> mapping();
    // True once the file was found shorter than when it was opened: the readable range then ends
    // where the file ends now.
    bool damaged() const { return m_map && m_map->damaged(); }
    // Looks at the file's size now (damaged() tells whether it has shrunk).
    void checkSizeNow();

private:
    // Reads directly from the file into out; returns the bytes delivered.
    size_t readDirect(uint8_t* out, size_t n);
    // Makes sure [m_pos, m_pos + n) is still in the file, cutting the readable range where the
    // file now ends when it has shrunk.
    void checkSize(uint64_t n);

    std::shared_ptr<FileMapping> m_map;
    int64_t m_checkedTo = 0; // the file was at least this long when last looked at

    ReadOnlyFile m_file;
    // Read-ahead for the many small reads of headers and records.
    std::vector<uint8_t> m_ahead;
    int64_t m_aheadPos = 0; // file position of m_ahead[0]
    size_t m_aheadLength = 0;
    QString m_path;
    int64_t m_size = 0;
    int64_t m_end = 0;
    int64_t m_pos = 0;
    bool m_short = false;
};

} // namespace zp
