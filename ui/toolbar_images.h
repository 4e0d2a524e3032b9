#pragma once
// The pictures of the control bar: a strip of ten 22 x 20 images on magenta (open, none,
// properties, play, none, stop, settings, about, none, homepage), a strip of their disabled forms,
// and the pause picture.
#include <QImage>

namespace zp {

enum ToolbarImage {
    kImageOpen = 0,
    kImageProperties = 2,
    kImagePlay = 3,
    kImageStop = 5,
    kImageSettings = 6,
    kImageAbout = 7,
    kImageHomepage = 9
};

constexpr int kToolbarImageWidth = 22;
constexpr int kToolbarImageHeight = 20;
constexpr unsigned kMagentaKey = 0xFF00FF;

QImage toolbarStrip();         // 24-bit colour, magenta background
QImage disabledToolbarStrip(); // the same pictures greyed
QImage pauseImage();           // one 22 x 20 picture

} // namespace zp
