#pragma once
// Named objects shared by the processes of one user. A name exists while some live process holds
// it: each holder keeps a shared flock on a file of that name in the private folder, so a process
// that ends (or crashes) releases its names at once.
#include <QString>
#include <cstdint>

namespace zp {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex() { close(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates the name, or opens it when another holder has it; alreadyExisted tells which.
    // False when the private folder is unusable (the name is then treated as absent by callers).
    bool create(const QString& name, bool* alreadyExisted);
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Whether some live process holds the name (a mutex or a shared-memory block).
bool namedObjectExists(const QString& name);

class NamedSharedMemory {
public:
    NamedSharedMemory() = default;
    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    // A size of 0 fails at once. The block is zero-filled when this process is its first holder.
    bool create(const QString& name, uint32_t size);
    // Opens a block that a live process holds; fails when none does.
    bool open(const QString& name);
    // Unmaps the view. The holding of a block this process created lasts until the process ends,
    // as the name must stay while the creator lives.
    void close();

    QString name;
    uint32_t size = 0;
    int mapping = -1;
    void* view = nullptr;
    void* data = nullptr;
    size_t viewSize = 0;

private:
    bool m_created = false;
};

} // namespace zp
