/*
 * Unpacks one size-prefixed zlib block from the movie file into an output file, or reads over it
 * when no output is given. Packed pieces pass through zlib into one fixed buffer and from there to
 * the output, so memory use does not grow with the sizes the block states. Every return goes
 * through one closing step, so an output that was passed in is closed whatever the result.
 */
#include "sound/deflate_sound_block.h"

#include "movie/movie_file.h"
#include "platform/logging.h"
#include "sound/gsm_block.h"

#include <algorithm>
#include <new>
#include <vector>
#include <zlib.h>

namespace zp {

namespace {
constexpr size_t kPiece = 64 * 1024;
} // namespace

SoundBlockResult inflateSoundBlock(MovieFile& file, WaveOutputFile* output, bool effectLimit) {
    uint8_t sizes[8];
    bool sizesRead = file.read(sizes, sizeof sizes) == sizeof sizes;
    uint32_t rawSize =
        uint32_t(sizes[0]) | uint32_t(sizes[1]) << 8 | uint32_t(sizes[2]) << 16 | uint32_t(sizes[3]) << 24;
    uint32_t packedSize =
        uint32_t(sizes[4]) | uint32_t(sizes[5]) << 8 | uint32_t(sizes[6]) << 16 | uint32_t(sizes[7]) << 24;
    // A failed close only turns Ok into WriteFailed; a block already found damaged keeps that
    // result.
    auto finish = [&](SoundBlockResult r) {
        if (output && !output->close() && r == SoundBlockResult::Ok) r = SoundBlockResult::WriteFailed;
        return r;
    };
    if (!sizesRead || packedSize > file.remaining()) {
        ZP_DEBUG("sound block cut by the end of the file (%u packed bytes)", packedSize);
        file.skip(packedSize);
        return finish(SoundBlockResult::Damaged);
    }
    if (!output || !output->isOpen()) {
        file.skip(packedSize);
        return finish(output ? SoundBlockResult::WriteFailed : SoundBlockResult::Ok);
    }
    // With rawSize 100 and packedSize 120 the limit is 120 with effectLimit, 100 without.
    uint64_t limit = effectLimit ? std::max(rawSize, packedSize) : rawSize;

    std::vector<uint8_t> in, out;
    try {
        // An empty block still gets one byte of buffer; it skips the loop and ends as Damaged, as
        // no stream end was seen.
        in.resize(std::min<size_t>(kPiece, std::max<uint32_t>(packedSize, 1)));
        out.resize(kPiece);
    } catch (const std::bad_alloc&) {
        file.skip(packedSize);
        return finish(SoundBlockResult::WriteFailed);
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        file.skip(packedSize);
        return finish(SoundBlockResult::Damaged);
    }
    uint64_t left = packedSize;
    uint64_t produced = 0;
    bool ended = false, damaged = false, writeFailed = false;
    while (left > 0 && !ended && !damaged && !writeFailed) {
        size_t want = size_t(std::min<uint64_t>(left, in.size()));
        size_t got = file.read(in.data(), want);
        // Takes off what was asked for: 150000 packed bytes go as 65536, 65536 and 18928.
        left -= want;
        if (got < want) damaged = true;
        zs.next_in = in.data();
        zs.avail_in = uInt(got);
        // A full output buffer may leave more inside zlib, so it is called again before new input
        // is read. Z_BUF_ERROR is not a failure here: it only says that no progress was possible.
        do {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                damaged = true;
                break;
            }
            size_t have = out.size() - zs.avail_out;
            if (produced + have > limit) {
                damaged = true;
                break;
            }
            if (have && !output->write(out.data(), have)) {
                writeFailed = true;
                break;
            }
            produced += have;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (zs.avail_out == 0);
    }
    inflateEnd(&zs);
    // Bytes of the block after the end of the stream are read over.
    file.skip(left);
    if (writeFailed) return finish(SoundBlockResult::WriteFailed);
    if (damaged || !ended) {
        ZP_DEBUG("sound block does not inflate (%u packed bytes, %u raw bytes)", packedSize, rawSize);
        return finish(SoundBlockResult::Damaged);
    }
    return finish(SoundBlockResult::Ok);
}

} // namespace zp
