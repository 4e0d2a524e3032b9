/*
 * Turns pictures into frames of the size and pixel format an output asks for. scaledSize and
 * storedSize work out the dimensions, init picks a route for them (plain copy, padding or scaling)
 * and convert follows that route for each picture, so init must have succeeded first. Output
 * frames come from a small pool whose buffers are reused once nobody else refers to them. The pool
 * and the padding image are shared between conversions, so a converter serves one thread at a
 * time.
 */
#include "export/frame_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zp::exporter {

QSize scaledSize(QSize source, double scale, int maxWidth) {
    double w = double(source.width()) * scale, h = double(source.height()) * scale;
    // 1920x1080 at scale 1 with maxWidth 1280 becomes 1280x720; a maxWidth of 0 sets no limit. The
    // height is adjusted first, while w still holds the old width.
    if (maxWidth > 0 && w > maxWidth) {
        h = h * maxWidth / w;
        w = maxWidth;
    }
    return QSize(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
}

QSize storedSize(QSize content, AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Chroma halved in both directions needs even sides: 641x359 becomes 642x360.
    int mw = d ? 1 << d->log2_chroma_w : 1, mh = d ? 1 << d->log2_chroma_h : 1;
    auto up = [](int v, int m) { return (v + m - 1) / m * m; };
    return QSize(up(content.width(), mw), up(content.height(), mh));
}

FrameConverter::~FrameConverter() {
    sws_freeContext(m_sws);
    for (AVFrame*& f : m_pool)
        av_frame_free(&f);
}

bool FrameConverter::init(QSize source, QSize content, QSize stored, AVPixelFormat format, int threads) {
    m_source = source;
    m_content = content;
    m_stored = stored;
    m_format = format;
    sws_freeContext(m_sws);
    m_sws = nullptr;
    for (AVFrame*& f : m_pool)
        av_frame_free(&f);
    m_pool.clear();
    // The pixel layout and size already match, so no scaler is made and m_sws stays null.
    m_copyOnly =
        (format == AV_PIX_FMT_BGR0 || format == AV_PIX_FMT_BGRA) && content == source && stored == source;
    if (m_copyOnly) return true;
    QSize from = source;
    if (content == source && stored != source) {
        // Padded, not scaled: the picture goes into a larger one first.
        m_padded = QImage(stored, QImage::Format_RGB32);
        from = stored;
    }
    int flags = SWS_BICUBIC;
    if (from != stored) {
        // 320x240 to 640x480 is a factor of 2 both ways and takes SWS_POINT, 640x480 to 960x720
        // takes SWS_BICUBIC, and shrinking on either side takes SWS_AREA.
        bool up = stored.width() >= from.width() && stored.height() >= from.height();
        bool integral = up && stored.width() % from.width() == 0 && stored.height() % from.height() == 0 &&
                        stored.width() / from.width() == stored.height() / from.height();
        // Whole-number enlargements repeat pixels; reductions average them, which keeps thin
        // strokes of text visible.
        flags = integral ? SWS_POINT : up ? SWS_BICUBIC : SWS_AREA;
    }
    m_sws = sws_alloc_context();
    if (!m_sws) return false;
    av_opt_set_int(m_sws, "srcw", from.width(), 0);
    av_opt_set_int(m_sws, "srch", from.height(), 0);
    av_opt_set_int(m_sws, "src_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(m_sws, "dstw", stored.width(), 0);
    av_opt_set_int(m_sws, "dsth", stored.height(), 0);
    av_opt_set_int(m_sws, "dst_format", format, 0);
    av_opt_set_int(m_sws, "sws_flags", flags, 0);
    av_opt_set_int(m_sws, "threads", std::max(threads, 1), 0);
    if (sws_init_context(m_sws, nullptr, nullptr) < 0) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
        return false;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB)) {
        // Full-range RGB to limited-range BT.709, which the encoders tag their streams with.
        sws_setColorspaceDetails(m_sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    return true;
}

AVFrame* FrameConverter::allocate() {
    constexpr size_t kPoolSize = 6;
    // The pool holds one reference itself; a higher count means a frame given out earlier is still
    // in use and must not be overwritten.
    auto unshared = [](const AVFrame* f) {
        for (AVBufferRef* b : f->buf)
            if (b && av_buffer_get_ref_count(b) != 1) return false;
        return true;
    };
    for (AVFrame* f : m_pool)
        if (unshared(f)) return av_frame_clone(f);
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    f->format = m_format;
    f->width = m_stored.width();
    f->height = m_stored.height();
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    // With six pooled frames all in use, a seventh goes to the caller outright and is gone when
    // freed.
    if (m_pool.size() >= kPoolSize) return f;
    m_pool.push_back(f);
    return av_frame_clone(f);
}

AVFrame* FrameConverter::convert(const QImage& picture) {
    if (picture.size() != m_source) return nullptr;
    QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                     ? picture
                     : picture.convertToFormat(QImage::Format_RGB32);
    AVFrame* out = allocate();
    if (!out) return nullptr;
    if (m_copyOnly) {
        size_t row = size_t(m_source.width()) * 4;
        for (int y = 0; y < m_source.height(); ++y)
            std::memcpy(out->data[0] + ptrdiff_t(y) * out->linesize[0], rgb.constScanLine(y), row);
        return out;
    }
    const QImage* from = &rgb;
    if (!m_padded.isNull()) {
        int w = m_source.width(), h = m_source.height();
        // For 641x359 in 642x360, column 641 repeats column 640 and row 359 repeats row 358, so
        // subsampled chroma at the edge is not mixed with a foreign colour.
        for (int y = 0; y < m_padded.height(); ++y) {
            auto* dst = reinterpret_cast<uint32_t*>(m_padded.scanLine(y));
            auto* src = reinterpret_cast<const uint32_t*>(rgb.constScanLine(std::min(y, h - 1)));
            std::memcpy(dst, src, size_t(w) * 4);
            for (int x = w; x < m_padded.width(); ++x)
                dst[x] = src[w - 1];
        }
        from = &m_padded;
    }
    AVFrame* in = av_frame_alloc();
    if (!in) {
        av_frame_free(&out);
        return nullptr;
    }
    in->format = AV_PIX_FMT_BGR0;
    in->width = from->width();
    in->height = from->height();
    // The frame borrows the image's pixels without a buffer reference, so av_frame_free leaves
    // them alone; the image must outlive the scaling call.
    in->data[0] = const_cast<uint8_t*>(from->constBits());
    in->linesize[0] = int(from->bytesPerLine());
    int r = sws_scale_frame(m_sws, out, in);
    av_frame_free(&in);
    // av_frame_free also sets out to null, so a failed conversion returns null.
    if (r < 0) av_frame_free(&out);
    return out;
}

// Goes through convert, so black gets the same size, padding and colour range as the other frames.
AVFrame* FrameConverter::black() {
    QImage img(m_source, QImage::Format_RGB32);
    img.fill(Qt::black);
    return convert(img);
}

} // namespace zp::exporter
