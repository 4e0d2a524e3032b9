#include "ui/player_window.h"

#include "captions/interactive_caption.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/tempfiles.h"
#include "platform/ticks.h"
#include "ui/command_ids.h"
#include "ui/instance_endpoint.h"
#include "ui/links.h"
#include "ui/movie_view.h"
#include "ui/player_commands.h"
#include "ui/player_settings.h"
#include "ui/seek_bar.h"
#include "ui/toolbar_images.h"
#include "ui/viewing_controls.h"
#include "ui/window_placement.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <utility>

namespace zp {

namespace {

const QString kPlayerTitle = QString::fromUtf8("Zephra 플레이어");
constexpr int IDS_BAD_FILE = 32789;

QPixmap keyed(const QImage& image) {
    QPixmap pm = QPixmap::fromImage(image);
    pm.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskInColor)));
    return pm;
}

QPixmap stripImage(const QImage& strip, int index) {
    return keyed(strip.copy(index * kToolbarImageWidth, 0, kToolbarImageWidth, kToolbarImageHeight));
}

// The tooltip of a command: the part of its string after the line break, at most 79 characters.
QString tooltipOf(int id) {
    QString s = loadText(id);
    qsizetype nl = s.indexOf('\n');
    return (nl >= 0 ? s.mid(nl + 1) : s).left(79);
}

} // namespace

PlayerWindow::PlayerWindow(const LaunchOptions& options, std::function<void()> loadingDone, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_options(options), m_loadingDone(std::move(loadingDone)) {
    repeatForever = options.repeatForever != 0;
    m_titleFile = options.moviePath;
    // Run modally over its owner only (it has none), as a modal dialog of the original window
    // system disables just its owner: the movie window, a top-level window of its own, keeps its
    // mouse input for the interactive captions.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(wantedTitle());
    m_endpoint = new InstanceEndpoint([this] { closeRequested(); }, this);
    m_endpoint->publish();
    buildToolBar();
    m_seekBar = new SeekBar(this);
    m_seekBar->setRange(0, 100);
    m_seekBar->setSeekRefused([this] { return m_document.interactive() && m_document.playbackState() != 0; });
    m_viewing = std::make_unique<ViewingControls>(*this);
    layOut();
    // A movie file dropped on the bar (or on the movie window) plays in this window.
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &PlayerWindow::idleUpdate);
    setIdleHandler([this](int count) {
        if (count == 0) idleUpdate();
    });
}

PlayerWindow::~PlayerWindow() {
    setIdleHandler(nullptr);
    qApp->removeEventFilter(this);
    // A pass still playing presents into the movie window: it ends before the window goes.
    m_document.close();
    destroyView();
}

void PlayerWindow::buildToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(kToolbarImageWidth, kToolbarImageHeight));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setStyleSheet(
        "QToolBar { border: 0px; spacing: 0px; padding: 0px; } "
        "QToolButton { min-width: 29px; max-width: 29px; min-height: 27px; max-height: 27px; }");
    QImage normal = toolbarStrip(), disabled = disabledToolbarStrip();
    struct Button {
        int id;
        int image;
    } buttons[] = {{ID_PRODUCT_HOMEPAGE, kImageHomepage},
                   {0, -1},
                   {ID_FILE_OPEN_MOVIE, kImageOpen},
                   {ID_FILE_PROPERTIES, kImageProperties},
                   {0, -1},
                   {ID_PLAY_PAUSE, kImagePlay},
                   {ID_PLAY_STOP, kImageStop},
                   {0, -1},
                   {ID_SETTINGS, kImageSettings},
                   {ID_ABOUT, kImageAbout}};
    for (const Button& b : buttons) {
        if (!b.id) {
            m_toolBar->addSeparator();
            continue;
        }
        QIcon icon;
        icon.addPixmap(stripImage(normal, b.image), QIcon::Normal);
        icon.addPixmap(stripImage(disabled, b.image), QIcon::Disabled);
        QAction* a = m_toolBar->addAction(icon, QString());
        a->setToolTip(tooltipOf(b.id));
        a->setStatusTip(loadText(b.id).section('\n', 0, 0));
        int id = b.id;
        connect(a, &QAction::triggered, this, [this, id] { command(id); });
        m_actions[id] = a;
    }
    for (QAction* a : m_toolBar->actions())
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a))) {
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
        }
}

void PlayerWindow::layOut() {
    QSize tb = m_toolBar->sizeHint();
    m_toolBar->setGeometry(0, 0, tb.width(), tb.height());
    m_barSize = tb;
    m_seekBar->setGeometry(1, tb.height() + 1, tb.width() - 2, 16);
    m_fullSize = QSize(tb.width(), tb.height() + 18);
    setFixedSize(m_barSize);
}

QAction* PlayerWindow::action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

bool PlayerWindow::movieLoaded() const {
    return m_document.frameTrack.recordCount() > 0 && m_document.frameTrack.header().frameCount > 0;
}

QString PlayerWindow::wantedTitle() const {
    return m_titleFile.isEmpty() ? kPlayerTitle : m_titleFile + " - " + kPlayerTitle;
}

void PlayerWindow::initialise(const QString& programPath) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool loaded = programPath.isEmpty() ? m_document.loadOwnMovie() : m_document.loadMovieFrom(programPath);
    QApplication::restoreOverrideCursor();
    loaded = acceptLoad(loaded);
    if (loaded) {
        const FrameTrackHeader& h = m_document.frameTrack.header();
        ZP_DEBUG("movie loaded: version %.2f, signature \"%s\", header copy %zu bytes, frames %d",
                 m_document.version, qPrintable(m_document.header.signatureText()), m_document.headerCopySize,
                 h.frameCount);
        m_document.setOwnerWindow(this);
        m_viewing->movieLoaded();
        postMessage(this, WM_PLAYER_AUTOPLAY);
    } else {
        ZP_DEBUG("no movie loaded");
    }
    if (m_loadingDone) m_loadingDone();
}

void PlayerWindow::idleUpdate() {
    bool loaded = movieLoaded();
    int state = m_document.playbackState();
    bool idle = state == 0;
    auto enable = [&](int id, bool on) {
        if (QAction* a = action(id); a && a->isEnabled() != on) a->setEnabled(on);
    };
    enable(ID_PRODUCT_HOMEPAGE, true);
    enable(ID_FILE_OPEN_MOVIE, idle);
    enable(ID_FILE_PROPERTIES, loaded && idle);
    enable(ID_PLAY_PAUSE, loaded);
    enable(ID_PLAY_STOP, loaded && (!idle || m_document.paused));
    enable(ID_SETTINGS, loaded && idle && !m_document.paused);
    enable(ID_ABOUT, idle);
    QString title = wantedTitle();
    if (windowTitle() != title) setWindowTitle(title);
    if (loaded && state != m_lastShownState) {
        m_lastShownState = state;
        QImage picture = idle ? toolbarStrip().copy(kImagePlay * kToolbarImageWidth, 0, kToolbarImageWidth,
                                                    kToolbarImageHeight)
                              : pauseImage();
        QIcon icon;
        icon.addPixmap(keyed(picture), QIcon::Normal);
        icon.addPixmap(stripImage(disabledToolbarStrip(), kImagePlay), QIcon::Disabled);
        if (QAction* a = action(ID_PLAY_PAUSE)) a->setIcon(icon);
    }
    m_viewing->update();
}

QPoint PlayerWindow::placement(const QRect& available, QSize outer) const {
    int x = available.x() + available.width() - outer.width();
    int y = available.y() + available.height() - outer.height();
    QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : available.size();
    // The position the bar had when it last closed, unless the switches place it.
    if (m_settings)
        if (std::optional<QPoint> kept = m_settings->barPosition(available, outer)) {
            x = kept->x();
            y = kept->y();
        }
    if (m_options.barX >= 0 && m_options.barX < screen.width()) x = m_options.barX;
    if (m_options.barY >= 0 && m_options.barY < screen.height()) y = m_options.barY;
    return QPoint(x, y);
}

void PlayerWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_placed) return;
    m_placed = true;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    // Room for the seek bar that appears during playback: the full size with the window's frame.
    auto* placer = new FramePlacement(this, [this, s](QMargins frame) {
        return placement(s->availableGeometry(), m_fullSize.grownBy(frame));
    });
    placer->place();
    raise();
}

void PlayerWindow::command(int id) {
    switch (id) {
    case ID_PLAY_PAUSE: playPause(); break;
    case ID_PLAY_STOP: stopPlayback(); break;
    case ID_FILE_PROPERTIES: showProperties(); break;
    case ID_SETTINGS: showSettings(); break;
    case ID_ABOUT: showAbout(); break;
    case ID_FILE_OPEN_MOVIE: showOpenDialog(); break;
    case ID_PRODUCT_HOMEPAGE: openProductHomepage(); break;
    case ID_EDIT_MOVIE:
        if (movieLoaded() && m_document.playbackState() == 0) editMovie(m_document, this);
        break;
    default: break;
    }
}

void PlayerWindow::setTopMost() {
    if (m_topMost) return;
    m_topMost = true;
    // Through the native window: changing the widget's flags would hide it, ending the modal run.
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, true);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void PlayerWindow::playPause() {
    if (!movieLoaded()) return;
    m_document.setOwnerWindow(this);
    if (m_document.playbackState() == 1) {
        m_document.pause();
        return;
    }
    const FrameTrackHeader& h = m_document.frameTrack.header();
    int w = int(h.recordedRect.width()), hh = int(h.recordedRect.height());
    if (w <= 0 || hh <= 0 || !m_document.frameTrack.canvasFits()) return;
    if (!m_view) m_view = new MovieView(&m_document, &m_options, this);
    if (!m_view->hasWindow()) {
        m_view->create(w, hh, m_viewing->viewTitle(100));
        m_viewing->viewCreated(m_view);
        m_view->setAcceptDrops(true);
        m_view->show();
        m_view->raise();
        // The bar stays above the movie window, also over a recording as large as the screen or a
        // topmost movie window, so that its commands stay in reach.
        setWindowOwnerWhenShown(this, m_view);
    }
    setFixedSize(m_fullSize);
    setTopMost();
    // Once the bar is on the screen: a window manager minimises only the windows it manages.
    if (m_options.minimizeBar)
        whenExposed(this, [this] {
            if (m_view) showMinimized();
        });
    m_document.pass.setPlayRange(m_options.startTime, m_options.endTime);
    QRect dest(0, 0, w, hh);
    m_document.startPlayback(m_view, &dest, this, showCaptions, playSound, showCursor);
    m_view->activateWindow();
    m_view->setFocus();
    m_viewing->update();
}

void PlayerWindow::stopPlayback() {
    if (!movieLoaded()) return;
    if (m_document.paused) postMessage(this, WM_PLAYER_ENDED, 0, 0);
    m_document.stop();
    m_document.soundTracks.stopEffects();
    if (isMinimized()) showNormal();
}

void PlayerWindow::destroyView() {
    if (m_view) {
        MovieView* v = m_view;
        m_view = nullptr;
        m_viewing->viewDestroyed();
        setWindowOwner(this, nullptr);
        v->hide();
        delete v;
    }
}

void PlayerWindow::onPlayerEnded(bool reachedEnd) {
    // The end of a pass that a new one has followed before this arrived (a Play right after a
    // pause, from a key, the media keys or a seek): the new pass plays in the movie window, which
    // stays; the restart a seek asked for is done.
    if (m_document.playbackState() == 1 && !closeAfterStop && m_pendingOpen.isEmpty()) {
        m_document.seekPending = false;
        return;
    }
    if (!m_pendingOpen.isEmpty() && !closeAfterStop) {
        const QString path = std::exchange(m_pendingOpen, QString());
        loadAndPlay(path);
        return;
    }
    if (closeAfterStop) {
        postMessage(this, WM_COMMAND, 0, 1); // the deferred close
        return;
    }
    // A drag of the seek bar holds the movie at the thumb; its release plays on.
    if (m_viewing->dragHoldsMovie()) m_document.seekPending = false;
    if (m_document.seekPending) {
        m_document.seekPending = false;
        if (m_document.playbackState() == 0) playPause();
        return;
    }
    if (reachedEnd) {
        if (m_options.quitAtEnd) {
            postMessage(this, WM_COMMAND, 0, 1);
            return;
        }
        if (repeatForever) {
            playPause();
            return;
        }
        if (m_passCounter < repeatCount) {
            ++m_passCounter;
            playPause();
            return;
        }
    }
    m_passCounter = 1;
    if (m_document.paused) {
        if (m_view && m_view->hasWindow()) {
            m_view->render(m_document.position, m_document.interactionMarker);
            m_view->update();
            m_view->raise();
        }
    } else {
        if (m_document.position > 0) {
            m_document.position = 0;
            uint32_t first = m_document.frameTrack.frameCount() > 0
                                 ? uint32_t(m_document.frameTrack.frame(0).duration)
                                 : 0;
            m_document.soundTracks.seek(first, 0xFFFFFFFFu);
        }
        destroyView();
        setFixedSize(m_barSize);
        raise();
    }
    m_document.interactionMarker = false;
}

void PlayerWindow::onSeek(int percent) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int state = m_document.playbackState();
    bool ignore = (state == 1 && !m_document.player.inFrameLoop()) ||
                  (m_seekedOnce && tickCount() - m_lastSeekTick < 500);
    if (!ignore) {
        if (!(m_document.interactive() && state == 1)) {
            m_document.seekToPercent(percent);
            // While a pass runs, the seek ends it and the restarted pass shows the frame: rendering
            // here would wait for the pass and draw the new frame's bands over the old picture.
            if (m_view && m_view->hasWindow() && state != 1) {
                m_view->render(m_document.pass.currentFrame.load(), m_document.interactionMarker);
                m_view->update();
            }
            m_seekBar->setPosition(percent);
            m_viewing->seeked();
        }
        m_lastSeekTick = tickCount();
        m_seekedOnce = true;
    }
    QApplication::restoreOverrideCursor();
}

bool PlayerWindow::event(QEvent* e) {
    int t = e->type();
    if (t >= WM_USER && t <= WM_COMMAND) {
        auto* m = static_cast<MessageEvent*>(e);
        switch (t) {
        case WM_PLAYER_PROGRESS:
            m_seekBar->setPosition(int(m->wParam));
            m_viewing->update();
            return true;
        case WM_PLAYER_ENDED:
            onPlayerEnded(m->wParam != 0);
            m_viewing->update();
            return true;
        case WM_VIEW_CLOSED: stopPlayback(); return true;
        case WM_PLAYER_AUTOPLAY: playPause(); return true;
        case WM_PLAYER_SEEK: onSeek(m->lParam ? *reinterpret_cast<int*>(m->lParam) : 0); return true;
        case WM_PLAYER_PLAY: command(ID_PLAY_PAUSE); return true;
        case WM_COMMAND:
            if (m->lParam == 1)
                closeRequested();
            else
                command(int(m->wParam));
            return true;
        default: break;
        }
    }
    return QDialog::event(e);
}

bool PlayerWindow::eventFilter(QObject* watched, QEvent* e) {
    // The bar's menu over the whole bar: its toolbar's buttons keep the request to themselves.
    if (e->type() == QEvent::ContextMenu) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w == this || w->window() != this) return false;
        contextMenuEvent(static_cast<QContextMenuEvent*>(e));
        return true;
    }
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || (w->window() != this && w->window() != m_view.data())) return false;
        auto* drop = static_cast<QDropEvent*>(e);
        QString path;
        if (!acceptsDrop(drop->mimeData(), &path)) return false;
        drop->acceptProposedAction();
        // Played once the drop has been answered: the source waits for that answer.
        if (e->type() == QEvent::Drop)
            QMetaObject::invokeMethod(
                this, [this, path] { openMovie(path); }, Qt::QueuedConnection);
        return true;
    }
    // The wheel over the bar sets the volume.
    if (e->type() == QEvent::Wheel) {
        auto* w = qobject_cast<QWidget*>(watched);
        return w && w->window() == this && m_viewing->handleWheel(static_cast<QWheelEvent*>(e));
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    // The two keys act in the control bar and the movie window, never inside a dialog.
    QWidget* top = w->window();
    if (top != this && top != m_view.data()) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Space && !k->isAutoRepeat()) {
        command(ID_PLAY_PAUSE);
        return true;
    }
    if (k->text() == ".") {
        command(ID_PLAY_STOP);
        return true;
    }
    // Escape closes from the movie window too (it has the focus while a movie plays), unless the
    // movie waits for that very key at an interactive caption.
    if (k->key() == Qt::Key_Escape && top == m_view.data() && !movieWaitsForEscape()) {
        closeRequested();
        return true;
    }
    return m_viewing->handleKey(k, top == m_view.data());
}

bool PlayerWindow::movieWaitsForEscape() const {
    const CaptionLayer& layer = m_document.captionLayer;
    if (!layer.m_interactiveActive || layer.m_playPosted) return false;
    for (const auto& c : layer.m_captions)
        if (auto* area = dynamic_cast<const InteractiveCaption*>(c.get());
            area && area->isDueOn(layer.m_currentFrame) && area->m_key == 0x1B)
            return true;
    return false;
}

void PlayerWindow::keyPressEvent(QKeyEvent* e) {
    // Enter does nothing; Escape closes (through reject).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(e);
}

void PlayerWindow::contextMenuEvent(QContextMenuEvent* e) {
    QString about = loadText(101);
    if (about.isEmpty()) return;
    QMenu menu(this);
    QAction* a = menu.addAction(about);
    m_viewing->addMenuItems(menu);
    if (menu.exec(e->globalPos()) == a) showAbout();
}

void PlayerWindow::closeRequested() {
    int state = m_document.playbackState();
    if (state == 1) {
        m_document.stop();
        closeAfterStop = true;
        return;
    }
    if (state != 0) return; // frames still loading: the user closes again later
    closeNow();
}

void PlayerWindow::reject() {
    closeRequested();
}

void PlayerWindow::showProperties() {
    if (movieLoaded() && m_document.playbackState() == 0) showPropertiesDialog(m_document, this);
}

void PlayerWindow::showSettings() {
    if (movieLoaded() && m_document.playbackState() == 0 && !m_document.paused && showSettingsDialog(*this) &&
        m_settings)
        m_settings->keepPlayback(*this);
}

void PlayerWindow::showAbout() {
    showAboutDialog(this);
}

bool PlayerWindow::acceptLoad(bool loaded) {
    // A movie without frames cannot be played: it is refused like a file that cannot be read.
    if (loaded && m_document.frameTrack.header().frameCount <= 0) {
        m_document.frameTrack.joinLoader();
        showMessage(MessageOwner::Main, MB_ICONERROR, kMessageCaption, loadText(IDS_BAD_FILE));
        loaded = false;
    }
    m_movieRefused = !loaded;
    return loaded;
}

bool PlayerWindow::acceptsDrop(const QMimeData* data, QString* path) const {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return false;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return false;
    *path = url.toLocalFile();
    return fileExists(*path);
}

void PlayerWindow::showOpenDialog() {
    if (m_document.playbackState() != 0) return;
    QString path;
    if (chooseMovieFile) {
        path = chooseMovieFile();
    } else {
        path =
            QFileDialog::getOpenFileName(this, loadText(ID_FILE_OPEN_MOVIE).section('\n', 0, 0), m_lastFolder,
                                         QString::fromUtf8("Zephra 동영상 (*.zmv *.exe);;모든 파일 (*)"));
    }
    if (path.isEmpty()) return;
    m_lastFolder = QFileInfo(path).absolutePath();
    openMovie(path);
}

bool PlayerWindow::openMovie(const QString& path) {
    const int state = m_document.playbackState();
    if (state == 1) {
        // The pass ends first; the movie is opened when it has.
        m_pendingOpen = path;
        m_document.stop();
        return false;
    }
    if (state != 0) return false; // frames still loading: the user opens again later
    return loadAndPlay(path);
}

bool PlayerWindow::loadAndPlay(const QString& path) {
    destroyView();
    m_passCounter = 1;
    m_lastShownState = -1;
    m_document.interactionMarker = false;
    setFixedSize(m_barSize);
    // A movie file begins with its header; anything else is read as a program file that carries
    // one behind it, whatever its name (the load refuses what is neither).
    const bool bare = isBareMovie(path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool loaded = bare ? m_document.loadBareMovie(path) : m_document.loadMovieFrom(path);
    QApplication::restoreOverrideCursor();
    loaded = acceptLoad(loaded);
    m_titleFile = loaded ? path : QString();
    m_viewing->movieLoaded();
    if (!loaded) return false;
    m_document.setOwnerWindow(this);
    postMessage(this, WM_PLAYER_AUTOPLAY);
    return true;
}

void PlayerWindow::useSettings(std::shared_ptr<PlayerSettings> settings) {
    m_settings = std::move(settings);
    if (m_settings) m_settings->applyTo(*this, m_options);
}

void PlayerWindow::closeNow() {
    if (m_closing) return;
    m_closing = true;
    if (m_settings && m_placed && isVisible() && !isMinimized())
        m_settings->keepBarPosition(frameGeometry().topLeft());
    m_viewing->shutdown();
    m_document.close();
    destroyView();
    cleanTemporaryFiles();
    QDialog::done(QDialog::Rejected);
}

} // namespace zp
