#pragma once
// InteractiveCaption (type 12): a rectangle of the movie that asks for an action. When a pass of
// an interactive movie reaches the caption's first frame it halts there; a correct action (a click,
// double click or right click on the area with the required modifier keys, a key, or a drag from a
// source area onto its drop target) continues at the first frame after the caption's range, a
// wrong one replays the area's hint sound. In interactive mode the area is invisible; without it
// the area is drawn as a translucent tinted box labelled "Drag" or "Drop".
//
// The layer routes the movie window's events to these areas (CaptionLayer::Route...); halting,
// continuing and the hint sound go through the layer's host (caption_host.h).
//
// Own fields, after the record and the text: modifiers, trigger, cursor (4 bytes each), key (2),
// the partner's id (only for a drag source or a drop target), the label (count and bytes), the
// has-sound flag and, when set, the hint sound in the form the layer's m_linkedSounds selects:
// - linked: a counted file name; the sound is the file of that name in the movie file's folder;
// - packed: a counted name, the packed flag and, when set, raw size, packed size and a zlib stream
//   of the whole WAV file, unpacked into a file of the temporary folder.
// Names read from a movie are reduced to plain file names before they are joined to a folder, and
// only a regular file is handed to the sound set (which reads it as a WAV file).
#include "captions/caption.h"

#include <QString>

namespace zp {

class InteractiveCaption : public Caption {
public:
    // Listening bits (the area reacts to the event) and completing bits (the event can finish it).
    static constexpr uint32_t kRButtonUp = 0x2, kRButtonDown = 0x4, kLButtonDblClk = 0x8, kLButtonUp = 0x10,
                              kLButtonDown = 0x20;
    static constexpr uint32_t kCompletesRButtonUp = 0x20000, kCompletesRButtonDown = 0x40000,
                              kCompletesLButtonDblClk = 0x80000, kCompletesLButtonUp = 0x100000,
                              kCompletesLButtonDown = 0x200000;
    static constexpr uint32_t kDefaultTrigger = 0x100030;
    static constexpr uint32_t kDragSource = 0x200020;
    static constexpr uint32_t kDropTarget = 0x100010;
    // The cursor code reported over the area is m_cursorBase + this.
    static constexpr int32_t kCursorCodeBase = 11;

    // Line width 2, as the outline captions. The hit test is the base one: m_rect's pixels or one
    // of the eight handle squares.
    InteractiveCaption();
    explicit InteractiveCaption(const RectL& rect);

    // With the interactive flag: arms the area (no device context needed, nothing drawn). Without
    // it: the tinted box.
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The current layout, the hint sound in the layer's form (a packed sound read from
    // m_soundPath).
    void save(std::vector<uint8_t>& file) override;
    int load(MovieFile& file, const uint8_t* record) override;
    int loadCompat(MovieFile& file, const uint8_t* record) override;
    // The tinted box: white bounds, m_rect filled green-blue with a blue frame, a dark grey mask,
    // the label "Drag", "Drop" or nothing in the context's default font.
    void render(gdi::DeviceContext& imageDC, gdi::DeviceContext& maskDC) override;

    bool isDragSource() const { return m_trigger == kDragSource; }
    bool isDropTarget() const { return m_trigger == kDropTarget; }
    // The hint sound arming plays: the area's own, or a drop target's partner's; empty when there
    // is none to play.
    QString hintSoundPath() const;
    // The sound file of this area, when it has one to play.
    QString playableSoundPath() const;

    InteractiveCaption* m_partner = nullptr; // not owned; captions of the same layer
    int32_t m_dragStarted = 0;
    uint32_t m_trigger = kDefaultTrigger;
    int32_t m_modifiers = 0;
    uint16_t m_key = 0;
    QByteArray m_label = "Empty";
    int32_t m_cursorBase = 0;
    int32_t m_soundPacked = 0;
    int32_t m_hasSound = 0;
    int32_t m_soundVolume = 0;
    QString m_soundPath;
    QString m_soundName;
    int32_t m_partnerId = 0; // the partner's id as stored (written again by Save)
    // m_soundPath names a file to play: a linked file found when loading, or the file this
    // caption unpacked its sound into.
    bool m_soundReady = false;

private:
    // Steps shared by both loads: modifiers, trigger, cursor, key, partner, label, has sound.
    void readOwnFields(MovieFile& file);
    // The folder of the movie's file; empty when the layer has no host.
    QString movieFolder() const;
};

} // namespace zp
