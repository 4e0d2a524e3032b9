#pragma once
// Windows virtual-key codes and modifier flags, as movies store them, from Qt's key events.
#include <QKeyEvent>
#include <Qt>

namespace zp {

// The modifier flags of mouse messages: MK_SHIFT, MK_CONTROL, and MK_ALT for the Alt key.
enum : unsigned { MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_ALT = 0x0020 };
unsigned windowsModifiers(Qt::KeyboardModifiers modifiers);

// The virtual-key code of a key event (VK_SPACE 0x20, 'A'..'Z', '0'..'9', VK_F1..., VK_RETURN, ...),
// or 0 when the key has none. Codes name keys, not characters: a shifted key (Shift+1 reports '!')
// has the code of its key on the standard layout, as on the system the movies were made on.
int virtualKeyOf(const QKeyEvent* e);
int virtualKeyOf(int qtKey);

} // namespace zp
