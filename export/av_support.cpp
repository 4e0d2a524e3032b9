/*
 * Turns FFmpeg error codes into text, manages the lifetime of an output's muxing context, and
 * reports the machine's thread count.
 */
#include "export/av_support.h"

#include <thread>

extern "C" {
#include <libavutil/error.h>
}

namespace zp::exporter {

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool OutputContext::open(const char* format, const QString& path, QString* error) {
    // Lets go of an earlier context, so the same object can be opened again.
    close();
    QByteArray name = path.toUtf8();
    int r = avformat_alloc_output_context2(&m_ctx, nullptr, format, name.constData());
    if (r < 0 || !m_ctx) {
        *error = QString("no %1 writer: %2").arg(format, avError(r));
        m_ctx = nullptr;
        return false;
    }
    r = avio_open(&m_ctx->pb, name.constData(), AVIO_FLAG_WRITE);
    if (r < 0) {
        *error = path + ": cannot be written: " + avError(r);
        close();
        return false;
    }
    return true;
}

void OutputContext::close() {
    if (!m_ctx) return;
    // The file goes first, because freeing the context does not close it.
    if (m_ctx->pb) avio_closep(&m_ctx->pb);
    avformat_free_context(m_ctx);
    m_ctx = nullptr;
}

int machineThreads() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when the count is unknown.
    return n ? int(n) : 1;
}

} // namespace zp::exporter
