// zephra-movie: the command-line companion of the player.
//   info FILE                       describe a movie (or a program file carrying one) as JSON
//   frame FILE N -o OUT.png [--overlays]
//                                   the presented picture of frame N (with cursor, captions, logo)
//   make SCRIPT.json -o MOVIE       write a movie from a script (see movie_script.h)
//   bundle MOVIE -o OUT             make a self-running movie: the player with the movie appended
//   play FILE [SWITCH...]           bundle FILE into the private folder and run it with the switches
#include "captions/caption_layer.h"
#include "movie/frame_band.h"
#include "movie/frame_track.h"
#include "movie/movie_file.h"
#include "movie/movie_header.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/termination.h"
#include "platform/ui_sink.h"
#include "playback/movie_document.h"
#include "tools/movie_script.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>

using namespace zp;

namespace {

// The tool's messages are recorded while it works with a movie, on every way out.
struct RecordedMessages {
    RecordingSink sink;
    RecordedMessages() { installUiSink(&sink); }
    ~RecordedMessages() { installUiSink(nullptr); }
};

int fail(const QString& message) {
    std::fprintf(stderr, "zephra-movie: %s\n", message.toUtf8().constData());
    return 2;
}

const char* const kUsage = "usage: zephra-movie info FILE\n"
                           "       zephra-movie frame FILE N -o OUT.png [--overlays]\n"
                           "       zephra-movie make SCRIPT.json -o MOVIE\n"
                           "       zephra-movie bundle MOVIE -o OUT\n"
                           "       zephra-movie play FILE [SWITCH...]\n"
                           "       zephra-movie --help | --version\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int help() {
    std::fputs(kUsage, stdout);
    std::fputs("\n"
               "  info     describe a movie, or a program file carrying one, as JSON\n"
               "  frame    write the picture of frame N (0-based) as a PNG; --overlays adds the\n"
               "           recorded cursor, the captions and the logo\n"
               "  make     write a movie from a script of frames, captions and sounds\n"
               "  bundle   make a self-running movie: the player with the movie appended\n"
               "  play     bundle FILE into the private folder and play it; the switches go to the\n"
               "           player (/q close at the end, /l repeat, /h minimise the bar, ...)\n",
               stdout);
    return 0;
}

// A bare movie begins with its header; anything else is a program file with a trailer.
bool isBareMovie(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray head = f.read(7);
    return head.startsWith("Zephra") || head.startsWith("Compact") || head.startsWith("Didevoz");
}

// Loads the movie completely (the background loader included); on failure prints one line.
bool loadMovie(MovieDocument& doc, RecordingSink& sink, const QString& path, QString* error) {
    bool ok = isBareMovie(path) ? doc.loadBareMovie(path) : doc.loadMovieFrom(path);
    doc.frameTrack.joinLoader();
    if (!ok) {
        auto messages = sink.messages();
        *error = path + ": " + (messages.empty() ? QString("cannot read the file") : messages.back().text);
        error->replace('\n', ' ');
    }
    return ok;
}

QJsonArray rectJson(const RectL& r) {
    return {r.left, r.top, r.right, r.bottom};
}

int info(const QString& path) {
    RecordedMessages messages;
    RecordingSink& sink = messages.sink;
    MovieDocument doc;
    QString error;
    if (!loadMovie(doc, sink, path, &error)) return fail(error);
    FrameTrack& t = doc.frameTrack;
    const FrameTrackHeader& h = t.header();
    QJsonObject o;
    o["signature"] = doc.header.signatureText();
    o["producer"] = doc.header.producerText();
    o["created"] = doc.header.createdText();
    o["description"] = doc.header.descriptionText();
    o["version"] = doc.version;
    o["recordedRect"] = rectJson(h.recordedRect);
    o["canvasWidth"] = h.canvasWidth;
    o["canvasHeight"] = h.canvasHeight;
    o["bitCount"] = t.bitCount();
    o["frameCount"] = h.frameCount;
    o["totalPlayTimeMs"] = qint64(t.totalPlayTime());
    o["cursorShapes"] = qint64(t.cursorShapeCount());
    o["hasLogo"] = t.hasLogoImage();
    QJsonArray kinds;
    for (const auto& c : doc.captionLayer.m_listCaptions)
        kinds.append(c->m_nType);
    o["captionCount"] = int(doc.captionLayer.m_listCaptions.size());
    o["captionKinds"] = kinds;
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Indented).constData());
    return 0;
}

int frame(const QString& path, int n, const QString& out, bool overlays) {
    RecordedMessages messages;
    RecordingSink& sink = messages.sink;
    MovieDocument doc;
    QString error;
    if (!loadMovie(doc, sink, path, &error)) return fail(error);
    FrameTrack& t = doc.frameTrack;
    const FrameTrackHeader& h = t.header();
    if (n < 0 || n >= t.frameCount() || n >= h.frameCount)
        return fail(QString("%1: no frame %2 (the movie has %3)").arg(path).arg(n).arg(h.frameCount));
    int64_t width = h.recordedRect.width(), rows = h.recordedRect.height();
    if (!t.canvasFits() || rows <= 0 || h.recordedRect.top < 0 || h.recordedRect.bottom > h.canvasHeight)
        return fail(path + ": the recorded area does not fit the canvas");
    QImage presented(int(width), int(rows), QImage::Format_RGB32);
    presented.fill(Qt::black);
    // The still-frame renderer, from the first frame on, as a seek shows it.
    doc.renderFrame(&presented, n, overlays, overlays, -1, overlays);
    if (!presented.save(out, "PNG")) return fail(out + ": cannot write the picture");
    return 0;
}

int make(const QString& script, const QString& out) {
    writer::Bytes movie;
    QString error;
    if (!movieFromScript(script, &movie, &error)) return fail(error);
    if (!writer::writeFile(out, movie)) return fail(out + ": cannot be written");
    return 0;
}

// The player program: ZEPHRA_PLAYER, beside this tool, in the build tree, or on the search path.
QString playerProgram() {
    QString env = qEnvironmentVariable("ZEPHRA_PLAYER");
    if (!env.isEmpty()) return env;
    QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + "/zephra-player", dir + "/../app/zephra-player"})
        if (QFileInfo(candidate).isExecutable()) return QDir::cleanPath(candidate);
    return QStandardPaths::findExecutable("zephra-player");
}

// The bytes of the movie in a file: all of it for a bare movie, else what the trailer points at.
bool movieBytesOf(const QString& path, writer::Bytes* movie, QString* error) {
    writer::Bytes all = writer::readFile(path);
    if (all.empty()) {
        *error = path + ": cannot be read";
        return false;
    }
    if (isBareMovie(path)) {
        *movie = std::move(all);
        return true;
    }
    MovieFile file;
    MovieLocation where;
    if (!file.open(path) || !locateMovie(file, &where)) {
        *error = path + ": neither a movie nor a program file carrying one";
        return false;
    }
    movie->assign(all.begin() + where.offset, all.begin() + where.end);
    MovieHeader h = MovieHeader::fromBytes(movie->size() >= MovieHeader::kSize ? movie->data() : all.data());
    if (movie->size() < MovieHeader::kSize || !h.signatureAccepted()) {
        *error = path + ": the program file carries no movie";
        return false;
    }
    return true;
}

int bundle(const QString& moviePath, const QString& out) {
    writer::Bytes movie;
    QString error;
    if (!movieBytesOf(moviePath, &movie, &error)) return fail(error);
    QString player = playerProgram();
    writer::Bytes program = player.isEmpty() ? writer::Bytes() : writer::readFile(player);
    if (program.empty()) return fail("the player program zephra-player was not found (set ZEPHRA_PLAYER)");
    if (!writer::writeFile(out, writer::selfRunning(program, movie), true))
        return fail(out + ": cannot be written");
    return 0;
}

// The user's own settings of the platform and the audio driver, which the tool replaces for itself
// and gives back to the player that `play` starts.
struct UserSetting {
    bool set = false;
    QByteArray value;
    static UserSetting of(const char* name) { return {qEnvironmentVariableIsSet(name), qgetenv(name)}; }
    void applyTo(QProcessEnvironment& env, const QString& name) const {
        if (set)
            env.insert(name, QString::fromLocal8Bit(value));
        else
            env.remove(name);
    }
};
UserSetting g_userPlatform, g_userAudioDriver;

int play(const QString& file, const QStringList& switches) {
    QString folder = privateFolder();
    if (folder.isEmpty()) return fail("no private folder for the self-running movie");
    QString dir = folder + QString("/play-%1").arg(::getpid());
    QString name = QFileInfo(file).fileName();
    if (name.isEmpty() || name.startsWith('.')) name = "movie";
    QString bundled = dir + "/" + name;
    QProcess player;
    QEventLoop loop;
    int status = 1;
    // Ctrl+C, a closed terminal or logout: the player is asked to close the way the user would
    // close it (it cleans up after itself), and the bundle goes with it.
    int interruptedBy = 0;
    installTerminationHandler([&](int signal) {
        interruptedBy = signal;
        if (player.state() != QProcess::NotRunning) ::kill(pid_t(player.processId()), SIGTERM);
        QTimer::singleShot(10000, &loop, [&] {
            player.kill();
            loop.quit();
        });
    });
    QDir().mkpath(dir);
    auto removeBundle = [&] {
        QFile::remove(bundled);
        QDir().rmdir(dir);
    };
    if (int r = bundle(file, bundled); r != 0) {
        removeBundle();
        return r;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    g_userPlatform.applyTo(env, "QT_QPA_PLATFORM");
    g_userAudioDriver.applyTo(env, "SDL_AUDIODRIVER");
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&player, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus how) {
        status = how == QProcess::NormalExit ? code : 1;
        loop.quit();
    });
    player.start(bundled, QStringList{QFileInfo(file).absoluteFilePath()} + switches);
    if (player.waitForStarted()) loop.exec();
    player.waitForFinished(1000);
    removeBundle();
    return interruptedBy ? 128 + interruptedBy : status;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return help();
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zephra-movie %s\n", ZEPHRA_VERSION);
            return 0;
        }
    }
    // The tool draws offscreen, and reading a movie opens its sound device, so it asks for a
    // silent one. The player that `play` starts gets the user's own settings back.
    g_userPlatform = UserSetting::of("QT_QPA_PLATFORM");
    g_userAudioDriver = UserSetting::of("SDL_AUDIODRIVER");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.size() == 2 && args[0] == "info") return info(args[1]);
    int o = args.indexOf("-o");
    QString out = o >= 0 && o + 1 < args.size() ? args[o + 1] : QString();
    if (args.size() >= 5 && args[0] == "frame") {
        bool ok = false;
        int n = args[2].toInt(&ok);
        if (!ok || out.isEmpty()) return usage();
        return frame(args[1], n, out, args.contains("--overlays"));
    }
    if (args.size() == 4 && args[0] == "make" && !out.isEmpty()) return make(args[1], out);
    if (args.size() == 4 && args[0] == "bundle" && !out.isEmpty()) return bundle(args[1], out);
    if (args.size() >= 2 && args[0] == "play") return play(args[1], args.mid(2));
    return usage();
}
