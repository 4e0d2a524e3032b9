#pragma once
// A WAV file being written. It is created exclusively (never through a symlink, never over an
// existing file) and written through a buffer of its own.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {

class WaveOutputFile {
public:
    WaveOutputFile() = default;
    ~WaveOutputFile() { close(); }
    WaveOutputFile(const WaveOutputFile&) = delete;
    WaveOutputFile& operator=(const WaveOutputFile&) = delete;

    // False when the file exists or cannot be created.
    bool create(const QString& path);
    // The last create failed because something of that name exists already.
    bool nameTaken() const { return m_nameTaken; }
    bool isOpen() const { return m_fd >= 0; }
    // False once any write has failed; later writes are dropped.
    bool write(const void* data, size_t n);
    // Writes what is buffered and closes the file; false when some write failed.
    bool close();
    bool failed() const { return m_failed; }

private:
    bool flush();

    int m_fd = -1;
    bool m_failed = false;
    bool m_nameTaken = false;
    std::vector<uint8_t> m_buffer;
};

} // namespace zp
