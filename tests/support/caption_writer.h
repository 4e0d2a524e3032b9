#pragma once
// Writes caption sections in every layout the player reads, with entries of the kinds 0 to 12 (and
// raw entries for anything else), with or without the images block. Texts are given as Unicode
// and written in code page 949; every stored value can be overridden to write damaged sections.
#include "captions/caption_geometry.h"
#include "tools/writer/movie_writer.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace zp::writer {

// The section layouts, in the order of the readers' chain.
enum class CaptionLayout { Load, LoadFromLinkFlag, LoadFromImageFlag, LoadFromCount, LoadOldest };
// The layout the player reads for a movie of the format version.
CaptionLayout captionLayoutFor(double version);

struct LogFont {
    int32_t height = -12, width = 0, escapement = 0, orientation = 0, weight = 400;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 129, outPrecision = 0, clipPrecision = 0,
            quality = 0, pitchAndFamily = 0;
    QString faceName = QString::fromUtf8("굴림");
};
// The 60 bytes of a LOGFONTA.
Bytes logFontBytes(const LogFont& f);

// The common record of an entry (180 bytes, or the first 160 in the oldest layout).
struct CaptionCommon {
    int32_t type = 0;
    int32_t depthCorner = 0;
    RectL rect{100, 100, 300, 200};
    RectL rectText;
    RectL rectBounds{100, 100, 300, 200};
    int32_t depthX = 20, depthY = -20, depth = 0;
    uint32_t reserved68 = 0; // any value: readers ignore it
    int32_t lineWidth = 2;
    uint32_t fill = 0xFFFFFF, line = 0, text = 0;
    LogFont font;
    int32_t startFrame = 0, frameCount = 1, id = 0;
    int32_t shadowCorner = 1, shadowX = 10, shadowY = 10, shadow = 0;
    uint32_t shadowColor = 0x464646;
};
Bytes captionRecord(const CaptionCommon& c, bool shortRecord = false);

// Own fields of the kinds.
struct ArrowFields { // type 2, 44 bytes
    int32_t style = 1;
    std::array<PointL, 3> head{};
    PointL start, end;
};
struct PointerFields { // types 7 and 9, 36 bytes
    int32_t param = 5;
    PointL anchor, tip, base1, base2;
};
struct CornerFields { // type 4, 8 bytes
    SizeL corner{50, 50};
};
struct RoundPointerFields { // type 8, 44 bytes; the corner size stands between tip and base corners
    int32_t param = 5;
    PointL anchor, tip;
    SizeL corner{50, 50};
    PointL base1, base2;
};
struct TitledFields { // type 6: 56 bytes and the title, then the 64-byte title style block
    SizeL divider;
    RectL body, title, titleText;
    QString titleString;
    std::optional<int32_t> titleCount; // the stored count (overrides the title's length)
    uint32_t titleColor = 0xFFFFFF;
    LogFont titleFont;
};
// One picture (of an images block or an image caption): the packed bitmap, compressed when written.
struct Picture {
    Bytes packed;
    std::optional<uint32_t> statedSize;       // the stored uncompressed size (overrides packed.size())
    std::optional<Bytes> stream;              // the stored zlib stream as is
    std::optional<uint32_t> statedStreamSize; // the stored stream length (overrides the stream's)
};
Picture pictureOf(const QImage& image, int bitCount);
// u32 size, u32 stream length, the zlib stream.
Bytes pictureBytes(const Picture& p);

struct ImageFields {  // type 10
    int32_t kind = 1; // 0 icon, 1 bitmap, anything else: nothing follows
    // Icon: the 20-byte header (flag, hotspot, two handle slots) and the mask and colour pictures.
    int32_t iconFlag = 1;
    uint32_t hotspotX = 0, hotspotY = 0;
    uint32_t handleSlots = 0xDEADBEEF; // stored values mean nothing
    Picture iconMask, iconColor;
    // Bitmap.
    Picture bitmap;
    int32_t hasMask = 0;
    Picture mask;
    int32_t originalSize = 0;
    int32_t imageTag = -1;
    SizeL size;
};

// A packed sound: u32 raw size, u32 packed size and the zlib stream of the WAV file.
struct PackedSound {
    Bytes wav;
    std::optional<uint32_t> rawSize, packedSize; // the stored sizes (override the real ones)
    std::optional<Bytes> stream;                 // the stored stream as is
};
Bytes packedSoundBytes(const PackedSound& s);

struct SoundFields {                  // type 11, directly after the record
    uint32_t marker = 0xFFFFFFFF;     // the current layout
    QString name;                     // the other layouts: the counted name
    std::optional<int32_t> nameCount; // the stored count (overrides the name's length)
    int32_t packed = 1;
    PackedSound sound; // written when packed is not 0
};

struct InteractiveFields { // type 12
    int32_t modifiers = 0;
    uint32_t trigger = 0x100030;
    int32_t cursor = 0;
    uint16_t key = 0;
    int32_t partnerId = 0; // written when the trigger is 0x200020 or 0x100010
    QString label = "Empty";
    std::optional<int32_t> labelCount;
    int32_t hasSound = 0;
    // The hint sound, in the form of the section's linked-sounds flag: linked, the counted name;
    // packed, the counted name, the packed flag and the packed sound.
    QString soundName;
    std::optional<int32_t> soundNameCount;
    int32_t packed = 1;
    PackedSound sound;
};

using KindFields = std::variant<std::monostate, ArrowFields, PointerFields, CornerFields, RoundPointerFields,
                                TitledFields, ImageFields, SoundFields, InteractiveFields>;
// The own fields as the layout stores them (linkedSounds: the section's flag as the reader has it).
Bytes kindFieldBytes(const KindFields& fields, CaptionLayout layout = CaptionLayout::Load,
                     bool linkedSounds = true);

struct ImagesBlock {
    uint32_t present = 1; // 0 writes four bytes and nothing else
    Picture image, mask;
};
Bytes imagesBlockBytes(const ImagesBlock& block);

struct CaptionEntry {
    CaptionCommon common;
    QString text;
    std::optional<Bytes> textBytes;   // the stored text as is (overrides text)
    std::optional<int32_t> textCount; // the stored count (overrides the text's length)
    KindFields fields;
    std::optional<Bytes> rawFields;    // written instead of fields
    std::optional<ImagesBlock> images; // written when the section has the images flag; default present 0
};

// An entry of the kind on the rectangle with the fields a caption constructed on it has (kinds 10 to
// 12: a bitmap caption without picture, a sound caption without sound, a default interactive area).
CaptionEntry captionEntryOf(int32_t type, const RectL& rect, int32_t id = 0, int32_t startFrame = 0,
                            int32_t frameCount = 1);

struct CaptionSection {
    CaptionLayout layout = CaptionLayout::Load;
    int32_t linkedSounds = 1;
    int32_t imagesFlag = 0;
    std::optional<int32_t> count; // the stored count (overrides entries.size())
    int32_t effectCounter = 0;
    std::vector<CaptionEntry> entries;
};

// One entry as the layout stores it (the images block only when imagesFlag is set and the layout
// is not the oldest one); linkedSounds is the flag the reader has when it reads the entry.
Bytes captionEntryBytes(const CaptionEntry& entry, CaptionLayout layout, bool imagesFlag,
                        bool linkedSounds = true);
Bytes captionSection(const CaptionSection& section);

} // namespace zp::writer
