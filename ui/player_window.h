#pragma once
// The player's main window. For now it loads the movie of the program file, reports it and waits
// to be closed; the control bar replaces it.
#include "ui/launch_options.h"
#include "playback/movie_document.h"

#include <QDialog>
#include <functional>

class QLabel;

namespace zp {

class InstanceEndpoint;

class PlayerWindow : public QDialog {
    Q_OBJECT
public:
    PlayerWindow(const LaunchOptions& options, std::function<void()> loadingDone, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // The dialog initialisation: loads the movie and releases the start-up loading lock.
    void initialise();
    MovieDocument& document() { return m_document; }

protected:
    void reject() override;

private:
    void closeRequested();

    MovieDocument m_document;
    const LaunchOptions& m_options;
    std::function<void()> m_loadingDone;
    InstanceEndpoint* m_endpoint = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace zp
