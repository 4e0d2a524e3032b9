#pragma once
// Pictures of the player (32-bit, blue green red and a padding byte in memory) turned into the
// frames an encoder takes: another pixel format, another size. A picture whose size an encoder
// cannot take (odd sizes for 4:2:0) is padded by repeating its last column and row rather than
// stretched, so that text stays on its pixels.
#include <QImage>
#include <QSize>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace zp::exporter {

// The output size for a picture of `source`: scaled by `scale`, then no wider than maxWidth (0: no
// limit), at least 1 x 1.
QSize scaledSize(QSize source, double scale, int maxWidth);
// The size a codec of the format stores: even for 4:2:0 formats.
QSize storedSize(QSize content, AVPixelFormat format);

class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Pictures of `source` size become frames of `format` holding the picture at `content` size
    // (scaled when it differs from source) in a frame of `stored` size (padded when larger).
    // threads: the converter's slice threads (0: one).
    bool init(QSize source, QSize content, QSize stored, AVPixelFormat format, int threads);
    // A new frame (reference counted; the caller frees it); null on failure.
    AVFrame* convert(const QImage& picture);
    // A frame of the stored size that shows black.
    AVFrame* black();
    QSize stored() const { return m_stored; }
    AVPixelFormat format() const { return m_format; }

private:
    // A frame whose buffers nobody else holds (from the pool, or new), as a new reference.
    AVFrame* allocate();
    std::vector<AVFrame*> m_pool;
    QSize m_source, m_content, m_stored;
    AVPixelFormat m_format = AV_PIX_FMT_NONE;
    SwsContext* m_sws = nullptr;
    bool m_copyOnly = false; // the format is the picture's own and the size the same
    QImage m_padded;         // the picture with its last column and row repeated
};

} // namespace zp::exporter
