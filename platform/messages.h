#pragma once
// Private window messages: custom event types at fixed offsets from WM_USER, so that a message has
// one number wherever it is posted, logged or tested. Worker threads post them; nothing waits for
// the window thread.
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
// From the document to its owner window: play on from the document's position (an interactive
// caption was completed). The player window takes it as its Play/Pause command.
constexpr int WM_PLAYER_PLAY = WM_USER + 120;
// A menu or toolbar command (wParam: the command id, ui/command_ids.h), posted like the system's
// command message.
constexpr int WM_COMMAND = WM_USER + 0x700;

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
