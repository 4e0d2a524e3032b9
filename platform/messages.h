#pragma once
// Private window messages: custom event types at the same offsets from WM_USER as the designed
// messages. Worker threads post them; nothing waits for the window thread.
#include <QEvent>
#include <QObject>
#include <cstdint>

namespace zp {

constexpr int WM_USER = QEvent::User;
constexpr int WM_PLAYBACK_DONE = WM_USER + 11;
constexpr int WM_PLAYER_PROGRESS = WM_USER + 14;
constexpr int WM_PLAYBACK_MILESTONE = WM_USER + 17;
constexpr int WM_PLAYER_ENDED = WM_USER + 70;
constexpr int WM_VIEW_CLOSED = WM_USER + 80;
constexpr int WM_PLAYER_AUTOPLAY = WM_USER + 90;
constexpr int WM_PLAYER_SEEK = WM_USER + 110;
// A menu or toolbar command (wParam: the command id), posted like the system's command message.
constexpr int WM_COMMAND = WM_USER + 0x700;
// Command ids that double as string-table ids.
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

// A posted private message with its two parameters.
class MessageEvent : public QEvent {
public:
    MessageEvent(int message, intptr_t wParam = 0, intptr_t lParam = 0)
        : QEvent(QEvent::Type(message)), wParam(wParam), lParam(lParam) {}
    intptr_t wParam;
    intptr_t lParam;
};

// Posts a private message to the receiver's thread.
void postMessage(QObject* receiver, int message, intptr_t wParam = 0, intptr_t lParam = 0);

} // namespace zp
