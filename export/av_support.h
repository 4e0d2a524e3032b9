#pragma once
// Small helpers over ffmpeg's libraries shared by the outputs.
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace zp::exporter {

// The library's text for an error code.
QString avError(int code);

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// An output format context whose file is closed and context freed with it.
class OutputContext {
public:
    OutputContext() = default;
    ~OutputContext() { close(); }
    OutputContext(const OutputContext&) = delete;
    OutputContext& operator=(const OutputContext&) = delete;
    // The context for the format, writing to path; false with the reason in *error.
    bool open(const char* format, const QString& path, QString* error);
    // Closes the file (after the trailer, or to give up) and frees the context.
    void close();
    AVFormatContext* get() const { return m_ctx; }

private:
    AVFormatContext* m_ctx = nullptr;
};

// How many threads the machine has for the encoders.
int machineThreads();

} // namespace zp::exporter
