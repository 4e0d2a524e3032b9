/*
 * Finds or makes the movies that the benchmarks read. One path only looks up an existing
 * recording; the other builds a movie from screenshots and keeps it on disk, so later runs return
 * at once. Building runs in stages: an outside script records the screenshots, one pass turns
 * neighbouring pairs into compressed bands, and a frame loop streams those bands into the writer.
 * An empty string is the answer to every failure, so callers must test for it.
 */
#include "bench/bench_support.h"

#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdio>

namespace zp::bench {

namespace w = zp::writer;

QString commonRecording() {
    // A checkout in a worktree folder sits one level deeper than the shared folder expects, so the
    // place can also be given in ZEPHRA_BENCH_RECORDING.
    QString path = qEnvironmentVariable("ZEPHRA_BENCH_RECORDING");
    if (path.isEmpty()) path = QString(ZEPHRA_SOURCE_DIR) + "/../shared/bench/recording-a.zmv";
    return QFile::exists(path) ? QDir::cleanPath(path) : QString();
}

QString ownRecording(int frames, int screens) {
    QString dir = qEnvironmentVariable("ZEPHRA_BENCH_CACHE");
    if (dir.isEmpty()) dir = QString(ZEPHRA_BINARY_DIR) + "/bench-data";
    QDir().mkpath(dir);
    QString movie = dir + QString("/desktop-%1.zmv").arg(frames);
    if (QFile::exists(movie)) return movie;
    QString shots = QString(ZEPHRA_BINARY_DIR) + QString("/bench-data/screens-%1").arg(screens);
    // The last screenshot stands for the whole set: with 300 screens, 0299.png must exist or the
    // script runs again.
    if (!QFile::exists(shots + QString("/%1.png").arg(screens - 1, 4, 10, QChar('0')))) {
        std::fprintf(stderr, "recording %d screenshots under Xvfb...\n", screens);
        QProcess rec;
        rec.setProcessChannelMode(QProcess::ForwardedChannels);
        rec.start(QString(ZEPHRA_SOURCE_DIR) + "/scripts/record-screens", {shots, QString::number(screens)});
        // No time limit, as recording takes as long as it takes. A script that cannot be started
        // also ends here.
        if (!rec.waitForFinished(-1) || rec.exitCode() != 0) return {};
    }
    // Streamed: the bands of each change between neighbouring screenshots, both ways, are made in
    // one pass over them and written again wherever the sequence repeats that change, so that only
    // two screenshots and the compressed bands are ever held.
    auto screenshot = [&](int i) {
        return QImage(shots + QString("/%1.png").arg(i, 4, 10, QChar('0')))
            .convertToFormat(QImage::Format_RGB32);
    };
    auto bandsOf = [](const QImage& img, const std::vector<std::pair<int, int>>& runs) {
        std::vector<w::Band> bands;
        for (auto [top, height] : runs) {
            w::Band b;
            b.top = uint16_t(top);
            b.height = uint16_t(height);
            const w::Bytes pixels = w::dibRows(img, top, height, 32);
            b.packed = w::zlibStream(pixels.data(), pixels.size());
            b.pixelSize = uint32_t(pixels.size());
            bands.push_back(std::move(b));
        }
        return bands;
    };
    std::fprintf(stderr, "writing a %d-frame movie...\n", frames);
    QImage previous = screenshot(0);
    if (previous.isNull()) return {};
    const int width = previous.width(), height = previous.height();
    std::vector<w::Band> whole = bandsOf(previous, {{0, height}});
    // forward[k]: from screenshot k - 1 to k; backward[k]: from k + 1 to k.
    std::vector<std::vector<w::Band>> forward(static_cast<size_t>(screens)),
        backward(static_cast<size_t>(screens));
    // Both directions share the same row runs, but the pixels come from the picture being arrived
    // at. forward[0] and backward[screens - 1] stay empty.
    for (int k = 1; k < screens; ++k) {
        QImage next = screenshot(k);
        if (next.size() != previous.size()) return {};
        const auto runs = w::changedRowRuns(previous, next);
        forward[size_t(k)] = bandsOf(next, runs);
        backward[size_t(k - 1)] = bandsOf(previous, runs);
        previous = next;
    }
    // Runs to and fro. With 300 screens, frame 299 shows 299, frame 300 shows 299 again and frame
    // 301 shows 298; a repeated screen gets no bands.
    auto screenOf = [&](int i) {
        int cycle = i / screens, k = i % screens;
        return cycle % 2 == 0 ? k : screens - 1 - k;
    };
    w::MovieRecipe recipe;
    recipe.header =
        w::makeHeader(3, 0, "Didevoz Irizi Ver. 3.0, Ent.", "bench", "2026-12-18", "desktop session");
    w::MovieStream out;
    // Written under another name, so that a movie found under the final name is a finished one.
    QString partial = movie + ".part";
    if (!out.open(partial, recipe, w::trackOfPictures(width, height))) return {};
    for (int i = 0; i < frames; ++i) {
        w::Frame f;
        f.duration = 100;
        f.cursor = {1, 1, int32_t(200 + (i * 7) % 1500), int32_t(100 + (i * 3) % 800)};
        if (i % 40 == 5) f.event = 0x201;
        const int now = screenOf(i), before = i > 0 ? screenOf(i - 1) : -1;
        // The first frame must be tested first: with before at -1, screen 0 would pass for a
        // forward step and get the empty forward[0].
        if (i == 0)
            f.bands = whole;
        else if (now == before + 1)
            f.bands = forward[size_t(now)];
        else if (now == before - 1)
            f.bands = backward[size_t(now)];
        if (!out.addFrame(f)) return {};
    }
    if (!out.finish() || !QFile::rename(partial, movie)) return {};
    return movie;
}

} // namespace zp::bench
