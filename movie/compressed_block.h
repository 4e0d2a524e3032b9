#pragma once
// zlib streams of a movie: a u32 byte count followed by that many bytes of a zlib stream.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {

// True on a processor that compresses at level 4 or above when asked for less; computed once.
bool fastProcessor();

// Inflates one zlib stream into a buffer of known capacity; true when the stream is complete and
// fits. Re-entrant: the player thread and the window thread inflate at the same time.
// produced, when given, receives the number of bytes the stream inflated to.
bool inflateBlock(const void* source, size_t sourceLength, void* destination, size_t destinationCapacity,
                  size_t* produced = nullptr);

// Compresses into a buffer of exactly the compressed size. The destination is replaced by a buffer
// of sourceLength bytes first; false when the compressed stream would not fit in it.
bool deflateBlock(const void* source, size_t sourceLength, std::vector<uint8_t>& destination,
                  uint32_t& destinationLength, int level);

} // namespace zp
