/*
 * Carries signals into the event loop: onSignal writes the number to one end of a socket pair, and
 * a notifier on the other end reads it and runs the callback. A signal alone does not change what
 * terminationRequested returns; that takes a call to requestTermination.
 */
#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zp {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_requested{0};

// Only async-signal-safe work here: the signal's number goes down the pipe.
void onSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

void requestTermination(int signal) {
    g_requested.store(signal);
}

int terminationRequested() {
    return g_requested.load();
}

void installTerminationHandler(std::function<void(int signal)> onRequest) {
    if (g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest = std::move(onRequest)] {
        unsigned char number = 0;
        // Several signals may be waiting; the non-blocking read ends the loop once the socket is
        // empty.
        while (::read(g_pipe[0], &number, 1) == 1)
            if (onRequest) onRequest(number);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace zp
