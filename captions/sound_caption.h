#pragma once
// SoundCaption (type 11): a sound played once, on the caption-sound slot of the sound set, when a
// pass plays the caption's first frame. It paints nothing. The movie carries the WAV file packed
// behind the record; loading unpacks it into a file of the temporary folder.
//
// Its entry has no text: the own fields follow the record directly, and of the record only type,
// m_rect, start frame, frame count and id are read.
// - current layout (Load): a marker (any value), the packed flag and, when set, raw size, packed
//   size and the zlib stream; the file is named after the unique-name service and the movie's file
//   (zprXXXX_<movie>.tmp);
// - intermediate layouts (loadCompat): a counted name instead of the marker; a name of at least one
//   byte names the file (in the temporary folder), none the unique name;
// - oldest layout (loadShort): a counted name, which names the file.
// Sizes that cannot be this caption's are stepped back over in the current and intermediate
// layouts: a packed size of 0, or a stream that does not inflate, puts the file position back at
// the two sizes, which are then read as the next part of the section. In the oldest layout a
// stream that does not inflate ends the program ("Zlib Uncompression Error").
//
// The caption plays only the sound it unpacked itself: a file of the temporary folder that it did
// not write (a caption without packed sound, an unpacking that failed) is never handed to the
// sound set.
#include "captions/caption.h"

#include <QString>

namespace zp {

class SoundCaption : public Caption {
public:
    SoundCaption();
    explicit SoundCaption(const RectL& rect);

    // Sound captions render nothing.
    void freeBitmaps() override {}
    // Adopts stored images like every caption; with the trigger flag plays the sound.
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The current layout: a record holding only type, m_rect, start frame, frame count and id, the
    // marker 0xFFFFFFFF, packed 1 and the file at m_soundPath compressed at level 9 (packed 0
    // when it cannot be read).
    void save(std::vector<uint8_t>& file) override;
    // 1 when the sound is in its file (or none is packed), 0 when it could not be unpacked.
    int loadShort(MovieFile& file, const uint8_t* record) override;
    int load(MovieFile& file, const uint8_t* record) override;
    int loadCompat(MovieFile& file, const uint8_t* record) override;

    int32_t m_soundPacked = 0;
    QString m_soundPath;
    QString m_soundName;
    int32_t m_reserved = 0;
    // The sound was unpacked into m_soundPath by this caption.
    bool m_soundReady = false;

private:
    void copyFields(const uint8_t* record);
    // Names the file after the unique-name service and the movie's file.
    void nameUniqueFile();
    // Names the file after the stored name.
    void nameStoredFile(const QByteArray& name);
    // The unpacking of the current and intermediate layouts.
    int unpack(MovieFile& file);
};

} // namespace zp
