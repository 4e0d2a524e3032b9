#pragma once
// The screen the player shows movies on.
#include <QSize>

namespace zp {

// The size of the primary screen; 1024 x 768 without a GUI application or a screen (the tools and
// the suites without a display).
QSize defaultScreenSize();

} // namespace zp
