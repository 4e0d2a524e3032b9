/*
 * Turns a movie into a finished file or picture folder, and spreads a list of movies over worker
 * threads. exportMovie loads and checks the document, then plays it, with pictures and mixed sound
 * passing through callbacks to a MediaOutput that writes under a temporary name; a rename puts the
 * result in place. An ExportSession must exist throughout, because it routes messages and exit
 * requests into thread-local variables that exportMovie reads after the load. exportAll's workers
 * draw indexes from a shared counter and report through the caller's progress entries.
 */
#include "export/export_job.h"

#include "export/av_support.h"
#include "export/frame_converter.h"
#include "platform/program_exit.h"
#include "platform/ui_sink.h"
#include "playback/movie_document.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace zp::exporter {

namespace {

// The messages of the exports on each thread, and whether the player would have ended there.
thread_local std::vector<QString> t_messages;
thread_local bool t_exitAsked = false;

// Holds no state itself: a message lands in the list of whichever thread raised it, so one
// instance serves all the exports.
class ThreadSink : public UiSink {
public:
    int showMessage(MessageOwner, unsigned, const QString&, const QString& text) override {
        t_messages.push_back(text);
        return IDOK;
    }
    void showNotice(const QString&, bool) override {}
    void hideNotice() override {}
};
ThreadSink g_sink;

// Loads run one at a time: the temporary files they name are then never chosen twice.
std::mutex g_loadLock;

QString oneLine(QString text) {
    text.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    return text.simplified();
}

// The hidden name an output is written under, beside its place.
QString workName(const QString& path) {
    QFileInfo info(path);
    static std::atomic<int> serial{0};
    // The process id keeps two programs apart and the serial two exports within one, as in
    // .demo.mp4.partial-4321-0. Staying in the same folder keeps the final rename within one file
    // system.
    return info.dir().filePath(
        QString(".%1.partial-%2-%3").arg(info.fileName()).arg(::getpid()).arg(serial++));
}

// rename replaces an existing file in one step; a folder can only take a free name or replace an
// empty folder.
bool replaceWith(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString vttPathOf(const QString& output) {
    QFileInfo info(output);
    return info.dir().filePath(info.completeBaseName() + ".vtt");
}

} // namespace

ExportSession::ExportSession() {
    // The libraries' own reports (encoder settings, muxing passes) are not the user's business;
    // failures reach the user through the export's own messages.
    av_log_set_level(AV_LOG_ERROR);
    installUiSink(&g_sink);
    // The handler only records the request and returns, so the thread goes on and exportMovie
    // turns the flag into a failed load.
    setExitHandler([](int) { t_exitAsked = true; });
}

ExportSession::~ExportSession() {
    setExitHandler({});
    installUiSink(nullptr);
}

QString outputInFolder(const QString& input, const QString& folder, Container container) {
    QString base = QFileInfo(input).completeBaseName();
    if (base.isEmpty()) base = "movie";
    if (container == Container::Frames) return QDir(folder).filePath(base);
    return QDir(folder).filePath(base + "." + extensionOf(container));
}

ExportResult exportMovie(const QString& input, const ExportOptions& options, ExportProgress* progress,
                         const std::atomic<bool>& cancel) {
    QElapsedTimer wall;
    wall.start();
    ExportResult result;
    // Failures and cancellations return through here, so ok stays false, the time is filled in and
    // progress is marked finished.
    auto finishWith = [&](const QString& error) {
        result.error = oneLine(input + ": " + error);
        result.seconds = double(wall.elapsed()) / 1000.0;
        if (progress) progress->finished = true;
        return result;
    };

    MovieDocument doc;
    {
        // Only the load is serialised; the lock ends with this block, and playing and encoding run
        // side by side.
        std::lock_guard g(g_loadLock);
        t_messages.clear();
        t_exitAsked = false;
        bool ok = QFileInfo(input).isFile() &&
                  (isBareMovie(input) ? doc.loadBareMovie(input) : doc.loadMovieFrom(input));
        doc.frameTrack.joinLoader();
        std::vector<QString> messages = std::exchange(t_messages, {});
        // An exit request counts as failure even if the loader returned true, and the last message
        // gives the reason. A path that is no file never reaches the loader, hence the fallback
        // text.
        if (!ok || t_exitAsked) {
            t_exitAsked = false;
            return finishWith(messages.empty() ? QString("cannot read the file") : messages.back());
        }
        for (const QString& m : messages)
            result.warnings << oneLine(input + ": " + m);
    }
    const FrameTrackHeader& h = doc.frameTrack.header();
    if (doc.frameTrack.frameCount() <= 0) return finishWith("the movie has no frames");
    if (!doc.frameTrack.canvasFits() || h.recordedRect.height() <= 0 || h.recordedRect.top < 0 ||
        h.recordedRect.bottom > h.canvasHeight)
        return finishWith("the recorded area does not fit the canvas");

    PlayOptions play;
    play.cursor = options.cursor;
    play.captions = options.captions;
    play.holdMs = options.holdMs;
    play.maxDurationMs = options.maxDurationMs;
    // Estimated before the output is made, so a movie that is too long is refused early and
    // progress has its total before playing starts.
    PlayEstimate estimate = estimatePlay(doc, play, options.maxDurationMs);
    if (estimate.tooLong)
        return finishWith(QString("the movie plays for longer than %1 s (see --max-duration)")
                              .arg(options.maxDurationMs / 1000));
    if (progress) progress->totalMs = estimate.totalMs;

    // A frames folder that holds something already is not written over.
    if (options.container == Container::Frames && QFileInfo(options.output).exists()) {
        QDir existing(options.output);
        if (!QFileInfo(options.output).isDir() || !existing.isEmpty())
            return finishWith(options.output + ": exists and is not an empty folder");
    }

    OutputSettings settings;
    settings.container = options.container;
    settings.path = workName(options.output);
    settings.source = QSize(int(h.recordedRect.width()), int(h.recordedRect.height()));
    settings.content = scaledSize(settings.source, options.scale, options.maxWidth);
    settings.fpsNum = options.fpsNum;
    settings.fpsDen = options.fpsDen;
    bool avContainer = options.container == Container::Mp4 || options.container == Container::WebM ||
                       options.container == Container::Mkv;
    settings.audio = avContainer && movieHasSound(doc);
    settings.threads = options.threads;
    settings.preset = options.preset;
    settings.title = doc.header.descriptionText().trimmed();
    QString error;
    std::unique_ptr<MediaOutput> out = makeOutput(settings, &error);
    if (!out) return finishWith(error);

    bool soundFailed = false;
    PictureSink pictures = [&](uint32_t t, const QImage& picture) { return out->picture(t, picture); };
    MixSink mix;
    if (settings.audio)
        mix = [&](const float* samples, size_t frames) {
            // After the first refusal no more samples are passed on; the failure is acted upon
            // once playMovie returns.
            if (!soundFailed && !out->audio(samples, frames)) soundFailed = true;
        };
    PlayResult played = playMovie(doc, play, pictures, mix, cancel, progress ? &progress->doneMs : nullptr);
    // Tested ahead of failure, so a stopped export reports cancelled whatever else went wrong. The
    // flag is not looked at again after this.
    if (played.cancelled || cancel.load()) {
        out->abandon();
        result.cancelled = true;
        return finishWith("cancelled");
    }
    if (!played.ok || soundFailed) {
        QString why = out->error().isEmpty() ? played.error : out->error();
        out->abandon();
        return finishWith(why);
    }
    if (!out->finish(played.endMs, played.cues, played.chapters)) {
        QString why = out->error();
        out->abandon();
        return finishWith(why);
    }
    // The folder was empty at the start; rmdir removes it only if it still is, and the rename then
    // finds the name free.
    if (options.container == Container::Frames && QFileInfo(options.output).isDir())
        QDir().rmdir(options.output);
    if (!replaceWith(settings.path, options.output)) {
        out->abandon();
        return finishWith(options.output + ": cannot be written");
    }
    if (options.vtt) {
        QString vtt = vttPathOf(options.output), work = workName(vtt);
        QFile f(work);
        QByteArray text = webVtt(played.cues);
        // A short write or failed flush, as on a full disk, counts as failure, so a cut-off
        // caption file is not renamed into place.
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
            f.remove();
            return finishWith(vtt + ": cannot be written");
        }
        f.close();
        if (!replaceWith(work, vtt)) {
            QFile::remove(work);
            return finishWith(vtt + ": cannot be written");
        }
    }
    result.ok = true;
    result.durationMs = played.endMs;
    result.frames = out->framesWritten();
    result.exercises = played.exercises;
    result.seconds = double(wall.elapsed()) / 1000.0;
    if (progress) {
        // Brought up to the estimate, so a finished export reads as complete even if playing ended
        // short of it.
        progress->doneMs = progress->totalMs.load();
        progress->finished = true;
    }
    return result;
}

std::vector<ExportResult> exportAll(const std::vector<std::pair<QString, ExportOptions>>& work, int jobs,
                                    std::vector<ExportProgress>& progress, const std::atomic<bool>& cancel,
                                    const std::function<void()>& tick) {
    std::vector<ExportResult> results(work.size());
    // No more workers than movies: 8 jobs for 2 movies become 2. An empty list still gives 1
    // worker, which finds nothing and ends.
    jobs = std::clamp(jobs, 1, std::max<int>(1, int(work.size())));
    // A machine with 16 threads and 3 jobs gives each export 5.
    const int share = std::max(1, machineThreads() / jobs);
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
    int running = jobs;
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) {
        threads.emplace_back([&] {
            // fetch_add hands each index to one worker, so results[i] and progress[i] are not
            // written by two workers and need no lock.
            for (size_t i; (i = next.fetch_add(1)) < work.size();) {
                ExportOptions options = work[i].second;
                if (options.threads == 0 && jobs > 1) options.threads = share;
                if (cancel.load()) {
                    results[i].cancelled = true;
                    results[i].error = work[i].first + ": cancelled";
                    progress[i].finished = true;
                    continue;
                }
                results[i] = exportMovie(work[i].first, options, &progress[i], cancel);
            }
            std::lock_guard g(lock);
            --running;
            changed.notify_all();
        });
    }
    {
        std::unique_lock g(lock);
        while (running > 0) {
            changed.wait_for(g, std::chrono::milliseconds(100));
            if (tick) {
                // tick runs without the lock, so a slow one does not hold up a worker that is
                // signing off.
                g.unlock();
                tick();
                g.lock();
            }
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (tick) tick();
    return results;
}

} // namespace zp::exporter
