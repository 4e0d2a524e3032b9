#pragma once
// GSM 06.10 compressed sound blocks of a movie, decoded with libgsm into 16-bit PCM WAV files.
//
// A block holds a WAV header (scanned for its "fmt " and "data" tags), the format and size of the
// decoded sound, an unused u32, the byte count of the frames and the 33-byte frames themselves.
#include "platform/wave_output_file.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zp {

class MovieFile;

// What the header of a GSM block says about the decoded sound.
struct GsmWaveHeader {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0; // bytes of decoded samples
};

// Reads the RIFF header, the format and the data size of a GSM block from the file's position.
// On failure the file stays where the reading stopped.
std::optional<GsmWaveHeader> readWaveHeader(MovieFile& source);
// Writes the canonical 44-byte header of a PCM WAV file; does nothing (and succeeds) without output.
bool writeWaveHeader(WaveOutputFile* output, uint32_t samplesPerSec, uint16_t bitsPerSample,
                     uint16_t channels, uint32_t dataSize);
// Consumes one GSM block from the file's position. With an output, the decoded WAV file is written
// to it (exactly dataSize bytes of samples when the frames cover that much) and the output is
// closed; without one the block is only read over, by the same number of bytes. False when the
// block is damaged or cut, a write failed, or the output given is not open (the block is then
// consumed as without output). A block refused for its header is left where the reading stopped.
bool convertGsmBlock(WaveOutputFile* output, MovieFile& source);
// The same into a new file at the path (none when the path is empty). When the file cannot be
// created the block is consumed without output and the result is false.
bool convertGsmBlock(const QString& outputPath, MovieFile& source);

} // namespace zp
