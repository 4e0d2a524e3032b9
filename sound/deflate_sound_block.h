#pragma once
// Embedded sounds stored as deflate blocks: u32 rawSize, u32 packedSize, then packedSize bytes of a
// zlib stream whose content is a whole WAV file of rawSize bytes.
//
// The block is inflated as a stream, piece by piece, straight into the output file: neither size
// from the file decides an allocation. rawSize only limits the output (a stream that inflates to
// more fails); packedSize must lie within the file.
#include <cstdint>

namespace zp {

class MovieFile;
class WaveOutputFile;

enum class SoundBlockResult {
    Ok,
    Damaged,     // cut by the end of the file, not a complete zlib stream, or larger than allowed
    WriteFailed, // the output file could not be written
};

// Consumes one block from the file's position. With an output, writes the inflated bytes to it
// (what the stream holds, at most the limit: rawSize, or max(rawSize, packedSize) with
// effectLimit) and closes it; without one, only skips the block. The file ends up after the
// block's packed bytes (at the end of the file when they are cut).
SoundBlockResult inflateSoundBlock(MovieFile& file, WaveOutputFile* output, bool effectLimit = false);

} // namespace zp
