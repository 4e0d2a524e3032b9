#pragma once
// The size of the primary screen, with the size used where there is none (no GUI application, or
// no screen).
#include <QSize>

namespace zp {

QSize defaultScreenSize();

} // namespace zp
