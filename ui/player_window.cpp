#include "ui/player_window.h"

#include "platform/logging.h"
#include "platform/shell.h"
#include "ui/instance_endpoint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace zp {

PlayerWindow::PlayerWindow(const LaunchOptions& options, std::function<void()> loadingDone, QWidget* parent)
    : QDialog(parent), m_options(options), m_loadingDone(std::move(loadingDone)) {
    QString title = "Zephra 플레이어";
    setWindowTitle(options.moviePath.isEmpty() ? title : options.moviePath + " - " + title);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    layout->addWidget(m_status);
    m_endpoint = new InstanceEndpoint([this] { closeRequested(); }, this);
    m_endpoint->publish();
}

PlayerWindow::~PlayerWindow() = default;

void PlayerWindow::initialise() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool loaded = m_document.loadOwnMovie();
    QApplication::restoreOverrideCursor();
    if (loaded) {
        const FrameTrackHeader& h = m_document.frameTrack.header();
        ZP_DEBUG("movie loaded: version %.2f, signature \"%s\", header copy %zu bytes, frames %d",
                 m_document.version, qPrintable(m_document.header.signatureText()), m_document.headerCopySize,
                 h.frameCount);
        m_status->setText(QString("%1\n%2 × %3").arg(m_document.header.signatureText()).arg(h.recordedRect.width()).arg(h.recordedRect.height()));
    } else {
        ZP_DEBUG("no movie loaded");
        m_status->setText(QString());
    }
    if (m_loadingDone) m_loadingDone();
}

void PlayerWindow::closeRequested() { reject(); }

void PlayerWindow::reject() {
    // Frames still loading in the background: the close waits for a later request.
    if (m_document.frameTrack.playbackState() != 0) return;
    m_document.close();
    QDialog::reject();
}

} // namespace zp
