#pragma once
// Windows font faces that movies and dialogs name, resolved to the fonts installed here.
#include <QString>

namespace zp {

void installFontSubstitutions();
// The face name of the system's default user-interface font.
QString defaultGuiFontName();

} // namespace zp
