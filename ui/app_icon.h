#pragma once
// The application icon: a film frame with a play mark.
#include <QIcon>

namespace zp {
QIcon applicationIcon();
} // namespace zp
