/*
 * Inflates zlib streams with libdeflate and compresses them with zlib, one whole buffer per call.
 * Each thread keeps its own libdeflate decompressor, so inflations on different threads share no
 * working state. Compression raises low levels on a fast processor, and succeeds only when the
 * stream is no longer than its source.
 */
#include "movie/compressed_block.h"

#include "platform/cpu.h"
#include "platform/logging.h"

#include <libdeflate.h>
#include <memory>
#include <zlib.h>

namespace zp {

bool fastProcessor() {
    static const bool fast = isFastProcessor(processorInfo());
    return fast;
}

namespace {

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* threadDecompressor() {
    // The initialiser runs once per thread, so a failed allocation leaves that thread's
    // decompressor null and its later inflations return false.
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

} // namespace

bool inflateBlock(const void* source, size_t sourceLength, void* destination, size_t destinationCapacity,
                  size_t* produced) {
    if (produced) *produced = 0;
    if (!source && sourceLength)
        ZP_DEBUG("Source Compress Bad Pointer : 0x%08x, %d \n", unsigned(uintptr_t(source)),
                 int(sourceLength));
    if (!destination && destinationCapacity)
        ZP_DEBUG("Target Compress Bad Pointer : 0x%08x, %d \n", unsigned(uintptr_t(destination)),
                 int(destinationCapacity));
    if (!source || !destination || sourceLength == 0) return false;
    libdeflate_decompressor* d = threadDecompressor();
    if (!d) return false;
    size_t in = 0, out = 0;
    // Passing &out lets a stream shorter than the capacity succeed; with null there, libdeflate
    // would require the buffer to be filled exactly. The consumed count in is not compared with
    // sourceLength, so bytes after the stream's end are accepted.
    libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, source, sourceLength, destination, destinationCapacity, &in, &out);
    if (r != LIBDEFLATE_SUCCESS) return false;
    if (produced) *produced = out;
    return true;
}

bool deflateBlock(const void* source, size_t sourceLength, std::vector<uint8_t>& destination,
                  uint32_t& destinationLength, int level) {
    if (fastProcessor() && level < 4) level = 4;
    destination.clear();
    destination.shrink_to_fit();
    try {
        destination.assign(sourceLength, 0);
    } catch (...) {
        return false;
    }
    if (!source && sourceLength)
        ZP_DEBUG("Source Compress Bad Pointer : 0x%08x, %d \n", unsigned(uintptr_t(source)),
                 int(sourceLength));
    // len goes in as the room and comes back as the stream's size. zlib's header and checksum need
    // room too, so empty or incompressible input fails, with destinationLength left at
    // sourceLength.
    uLongf len = uLongf(sourceLength);
    destinationLength = uint32_t(sourceLength);
    int r =
        compress2(destination.data(), &len, static_cast<const Bytef*>(source), uLong(sourceLength), level);
    if (r != Z_OK) return false;
    destinationLength = uint32_t(len);
    destination.resize(len);
    destination.shrink_to_fit();
    return true;
}

} // namespace zp
