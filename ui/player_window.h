#pragma once
// The player's main window: a small control bar with the toolbar of the player's commands and, while
// a movie plays, the seek bar under it. The movie itself plays in the movie window.
#include "playback/movie_document.h"
#include "ui/launch_options.h"
#include "ui/movie_view.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QMimeData;
class QToolBar;

namespace zp {

class InstanceEndpoint;
class PlayerSettings;
class MovieView;
class SeekBar;
class ViewingControls;

class PlayerWindow : public QDialog {
    Q_OBJECT
public:
    PlayerWindow(const LaunchOptions& options, std::function<void()> loadingDone, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // The dialog initialisation: lays out the bar, loads the movie of the running program file (or
    // of the program file given), releases the start-up lock.
    void initialise(const QString& programPath = QString());
    MovieDocument& document() { return m_document; }

    // Plays the movie in the file in this window (the Open button, a drop): a movie file, or a
    // program file carrying a movie (a self-running movie, whatever its name). A pass that is
    // playing stops first; while frames still load, the request is ignored. False when the movie
    // was refused (the load says why) or the request was ignored.
    bool openMovie(const QString& path);
    // Asks for the file to open: the file dialog unless a test gives its own choice.
    std::function<QString()> chooseMovieFile;

    // The commands and messages of the window.
    void playPause();
    void stopPlayback();
    void command(int id);
    void closeRequested();
    // Closes at once, whatever the window is doing: playback and loading stop (a termination
    // request of the session).
    void closeImmediately() { closeNow(); }

    // Keeps the user's choices for later runs and starts from those kept (a switch still wins).
    // Without it nothing is kept and the window starts from the command line.
    void useSettings(std::shared_ptr<PlayerSettings> settings);

    // The settings of the run (the settings dialog changes them).
    bool repeatForever = false;
    int repeatCount = 1;
    bool showCaptions = true;
    bool playSound = true;
    bool showCursor = true;
    bool closeAfterStop = false;

    bool movieLoaded() const;
    // The last movie the window was to play was refused (it could not be read, was newer than the
    // player or had no frames); the program then ends with a failure status.
    bool movieRefused() const { return m_movieRefused; }
    MovieView* view() const { return m_view; }
    SeekBar* seekBar() const { return m_seekBar; }
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* action(int id) const;
    int passCounter() const { return m_passCounter; }
    QSize barSize() const { return m_barSize; }
    QSize fullSize() const { return m_fullSize; }
    // The title the idle update gives the window.
    QString wantedTitle() const;
    // Runs the idle update now (tests; the event loop runs it when it becomes idle).
    void idleUpdate();
    // Where the window goes in the available area of the screen, for its outer size.
    QPoint placement(const QRect& available, QSize outer) const;
    // Times, seeking by keys and dragging, chapters and search, zoom, speed, volume, pictures and
    // the desktop's media interface.
    ViewingControls& viewing() { return *m_viewing; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend class ViewingControls;
    void buildToolBar();
    void layOut();
    void onPlayerEnded(bool reachedEnd);
    void onSeek(int percent);
    void destroyView();
    void closeNow();
    bool movieWaitsForEscape() const;
    void setTopMost();
    void showProperties();
    void showSettings();
    void showAbout();
    void showOpenDialog();
    bool loadAndPlay(const QString& path);
    // The end of a load: a movie without frames is refused too; records whether it was refused.
    bool acceptLoad(bool loaded);
    bool acceptsDrop(const QMimeData* data, QString* path) const;

    MovieDocument m_document;
    const LaunchOptions& m_options;
    std::function<void()> m_loadingDone;
    InstanceEndpoint* m_endpoint = nullptr;
    QToolBar* m_toolBar = nullptr;
    SeekBar* m_seekBar = nullptr;
    QPointer<MovieView> m_view;
    std::map<int, QAction*> m_actions;
    QString m_titleFile;
    QSize m_barSize, m_fullSize;
    int m_passCounter = 1;
    int m_lastShownState = -1;
    uint32_t m_lastSeekTick = 0;
    bool m_seekedOnce = false;
    bool m_placed = false;
    bool m_topMost = false;
    bool m_closing = false;
    bool m_movieRefused = false;
    QString m_pendingOpen;
    QString m_lastFolder;
    std::shared_ptr<PlayerSettings> m_settings;
    std::unique_ptr<ViewingControls> m_viewing;
};

} // namespace zp
