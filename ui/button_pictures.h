#pragma once
// The small pictures of the dialogs' buttons, drawn on magenta, the key colour they are drawn
// transparent with.
#include "platform/gdi/color.h"

#include <QImage>

namespace zp {

constexpr gdi::ColorRef kPictureKey = gdi::RGB(255, 0, 255);

enum class ButtonPicture {
    Ok,       // 16 x 16: a green tick
    Cancel,   // 16 x 16: a red cross
    Edit,     // 16 x 16: a pencil
    Homepage, // 22 x 20: a house
    Mail,     // 22 x 20: an envelope
};

// The picture, a colour bitmap; drawn once and then shared.
const QImage& buttonPicture(ButtonPicture which);

} // namespace zp
