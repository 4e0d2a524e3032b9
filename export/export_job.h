#pragma once
// Exporting one movie file (a movie, or a program file carrying one) to one output, and several
// of them at a time. An output is written under a hidden name beside its place and renamed there
// only when it is complete: a failed or cancelled export leaves nothing behind.
#include "export/media_output.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace zp::exporter {

struct ExportOptions {
    Container container = Container::Mp4;
    QString output; // the file, or the folder of the pictures
    int fpsNum = 30, fpsDen = 1;
    double scale = 1.0;
    int maxWidth = 0;
    bool cursor = true;
    bool captions = true;
    uint32_t holdMs = 3000;
    bool vtt = false; // a WebVTT file of the caption texts beside the output
    int threads = 0;  // encoder threads; 0: the machine's
    QString preset;   // the H.264 preset
    uint64_t maxDurationMs = uint64_t(12) * 3600 * 1000;
};

// What a running export tells: how far the timeline has come, of how much.
struct ExportProgress {
    std::atomic<uint64_t> doneMs{0};
    std::atomic<uint64_t> totalMs{0};
    std::atomic<bool> finished{false};
};

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    QString error;        // one line, naming the input
    QStringList warnings; // the player's messages of a movie that loaded all the same
    uint32_t durationMs = 0;
    int64_t frames = 0;
    int exercises = 0;
    double seconds = 0; // wall time of the export
};

// While one exists, the player's messages are kept per thread (so that exports running side by
// side tell their own), and the failures that would end the player end only the export that met
// them.
class ExportSession {
public:
    ExportSession();
    ~ExportSession();
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;
};

// Exports one movie; needs an ExportSession and a Qt application (for the fonts of the captions).
// cancel stops it: the partial output is removed.
ExportResult exportMovie(const QString& input, const ExportOptions& options, ExportProgress* progress,
                         const std::atomic<bool>& cancel);

// The output of `input` in a folder: its name without the extension, and the container's.
QString outputInFolder(const QString& input, const QString& folder, Container container);

// Exports every (input, options) pair, `jobs` at a time on threads of their own, each export with
// its share of the machine's threads (unless its options name a number). progress holds one entry
// per export. The calling thread waits, calling tick about ten times a second.
std::vector<ExportResult> exportAll(const std::vector<std::pair<QString, ExportOptions>>& work, int jobs,
                                    std::vector<ExportProgress>& progress, const std::atomic<bool>& cancel,
                                    const std::function<void()>& tick = {});

} // namespace zp::exporter
