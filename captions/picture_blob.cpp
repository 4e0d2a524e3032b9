/*
 * Reads and writes the compressed pictures embedded in a movie. Reading takes two sizes and the
 * packed bytes from the file, allocates a bounded, zeroed buffer and inflates into it; writing
 * compresses a bitmap and puts the same two sizes before the stream.
 */
#include "captions/picture_blob.h"

#include "movie/compressed_block.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"

#include <algorithm>
#include <new>
#include <zlib.h>

namespace zp {

namespace {

// A deflate stream cannot inflate to more than about 1032 times its length.
constexpr uint64_t kMaxInflateRatio = 1032;

} // namespace

// The caller's buffer is emptied first, so a failing return leaves it empty and produced at 0.
PictureBlob readPictureBlob(MovieFile& file, std::vector<uint8_t>& memory, size_t* produced) {
    memory.clear();
    if (produced) *produced = 0;
    const uint32_t size = file.u32();
    const uint32_t packedSize = file.u32();
    std::vector<uint8_t> packed = file.readBlock(packedSize);
    if (packed.size() < packedSize) return PictureBlob::Damaged;
    // The stream never fills more than this; a stated size beyond it only leaves zeros.
    const uint64_t capacity = std::min<uint64_t>(
        {uint64_t(size), uint64_t(packed.size()) * kMaxInflateRatio + 1024, kMaxPictureBytes});
    // A 10-byte stream gets at most 10 * 1032 + 1024 = 11344 bytes, even when the stated size is
    // in the millions.
    try {
        memory.assign(size_t(capacity), 0);
    } catch (const std::bad_alloc&) {
        memory.clear();
        return PictureBlob::Refused;
    }
    // With a stated size of 0 the vector has no storage to point at, so inflateBlock gets this
    // byte with length 0.
    uint8_t none = 0;
    size_t got = 0;
    if (!inflateBlock(packed.data(), packed.size(), memory.empty() ? &none : memory.data(), memory.size(),
                      &got)) {
        memory.clear();
        return PictureBlob::Damaged;
    }
    if (produced) *produced = got;
    return PictureBlob::Ok;
}

void appendPictureBlob(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int level) {
    uLongf length = compressBound(uLong(packed.size()));
    std::vector<uint8_t> stream(length);
    if (compress2(stream.data(), &length, packed.data(), uLong(packed.size()), level) != Z_OK) length = 0;
    appendLe32(out, uint32_t(packed.size()));
    appendLe32(out, uint32_t(length));
    out.insert(out.end(), stream.begin(), stream.begin() + ptrdiff_t(length));
}

} // namespace zp
