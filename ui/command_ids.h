#pragma once
// The commands of the player window, its control bar and its dialogs. The ids double as
// string-table ids (status text and tooltip); they travel as the wParam of WM_COMMAND.
namespace zp {

constexpr int ID_FILE_OPEN_MOVIE = 32771;
constexpr int ID_FILE_PROPERTIES = 32772;
constexpr int ID_PLAY_PAUSE = 32773;
constexpr int ID_PLAY_STOP = 32774;
constexpr int ID_SETTINGS = 32775;
constexpr int ID_ABOUT = 32776;
constexpr int ID_EDIT_MOVIE = 32777;
constexpr int ID_MAIL_MAKER = 32779;
constexpr int ID_MAKER_HOMEPAGE = 32780;
constexpr int ID_PRODUCT_HOMEPAGE = 32781;

} // namespace zp
