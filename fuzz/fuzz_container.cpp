// Loads arbitrary bytes as a program file with an appended movie: trailer, header, header copy and
// the sections that follow. The endings that some damaged sections ask for return here, and the
// temporary files the load makes are removed after each input, as the player's exit step does.
#include "fuzz/fuzz_support.h"
#include "platform/audio/audio_output.h"
#include "platform/program_exit.h"
#include "platform/tempfiles.h"
#include "platform/ui_sink.h"
#include "playback/movie_document.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zp::RecordingSink sink;
    static const bool ready = [] {
        if (zp::fuzz::privateTempFolder("fuzz-container").isEmpty()) std::abort();
        zp::installUiSink(&sink);
        zp::setExitHandler([](int) {});
        // The sound device opens without a device or a thread.
        zp::audio::useOutput(zp::audio::OutputKind::Null);
        return true;
    }();
    (void)ready;
    const QString path = zp::fuzz::inputFile(data, size);
    if (path.isEmpty()) return 0;
    sink.clear();
    {
        zp::MovieDocument doc;
        doc.loadMovieFrom(path);
        doc.close();
    }
    zp::cleanTemporaryFiles();
    return 0;
}
