// Reads arbitrary bytes as a caption section in one of the five layouts (the first byte picks it),
// then runs on the captions read what the engine and the drawing run on them (caption_exercise.h).
// The endings that some damaged pictures and sounds ask for return here, and the reading goes on
// as after any failure.
#include "fuzz/caption_exercise.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>

namespace fc = zp::fuzz::captions;

// The font configuration library keeps what it looks up for the whole process; so does the
// application, which is never destroyed here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    fc::setUpProcess(argv, "fuzz-captions");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int layout = data[0] % 5;
    const QString path = zp::fuzz::inputFile(data + 1, size - 1);
    zp::MovieFile file;
    if (path.isEmpty() || !file.open(path)) return 0;
    zp::CaptionLayer layer;
    fc::load(layer, file, layout);
    fc::exercise(layer);
    return 0;
}
