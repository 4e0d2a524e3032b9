#pragma once
// The running player's instance endpoint: a local socket in the private folder through which a
// later player asks it to close. The shared block "Zephra_Player_Window_Handle" holds the process
// id that names the endpoint.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QLocalServer;

namespace zp {

class NamedSharedMemory;

QString endpointPath(uint32_t id);
// Whether a player listens at the endpoint.
bool endpointAlive(uint32_t id);
// Asks the player to close and returns once it has processed the request (or the wait ran out).
bool requestClose(uint32_t id, int timeoutMs = 30000);

class InstanceEndpoint : public QObject {
    Q_OBJECT
public:
    // onClose runs on the window thread when a close request arrives; the answer is sent after it.
    explicit InstanceEndpoint(std::function<void()> onClose, QObject* parent = nullptr);
    ~InstanceEndpoint() override;
    // Listens and writes this process's id into the window-handle block.
    bool publish();

private:
    void onConnection();
    std::function<void()> m_onClose;
    QLocalServer* m_server = nullptr;
};

} // namespace zp
