/*
 * Implements both sides of a one-line request protocol over a local socket whose path is built
 * from a process id. The server side listens first and writes its id to shared memory afterwards,
 * so an id written by publish names a socket that already accepts connections. The client side
 * connects by id; a probe sends its line and leaves, while a close request stays for an answer
 * line or a disconnect.
 */
#include "ui/instance_endpoint.h"

#include "platform/bytes.h"
#include "platform/named_objects.h"
#include "platform/paths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <unistd.h>

namespace zp {

QString endpointPath(uint32_t id) {
    QString folder = privateFolder();
    if (folder.isEmpty() || id == 0) return {};
    return folder + "/player-" + QString::number(id) + ".sock";
}

bool endpointAlive(uint32_t id) {
    QString path = endpointPath(id);
    if (path.isEmpty()) return false;
    QLocalSocket s;
    s.connectToServer(path);
    bool ok = s.waitForConnected(1000);
    if (ok) {
        // The server drops the connection on any line but "close", so this probe has no other
        // effect there.
        s.write("ping\n");
        s.flush();
        s.disconnectFromServer();
    }
    return ok;
}

bool requestClose(uint32_t id, int timeoutMs) {
    QString path = endpointPath(id);
    if (path.isEmpty()) return false;
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(1000)) return false;
    s.write("close\n");
    s.flush();
    // The answer comes after the close has been processed; a dropped connection means the same.
    while (s.state() == QLocalSocket::ConnectedState) {
        if (s.canReadLine()) break;
        if (!s.waitForReadyRead(timeoutMs)) break;
    }
    // True means that a connection was made; it is returned as well when the wait ended without an
    // answer.
    return true;
}

namespace {
NamedSharedMemory& windowHandleBlock() {
    static NamedSharedMemory block;
    return block;
}
} // namespace

InstanceEndpoint::InstanceEndpoint(std::function<void()> onClose, QObject* parent)
    : QObject(parent), m_onClose(std::move(onClose)) {}

InstanceEndpoint::~InstanceEndpoint() {
    if (m_server) m_server->close();
}

bool InstanceEndpoint::publish() {
    uint32_t id = uint32_t(::getpid());
    QString path = endpointPath(id);
    if (path.isEmpty()) return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind under the same process id would make listen fail.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) return false;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceEndpoint::onConnection);
    NamedSharedMemory& block = windowHandleBlock();
    if (block.data || block.create("Zephra_Player_Window_Handle", 4)) put32(block.data, id);
    return true;
}

void InstanceEndpoint::onConnection() {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // The socket may be deleted while the close callback runs, so this pointer is tested again
        // before the answer is written.
        QPointer<QLocalSocket> socket(s);
        connect(s, &QLocalSocket::readyRead, this, [this, socket] {
            // A line may arrive in pieces; until its newline is there, the bytes stay buffered for
            // the next readyRead.
            if (!socket || !socket->canReadLine()) return;
            QByteArray line = socket->readLine().trimmed();
            if (line == "close") {
                if (m_onClose) m_onClose();
                if (socket) {
                    socket->write("closed\n");
                    socket->flush();
                    socket->disconnectFromServer();
                }
            } else if (socket) {
                socket->disconnectFromServer();
            }
        });
    }
}

} // namespace zp
