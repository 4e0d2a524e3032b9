#include "tools/movie_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <numeric>

namespace zp {

namespace w = zp::writer;

int eventMessage(const QString& name) {
    static const QHash<QString, int> names = {
        {"keydown", 256},       {"keyup", 257},          {"mousemove", 512},      {"lbuttondown", 513},
        {"lbuttonup", 514},     {"lbuttondblclk", 515},  {"rbuttondown", 516},    {"rbuttonup", 517},
        {"rbuttondblclk", 518}, {"mbuttondown", 519},    {"mbuttonup", 520},      {"ncLbuttondown", 161},
    };
    auto it = names.constFind(name);
    return it == names.constEnd() ? -1 : *it;
}

w::Shape cursorShapeFromImage(const QImage& source, uint32_t key) {
    QImage picture = source.convertToFormat(QImage::Format_ARGB32).copy(0, 0, 32, 32);
    QImage image(32, 32, QImage::Format_RGB32);
    QImage mask(32, 64, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            QRgb p = picture.pixel(x, y);
            bool transparent = qAlpha(p) < 128;
            image.setPixel(x, y, transparent ? qRgb(255, 255, 255) : (p | 0xFF000000u));
            mask.setPixel(x, y, transparent ? 1 : 0);
        }
    w::Shape shape;
    shape.key = key;
    shape.image = w::packedBitmap(image, 24);
    shape.mask = w::packedBitmap(mask, 1);
    return shape;
}

namespace {

bool fail(QString* error, const QString& why) {
    *error = why;
    return false;
}

void setText(char* field, size_t size, const QString& text) {
    QByteArray bytes = text.toLatin1();
    std::memset(field, 0, size);
    std::memcpy(field, bytes.constData(), std::min(size - 1, size_t(bytes.size())));
}

} // namespace

bool movieFromScript(const QString& scriptPath, w::Bytes* movie, QString* error) {
    QFile f(scriptPath);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, scriptPath + ": cannot be read");
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    if (!doc.isObject()) return fail(error, scriptPath + ": " + parseError.errorString());
    QJsonObject root = doc.object();
    QDir base = QFileInfo(scriptPath).absoluteDir();
    auto path = [&](const QString& name) { return base.absoluteFilePath(name); };

    int bitCount = root.value("bitCount").toInt(32);
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) return fail(error, "bitCount must be 8, 24 or 32");

    QHash<QString, QImage> images;
    auto image = [&](const QString& name, QImage* out) {
        if (!images.contains(name)) {
            QImage img(path(name));
            if (img.isNull()) return false;
            images.insert(name, img.convertToFormat(QImage::Format_RGB32));
        }
        *out = images.value(name);
        return true;
    };

    std::vector<QImage> pictures;
    std::vector<w::Frame> frames;
    std::vector<w::Shape> shapes;
    QHash<QString, uint32_t> shapeKeys;
    for (const QJsonValue& v : root.value("frames").toArray()) {
        QJsonObject o = v.toObject();
        QImage picture;
        if (!image(o.value("image").toString(), &picture))
            return fail(error, "frame picture " + o.value("image").toString() + " cannot be read");
        if (!pictures.empty() && picture.size() != pictures[0].size())
            return fail(error, "frame picture " + o.value("image").toString() + " differs in size from the first");
        w::Frame frame;
        frame.duration = o.value("duration").toInt(100);
        frame.pause = o.value("pause").toInt(0);
        frame.endMark = o.value("endMark").toBool(false) ? 1 : 0;
        QJsonValue event = o.value("event");
        frame.event = event.isString() ? eventMessage(event.toString()) : event.toInt(0);
        if (frame.event < 0) return fail(error, "unknown event " + event.toString());
        frame.eventParam = o.value("eventParam").toInt(0);
        QJsonObject c = o.value("cursor").toObject();
        if (c.contains("shape")) {
            QString name = c.value("shape").toString();
            if (!shapeKeys.contains(name)) {
                QImage shapeImage(path(name));
                if (shapeImage.isNull()) return fail(error, "cursor picture " + name + " cannot be read");
                uint32_t key = 0x10001 + uint32_t(shapeKeys.size());
                shapeKeys.insert(name, key);
                shapes.push_back(cursorShapeFromImage(shapeImage, key));
            }
            frame.cursor = {0, int32_t(shapeKeys.value(name)), c.value("x").toInt(), c.value("y").toInt()};
        } else if (c.contains("standard")) {
            frame.cursor = {1, c.value("standard").toInt(1), c.value("x").toInt(), c.value("y").toInt()};
        }
        int repeat = std::max(1, o.value("repeat").toInt(1));
        for (int r = 0; r < repeat; ++r) {
            pictures.push_back(picture);
            frames.push_back(frame);
        }
    }
    if (pictures.empty()) return fail(error, "the script names no frames");

    std::vector<int32_t> durations;
    for (const w::Frame& fr : frames) durations.push_back(fr.duration);
    w::FrameTrackSpec track = w::frameTrackFromImages(pictures, bitCount, durations);
    for (size_t i = 0; i < frames.size(); ++i) {
        w::Frame& out = track.frames[i];
        out.cursor = frames[i].cursor;
        out.event = frames[i].event;
        out.eventParam = frames[i].eventParam;
        out.pause = frames[i].pause;
        out.endMark = frames[i].endMark;
    }
    track.shapes = shapes;
    track.header.recordedSeconds = int32_t(std::accumulate(durations.begin(), durations.end(), int64_t(0)) / 1000);
    if (root.contains("logo")) {
        QJsonObject l = root.value("logo").toObject();
        QImage logo(path(l.value("image").toString()));
        if (logo.isNull()) return fail(error, "logo picture " + l.value("image").toString() + " cannot be read");
        LogoRecord rec;
        rec.corner = l.value("corner").toInt(3);
        setText(rec.link, sizeof rec.link, l.value("link").toString());
        setText(rec.mail, sizeof rec.mail, l.value("mail").toString());
        track.logo = rec;
        track.logoImage = w::packedBitmap(logo.convertToFormat(QImage::Format_RGB32), 24);
    }

    w::MovieSpec spec;
    spec.header = w::makeHeader(3, 0, "Didevoz Irizi Ver. 3.0, Ent.", root.value("producer").toString(),
                                root.value("created").toString(), root.value("description").toString());
    spec.frames = w::frameTrackSection(track);
    *movie = w::movieBytes(spec);
    return true;
}

} // namespace zp
