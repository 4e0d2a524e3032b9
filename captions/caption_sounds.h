#pragma once
// The sound files of sound and interactive captions: their names in the temporary folder, their
// creation and the unpacking of the packed sounds a movie carries.
//
// Every file is created exclusively (never through a symlink, never over a file that exists), so a
// file that is not ours is never truncated. A file the same layer made before (two captions of one
// movie that store the same name) is made anew. Every file a caption creates is listed in the
// layer's m_tempFiles and deleted with the layer.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace zp {

class CaptionLayer;
class MovieFile;

// The name of a packed sound after the unique-name service: the service makes the empty file
// <temp>/zprXXXX.tmp (listed with the layer's files), and the sound's file is that name without
// its extension, "_", the movie file's name without folder and extension, and ".tmp". Empty when
// the temporary folder cannot be determined or gives no unique name.
QString uniqueSoundPath(CaptionLayer* layer, const QString& moviePath);
// The temporary folder, "/" and the stored name reduced to a plain file name; empty when nothing is
// left of the name or the temporary folder cannot be determined.
QString storedSoundPath(const QString& storedName);
// A stored name (code page 949 bytes) as a file name.
QString soundFileName(const QByteArray& stored);
// Whether the path names a regular file now: the only kind of file handed to the sound set.
bool isPlayableFile(const QString& path);

enum class SoundUnpack {
    Ok,           // the sound is in the file
    CannotCreate, // the file could not be created; the sizes and the packed bytes were read over
    EmptyPacked,  // a packed size of 0 (stepped back over the sizes when the rules say so)
    Damaged,      // the packed bytes do not inflate (within the file, to at most the raw size)
    WriteFailed,  // the file could not be written
};

struct SoundUnpackRules {
    // A packed size of 0 is not inflated: the file position goes back to the two sizes.
    bool zeroStepsBack = false;
    // After a stream that does not inflate the file position goes back to the two sizes.
    bool failureStepsBack = false;
    // The output may be as large as the packed size when that is larger than the raw size.
    bool packedSizeLimit = false;
};

// Creates the file at path and unpacks the block at the file's position into it: u32 raw size,
// u32 packed size and a zlib stream of the whole sound file. The stream is inflated piece by piece
// straight into the file; neither size decides an allocation. A file that was created but does not
// hold the sound is left empty.
SoundUnpack unpackSound(MovieFile& file, CaptionLayer* layer, const QString& path,
                        const SoundUnpackRules& rules);

// Unpacks as the older layouts do, with no step back: a file that cannot be created or written is
// reported ("Fail to Create Temporary File", once per reading) and the caption stays silent; packed bytes
// that do not inflate, or a packed size of 0, end the program ("Zlib Uncompression Error"). True when the
// sound is in the file.
bool unpackSoundOrEnd(MovieFile& file, CaptionLayer* layer, const QString& path);

// The error box of the sound and interactive captions: caption "Zephra", error icon; shown once
// per reading of the layer's section (layer may be null: always shown).
void showCaptionError(CaptionLayer* layer, const QString& text);
// n bytes when n > 0 (never more than the file still holds).
QByteArray readCounted(MovieFile& file, int32_t n);

} // namespace zp
