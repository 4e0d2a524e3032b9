/*
 * Keeps one process-wide exit step behind a mutex, with std::exit as the default.
 */
#include "platform/program_exit.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace zp {

namespace {
std::mutex g_exitLock;
std::function<void(int)> g_exitHandler;
} // namespace

void setExitHandler(std::function<void(int status)> handler) {
    std::lock_guard guard(g_exitLock);
    g_exitHandler = std::move(handler);
}

void exitProgram(int status) {
    std::function<void(int)> handler;
    {
        // Copied out so that the handler runs unlocked and may call either function here without
        // deadlock.
        std::lock_guard guard(g_exitLock);
        handler = g_exitHandler;
    }
    if (handler)
        handler(status);
    else
        std::exit(status);
}

} // namespace zp
