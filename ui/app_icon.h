#pragma once
// The application icon: a film frame with a play mark.
#include <QIcon>
#include <QImage>

namespace zp {
QIcon applicationIcon();
// The picture at size x size pixels, with transparency (for the icons the desktop shows).
QImage applicationIconImage(int size);
} // namespace zp
