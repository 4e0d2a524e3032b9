// A folder of numbered PNG pictures, one for every tick of the output rate (000000.png, 000001.png,
// ...). A picture repeated on later ticks is written once and linked under the later numbers.
#include "export/frame_converter.h"
#include "export/outputs.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <unistd.h>

namespace zp::exporter {

namespace {

class FramesOutput : public MediaOutput {
public:
    explicit FramesOutput(const OutputSettings& s) : m_s(s) {}
    bool open() {
        if (!QDir().mkpath(m_s.path)) return fail(m_s.path + ": the folder cannot be made");
        m_current = QImage(m_s.content, QImage::Format_RGB32);
        m_current.fill(Qt::black);
        if (m_s.content != m_s.source &&
            !m_converter.init(m_s.source, m_s.content, m_s.content, AV_PIX_FMT_BGRA, 4))
            return fail("the pictures cannot be scaled");
        return true;
    }
    bool picture(uint32_t t, const QImage& picture) override {
        if (!writeTicks(ticksBefore(t, m_s.fpsNum, m_s.fpsDen))) return false;
        if (picture.size() == m_s.content) {
            m_current = picture;
        } else {
            AVFrame* f = m_converter.convert(picture);
            if (!f) return fail("a picture cannot be scaled");
            QImage scaled(m_s.content, QImage::Format_RGB32);
            for (int y = 0; y < scaled.height(); ++y)
                std::memcpy(scaled.scanLine(y), f->data[0] + ptrdiff_t(y) * f->linesize[0],
                            size_t(scaled.width()) * 4);
            av_frame_free(&f);
            m_current = scaled;
        }
        m_written.clear();
        return true;
    }
    bool audio(const float*, size_t) override { return true; }
    bool finish(uint32_t endMs, const std::vector<Cue>&, const std::vector<Chapter>&) override {
        return writeTicks(std::max<int64_t>(1, ticksBefore(endMs, m_s.fpsNum, m_s.fpsDen)));
    }
    void abandon() override { QDir(m_s.path).removeRecursively(); }
    int64_t framesWritten() const override { return m_nextTick; }

private:
    QString nameOf(int64_t tick) const { return m_s.path + QString("/%1.png").arg(tick, 6, 10, QChar('0')); }
    bool writeTicks(int64_t until) {
        for (; m_nextTick < until; ++m_nextTick) {
            QString name = nameOf(m_nextTick);
            if (!m_written.isEmpty()) {
                // The same picture again: a link, else a copy.
                if (::link(QFile::encodeName(m_written).constData(), QFile::encodeName(name).constData()) ==
                        0 ||
                    QFile::copy(m_written, name))
                    continue;
                return fail(name + ": cannot be written");
            }
            // The pictures are opaque: the PNGs carry no alpha channel.
            if (!m_current.convertToFormat(QImage::Format_RGB888).save(name, "PNG"))
                return fail(name + ": cannot be written (disk full?)");
            m_written = name;
        }
        return true;
    }

    OutputSettings m_s;
    FrameConverter m_converter;
    QImage m_current;
    QString m_written; // the file that holds the current picture, once written
    int64_t m_nextTick = 0;
};

} // namespace

std::unique_ptr<MediaOutput> makeFramesOutput(const OutputSettings& settings, QString* error) {
    auto out = std::make_unique<FramesOutput>(settings);
    if (!out->open()) {
        *error = out->error();
        out->abandon();
        return nullptr;
    }
    return out;
}

} // namespace zp::exporter
