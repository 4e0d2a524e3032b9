#pragma once
// The compressed pictures of captions (the images block of every caption, the icons and bitmaps of
// image captions): a u32 uncompressed size, then a compressed block (u32 length and a zlib stream)
// holding a packed device-independent bitmap.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {

class MovieFile;

enum class PictureBlob {
    Ok,      // memory holds the inflated bytes, then zeros up to the stated size (or as far as the
             // stream could have inflated, when the stated size is larger)
    Damaged, // the stream is cut by the end of the file, damaged, or inflates to more than stated
             // (or to more than kMaxPictureBytes)
    Refused, // no memory for it: not inflated
};

// No picture inflates to more than this: a bitmap of the drawing layer's largest size at 32 bits,
// with header and colour table.
constexpr uint64_t kMaxPictureBytes = (uint64_t(1) << 28) + 4096;

// Reads one picture from the file's position; the whole blob is consumed in every case. The memory
// never grows beyond what the stream can inflate to (about 1032 times its length).
PictureBlob readPictureBlob(MovieFile& file, std::vector<uint8_t>& memory, size_t* produced = nullptr);

// Writes a picture blob of the packed bitmap, compressed at the level.
void appendPictureBlob(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int level = 9);

} // namespace zp
