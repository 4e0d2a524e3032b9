/*
 * Keeps the areas that halt a movie until the viewer clicks, drags or presses a key, and routes
 * the input to them. Drawing an area with the interactive flag arms it: the host halts,
 * m_interactiveActive goes to 1 and m_playPosted to 0, and only in that state do the route methods
 * act. Fitting input ends in postPlay, which sends the host to the area's end frame and shuts out
 * further input until the next arming; wrong input may go to remind, which arms again with the
 * hint sound. Two drag areas are tied through m_partner, and the running drag is marked on the
 * partner of the source.
 */
#include "captions/interactive_caption.h"

#include "captions/caption_drawing.h"
#include "captions/caption_layer.h"
#include "captions/caption_sounds.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/region.h"
#include "platform/gdi/text.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/shell.h"
#include "platform/tempfiles.h"
#include "platform/ui_sink.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <climits>
#include <zlib.h>

namespace zp {

namespace {

constexpr ColorRef kBoxFill = 0x64FF00;  // red 0, green 255, blue 100
constexpr ColorRef kBoxFrame = 0xFF0000; // pure blue
constexpr ColorRef kBoxMask = 0x323232;

// A 32-bit little-endian length, then the bytes: "abc" becomes 03 00 00 00 61 62 63.
void appendCounted(std::vector<uint8_t>& out, const QByteArray& bytes) {
    appendLe32(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

QString applicationTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QString("Zephra") : name;
}

// folder + "/" + name; the name alone for a movie file named without a folder (it lies in the
// working folder).
QString inFolder(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return withTrailingSlash(folder) + name;
}

// Clamped because a plain cast would wrap: 2147483648 becomes 2147483647 and not a negative frame.
int32_t saturatedFrame(int64_t frame) {
    return int32_t(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

} // namespace

InteractiveCaption::InteractiveCaption() {
    m_lineWidth = 2;
}

InteractiveCaption::InteractiveCaption(const RectL& rect) : Caption(rect) {
    m_lineWidth = 2;
}

// m_soundReady tells that loading found or unpacked the file; the file is tested again here
// because it can disappear in the meantime.
QString InteractiveCaption::playableSoundPath() const {
    return m_soundReady && isPlayableFile(m_soundPath) ? m_soundPath : QString();
}

// A drop target plays the sound of its partner, and its own only when it has none. The partner is
// asked for its playable path and not its hint path, so two linked drop targets cannot call each
// other without end.
QString InteractiveCaption::hintSoundPath() const {
    if (isDropTarget() && m_partner) return m_partner->playableSoundPath();
    return playableSoundPath();
}

// Empty without a layer or host, in which case inFolder leaves the sound's name on its own.
QString InteractiveCaption::movieFolder() const {
    CaptionHost* host = m_layer ? m_layer->host() : nullptr;
    return host ? programDirectoryOf(host->moviePath()) : QString();
}

// Arming: the stored images adopted (nothing is drawn), the drag flags cleared, the hint sound
// played when the trigger is set, the movie halted and the layer's routing switched on. The
// engine arms an area only on the frame where its pass halts; Remind and prepareInteractive arm it
// on the halted frame.
void InteractiveCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive,
                              bool trigger) {
    if (!interactive) {
        drawRendered(dc, destination);
        return;
    }
    adoptStoredImages();
    accountBitmaps();
    m_dragStarted = 0;
    // The drag mark sits on the partner of the pressed source, and either of the two may be the
    // one being armed, so both are cleared.
    if (m_partner) m_partner->m_dragStarted = 0;
    CaptionHost* host = m_layer ? m_layer->host() : nullptr;
    if (trigger && host) {
        const QString path = hintSoundPath();
        // The volume is this area's own even when the sound is its partner's.
        if (!path.isEmpty()) host->playCaptionSound(path, m_soundVolume);
    }
    if (host) host->haltForInteraction();
    if (m_layer) {
        m_layer->m_interactiveActive = 1;
        // Left at 1 from an earlier Play, this would make the route methods return at once and the
        // movie could not be continued from this halt.
        m_layer->m_playPosted = 0;
    }
}

void InteractiveCaption::render(gdi::DeviceContext& imageDC, gdi::DeviceContext& maskDC) {
    const RectL B = m_bounds;
    const QRect window = windowClip(inflatedRect(B, 2, 2));
    for (gdi::DeviceContext* dc : {&imageDC, &maskDC}) {
        // The rectangle is outlined with the pen and filled with the brush, so both are white to
        // leave the bounds evenly white in image and mask.
        const gdi::Pen oldPen = dc->selectPen({gdi::PS_SOLID, 1, gdi::RGB(255, 255, 255)});
        const gdi::Brush oldBrush = dc->selectBrush(gdi::Brush::solid(gdi::RGB(255, 255, 255)));
        gdi::rectangle(*dc, B.left, B.top, B.right, B.bottom);
        dc->selectBrush(oldBrush);
        dc->selectPen(oldPen);
    }
    const RectL R = m_rect;
    const QRegion area = gdi::createRectRgn(R.left, R.top, R.right, R.bottom, window);
    // The visible box follows m_rect, while the mask below is filled over the whole of m_bounds
    // with an even grey of 50 in each channel.
    gdi::fillRgn(imageDC, area, gdi::Brush::solid(kBoxFill));
    gdi::frameRgn(imageDC, area, gdi::Brush::solid(kBoxFrame), 1, 1);
    gdi::fillRgn(maskDC, gdi::createRectRgn(B.left, B.top, B.right, B.bottom, window),
                 gdi::Brush::solid(kBoxMask));
    // A text that came with the record is replaced here, so saving after a render writes Drag,
    // Drop or nothing. An area that is both source and target counts as a source.
    m_text = isDragSource() ? QByteArray("Drag") : isDropTarget() ? QByteArray("Drop") : QByteArray();
    // The context's own font and text colour: no font of the caption is selected.
    DeviceTextMeasure measure(imageDC);
    QRect r = drawingRect(normalizedRect(getTextRect(measure)));
    const int oldMode = imageDC.setBkMode(gdi::TRANSPARENT);
    gdi::drawText(imageDC, textBytes(m_text), r, DT_CENTER);
    imageDC.setBkMode(oldMode);
}

// Both loaders share this part, whose order is that of save. It stops after the sound flag, since
// the layout of what follows differs between them.
void InteractiveCaption::readOwnFields(MovieFile& file) {
    m_modifiers = file.i32();
    m_trigger = file.u32();
    m_cursorBase = file.i32();
    m_key = file.u16();
    if (isDragSource() || isDropTarget()) {
        m_partnerId = file.i32();
        // The earlier of the two is in the list already: the link is made by the later one.
        Caption* c = m_layer ? m_layer->findById(m_partnerId) : nullptr;
        // An id that belongs to another kind of caption, or to this one, makes no link.
        // m_partnerId keeps the number, and save writes it back.
        if (auto* partner = dynamic_cast<InteractiveCaption*>(c); partner && partner != this) {
            m_partner = partner;
            partner->m_partner = this;
        }
    }
    m_label = readCounted(file, file.i32());
    m_dirty = 1;
    m_imageDC = m_maskDC = nullptr;
    m_hasSound = file.i32();
    // Until a loader finds or unpacks the file, playableSoundPath returns nothing.
    m_soundReady = false;
}

// The layer's m_linkedSounds decides how the sound is stored: linked, only a name follows and the
// file lies beside the movie; otherwise the compressed sound follows. A caption without a layer is
// read as linked.
int InteractiveCaption::load(MovieFile& file, const uint8_t* record) {
    Caption::load(file, record);
    readOwnFields(file);
    if (!m_hasSound) return 1;
    const bool linked = !m_layer || m_layer->m_linkedSounds != 0;
    if (linked) {
        const int32_t n = file.i32();
        // A count below 1 means there is no name, and the caption goes on without a sound.
        if (n < 1) {
            m_hasSound = 0;
            return 1;
        }
        m_soundName = soundFileName(readCounted(file, n));
        m_soundPath = inFolder(movieFolder(), plainFileName(m_soundName));
        // An empty name has to be ruled out separately, as the path would then be just the folder.
        m_soundReady = !plainFileName(m_soundName).isEmpty() && isPlayableFile(m_soundPath);
        if (!m_soundReady) {
            const QString text =
                QString::fromUtf8("다음 경로에 인터랙티브 사운드 파일이 없습니다.") + "\n" + m_soundPath;
            // With a layer the message appears only when firstShowingThisLoad allows this text;
            // without one it appears each time.
            if (!m_layer || m_layer->firstShowingThisLoad(text))
                showMessage(MessageOwner::Main, MB_OK | MB_ICONWARNING, applicationTitle(), text);
            // The caption now counts as one without sound, so a later save writes a zero flag and
            // drops the name.
            m_hasSound = 0;
        }
        return 1;
    }
    // The stored name of the packed form is not used by this layout.
    const int32_t n = file.i32();
    // The name still has to be passed over, or the packed flag would be read from its bytes.
    if (n > 0) file.skip(uint64_t(n));
    m_soundPacked = file.i32();
    const QString moviePath = m_layer && m_layer->host() ? m_layer->host()->moviePath() : QString();
    m_soundPath = uniqueSoundPath(m_layer, moviePath);
    // "/tmp/a.wav" gives "a.wav". Without a slash lastIndexOf returns -1, so the cut starts at 0
    // and keeps the whole path.
    m_soundName = m_soundPath.mid(m_soundPath.lastIndexOf('/') + 1);
    // m_hasSound stays set but m_soundReady is still false, so the area is silent.
    if (!m_soundPacked) return 1;
    SoundUnpackRules rules;
    rules.zeroStepsBack = true;
    // Only Ok makes the sound playable. A file that cannot be made or written leaves the area
    // silent and loading goes on, an empty packed sound clears m_hasSound, and damaged data ends
    // the program.
    switch (unpackSound(file, m_layer, m_soundPath, rules)) {
    case SoundUnpack::Ok: m_soundReady = true; break;
    case SoundUnpack::EmptyPacked: m_hasSound = 0; break;
    case SoundUnpack::CannotCreate:
    case SoundUnpack::WriteFailed: showCaptionError(m_layer, "Fail to Create Temporary File"); break;
    case SoundUnpack::Damaged:
        showCaptionError(m_layer, QString::fromUtf8("압축 해제 에러"));
        exitProgram(kFailureExitStatus);
        m_hasSound = 0;
        break;
    }
    return 1;
}

// Differs from load in two ways: the stored name is read and used in both layouts, and a missing
// linked file ends the program where load only warns.
int InteractiveCaption::loadCompat(MovieFile& file, const uint8_t* record) {
    Caption::load(file, record);
    readOwnFields(file);
    if (!m_hasSound) return 1;
    const bool linked = !m_layer || m_layer->m_linkedSounds != 0;
    m_soundName = soundFileName(readCounted(file, file.i32()));
    if (linked) {
        const QString name = plainFileName(m_soundName);
        m_soundPath = inFolder(movieFolder(), name);
        m_soundReady = !name.isEmpty() && isPlayableFile(m_soundPath);
        if (!m_soundReady) {
            showCaptionError(m_layer, "file not found - sound file");
            exitProgram(kFailureExitStatus);
            m_hasSound = 0;
        }
        return 1;
    }
    m_soundPacked = file.i32();
    // The file's path comes from the stored name, where load makes up a new unique one.
    m_soundPath = storedSoundPath(m_soundName);
    if (!m_soundPacked) {
        // No sound travels with the caption: nothing in the temporary folder is its file.
        m_soundPath.clear();
        return 1;
    }
    m_soundReady = unpackSoundOrEnd(file, m_layer, m_soundPath);
    return 1;
}

void InteractiveCaption::save(std::vector<uint8_t>& file) {
    const auto record = recordBytes();
    file.insert(file.end(), record.begin(), record.end());
    writeText(file, m_text);
    appendLe32(file, uint32_t(m_modifiers));
    appendLe32(file, m_trigger);
    appendLe32(file, uint32_t(m_cursorBase));
    // Low byte first, so 0x1234 is written as 34 12.
    file.push_back(uint8_t(m_key & 0xFF));
    file.push_back(uint8_t(m_key >> 8));
    if (isDragSource() || isDropTarget())
        appendLe32(file, uint32_t(m_partner ? m_partner->m_id : m_partnerId));
    appendCounted(file, m_label);
    appendLe32(file, uint32_t(m_hasSound));
    if (!m_hasSound) return;
    const QByteArray name = toCp949(m_soundName);
    appendCounted(file, name);
    // This must be the same test as in load: the caption's own data does not tell the layout, so
    // it reads back properly only under the same m_linkedSounds.
    const bool linked = !m_layer || m_layer->m_linkedSounds != 0;
    if (linked) return;
    QFile sound(m_soundPath);
    QByteArray wav;
    // A sound that cannot be opened is written as not packed, and the caption's data ends with
    // that zero flag.
    const bool packed = m_soundPacked && sound.open(QIODevice::ReadOnly);
    if (packed) wav = sound.readAll();
    appendLe32(file, packed ? 1 : 0);
    if (!packed) return;
    // compressBound gives the largest size the stream can need; compress2 then sets length to the
    // size really used. On failure length becomes 0, so the sizes below still agree with the bytes
    // that follow.
    uLongf length = compressBound(uLong(wav.size()));
    std::vector<uint8_t> stream(length);
    if (compress2(stream.data(), &length, reinterpret_cast<const Bytef*>(wav.constData()), uLong(wav.size()),
                  9) != Z_OK)
        length = 0;
    // The unpacked size goes first and the stream's size second.
    appendLe32(file, uint32_t(wav.size()));
    appendLe32(file, uint32_t(length));
    file.insert(file.end(), stream.begin(), stream.begin() + ptrdiff_t(length));
}

// ---- The layer's routing ----

InteractiveCaption* CaptionLayer::dueInteractive(int32_t frame) const {
    // Searched from the end, so of several areas due on one frame the last in the list wins.
    for (auto it = m_captions.rbegin(); it != m_captions.rend(); ++it)
        if (auto* c = dynamic_cast<InteractiveCaption*>(it->get()); c && c->isDueOn(frame)) return c;
    return nullptr;
}

InteractiveCaption* CaptionLayer::interactiveAt(PointL p) const {
    // The point is tested as a rectangle of one pixel: (10, 20) gives 10, 20, 11, 21. Adding in 64
    // bits keeps INT32_MAX + 1 from overflowing.
    const RectL probe = rectAt(p.x, p.y, int64_t(p.x) + 1, int64_t(p.y) + 1);
    for (auto it = m_captions.rbegin(); it != m_captions.rend(); ++it) {
        auto* c = dynamic_cast<InteractiveCaption*>(it->get());
        if (c && c->isDueOn(m_currentFrame) && c->hitTestRect(probe)) return c;
    }
    return nullptr;
}

// The values must be equal, not merely overlap: an area with modifiers 1 is not matched by 3. A
// caption that is no interactive area does not match.
bool CaptionLayer::modifiersMatch(const Caption* c, uint32_t modifiers) const {
    auto* area = dynamic_cast<const InteractiveCaption*>(c);
    return area && uint32_t(area->m_modifiers) == modifiers;
}

// Arming draws nothing, so no context is needed. Besides playing the hint it clears the drag
// marks, and a failed drag has to start over from its source.
void CaptionLayer::remind(InteractiveCaption* c) {
    if (c) c->draw(nullptr, nullptr, true, true);
}

void CaptionLayer::postPlay(int64_t frame) {
    if (m_playPosted) return;
    // Set before the host is called, so input arriving during that call is turned away.
    m_playPosted = 1;
    if (m_host) m_host->jumpAndPlay(saturatedFrame(frame));
}

// The effect sounds are stopped before the jump. Callers that go straight to postPlay leave them
// running.
void CaptionLayer::complete(InteractiveCaption* c) {
    if (!c) return;
    if (m_host) m_host->stopEffects();
    postPlay(c->endFrame());
}

namespace {

bool isDragArea(const InteractiveCaption* c) {
    return c && (c->isDragSource() || c->isDropTarget());
}

} // namespace

void CaptionLayer::routeMouseMove(PointL p, uint32_t) {
    if (!m_interactiveActive || m_playPosted) return;
    const InteractiveCaption* c = interactiveAt(p);
    // 0 stands for no area under the pointer. The sum is made unsigned, so a large stored
    // m_cursorBase wraps and does not overflow a signed value.
    m_cursorCode = c ? int32_t(uint32_t(c->m_cursorBase) + uint32_t(InteractiveCaption::kCursorCodeBase)) : 0;
}

void CaptionLayer::routeLButtonDown(PointL p, uint32_t) {
    if (!m_interactiveActive || m_playPosted) return;
    InteractiveCaption* c = interactiveAt(p);
    if (c && (c->m_trigger & InteractiveCaption::kLButtonDown)) {
        // The mark goes on the partner, because on release the area under the pointer is the drop
        // target, which then looks at its own flag.
        if (c->isDragSource() && c->m_partner) c->m_partner->m_dragStarted = 1;
        return;
    }
    InteractiveCaption* d = dueInteractive(m_currentFrame);
    // A press that misses reminds at once only for drag areas; other areas wait for the button to
    // come up, which keeps one click from reminding twice.
    if (isDragArea(d)) remind(d);
}

// A drag runs like this: the press on the source sets the target's m_dragStarted to 1, and the
// release on the target with the right modifiers completes at the target's end frame. A release on
// no listening area goes to the last part, where remind clears the mark.
void CaptionLayer::routeLButtonUp(PointL p, uint32_t modifiers) {
    if (!m_interactiveActive || m_playPosted) return;
    InteractiveCaption* c = interactiveAt(p);
    if (c && (c->m_trigger & InteractiveCaption::kLButtonUp)) {
        // An area that listens without the completing bit takes the release and does nothing more.
        if (!(c->m_trigger & InteractiveCaption::kCompletesLButtonUp)) return;
        if (modifiersMatch(c, modifiers)) {
            // A drop target completes only after a button down on its source.
            if (c->isDropTarget() && c->m_dragStarted != 1) return;
            complete(c);
            return;
        }
        // The modifiers did not fit: an area for clicks reminds, a drag area stays quiet and keeps
        // its drag mark.
        InteractiveCaption* d = dueInteractive(m_currentFrame);
        if (d && !isDragArea(d)) remind(d);
        return;
    }
    InteractiveCaption* d = dueInteractive(m_currentFrame);
    if (!d) return;
    // A drag released off its target, or a click beside an area that asks for a click.
    if (d->m_dragStarted == 1 || !isDragArea(d)) remind(d);
}

namespace {

// The double click and the right button up: a listening area completes with its completing bit
// and the modifiers, reminds without the listening bit; a click beside every area reminds.
template <class Layer>
void routeClick(Layer& layer, PointL p, uint32_t modifiers, uint32_t listening, uint32_t completing) {
    InteractiveCaption* c = layer.interactiveAt(p);
    if (!c) {
        if (InteractiveCaption* d = layer.dueInteractive(layer.m_currentFrame)) layer.remind(d);
        return;
    }
    if (!(c->m_trigger & listening)) {
        layer.remind(c);
        return;
    }
    // With the completing bit missing or other modifiers held, a listening area does nothing at
    // all, not even remind.
    if ((c->m_trigger & completing) && layer.modifiersMatch(c, modifiers)) layer.complete(c);
}

} // namespace

void CaptionLayer::routeLButtonDblClk(PointL p, uint32_t modifiers) {
    if (!m_interactiveActive || m_playPosted) return;
    routeClick(*this, p, modifiers, InteractiveCaption::kLButtonDblClk,
               InteractiveCaption::kCompletesLButtonDblClk);
}

void CaptionLayer::routeRButtonUp(PointL p, uint32_t modifiers) {
    if (!m_interactiveActive || m_playPosted) return;
    routeClick(*this, p, modifiers, InteractiveCaption::kRButtonUp, InteractiveCaption::kCompletesRButtonUp);
}

void CaptionLayer::routeRButtonDown(PointL p, uint32_t) {
    if (!m_interactiveActive || m_playPosted) return;
    InteractiveCaption* c = interactiveAt(p);
    // One of the two bits alone is not enough, and a press that does not fit brings no reminder.
    constexpr uint32_t both = InteractiveCaption::kRButtonDown | InteractiveCaption::kCompletesRButtonDown;
    // Neither the modifier keys are tested nor the effect sounds stopped.
    if (c && (c->m_trigger & both) == both) postPlay(c->endFrame());
}

// Every interactive caption due on the current frame, from the last to the first: the first whose
// modifiers and key match continues the movie (Play is posted once, however many match); when none
// matches, each key-only area (trigger 0) reminds.
void CaptionLayer::routeKeyDown(uint32_t key, uint32_t modifiers) {
    if (!m_interactiveActive || m_playPosted) return;
    // Collected first because all of them must fail the key test before the first one reminds.
    std::vector<InteractiveCaption*> due;
    for (auto it = m_captions.rbegin(); it != m_captions.rend(); ++it)
        if (auto* c = dynamic_cast<InteractiveCaption*>(it->get()); c && c->isDueOn(m_currentFrame))
            due.push_back(c);
    for (InteractiveCaption* c : due) {
        // Only the low 16 bits of the key count, the width in which m_key is stored: 0x10041
        // matches 0x0041.
        if (modifiersMatch(c, modifiers) && uint16_t(key) == c->m_key) {
            postPlay(c->endFrame());
            return;
        }
    }
    for (InteractiveCaption* c : due)
        if (c->m_trigger == 0) remind(c);
}

// Arms the last area due on the current frame with its hint sound, and returns false with nothing
// changed when none is due.
bool CaptionLayer::prepareInteractive() {
    InteractiveCaption* d = dueInteractive(m_currentFrame);
    if (!d) return false;
    remind(d);
    return true;
}

} // namespace zp
