#pragma once
// The application object: single-instance control with players started before this one, the
// loading notice, the modal run of the player window, and the clean-up at exit.
#include "platform/named_objects.h"
#include "platform/tempfiles.h"
#include "ui/launch_options.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace zp {

class PlayerWindow;

class PlayerApp {
public:
    // How start-up ended.
    enum class Ending { Silent, Warning, PreviousDidNotClose, Ran };

    // Runs start-up up to the end of the player window's modal run. arguments are the words after
    // the program name.
    Ending startUp(const QStringList& arguments);
    // The exit step: the clean-up (unless another program of the family runs) and the working
    // directory of the start. Returns the process's exit status.
    int exit(int status = 0);

    // Closes the handle of "Zephra_Player_Loading" (the player window does this after its load).
    void closeLoadingHandle() { m_loading.close(); }

    // A termination request of the session (the signal's number): open message boxes and dialogs
    // are dismissed and the player window closes at once, stopping playback and loading; before the
    // window runs, the program leaves through the exit step. The exit status is then 128 + signal.
    void terminate(int signal);
    int terminationSignal() const { return m_terminationSignal; }
    // The player window refused the movie it was to play.
    bool movieRefused() const { return m_movieRefused; }

private:
    PlayerWindow* m_window = nullptr;
    bool m_windowStarting = false;
    int m_terminationSignal = 0;
    bool m_movieRefused = false;
    NamedMutex m_loading;
    NamedMutex m_lockKeptForWarning;
    QString m_savedDirectory;
};

} // namespace zp
