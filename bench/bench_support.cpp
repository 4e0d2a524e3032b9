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
    QString dir = QString(ZEPHRA_BINARY_DIR) + "/bench-data";
    QDir().mkpath(dir);
    QString movie = dir + QString("/desktop-%1.zmv").arg(frames);
    if (QFile::exists(movie)) return movie;
    QString shots = dir + QString("/screens-%1").arg(screens);
    if (!QFile::exists(shots + QString("/%1.png").arg(screens - 1, 4, 10, QChar('0')))) {
        std::fprintf(stderr, "recording %d screenshots under Xvfb...\n", screens);
        QProcess rec;
        rec.setProcessChannelMode(QProcess::ForwardedChannels);
        rec.start(QString(ZEPHRA_SOURCE_DIR) + "/scripts/record-screens", {shots, QString::number(screens)});
        if (!rec.waitForFinished(-1) || rec.exitCode() != 0) return {};
    }
    std::vector<QImage> images;
    for (int i = 0; i < screens; ++i)
        images.push_back(QImage(shots + QString("/%1.png").arg(i, 4, 10, QChar('0')))
                             .convertToFormat(QImage::Format_RGB32));
    std::vector<QImage> sequence;
    for (int i = 0; int(sequence.size()) < frames; ++i) {
        int cycle = i / screens, k = i % screens;
        sequence.push_back(images[size_t(cycle % 2 == 0 ? k : screens - 1 - k)]);
    }
    std::fprintf(stderr, "writing a %d-frame movie...\n", frames);
    w::MovieSpec spec;
    spec.header =
        w::makeHeader(3, 0, "Didevoz Irizi Ver. 3.0, Ent.", "bench", "2026-12-18", "desktop session");
    w::FrameTrackSpec track =
        w::frameTrackFromImages(sequence, 32, std::vector<int32_t>(size_t(frames), 100));
    for (size_t i = 0; i < track.frames.size(); ++i) {
        track.frames[i].cursor = {1, 1, int32_t(200 + (i * 7) % 1500), int32_t(100 + (i * 3) % 800)};
        if (i % 40 == 5) track.frames[i].event = 0x201;
    }
    spec.frames = w::frameTrackSection(track);
    if (!w::writeFile(movie, w::movieBytes(spec))) return {};
    return movie;
}

} // namespace zp::bench
