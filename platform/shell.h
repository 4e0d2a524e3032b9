#pragma once
// Small helpers of the application shell that every layer uses: the string table, message boxes,
// keyboard state, message pumping.
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/ui_sink.h"

namespace zp {

// Loads string-table entry id; empty when there is none. The ten most recently loaded texts are
// kept in a ring, as callers may hold on to one while ten later loads have not happened.
QString loadText(int id);
// The caption of the player's message boxes.
inline constexpr char kMessageCaption[] = "Zephra";
// Shows a message box through the installed sink and returns its result; once the program has been
// asked to end (requestTermination) no box is shown and the result is IDCANCEL.
int showMessage(MessageOwner owner, unsigned style, const QString& caption, const QString& text);
// The decimal value with a comma between every group of groupSize digits from the right.
QString groupDigits(int64_t value, int groupSize);
bool isControlDown();
bool isShiftDown();
bool isAltDown();
// Processes pending events up to n times, running the idle handler with counts 0 and 1 after each.
void pumpMessages(int n);
// Handles events for ms milliseconds (sleeping while there are none), then returns. Off the main
// thread, or without an application, it only sleeps.
void waitHandlingEvents(uint32_t ms);
// The application's idle processing, run by pumpMessages and when the event queue empties.
void setIdleHandler(std::function<void(int idleCount)> handler);
void runIdle(int idleCount);

} // namespace zp
