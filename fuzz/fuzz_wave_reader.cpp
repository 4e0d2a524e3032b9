// Opens arbitrary bytes as a WAV file, reads all its sound data in pieces and moves around in it;
// traps when the reader's figures disagree with what it delivers.
#include "fuzz/fuzz_support.h"
#include "sound/wave_file_reader.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using zp::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = zp::fuzz::inputFile(data, size);
    if (path.isEmpty()) return 0;

    zp::WaveFileReader r;
    if (!r.open(path)) {
        check(!r.isOpen() && r.format() == nullptr && r.lastError() != 0);
        return 0;
    }
    check(r.dataSize() <= size);
    check(r.position() == 0 && r.remaining() == r.dataSize());
    check(r.bytesPerSec() > 0);
    uint32_t frame = (r.bitsPerSample() / 8) * r.channels();
    // Piece sizes from the input, so that odd and large pieces are both tried.
    uint32_t piece = size ? 1 + data[size - 1] * 37u : 1;
    std::vector<uint8_t> buf(piece);
    uint64_t total = 0;
    for (;;) {
        uint32_t got = r.read(buf.data(), piece);
        if (got == 0) break;
        check(got <= piece);
        total += got;
    }
    check(total == r.dataSize() && r.remaining() == 0);
    uint32_t offsets[] = {0, 1, 3, r.dataSize() / 2 + 1, r.dataSize(), 0xFFFFFFFFu};
    for (uint32_t offset : offsets) {
        if (!r.seekData(offset)) break;
        check(r.position() <= r.dataSize() && r.position() % frame == 0);
        check(r.position() + r.remaining() == r.dataSize());
        uint32_t before = r.remaining();
        check(r.read(buf.data(), piece) == std::min(piece, before));
    }
    (void)r.silenceByte();
    (void)r.durationMs();
    r.close();
    return 0;
}
