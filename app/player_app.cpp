#include "app/player_app.h"

#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/shell.h"
#include "platform/termination.h"
#include "ui/instance_endpoint.h"
#include "ui/player_settings.h"
#include "ui/player_window.h"
#include "ui/qt_sink.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <unistd.h>

namespace zp {

namespace {
constexpr int IDS_PREPARING = 32796;
constexpr int IDS_PREVIOUS_PREPARING = 32797;
} // namespace

PlayerApp::Ending PlayerApp::startUp(const QStringList& arguments) {
    // A second start while another one's warning is still on screen would stack warnings: leave
    // without a word.
    {
        NamedMutex lock;
        bool existed = false;
        lock.create("Zephra_Player_Lock", &existed);
        if (existed) return Ending::Silent;
    }
    // Another player is still loading: warn once, and hold the lock's name while the box is shown
    // so that further starts leave silently instead of warning again.
    bool loadingExisted = false;
    m_loading.create("Zephra_Player_Loading", &loadingExisted);
    if (loadingExisted) {
        bool lockExisted = false;
        m_lockKeptForWarning.create("Zephra_Player_Lock", &lockExisted);
        if (lockExisted) m_lockKeptForWarning.close();
        showMessage(MessageOwner::None, MB_ICONWARNING | MB_TOPMOST, "WARNINIG",
                    loadText(IDS_PREVIOUS_PREPARING));
        return Ending::Warning;
    }
    // One player at a time: a running one is asked to close, and answers once it has processed
    // the request, so we wait for it further down.
    uint32_t previous = 0;
    {
        NamedSharedMemory block;
        if (block.open("Zephra_Player_Window_Handle") && block.viewSize >= 4) {
            uint32_t id = le32(block.data);
            if (id != 0 && id != uint32_t(::getpid()) && endpointAlive(id)) {
                requestClose(id);
                previous = id;
            }
        }
        block.close();
    }
    // Relative resource paths are resolved from the program's own folder, whatever the caller's.
    m_savedDirectory = QDir::currentPath();
    QString programDir = programDirectory();
    if (!programDir.isEmpty()) QDir::setCurrent(programDir);
    LaunchOptions& options = launchOptions();
    parseLaunchOptions(arguments, options);
    // Loading a large movie takes a while: show that something is happening.
    uiSink().showNotice(loadText(IDS_PREPARING), false);
    pumpMessages(2);
    // Two players would fight over the sound device and the shared names: wait for the previous
    // one to go, and give up after ten seconds rather than start beside it.
    if (previous) {
        int waits = 0;
        while (endpointAlive(previous) && waits < 10) {
            waitHandlingEvents(1000);
            ++waits;
        }
        if (endpointAlive(previous)) {
            uiSink().hideNotice();
            return Ending::PreviousDidNotClose;
        }
    }
    // 9, 10. Run the player window modally.
    uiSink().hideNotice();
    {
        PlayerWindow window(options, [this] { closeLoadingHandle(); });
        window.useSettings(std::make_shared<PlayerSettings>());
        if (auto* sink = dynamic_cast<QtUiSink*>(&uiSink())) sink->setMainWindow(&window);
        m_windowStarting = true;
        window.initialise();
        m_windowStarting = false;
        if (m_terminationSignal) {
            window.closeImmediately();
        } else {
            m_window = &window;
            window.exec();
            m_window = nullptr;
        }
        m_movieRefused = window.movieRefused();
    }
    if (auto* sink = dynamic_cast<QtUiSink*>(&uiSink())) sink->setMainWindow(nullptr);
    closeLoadingHandle();
    return Ending::Ran;
}

void PlayerApp::terminate(int signal) {
    m_terminationSignal = signal;
    // No box after this one: a load that reports failure after failure goes on to its end unasked.
    requestTermination(signal);
    // Boxes and dialogs over the window run loops of their own: end them first.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w);
            dialog && dialog->isVisible() && !qobject_cast<PlayerWindow*>(w))
            dialog->reject();
    if (m_window) {
        m_window->closeImmediately();
        return;
    }
    // The window's load is under way: it closes as soon as the load returns (at once, as it shows
    // no more boxes).
    if (m_windowStarting) return;
    exitProgram(128 + signal);
}

int PlayerApp::exit(int status) {
    cleanTemporaryFiles();
    if (!m_savedDirectory.isEmpty()) QDir::setCurrent(m_savedDirectory);
    return status;
}

} // namespace zp
