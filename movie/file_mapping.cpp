/*
 * Offers a file's bytes through one pointer and size, backed by either a shared mapping or a copy
 * in memory. Each mapping is entered in a fixed table, which a process-wide SIGBUS handler
 * searches by fault address to find the mapping to patch and mark damaged. Range requests are
 * checked against the file's current size before a pointer is handed out. The table entry lives
 * exactly as long as the mapping may be read: it is made before map returns and removed before the
 * memory is unmapped.
 */
#include "movie/file_mapping.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp {

// The mappings that are alive, for the bus-error handler: a page of a mapping that lies past the
// file's end is replaced by a zero page, and the access goes on.
struct MappingGuard {
    // A fixed array of atomics lets the handler search without taking the lock or allocating. When
    // 256 mappings are alive, the next one gets no slot and map returns null.
    static constexpr int kSlots = 256;
    struct Slot {
        // A begin of 0 marks a free slot; end is exclusive.
        std::atomic<uintptr_t> begin{0}, end{0};
        std::atomic<FileMapping*> mapping{nullptr};
    };
    static Slot slots[kSlots];
    static struct sigaction previous;
    static std::mutex lock;
    static bool installed;

    static void handler(int sig, siginfo_t* info, void* context) {
        const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
        for (Slot& s : slots) {
            const uintptr_t b = s.begin.load(std::memory_order_acquire);
            if (b == 0 || at < b || at >= s.end.load(std::memory_order_acquire)) continue;
            const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
            // Rounds down to the start of the page: with 4096-byte pages, a fault at 0x12345 gives
            // 0x12000. MAP_FIXED then replaces just that page.
            void* start = reinterpret_cast<void*>(at & ~(page - 1));
            if (mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
                break;
            if (FileMapping* m = s.mapping.load(std::memory_order_acquire))
                m->m_damaged.store(true, std::memory_order_relaxed);
            return;
        }
        // Not ours: whoever handled the signal before, or the default action.
        if (previous.sa_flags & SA_SIGINFO) {
            if (previous.sa_sigaction) {
                previous.sa_sigaction(sig, info, context);
                return;
            }
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(sig);
            return;
        }
        signal(sig, SIG_DFL); // the access faults again and ends the process as it would have
    }

    static int enter(FileMapping* m, const void* data, size_t bytes) {
        std::lock_guard g(lock);
        // Installed once only: a second sigaction would save this handler as previous, and a
        // foreign fault would then chain to itself.
        if (!installed) {
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_sigaction = handler;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
            sigemptyset(&sa.sa_mask);
            if (sigaction(SIGBUS, &sa, &previous) != 0) return -1;
            installed = true;
        }
        for (int i = 0; i < kSlots; ++i) {
            if (slots[i].begin.load() != 0) continue;
            slots[i].mapping.store(m, std::memory_order_release);
            slots[i].end.store(reinterpret_cast<uintptr_t>(data) + bytes, std::memory_order_release);
            // begin is published last, so a handler that sees it nonzero also sees the matching
            // end and mapping. leave clears it first for the same reason.
            slots[i].begin.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
            return i;
        }
        return -1;
    }

    static void leave(int slot) {
        if (slot < 0) return;
        std::lock_guard g(lock);
        slots[slot].begin.store(0, std::memory_order_release);
        slots[slot].end.store(0, std::memory_order_release);
        slots[slot].mapping.store(nullptr, std::memory_order_release);
    }
};

MappingGuard::Slot MappingGuard::slots[MappingGuard::kSlots];
struct sigaction MappingGuard::previous;
std::mutex MappingGuard::lock;
bool MappingGuard::installed = false;

std::shared_ptr<FileMapping> FileMapping::map(int fd, uint64_t size) {
    if (fd < 0 || size == 0 || size > uint64_t(SIZE_MAX)) return nullptr;
    std::shared_ptr<FileMapping> m(new FileMapping);
    // readableSize calls fstat on this duplicate, so the check still works after the caller closes
    // fd.
    m->m_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m->m_fd < 0) return nullptr;
    void* p = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    // Set before the slot is taken, so that when enter fails the destructor still unmaps the
    // range.
    m->m_data = static_cast<const uint8_t*>(p);
    m->m_size = size;
    m->m_mappedBytes = size_t(size);
    // Without the guard a lost page would end the process: such a mapping is not used.
    m->m_slot = MappingGuard::enter(m.get(), p, size_t(size));
    if (m->m_slot < 0) return nullptr;
    return m;
}

std::shared_ptr<FileMapping> FileMapping::copy(int fd, uint64_t size) {
    if (fd < 0 || size == 0 || size > uint64_t(SIZE_MAX)) return nullptr;
    std::shared_ptr<FileMapping> m(new FileMapping);
    m->m_copy.reset(new (std::nothrow) uint8_t[size_t(size)]);
    if (!m->m_copy) return nullptr;
    uint64_t done = 0;
    // pread may return fewer bytes than asked, so reading goes on from done. The end of the file
    // or an error stops it, and what was read is kept: size() can then be less than requested.
    while (done < size) {
        ssize_t got = pread(fd, m->m_copy.get() + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += uint64_t(got);
    }
    if (done == 0) return nullptr;
    m->m_data = m->m_copy.get();
    m->m_size = done;
    return m;
}

FileMapping::~FileMapping() {
    // Must come before munmap: once unmapped, the addresses may be given to something else, and a
    // fault there would be taken for this mapping's.
    MappingGuard::leave(m_slot);
    if (m_data && !m_copy) munmap(const_cast<uint8_t*>(m_data), m_mappedBytes);
    if (m_fd >= 0) ::close(m_fd);
}

uint64_t FileMapping::readableSize() const {
    if (m_copy) return m_size;
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        m_damaged.store(true, std::memory_order_relaxed);
        return 0;
    }
    // A file that has grown still counts as m_size, since no more than that was mapped. Once set,
    // the damaged flag is not cleared, even if the file regains its length.
    const uint64_t now = uint64_t(st.st_size);
    if (now < m_size) {
        m_damaged.store(true, std::memory_order_relaxed);
        return now;
    }
    return m_size;
}

const uint8_t* FileMapping::bytes(uint64_t offset, uint64_t n) const {
    // Subtracting instead of adding avoids overflow: with a size of 100 and offset 90, n = 20
    // exceeds the 10 left and gives null. After this test offset + n cannot wrap.
    if (offset > m_size || n > m_size - offset) return nullptr;
    if (offset + n > readableSize()) return nullptr;
    return m_data + offset;
}

} // namespace zp
