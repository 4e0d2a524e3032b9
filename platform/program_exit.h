#pragma once
// The way out of the program for the few failures that end it (a sound section of an old movie
// that does not inflate, and the like): the application installs its exit step (clean-up, then
// the end of the process with the status); until it does, the process ends with std::exit.
#include <functional>

namespace zp {

// The status of the failures that end the program.
constexpr int kFailureExitStatus = 1;

// Installs the exit step; an empty handler restores std::exit.
void setExitHandler(std::function<void(int status)> handler);
// Leaves through the installed exit step. Returns only when that step returns (a test's handler);
// the caller then carries on as after a failure.
void exitProgram(int status);

} // namespace zp
