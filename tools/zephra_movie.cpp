// zephra-movie: the command-line companion of the player.
//   info FILE                       describe a movie (or a program file carrying one) as JSON
//   frame FILE N -o OUT.png         the presented picture of frame N
#include "movie/frame_band.h"
#include "movie/frame_track.h"
#include "playback/movie_document.h"
#include "movie/movie_header.h"
#include "platform/fonts.h"
#include "platform/ui_sink.h"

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

int fail(const QString& message) {
    std::fprintf(stderr, "zephra-movie: %s\n", message.toUtf8().constData());
    return 2;
}

int usage() {
    std::fprintf(stderr, "usage: zephra-movie info FILE\n"
                         "       zephra-movie frame FILE N -o OUT.png\n");
    return 2;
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

QJsonArray rectJson(const RectL& r) { return {r.left, r.top, r.right, r.bottom}; }

int info(const QString& path) {
    RecordingSink sink;
    installUiSink(&sink);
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
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Indented).constData());
    installUiSink(nullptr);
    return 0;
}

int frame(const QString& path, int n, const QString& out) {
    RecordingSink sink;
    installUiSink(&sink);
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
    QImage canvas(int(width), h.canvasHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i <= n; ++i)
        for (const FrameBand& band : t.frame(i).m_aBands) applyBand(t, band, &canvas, nullptr);
    QImage presented = canvas.copy(0, h.recordedRect.top, int(width), int(rows));
    if (!presented.save(out, "PNG")) return fail(out + ": cannot write the picture");
    installUiSink(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.size() == 2 && args[0] == "info") return info(args[1]);
    if (args.size() >= 5 && args[0] == "frame") {
        bool ok = false;
        int n = args[2].toInt(&ok);
        int o = args.indexOf("-o");
        if (!ok || o < 0 || o + 1 >= args.size()) return usage();
        return frame(args[1], n, args[o + 1]);
    }
    return usage();
}
