#pragma once
// The application's own cursors: the pointer over the seek bar (278), the link cursor over a logo
// (133), and the second application cursor of interactive captions (105).
#include <QCursor>

namespace zp {
QCursor applicationCursor(int resourceId);
} // namespace zp
