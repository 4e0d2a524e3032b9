#pragma once
// Termination requests from the session (SIGTERM at logout, SIGHUP when the terminal goes, SIGINT
// from Ctrl+C) delivered as ordinary events of the main thread, so that the program can close the
// way it closes for the user, with its clean-up, instead of being killed where it stands.
#include <functional>

namespace zp {

// Installs the handler; onRequest runs on the main thread's event loop (also inside nested loops
// such as a message box) with the signal's number. Call once, after the application object exists.
void installTerminationHandler(std::function<void(int signal)> onRequest);

// Records that the program has been asked to end (with the signal's number). From then on
// message boxes are no longer shown: showMessage answers at once as for a dismissed box, so that a
// load that reports one failure after another runs to its end and the program leaves.
void requestTermination(int signal);
// The signal of the latest request; 0 when there is none.
int terminationRequested();

} // namespace zp
