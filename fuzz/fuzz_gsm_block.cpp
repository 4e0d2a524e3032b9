// Converts arbitrary bytes as a GSM block, once into a new WAV file and once without output;
// traps when the two consume different amounts or the written file has the wrong size.
#include "fuzz/fuzz_support.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "sound/gsm_block.h"
#include "sound/wave_records.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using zp::fuzz::check;
using zp::fuzz::scratchFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString output = scratchFile("fuzz-gsm-out");
    const QByteArray outName = QFile::encodeName(output);
    const QString input = zp::fuzz::inputFile(data, size);
    if (input.isEmpty()) return 0;

    zp::MovieFile file;
    if (!file.open(input)) return 0;
    ::unlink(outName.constData());
    bool okWith = zp::convertGsmBlock(output, file);
    int64_t endWith = file.pos();
    struct stat st;
    bool written = ::stat(outName.constData(), &st) == 0;
    check(written);

    file.seek(0);
    bool okWithout = zp::convertGsmBlock(QString(), file);
    check(okWith == okWithout && file.pos() == endWith);

    // The written file: the header and at most dataSize bytes of samples, exactly dataSize when the
    // frames cover it.
    file.seek(0);
    std::optional<zp::GsmWaveHeader> h = zp::readWaveHeader(file);
    if (!h || h->bitsPerSample != 16) {
        check(!okWith && st.st_size == 0);
        return 0;
    }
    uint8_t sizes[zp::storedSize<zp::GsmFrameSizes>()];
    file.read(sizes, sizeof sizes);
    uint64_t frames = zp::readFields<zp::GsmFrameSizes>(sizes, sizeof sizes).frameBytes / 33;
    uint64_t present = std::min<uint64_t>(frames, file.remaining() / 33);
    check(uint64_t(st.st_size) == 44 + std::min<uint64_t>(h->dataSize, present * 320));
    check(okWith == (present == frames && !file.isShort()));
    return 0;
}
