#pragma once
// A read-only mapping of a movie file, read in place by the frame track's bands.
//
// The file may shrink while it is mapped (another program truncates it): every access is checked
// against the file's current size first, and a page that is lost between the check and the access
// reads as zeros (its fault is caught and marks the mapping damaged) instead of ending the process.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {

class FileMapping {
public:
    // Maps the open file's first `size` bytes (its size when it was opened). Null when the file
    // cannot be mapped. The mapping keeps a descriptor of its own.
    static std::shared_ptr<FileMapping> map(int fd, uint64_t size);
    // The same bytes read into memory, where a file cannot be mapped (never changes).
    static std::shared_ptr<FileMapping> copy(int fd, uint64_t size);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    const uint8_t* data() const { return m_data; }
    // The size that was mapped.
    uint64_t size() const { return m_size; }
    // The bytes that are still readable: the mapped size, less what the file has lost since.
    uint64_t readableSize() const;
    // The n bytes at offset, or null when any of them lies past what is still readable.
    const uint8_t* bytes(uint64_t offset, uint64_t n) const;
    // True once the file was found shorter than it was mapped, or a lost page was read.
    bool damaged() const { return m_damaged.load(std::memory_order_relaxed); }

private:
    FileMapping() = default;
    friend struct MappingGuard;
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    size_t m_mappedBytes = 0;
    int m_fd = -1;
    int m_slot = -1;
    std::unique_ptr<uint8_t[]> m_copy;
    mutable std::atomic<bool> m_damaged{false};
};

} // namespace zp
