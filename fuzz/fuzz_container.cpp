// Loads arbitrary bytes as a program file with an appended movie: trailer, header, header copy and
// the sections that follow.
#include "playback/movie_document.h"
#include "platform/ui_sink.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zp::RecordingSink sink;
    static QString path = [] {
        char name[] = "/tmp/fuzz-container-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        zp::installUiSink(&sink);
        return QString::fromLocal8Bit(name);
    }();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    sink.clear();
    zp::MovieDocument doc;
    doc.loadMovieFrom(path);
    doc.close();
    return 0;
}
