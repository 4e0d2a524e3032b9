#pragma once
// The ordered list of a movie's captions: reading the caption section in the layout of the movie's
// format version, the stored images, the per-frame caption schedule, and the temporary files that
// captions and earlier runs leave behind.
//
// Reading a section that cannot be read to its end. Everything is read through the bounded movie
// file, so counts and lengths never allocate or loop beyond what the file still holds; reading
// stops at the first entry that cannot be read, keeps the captions read before it, and
// lastSectionStop() tells why:
// - EndOfFile: the file ended inside the section. An entry whose 180 (160) record bytes are not
//   all there is dropped; an entry whose record is complete but whose text, own fields or images
//   are cut is kept with what could be read (zeros for the rest, stored images not attached). The
//   file is left at the end of its readable range.
// - UnknownKind: a type above 12 or below 0, or type 12 in the oldest layout, whose own fields
//   have no defined length, so the end of the section cannot be found. The file is put back at
//   the start of that entry: the readers of the sound section and the frame track go on from the
//   last place known to be a boundary, which is where they begin when the section's count
//   overstated its entries. Nothing that follows is skipped or guessed at.
// Complete units whose length is known are always consumed whole: a stored picture that cannot
// be used is read past and dropped, and reading goes on. (Sound captions step back over sizes that
// cannot be theirs, as their layouts prescribe; see sound_caption.h.)
// The loaders return false in these cases. The clean-ups that follow the entries run either way.
//
// Interactive movies. The movie window's mouse and key messages reach the interactive captions
// through the Route operations (interactive_caption.cpp); they act only while an interactive
// caption is armed (m_interactiveActive) and no Play has been posted since (m_playPosted).
#include "captions/caption.h"
#include "captions/caption_host.h"
#include "captions/caption_schedule.h"
#include "captions/picture_blob.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {

class MovieFile;
class InteractiveCaption;

enum class SectionStop { None, EndOfFile, UnknownKind };

// The modifier keys of interactive captions: the bit set an area requires, and the bit set of the
// event being routed.
enum : uint32_t { kModifierAlt = 1, kModifierCtrl = 2, kModifierShift = 4 };

class CaptionLayer {
public:
    // No schedule holds more caption ids than this over all frames; captions beyond it are left
    // out of the schedule (a movie would need hundreds of captions spanning hours to reach it).
    static constexpr uint64_t kMaxScheduleIds = uint64_t(1) << 25;
    // No stored picture inflates to more than this (a bitmap of the drawing layer's largest size
    // at 32 bits, with header and colour table), and the layer holds at most kStoredImageBudget
    // bytes of them; pictures beyond are not attached and their captions render themselves.
    static constexpr uint64_t kMaxStoredPictureBytes = kMaxPictureBytes;
    static constexpr uint64_t kStoredImageBudget = uint64_t(1) << 30;
    // The rendered images, masks and scaled copies that the captions hold together stay within
    // this; a caption whose pictures would go beyond it shows nothing until its cache is freed.
    static constexpr uint64_t kRenderedImageBudget = uint64_t(1) << 30;

    CaptionLayer();
    ~CaptionLayer();
    CaptionLayer(const CaptionLayer&) = delete;
    CaptionLayer& operator=(const CaptionLayer&) = delete;

    // Appends the section in the current layout (playback never writes one).
    void save(std::vector<uint8_t>& file);
    // The five layouts, each reading from the file's position (see above for what is left when
    // the section cannot be read to its end). true when every entry was read.
    // 3.0: linked-sounds flag, images flag, count, effect counter, entries; then the stale
    // temporary files are removed.
    bool load(MovieFile& file);
    // Below 3.0 and not named below: the linked-sounds flag, then loadFromImageFlag; then the stale
    // temporary files are removed.
    bool loadFromLinkFlag(MovieFile& file);
    // 1.25 to 1.7: the images flag, then loadFromCount.
    bool loadFromImageFlag(MovieFile& file);
    // 0.95 to 1.2: count, effect counter, entries read with loadCompat.
    bool loadFromCount(MovieFile& file);
    // Below 0.95: count, effect counter, entries of 160-byte records read with loadShort, never
    // an images block.
    bool loadOldest(MovieFile& file);

    // Destroys the captions, resets the images flag and the current frame, deletes the effect
    // files of the temporary folder that exist (zpmeffect0 .. zpmeffect<m_effectCount - 1>, not
    // while the family's running marker exists) and empties the image-handle list.
    void clear();
    // The first caption in list order with the id, or null.
    Caption* findById(int32_t id) const;
    // Draw of findById(id) with the arguments, after which the caption is not dirty.
    void drawById(gdi::DeviceContext* dc, int32_t id, const RectL* destination, bool interactive,
                  bool trigger);
    // Whether an interactive caption (type 12) is in the list.
    bool hasInteractive() const;
    // Builds the schedule of frameCount frames: the ids to draw, the ids that end, and the trigger
    // of a sound caption's first frame (only when soundTriggers is set).
    void buildSchedule(int64_t frameCount, bool soundTriggers);
    const CaptionSchedule& schedule() const { return m_schedule; }
    // For tests and benchmarks that schedule captions by hand.
    CaptionSchedule& schedule() { return m_schedule; }
    // Releases the rendered images of every caption whose range ended before the current frame
    // (m_startFrame + m_frameCount < currentFrame); called once the player thread has ended.
    void freeFinishedCaptions(int32_t currentFrame);
    // The captions a repaint of frame n draws, in list order: those due on n, without the
    // interactive ones in an interactive movie.
    std::vector<Caption*> repaintCaptions(int64_t frame, bool interactive) const;

    // Bytes of the rendered pictures the captions hold now, as they report them (O(1)).
    uint64_t renderedImageBytes() const { return m_renderedBytes; }
    // Captions report every change of what they hold.
    void changeRenderedBytes(int64_t delta);

    SectionStop lastSectionStop() const { return m_sectionStop; }
    uint64_t storedImageBytes() const { return m_storedImageBytes; }
    // Counts pictures that captions keep of their own (image captions) against the budget of the
    // stored images; false (nothing counted) when they would go beyond it.
    bool chargeStoredBytes(uint64_t bytes);

    // The playback side the sound and interactive captions call; none until installed.
    void setHost(std::unique_ptr<CaptionHost> host) { m_host = std::move(host); }
    CaptionHost* host() const { return m_host.get(); }

    // Event routing for interactive captions (interactive_caption.cpp). Points are movie
    // coordinates; modifiers is the bit set of the event (kModifierAlt, kModifierCtrl,
    // kModifierShift). Each does nothing unless an interactive caption is armed.
    void routeMouseMove(PointL p, uint32_t modifiers);
    void routeLButtonDown(PointL p, uint32_t modifiers);
    void routeLButtonUp(PointL p, uint32_t modifiers);
    void routeLButtonDblClk(PointL p, uint32_t modifiers);
    void routeRButtonDown(PointL p, uint32_t modifiers);
    void routeRButtonUp(PointL p, uint32_t modifiers);
    void routeKeyDown(uint32_t key, uint32_t modifiers);
    // Before a still frame is rendered: reminds (arms) the interactive caption due on the current
    // frame; true when there is one.
    bool prepareInteractive();
    // Searching from the last caption to the first: the first interactive caption due on the
    // frame; the first due on the current frame whose hitTestRect holds the one-pixel probe at p.
    InteractiveCaption* dueInteractive(int32_t frame) const;
    InteractiveCaption* interactiveAt(PointL p) const;
    // c is an interactive caption whose m_modifiers equals the event's modifiers exactly.
    bool modifiersMatch(const Caption* c, uint32_t modifiers) const;
    // Draws (arms) the caption again with the trigger: its hint sound plays, the movie halts.
    void remind(InteractiveCaption* c);
    // Stops the effect sounds and continues at the frame after the caption's range.
    void complete(InteractiveCaption* c);

    // The temporary folder followed by "zpm_undo.tmp", set when a layer is constructed.
    static QString undoTempPath();
    // The image-handle list: pictures that image captions hand over when they are destroyed;
    // Clear destroys them.
    struct ImageHandle {
        bool icon = false;
        QImage picture;
    };
    static void handOverImage(ImageHandle handle);
    static size_t imageHandleCount();

    std::vector<std::unique_ptr<Caption>> m_captions;
    RectL m_movieArea;
    int32_t m_linkedSounds = 1;
    int32_t m_hasImages = 0;
    int32_t m_interactiveActive = 0;
    int32_t m_currentFrame = 0;
    int32_t m_effectCount = 0;
    QStringList m_tempFiles;
    // The captions' messages shown while the section is read: a message is shown once per reading,
    // however many captions meet the same failure (a full temporary folder, a damaged series).
    QSet<QString> m_shownLoadMessages;
    bool firstShowingThisLoad(const QString& text) {
        if (m_shownLoadMessages.contains(text)) return false;
        m_shownLoadMessages.insert(text);
        return true;
    }
    // The cursor code of the interactive caption under the mouse, as routeMouseMove last found it
    // (m_cursorBase + 11, or 0 over no area).
    int32_t m_cursorCode = 0;
    // A correct action has posted Play and the pass has not yet armed another caption: later
    // events (the rest of a double click, a second matching key) are not routed, so that Play is
    // posted once.
    int32_t m_playPosted = 0;

private:
    enum class EntryLoad { Current, Compat, Short };
    bool loadEntries(MovieFile& file, EntryLoad how);
    void readImagesBlock(MovieFile& file, Caption& caption);
    // jumpAndPlay, once until the next caption is armed.
    void postPlay(int64_t frame);

    SectionStop m_sectionStop = SectionStop::None;
    uint64_t m_storedImageBytes = 0;
    uint64_t m_renderedBytes = 0;
    std::unique_ptr<CaptionHost> m_host;
    CaptionSchedule m_schedule;
};

// The caption of a kind (0 to 12), constructed on the rectangle; null for numbers that name no
// kind.
std::unique_ptr<Caption> createCaptionOfType(int32_t type, const RectL& rect);

} // namespace zp
