/*
 * Gathers written bytes in a memory buffer and passes them to the descriptor in full blocks, the
 * remainder going out on close. The failure flag ties the steps together: once it is set, writes
 * are dropped until the next create clears it.
 */
#include "platform/wave_output_file.h"

#include "platform/tempfiles.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace zp {

namespace {
constexpr size_t kOutputBuffer = 64 * 1024;
} // namespace

bool WaveOutputFile::create(const QString& path) {
    close();
    m_failed = false;
    m_nameTaken = false;
    try {
        // write stops at this capacity, so its inserts need no further allocation.
        m_buffer.reserve(kOutputBuffer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_fd = createExclusive(path);
    if (m_fd < 0) m_nameTaken = errno == EEXIST;
    return m_fd >= 0;
}

bool WaveOutputFile::flush() {
    size_t done = 0;
    while (!m_failed && done < m_buffer.size()) {
        ssize_t put = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        // An interrupted call is retried, and a short one moves done on: 40000 of 65536 bytes
        // leaves 25536.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0)
            m_failed = true;
        else
            done += size_t(put);
    }
    m_buffer.clear();
    return !m_failed;
}

bool WaveOutputFile::write(const void* data, size_t n) {
    if (m_fd < 0) m_failed = true;
    const auto* src = static_cast<const uint8_t*>(data);
    while (!m_failed && n > 0) {
        size_t room = kOutputBuffer - m_buffer.size();
        size_t take = std::min(room, n);
        m_buffer.insert(m_buffer.end(), src, src + take);
        src += take;
        n -= take;
        if (m_buffer.size() == kOutputBuffer) flush();
    }
    return !m_failed;
}

bool WaveOutputFile::close() {
    // A repeated close, such as the destructor's, still reports the earlier result.
    if (m_fd < 0) return !m_failed;
    flush();
    if (::close(m_fd) != 0) m_failed = true;
    m_fd = -1;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    return !m_failed;
}

} // namespace zp
