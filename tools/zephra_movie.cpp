// zephra-movie: the command-line companion of the player.
//   info FILE                       describe a movie (or a program file carrying one) as JSON
//   frame FILE N -o OUT.png [--overlays]
//                                   the presented picture of frame N (with cursor, captions, logo)
//   make SCRIPT.json -o MOVIE       write a movie from a script (see movie_script.h)
//   bundle MOVIE -o OUT             make a self-running movie: the player with the movie appended
//   play FILE [SWITCH...]           bundle FILE into the private folder and run it with the switches
//   export FILE... -o OUT | --out-dir DIR | --frames DIR [options]
//                                   the movie as the player shows and plays it, as MP4, WebM,
//                                   Matroska, GIF or numbered PNG pictures
#include "captions/caption_layer.h"
#include "export/export_job.h"
#include "export/progress_bar.h"
#include "movie/frame_band.h"
#include "movie/frame_track.h"
#include "movie/movie_file.h"
#include "movie/movie_header.h"
#include "platform/audio/audio_output.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/tempfiles.h"
#include "platform/termination.h"
#include "platform/ui_sink.h"
#include "playback/movie_document.h"
#include "tools/movie_script.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace zp;

namespace {

// The recorder of the command at work and the movie it reads, for the failures that end the
// program while a movie loads.
RecordingSink* g_recorder = nullptr;
QString g_reading;

// The tool's messages are recorded while it works with a movie, on every way out.
struct RecordedMessages {
    RecordingSink sink;
    RecordedMessages() {
        installUiSink(&sink);
        g_recorder = &sink;
    }
    ~RecordedMessages() {
        installUiSink(nullptr);
        g_recorder = nullptr;
    }
};

int fail(const QString& message) {
    std::fprintf(stderr, "zephra-movie: %s\n", message.toUtf8().constData());
    return 2;
}

// What the last recorded message says, on one line; the fallback when there is none.
QString lastProblem(const QString& fallback) {
    const auto messages = g_recorder ? g_recorder->messages() : std::vector<RecordingSink::Message>{};
    QString text = messages.empty() ? fallback : messages.back().text;
    text.replace('\n', ' ');
    return text;
}

const char* const kUsage =
    "usage: zephra-movie info FILE\n"
    "       zephra-movie frame FILE N -o OUT.png [--overlays]\n"
    "       zephra-movie make SCRIPT.json -o MOVIE\n"
    "       zephra-movie bundle MOVIE -o OUT\n"
    "       zephra-movie play FILE [SWITCH...]\n"
    "       zephra-movie export FILE... (-o OUT.{mp4,webm,mkv,gif} | --out-dir DIR | --frames DIR)\n"
    "              [--format mp4|webm|mkv|gif] [--fps N] [--scale F] [--max-width W] [--no-cursor]\n"
    "              [--no-captions] [--hold SECONDS] [--vtt] [--jobs N] [--threads N] [--preset NAME]\n"
    "              [--max-duration SECONDS] [--quiet]\n"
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
               "           player (/q close at the end, /l repeat, /h minimise the bar, ...)\n"
               "  export   the movie as the player shows and plays it, as a video file or pictures\n",
               stdout);
    return 0;
}

// Loads the movie completely (the background loader included); on failure prints one line.
bool loadMovie(MovieDocument& doc, RecordingSink& sink, const QString& path, QString* error) {
    g_reading = path;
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
    for (const auto& c : doc.captionLayer.m_captions)
        kinds.append(c->m_type);
    o["captionCount"] = int(doc.captionLayer.m_captions.size());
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
    // The still-frame renderer, from the first frame on, as a seek shows it. The picture is saved
    // from the rows of the composite canvas itself, without a copy of the canvas.
    doc.renderFrame(nullptr, n, overlays, overlays, -1, overlays);
    const QImage& composite = doc.pass.composite;
    if (composite.isNull() || composite.width() < width || composite.height() < h.recordedRect.bottom)
        return fail(path + ": the recorded area does not fit the canvas");
    const QImage presented(composite.constScanLine(int(h.recordedRect.top)), int(width), int(rows),
                           composite.bytesPerLine(), QImage::Format_RGB32);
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

// The environment the tool was started in, before it chose its own platform and sound output.
QProcessEnvironment g_userEnvironment;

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
    player.setProcessEnvironment(g_userEnvironment);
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

// Set by Ctrl+C (and SIGTERM): the exports stop and remove what they wrote.
std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
    g_cancel.store(true);
}

int exportUsage(const QString& why) {
    std::fprintf(stderr, "zephra-movie: export: %s\n", why.toUtf8().constData());
    return usage();
}

// zephra-movie export: the options, the outputs of the inputs, the exports at `--jobs` at a time,
// a progress bar on a terminal.
int exportCommand(const QStringList& args) {
    using namespace zp::exporter;
    ExportOptions options;
    QStringList inputs;
    QString out, outDir, framesDir, format;
    int jobs = 0;
    bool quiet = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString* v) {
            if (i + 1 >= args.size()) return false;
            *v = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == "-o")
            ok = value(&out);
        else if (a == "--out-dir")
            ok = value(&outDir);
        else if (a == "--frames")
            ok = value(&framesDir);
        else if (a == "--format")
            ok = value(&format);
        else if (a == "--no-cursor")
            options.cursor = false;
        else if (a == "--no-captions")
            options.captions = false;
        else if (a == "--vtt")
            options.vtt = true;
        else if (a == "--quiet" || a == "-q")
            quiet = true;
        else if (a == "--preset")
            ok = value(&options.preset);
        else if (a == "--fps" || a == "--scale" || a == "--max-width" || a == "--hold" || a == "--jobs" ||
                 a == "--threads" || a == "--max-duration") {
            if (!value(&v)) return exportUsage(a + " needs a value");
            bool number = false;
            double d = v.toDouble(&number);
            if (!number || !(d >= 0) || d > 1e9) return exportUsage(a + ": not a number: " + v);
            if (a == "--fps") {
                if (d < 1 || d > 240) return exportUsage("--fps: 1 to 240");
                // Whole rates exactly; others in thousandths (29.97 is 30000/1001 near enough).
                if (d == std::floor(d))
                    options.fpsNum = int(d), options.fpsDen = 1;
                else
                    options.fpsNum = int(std::lround(d * 1000)), options.fpsDen = 1000;
            } else if (a == "--scale") {
                if (d <= 0 || d > 8) return exportUsage("--scale: above 0, at most 8");
                options.scale = d;
            } else if (a == "--max-width") {
                if (d < 1) return exportUsage("--max-width: at least 1");
                options.maxWidth = int(d);
            } else if (a == "--hold") {
                if (d > 3600) return exportUsage("--hold: at most 3600 seconds");
                options.holdMs = uint32_t(std::lround(d * 1000));
            } else if (a == "--jobs") {
                if (d < 1) return exportUsage("--jobs: at least 1");
                jobs = int(std::min(d, 256.0));
            } else if (a == "--threads") {
                options.threads = int(std::min(d, 256.0));
            } else {
                if (d < 1) return exportUsage("--max-duration: at least 1 second");
                options.maxDurationMs = uint64_t(d * 1000);
            }
        } else if (a.startsWith("--"))
            return exportUsage("unknown option " + a);
        else
            inputs << a;
        if (!ok) return exportUsage(a + " needs a value");
    }
    if (inputs.isEmpty()) return exportUsage("no movie given");
    if (int(!out.isEmpty()) + int(!outDir.isEmpty()) + int(!framesDir.isEmpty()) != 1)
        return exportUsage("give one of -o, --out-dir and --frames");
    if (!out.isEmpty() && inputs.size() > 1)
        return exportUsage("-o takes one movie; use --out-dir for several");
    Container container = Container::Mp4;
    if (!framesDir.isEmpty()) {
        container = Container::Frames;
    } else if (!format.isEmpty()) {
        if (!containerForName("x." + format, &container)) return exportUsage("unknown format " + format);
    } else if (!out.isEmpty() && !containerForName(out, &container)) {
        return exportUsage(out + ": the name ends in none of .mp4, .webm, .mkv and .gif");
    }
    std::vector<std::pair<QString, ExportOptions>> work;
    for (const QString& input : inputs) {
        ExportOptions o = options;
        o.container = container;
        if (!out.isEmpty())
            o.output = out;
        else if (!outDir.isEmpty())
            o.output = outputInFolder(input, outDir, container);
        else
            o.output = inputs.size() == 1 ? framesDir : outputInFolder(input, framesDir, container);
        work.emplace_back(input, o);
    }
    if (!outDir.isEmpty()) QDir().mkpath(outDir);
    if (!framesDir.isEmpty() && inputs.size() > 1) QDir().mkpath(framesDir);
    if (jobs == 0) jobs = std::max(1, int(std::thread::hardware_concurrency()));

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    ExportSession session;
    std::vector<ExportProgress> progress(work.size());
    ProgressBar bar(stderr, quiet);
    QElapsedTimer wall;
    wall.start();
    auto tick = [&] {
        double done = 0, total = 0;
        int finished = 0;
        for (const ExportProgress& p : progress) {
            done += double(p.doneMs.load());
            total += double(p.totalMs.load());
            finished += p.finished.load() ? 1 : 0;
        }
        bar.show(done, total, double(wall.elapsed()) / 1000.0, finished, int(progress.size()));
    };
    std::vector<ExportResult> results = exportAll(work, jobs, progress, g_cancel, tick);
    bar.clear();
    int status = 0;
    bool cancelled = false;
    for (const ExportResult& r : results) {
        for (const QString& w : r.warnings)
            std::fprintf(stderr, "zephra-movie: warning: %s\n", w.toUtf8().constData());
        if (r.cancelled) {
            cancelled = true;
            continue;
        }
        if (!r.ok) {
            std::fprintf(stderr, "zephra-movie: %s\n", r.error.toUtf8().constData());
            status = 2;
        }
    }
    if (cancelled) {
        std::fprintf(stderr, "zephra-movie: cancelled; nothing unfinished was left\n");
        return 130;
    }
    return status;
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
    // The player that `play` starts shows its window and plays its sound as the user's own
    // environment says.
    g_userEnvironment = QProcessEnvironment::systemEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reading a movie opens its sound device; the tool plays nothing, so it opens the null output.
    audio::useOutput(audio::OutputKind::Null);
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    // Every way out removes the temporary files, as the player's exit step does. A damaged movie
    // whose failure ends the program ends the tool the same way: one line naming the problem,
    // status 2.
    struct ExitStep {
        ~ExitStep() { cleanTemporaryFiles(); }
    } exitStep;
    setExitHandler([](int) {
        const int status = fail(g_reading + ": " + lastProblem("cannot read the file"));
        cleanTemporaryFiles();
        std::exit(status);
    });
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.size() == 2 && args[0] == "info") return info(args[1]);
    if (!args.isEmpty() && args[0] == "export") return exportCommand(args.mid(1));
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
