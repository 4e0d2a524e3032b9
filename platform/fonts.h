#pragma once
// Windows font faces that movies and dialogs name, resolved to the fonts installed here.
namespace zp {
void installFontSubstitutions();
}
