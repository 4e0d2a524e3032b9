#pragma once
// CInteractiveCaption (type 12): a rectangle of the movie that asks for an action. When a pass of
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
// has-sound flag and, when set, the hint sound in the form the layer's m_bLinkedSounds selects:
// - linked: a counted file name; the sound is the file of that name in the movie file's folder;
// - packed: a counted name, the packed flag and, when set, raw size, packed size and a zlib stream
//   of the whole WAV file, unpacked into a file of the temporary folder.
// Names read from a movie are reduced to plain file names before they are joined to a folder, and
// only a regular file is handed to the sound set (which reads it as a WAV file).
#include "captions/caption.h"

#include <QString>

namespace zp {

class CInteractiveCaption : public CCaption {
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
    // The cursor code reported over the area is m_nCursor + this.
    static constexpr int32_t kCursorCodeBase = 11;

    // Line width 2, as the outline captions. The hit test is the base one: m_rect's pixels or one
    // of the eight handle squares.
    CInteractiveCaption();
    explicit CInteractiveCaption(const RectL& rect);

    // With the interactive flag: arms the area (no device context needed, nothing drawn). Without
    // it: the tinted box.
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The current layout, the hint sound in the layer's form (a packed sound read from
    // m_strSoundPath).
    void Save(std::vector<uint8_t>& file) override;
    int Load(MovieFile& file, const uint8_t* record) override;
    int LoadCompat(MovieFile& file, const uint8_t* record) override;
    // The tinted box: white bounds, m_rect filled green-blue with a blue frame, a dark grey mask,
    // the label "Drag", "Drop" or nothing in the context's default font.
    void Render(gdi::DeviceContext& imageDC, gdi::DeviceContext& maskDC) override;

    bool IsDragSource() const { return m_dwTrigger == kDragSource; }
    bool IsDropTarget() const { return m_dwTrigger == kDropTarget; }
    // The hint sound arming plays: the area's own, or a drop target's partner's; empty when there
    // is none to play.
    QString HintSoundPath() const;
    // The sound file of this area, when it has one to play.
    QString PlayableSoundPath() const;

    CInteractiveCaption* m_pPartner = nullptr; // not owned; captions of the same layer
    int32_t m_bDragStarted = 0;
    uint32_t m_dwTrigger = kDefaultTrigger;
    int32_t m_nModifiers = 0;
    uint16_t m_wKey = 0;
    QByteArray m_strLabel = "Empty";
    int32_t m_nCursor = 0;
    int32_t m_bSoundPacked = 0;
    int32_t m_bHasSound = 0;
    int32_t m_nSoundVolume = 0;
    QString m_strSoundPath;
    QString m_strSoundName;
    int32_t m_nPartnerId = 0; // the partner's id as stored (written again by Save)
    // m_strSoundPath names a file to play: a linked file found when loading, or the file this
    // caption unpacked its sound into.
    bool m_bSoundReady = false;

private:
    // Steps shared by both loads: modifiers, trigger, cursor, key, partner, label, has sound.
    void ReadOwnFields(MovieFile& file);
    // The folder of the movie's file; empty when the layer has no host.
    QString MovieFolder() const;
};

} // namespace zp
