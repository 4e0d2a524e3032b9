// GIF: the timeline sampled at the output rate, a frame for each picture that differs from the one
// before (a repeated picture lengthens the frame), and a palette for each scene: libavfilter's
// palettegen over the scene's frames, then paletteuse on each of them. A scene ends where most of
// the picture changes at once, or when it holds many frames.
#include "export/av_support.h"
#include "export/frame_converter.h"
#include "export/outputs.h"

#include <QFile>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace zp::exporter {

namespace {

// A scene ends when more than this share of the pixels change from one frame to the next.
constexpr double kSceneChange = 0.5;
// ... or when its frames hold this many bytes of pictures.
constexpr size_t kSceneBytes = size_t(256) << 20;

// The graph owns the filters created in it and frees them with itself, so the raw filter pointers
// used below are never freed on their own and are invalid once the graph is gone.
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// A frame that wraps a picture's pixels (valid while the picture lives).
FramePtr frameOf(const QImage& picture, int64_t pts) {
    // Format and size must be set before the buffer is requested, since its layout follows from
    // them. The pixels are then copied into memory that the frame owns.
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_BGRA;
    f->width = picture.width();
    f->height = picture.height();
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    // Copied row by row because the frame's lines may be padded beyond width * 4 bytes.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(f->data[0] + ptrdiff_t(y) * f->linesize[0], picture.constScanLine(y),
                    size_t(picture.width()) * 4);
    f->pts = pts;
    return f;
}

// Both pictures must hold 32 bits a pixel. The mask drops the padding byte, so only colour counts:
// 5 changed pixels in a 4 x 2 picture give 0.625. Pictures of different sizes count as wholly
// changed.
double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1.0;
    int64_t changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        auto* p = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        auto* q = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            changed += (p[x] ^ q[x]) & 0xFFFFFF ? 1 : 0;
    }
    return double(changed) / (double(a.width()) * a.height());
}

// Copies of a QImage share their pixels until one is written to, so equal pointers settle the
// question without reading the rows. The row compare includes the padding byte.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    if (a.constBits() == b.constBits()) return true;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

// Gathers pictures into scenes and writes each scene as GIF frames. picture() only remembers what
// is on screen; once a tick of the output rate has passed, addFrame() puts it into m_scene with
// the tick it began at. flushScene() runs the scene through libavfilter twice, first for a palette
// and then to map the frames to it, and encode() writes the result. A frame's end is known only
// when the next one starts, so frames wait in m_scene until their scene closes. open() must
// succeed first, and finish() closes the last scene.
class GifOutput : public MediaOutput {
public:
    explicit GifOutput(const OutputSettings& s) : m_s(s) {}
    bool open();
    bool picture(uint32_t t, const QImage& picture) override;
    bool audio(const float*, size_t) override { return true; }
    bool finish(uint32_t endMs, const std::vector<Cue>&, const std::vector<Chapter>&) override;
    void abandon() override {
        m_out.close();
        QFile::remove(m_s.path);
    }
    // Counts ticks of the output rate, not GIF frames: a picture held for 50 ticks adds 50 here
    // but one frame to the file.
    int64_t framesWritten() const override { return m_nextTick; }

private:
    struct SceneFrame {
        QImage picture;
        int64_t start; // tick
    };
    // The time of a tick in hundredths of a second, GIF's unit.
    int64_t centi(int64_t tick) const {
        // Rounds to the nearest hundredth. At 30 fps ticks 1, 2 and 3 give 3, 7 and 10, so the
        // delays are 3, 4 and 3. Delays are taken as differences of these absolute times, so
        // rounding errors do not add up.
        return (tick * 200 * m_s.fpsDen + m_s.fpsNum) / (2 * int64_t(m_s.fpsNum));
    }
    bool addFrame(const QImage& picture, int64_t start);
    bool flushScene(int64_t endTick);
    bool palette(FramePtr& out);
    bool encode(AVFrame* frame, int64_t start, int64_t end);

    OutputSettings m_s;
    FrameConverter m_converter;
    QImage m_current; // the picture on screen, at the output size
    // The first tick no frame covers yet; m_current will be shown from here on.
    int64_t m_nextTick = 0;
    std::vector<SceneFrame> m_scene;
    size_t m_sceneBytes = 0;
    // Survives the end of a scene, so that a new picture is compared with the one before it.
    QImage m_last; // the last frame added
    CodecContextPtr m_enc;
    OutputContext m_out;
    // In hundredths of a second: the duration of the last packet written, which finish() passes to
    // the muxer.
    int64_t m_lastDelay = 10;
};

bool GifOutput::open() {
    QSize size = m_s.content;
    m_current = QImage(size, QImage::Format_RGB32);
    // Black covers the time before the first picture. A picture at time 0 replaces it before a
    // tick has passed, and then no black frame is written.
    m_current.fill(Qt::black);
    if (size != m_s.source && !m_converter.init(m_s.source, size, size, AV_PIX_FMT_BGRA, 4))
        return fail("the pictures cannot be scaled");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec) return fail("no GIF encoder in this build of the libraries");
    m_enc.reset(avcodec_alloc_context3(codec));
    m_enc->width = size.width();
    m_enc->height = size.height();
    m_enc->pix_fmt = AV_PIX_FMT_PAL8;
    m_enc->time_base = AVRational{1, 100};
    int r = avcodec_open2(m_enc.get(), codec, nullptr);
    if (r < 0)
        return fail(QString("the GIF encoder refuses %1 x %2: %3")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(avError(r)));
    QString error;
    if (!m_out.open("gif", m_s.path, &error)) return fail(error);
    AVStream* st = avformat_new_stream(m_out.get(), nullptr);
    // The parameters are copied from the opened encoder, and the header below needs the stream to
    // exist.
    if (!st || avcodec_parameters_from_context(st->codecpar, m_enc.get()) < 0)
        return fail("out of memory for the GIF");
    st->time_base = AVRational{1, 100};
    r = avformat_write_header(m_out.get(), nullptr);
    if (r < 0) return fail("the GIF cannot be written: " + avError(r));
    return true;
}

bool GifOutput::picture(uint32_t t, const QImage& picture) {
    // At 10 fps a picture at 250 ms gives n = 3: ticks 0, 1 and 2 still show the old picture,
    // which is added before it is replaced. When no tick lies between two pictures, the earlier
    // one is dropped unseen.
    int64_t n = ticksBefore(t, m_s.fpsNum, m_s.fpsDen);
    if (n > m_nextTick) {
        if (!addFrame(m_current, m_nextTick)) return false;
        m_nextTick = n;
    }
    if (picture.size() == m_s.content) {
        // The comparisons and row copies rely on four bytes a pixel, whatever format the picture
        // came in.
        m_current = picture.convertToFormat(QImage::Format_RGB32);
    } else {
        FramePtr f(m_converter.convert(picture));
        if (!f) return fail("a picture cannot be scaled");
        QImage scaled(m_s.content, QImage::Format_RGB32);
        for (int y = 0; y < scaled.height(); ++y)
            std::memcpy(scaled.scanLine(y), f->data[0] + ptrdiff_t(y) * f->linesize[0],
                        size_t(scaled.width()) * 4);
        m_current = scaled;
    }
    return true;
}

bool GifOutput::addFrame(const QImage& picture, int64_t start) {
    // Nothing is stored for a repeat: a frame ends where the next one starts, so leaving out the
    // repeat is what lengthens it.
    if (!m_last.isNull() && samePixels(m_last, picture)) return true; // the frame before lasts longer
    // The size is tested before the new frame is added. At 1920 x 1080 a frame takes 8294400
    // bytes, so 33 frames pass the limit of 268435456 and the 34th opens a new scene. The old
    // scene ends at the new frame's start, which leaves no gap.
    if (!m_scene.empty() && (m_sceneBytes >= kSceneBytes || changedShare(m_last, picture) > kSceneChange))
        if (!flushScene(start)) return false;
    m_scene.push_back({picture, start});
    m_sceneBytes += size_t(picture.sizeInBytes());
    m_last = picture;
    return true;
}

// Runs all frames of the scene through palettegen and returns its one palette picture in out. The
// scene itself is left untouched, as flushScene() needs the same frames again.
bool GifOutput::palette(FramePtr& out) {
    GraphPtr graph(avfilter_graph_alloc());
    AVFilterContext *src = nullptr, *gen = nullptr, *sink = nullptr;
    QByteArray args = QString("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                          .arg(m_s.content.width())
                          .arg(m_s.content.height())
                          .arg(int(AV_PIX_FMT_BGRA))
                          .toUtf8();
    if (!graph ||
        avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                     graph.get()) < 0 ||
        avfilter_graph_create_filter(&gen, avfilter_get_by_name("palettegen"), "palettegen",
                                     "max_colors=256:stats_mode=full", nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     graph.get()) < 0 ||
        avfilter_link(src, 0, gen, 0) < 0 || avfilter_link(gen, 0, sink, 0) < 0 ||
        avfilter_graph_config(graph.get(), nullptr) < 0)
        return fail("the palette filter cannot be set up");
    for (const SceneFrame& f : m_scene) {
        FramePtr frame = frameOf(f.picture, centi(f.start));
        if (!frame || av_buffersrc_add_frame(src, frame.get()) < 0) return fail("the palette filter fails");
    }
    // The null frame marks the end of the input. palettegen has to see the whole scene before it
    // gives its palette, so asking the sink earlier would yield nothing.
    if (av_buffersrc_add_frame(src, nullptr) < 0) return fail("the palette filter fails");
    out.reset(av_frame_alloc());
    // The frame holds its own reference to the pixels and stays valid after the graph is freed on
    // return.
    if (av_buffersink_get_frame(sink, out.get()) < 0) return fail("the palette filter gives no palette");
    return true;
}

// Writes one mapped frame, shown from tick start until tick end. Times are set on the packet
// afresh from the ticks, so those left by the filters do not matter.
bool GifOutput::encode(AVFrame* frame, int64_t start, int64_t end) {
    frame->pts = centi(start);
    int r = avcodec_send_frame(m_enc.get(), frame);
    if (r < 0) return fail("GIF encoding failed: " + avError(r));
    PacketPtr p(av_packet_alloc());
    while ((r = avcodec_receive_packet(m_enc.get(), p.get())) >= 0) {
        p->pts = p->dts = centi(start);
        // At rates above 100 fps two ticks can round to the same hundredth: at 200 fps ticks 1 and
        // 2 both give 1. The lower bound keeps such a frame from getting no duration at all.
        p->duration = std::max<int64_t>(1, centi(end) - centi(start));
        m_lastDelay = p->duration;
        p->stream_index = 0;
        int w = av_write_frame(m_out.get(), p.get());
        // av_write_frame leaves the packet with its caller, so it is released here before the next
        // receive.
        av_packet_unref(p.get());
        if (w < 0) return fail("the GIF cannot be written (disk full?)");
    }
    // EAGAIN is the normal way out: the encoder has given what it had and waits for another frame.
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? true : fail("GIF encoding failed: " + avError(r));
}

// Writes the open scene, whose last frame lasts until endTick, and empties it. An empty scene is a
// success with nothing to do.
bool GifOutput::flushScene(int64_t endTick) {
    if (m_scene.empty()) return true;
    FramePtr pal;
    if (!palette(pal)) return false;
    GraphPtr graph(avfilter_graph_alloc());
    AVFilterContext *src = nullptr, *palSrc = nullptr, *use = nullptr, *sink = nullptr;
    QByteArray args = QString("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                          .arg(m_s.content.width())
                          .arg(m_s.content.height())
                          .arg(int(AV_PIX_FMT_BGRA))
                          .toUtf8();
    // Read while pal still holds the palette; the source filter takes over its contents when the
    // frame is added.
    QByteArray palArgs = QString("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                             .arg(pal->width)
                             .arg(pal->height)
                             .arg(pal->format)
                             .toUtf8();
    // No dithering: the flat colours and the anti-aliased edges of screen text stay as they are;
    // only the changed rectangle of each frame is mapped again.
    if (!graph ||
        avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                     graph.get()) < 0 ||
        avfilter_graph_create_filter(&palSrc, avfilter_get_by_name("buffer"), "palette", palArgs.constData(),
                                     nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&use, avfilter_get_by_name("paletteuse"), "paletteuse",
                                     "dither=none:diff_mode=rectangle", nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     graph.get()) < 0 ||
        avfilter_link(src, 0, use, 0) < 0 || avfilter_link(palSrc, 0, use, 1) < 0 ||
        avfilter_link(use, 0, sink, 0) < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
        return fail("the palette filter cannot be set up");
    // Puts the palette at the time of the scene's first frame, so that the filter, which pairs its
    // two inputs by time, has it from the start.
    pal->pts = centi(m_scene.front().start);
    if (av_buffersrc_add_frame(palSrc, pal.get()) < 0) return fail("the palette filter fails");
    // Ending this input after one frame tells paletteuse that no other palette follows, so it need
    // not wait for one.
    if (av_buffersrc_add_frame(palSrc, nullptr) < 0) return fail("the palette filter fails");
    size_t next = 0; // the scene frame the next mapped frame belongs to
    FramePtr mapped(av_frame_alloc());
    // Takes out whatever the filter has ready. Mapped frames come in the order they were fed, so
    // next finds the ticks that belong to each. Running dry ends the loop without an error.
    auto pull = [&]() {
        while (av_buffersink_get_frame(sink, mapped.get()) >= 0) {
            if (next < m_scene.size()) {
                int64_t end = next + 1 < m_scene.size() ? m_scene[next + 1].start : endTick;
                if (!encode(mapped.get(), m_scene[next].start, end)) return false;
            }
            ++next;
            av_frame_unref(mapped.get());
        }
        return true;
    };
    for (const SceneFrame& f : m_scene) {
        FramePtr frame = frameOf(f.picture, centi(f.start));
        if (!frame || av_buffersrc_add_frame(src, frame.get()) < 0) return fail("the palette filter fails");
        if (!pull()) return false;
    }
    // The end of the input releases frames the filter may still hold back, hence one more pull.
    if (av_buffersrc_add_frame(src, nullptr) < 0) return fail("the palette filter fails");
    if (!pull()) return false;
    m_scene.clear();
    m_sceneBytes = 0;
    return true;
}

bool GifOutput::finish(uint32_t endMs, const std::vector<Cue>&, const std::vector<Chapter>&) {
    // At least one tick, so that even a timeline of length 0 gets a frame.
    int64_t n = std::max<int64_t>(1, ticksBefore(endMs, m_s.fpsNum, m_s.fpsDen));
    if (n > m_nextTick) {
        if (!addFrame(m_current, m_nextTick)) return false;
        m_nextTick = n;
    }
    // Comes after m_nextTick has moved to the end, since that is where the last frame stops.
    if (!flushScene(m_nextTick)) return false;
    avcodec_send_frame(m_enc.get(), nullptr);
    // The last frame keeps its own delay rather than the one before it.
    av_opt_set_int(m_out.get()->priv_data, "final_delay", m_lastDelay, 0);
    int r = av_write_trailer(m_out.get());
    if (r < 0) return fail("the GIF cannot be finished: " + avError(r));
    m_out.close();
    return true;
}

} // namespace

std::unique_ptr<MediaOutput> makeGifOutput(const OutputSettings& settings, QString* error) {
    auto out = std::make_unique<GifOutput>(settings);
    if (!out->open()) {
        *error = out->error();
        out->abandon();
        return nullptr;
    }
    return out;
}

} // namespace zp::exporter
