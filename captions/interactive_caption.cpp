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

constexpr COLORREF kBoxFill = 0x64FF00;  // red 0, green 255, blue 100
constexpr COLORREF kBoxFrame = 0xFF0000; // pure blue
constexpr COLORREF kBoxMask = 0x323232;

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

int32_t saturatedFrame(int64_t frame) {
    return int32_t(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

} // namespace

CInteractiveCaption::CInteractiveCaption() {
    m_nLineWidth = 2;
}

CInteractiveCaption::CInteractiveCaption(const RectL& rect) : CCaption(rect) {
    m_nLineWidth = 2;
}

QString CInteractiveCaption::PlayableSoundPath() const {
    return m_bSoundReady && isPlayableFile(m_strSoundPath) ? m_strSoundPath : QString();
}

QString CInteractiveCaption::HintSoundPath() const {
    if (IsDropTarget() && m_pPartner) return m_pPartner->PlayableSoundPath();
    return PlayableSoundPath();
}

QString CInteractiveCaption::MovieFolder() const {
    CaptionHost* host = m_pLayer ? m_pLayer->Host() : nullptr;
    return host ? programDirectoryOf(host->MoviePath()) : QString();
}

// Arming: the stored images adopted (nothing is drawn), the drag flags cleared, the hint sound
// played when the trigger is set, the movie halted and the layer's routing switched on. The
// engine arms an area only on the frame where its pass halts; Remind and PrepareInteractive arm it
// on the halted frame.
void CInteractiveCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive,
                               bool trigger) {
    if (!interactive) {
        DrawRendered(dc, destination);
        return;
    }
    AdoptStoredImages();
    AccountBitmaps();
    m_bDragStarted = 0;
    if (m_pPartner) m_pPartner->m_bDragStarted = 0;
    CaptionHost* host = m_pLayer ? m_pLayer->Host() : nullptr;
    if (trigger && host) {
        const QString path = HintSoundPath();
        if (!path.isEmpty()) host->PlayCaptionSound(path, m_nSoundVolume);
    }
    if (host) host->haltForInteraction();
    if (m_pLayer) {
        m_pLayer->m_bInteractiveActive = 1;
        m_pLayer->m_bPlayPosted = 0;
    }
}

void CInteractiveCaption::Render(gdi::DeviceContext& imageDC, gdi::DeviceContext& maskDC) {
    const RectL B = m_rectBounds;
    const QRect window = windowClip(inflatedRect(B, 2, 2));
    for (gdi::DeviceContext* dc : {&imageDC, &maskDC}) {
        const gdi::Pen oldPen = dc->selectPen({gdi::PS_SOLID, 1, gdi::RGB(255, 255, 255)});
        const gdi::Brush oldBrush = dc->selectBrush(gdi::Brush::solid(gdi::RGB(255, 255, 255)));
        gdi::rectangle(*dc, B.left, B.top, B.right, B.bottom);
        dc->selectBrush(oldBrush);
        dc->selectPen(oldPen);
    }
    const RectL R = m_rect;
    const QRegion area = gdi::createRectRgn(R.left, R.top, R.right, R.bottom, window);
    gdi::fillRgn(imageDC, area, gdi::Brush::solid(kBoxFill));
    gdi::frameRgn(imageDC, area, gdi::Brush::solid(kBoxFrame), 1, 1);
    gdi::fillRgn(maskDC, gdi::createRectRgn(B.left, B.top, B.right, B.bottom, window),
                 gdi::Brush::solid(kBoxMask));
    m_strText = IsDragSource() ? QByteArray("Drag") : IsDropTarget() ? QByteArray("Drop") : QByteArray();
    // The context's own font and text colour: no font of the caption is selected.
    DeviceTextMeasure measure(imageDC);
    QRect r = drawingRect(normalizedRect(GetTextRect(measure)));
    const int oldMode = imageDC.setBkMode(gdi::TRANSPARENT);
    gdi::drawText(imageDC, textBytes(m_strText), r, DT_CENTER);
    imageDC.setBkMode(oldMode);
}

void CInteractiveCaption::ReadOwnFields(MovieFile& file) {
    m_nModifiers = file.i32();
    m_dwTrigger = file.u32();
    m_nCursor = file.i32();
    m_wKey = file.u16();
    if (IsDragSource() || IsDropTarget()) {
        m_nPartnerId = file.i32();
        // The earlier of the two is in the list already: the link is made by the later one.
        CCaption* c = m_pLayer ? m_pLayer->FindById(m_nPartnerId) : nullptr;
        if (auto* partner = dynamic_cast<CInteractiveCaption*>(c); partner && partner != this) {
            m_pPartner = partner;
            partner->m_pPartner = this;
        }
    }
    m_strLabel = readCounted(file, file.i32());
    m_bDirty = 1;
    m_pImageDC = m_pMaskDC = nullptr;
    m_bHasSound = file.i32();
    m_bSoundReady = false;
}

int CInteractiveCaption::Load(MovieFile& file, const uint8_t* record) {
    CCaption::Load(file, record);
    ReadOwnFields(file);
    if (!m_bHasSound) return 1;
    const bool linked = !m_pLayer || m_pLayer->m_bLinkedSounds != 0;
    if (linked) {
        const int32_t n = file.i32();
        if (n < 1) {
            m_bHasSound = 0;
            return 1;
        }
        m_strSoundName = soundFileName(readCounted(file, n));
        m_strSoundPath = inFolder(MovieFolder(), plainFileName(m_strSoundName));
        m_bSoundReady = !plainFileName(m_strSoundName).isEmpty() && isPlayableFile(m_strSoundPath);
        if (!m_bSoundReady) {
            const QString text =
                QString::fromUtf8("다음 경로에 인터랙티브 사운드 파일이 없습니다.") + "\n" + m_strSoundPath;
            if (!m_pLayer || m_pLayer->FirstShowingThisLoad(text))
                showMessage(MessageOwner::Main, MB_OK | MB_ICONWARNING, applicationTitle(), text);
            m_bHasSound = 0;
        }
        return 1;
    }
    // The stored name of the packed form is not used by this layout.
    const int32_t n = file.i32();
    if (n > 0) file.skip(uint64_t(n));
    m_bSoundPacked = file.i32();
    const QString moviePath = m_pLayer && m_pLayer->Host() ? m_pLayer->Host()->MoviePath() : QString();
    m_strSoundPath = uniqueSoundPath(m_pLayer, moviePath);
    m_strSoundName = m_strSoundPath.mid(m_strSoundPath.lastIndexOf('/') + 1);
    if (!m_bSoundPacked) return 1;
    SoundUnpackRules rules;
    rules.zeroStepsBack = true;
    switch (unpackSound(file, m_pLayer, m_strSoundPath, rules)) {
    case SoundUnpack::Ok: m_bSoundReady = true; break;
    case SoundUnpack::EmptyPacked: m_bHasSound = 0; break;
    case SoundUnpack::CannotCreate:
    case SoundUnpack::WriteFailed: showCaptionError(m_pLayer, "Fail to Create Temporary File"); break;
    case SoundUnpack::Damaged:
        showCaptionError(m_pLayer, QString::fromUtf8("압축 해제 에러"));
        exitProgram(kFailureExitStatus);
        m_bHasSound = 0;
        break;
    }
    return 1;
}

int CInteractiveCaption::LoadCompat(MovieFile& file, const uint8_t* record) {
    CCaption::Load(file, record);
    ReadOwnFields(file);
    if (!m_bHasSound) return 1;
    const bool linked = !m_pLayer || m_pLayer->m_bLinkedSounds != 0;
    m_strSoundName = soundFileName(readCounted(file, file.i32()));
    if (linked) {
        const QString name = plainFileName(m_strSoundName);
        m_strSoundPath = inFolder(MovieFolder(), name);
        m_bSoundReady = !name.isEmpty() && isPlayableFile(m_strSoundPath);
        if (!m_bSoundReady) {
            showCaptionError(m_pLayer, "file not found - sound file");
            exitProgram(kFailureExitStatus);
            m_bHasSound = 0;
        }
        return 1;
    }
    m_bSoundPacked = file.i32();
    m_strSoundPath = storedSoundPath(m_strSoundName);
    if (!m_bSoundPacked) {
        // No sound travels with the caption: nothing in the temporary folder is its file.
        m_strSoundPath.clear();
        return 1;
    }
    m_bSoundReady = unpackSoundOrEnd(file, m_pLayer, m_strSoundPath);
    return 1;
}

void CInteractiveCaption::Save(std::vector<uint8_t>& file) {
    const auto record = RecordBytes();
    file.insert(file.end(), record.begin(), record.end());
    WriteText(file, m_strText);
    appendLe32(file, uint32_t(m_nModifiers));
    appendLe32(file, m_dwTrigger);
    appendLe32(file, uint32_t(m_nCursor));
    file.push_back(uint8_t(m_wKey & 0xFF));
    file.push_back(uint8_t(m_wKey >> 8));
    if (IsDragSource() || IsDropTarget())
        appendLe32(file, uint32_t(m_pPartner ? m_pPartner->m_nId : m_nPartnerId));
    appendCounted(file, m_strLabel);
    appendLe32(file, uint32_t(m_bHasSound));
    if (!m_bHasSound) return;
    const QByteArray name = toCp949(m_strSoundName);
    appendCounted(file, name);
    const bool linked = !m_pLayer || m_pLayer->m_bLinkedSounds != 0;
    if (linked) return;
    QFile sound(m_strSoundPath);
    QByteArray wav;
    const bool packed = m_bSoundPacked && sound.open(QIODevice::ReadOnly);
    if (packed) wav = sound.readAll();
    appendLe32(file, packed ? 1 : 0);
    if (!packed) return;
    uLongf length = compressBound(uLong(wav.size()));
    std::vector<uint8_t> stream(length);
    if (compress2(stream.data(), &length, reinterpret_cast<const Bytef*>(wav.constData()), uLong(wav.size()),
                  9) != Z_OK)
        length = 0;
    appendLe32(file, uint32_t(wav.size()));
    appendLe32(file, uint32_t(length));
    file.insert(file.end(), stream.begin(), stream.begin() + ptrdiff_t(length));
}

// ---- The layer's routing ----

CInteractiveCaption* CaptionLayer::DueInteractive(int32_t frame) const {
    for (auto it = m_listCaptions.rbegin(); it != m_listCaptions.rend(); ++it)
        if (auto* c = dynamic_cast<CInteractiveCaption*>(it->get()); c && c->IsDueOn(frame)) return c;
    return nullptr;
}

CInteractiveCaption* CaptionLayer::InteractiveAt(PointL p) const {
    const RectL probe = rectAt(p.x, p.y, int64_t(p.x) + 1, int64_t(p.y) + 1);
    for (auto it = m_listCaptions.rbegin(); it != m_listCaptions.rend(); ++it) {
        auto* c = dynamic_cast<CInteractiveCaption*>(it->get());
        if (c && c->IsDueOn(m_nCurrentFrame) && c->HitTestRect(probe)) return c;
    }
    return nullptr;
}

bool CaptionLayer::ModifiersMatch(const CCaption* c, uint32_t modifiers) const {
    auto* area = dynamic_cast<const CInteractiveCaption*>(c);
    return area && uint32_t(area->m_nModifiers) == modifiers;
}

void CaptionLayer::Remind(CInteractiveCaption* c) {
    if (c) c->Draw(nullptr, nullptr, true, true);
}

void CaptionLayer::PostPlay(int64_t frame) {
    if (m_bPlayPosted) return;
    m_bPlayPosted = 1;
    if (m_pHost) m_pHost->jumpAndPlay(saturatedFrame(frame));
}

void CaptionLayer::Complete(CInteractiveCaption* c) {
    if (!c) return;
    if (m_pHost) m_pHost->StopEffects();
    PostPlay(c->EndFrame());
}

namespace {

bool isDragArea(const CInteractiveCaption* c) {
    return c && (c->IsDragSource() || c->IsDropTarget());
}

} // namespace

void CaptionLayer::RouteMouseMove(PointL p, uint32_t) {
    if (!m_bInteractiveActive || m_bPlayPosted) return;
    const CInteractiveCaption* c = InteractiveAt(p);
    m_nCursorCode = c ? int32_t(uint32_t(c->m_nCursor) + uint32_t(CInteractiveCaption::kCursorCodeBase)) : 0;
}

void CaptionLayer::RouteLButtonDown(PointL p, uint32_t) {
    if (!m_bInteractiveActive || m_bPlayPosted) return;
    CInteractiveCaption* c = InteractiveAt(p);
    if (c && (c->m_dwTrigger & CInteractiveCaption::kLButtonDown)) {
        if (c->IsDragSource() && c->m_pPartner) c->m_pPartner->m_bDragStarted = 1;
        return;
    }
    CInteractiveCaption* d = DueInteractive(m_nCurrentFrame);
    if (isDragArea(d)) Remind(d);
}

void CaptionLayer::RouteLButtonUp(PointL p, uint32_t modifiers) {
    if (!m_bInteractiveActive || m_bPlayPosted) return;
    CInteractiveCaption* c = InteractiveAt(p);
    if (c && (c->m_dwTrigger & CInteractiveCaption::kLButtonUp)) {
        if (!(c->m_dwTrigger & CInteractiveCaption::kCompletesLButtonUp)) return;
        if (ModifiersMatch(c, modifiers)) {
            // A drop target completes only after a button down on its source.
            if (c->IsDropTarget() && c->m_bDragStarted != 1) return;
            Complete(c);
            return;
        }
        CInteractiveCaption* d = DueInteractive(m_nCurrentFrame);
        if (d && !isDragArea(d)) Remind(d);
        return;
    }
    CInteractiveCaption* d = DueInteractive(m_nCurrentFrame);
    if (!d) return;
    // A drag released off its target, or a click beside an area that asks for a click.
    if (d->m_bDragStarted == 1 || !isDragArea(d)) Remind(d);
}

namespace {

// The double click and the right button up: a listening area completes with its completing bit
// and the modifiers, reminds without the listening bit; a click beside every area reminds.
template <class Layer>
void routeClick(Layer& layer, PointL p, uint32_t modifiers, uint32_t listening, uint32_t completing) {
    CInteractiveCaption* c = layer.InteractiveAt(p);
    if (!c) {
        if (CInteractiveCaption* d = layer.DueInteractive(layer.m_nCurrentFrame)) layer.Remind(d);
        return;
    }
    if (!(c->m_dwTrigger & listening)) {
        layer.Remind(c);
        return;
    }
    if ((c->m_dwTrigger & completing) && layer.ModifiersMatch(c, modifiers)) layer.Complete(c);
}

} // namespace

void CaptionLayer::RouteLButtonDblClk(PointL p, uint32_t modifiers) {
    if (!m_bInteractiveActive || m_bPlayPosted) return;
    routeClick(*this, p, modifiers, CInteractiveCaption::kLButtonDblClk,
               CInteractiveCaption::kCompletesLButtonDblClk);
}

void CaptionLayer::RouteRButtonUp(PointL p, uint32_t modifiers) {
    if (!m_bInteractiveActive || m_bPlayPosted) return;
    routeClick(*this, p, modifiers, CInteractiveCaption::kRButtonUp,
               CInteractiveCaption::kCompletesRButtonUp);
}

void CaptionLayer::RouteRButtonDown(PointL p, uint32_t) {
    if (!m_bInteractiveActive || m_bPlayPosted) return;
    CInteractiveCaption* c = InteractiveAt(p);
    constexpr uint32_t both = CInteractiveCaption::kRButtonDown | CInteractiveCaption::kCompletesRButtonDown;
    // Neither the modifier keys are tested nor the effect sounds stopped.
    if (c && (c->m_dwTrigger & both) == both) PostPlay(c->EndFrame());
}

// Every interactive caption due on the current frame, from the last to the first: the first whose
// modifiers and key match continues the movie (Play is posted once, however many match); when none
// matches, each key-only area (trigger 0) reminds.
void CaptionLayer::RouteKeyDown(uint32_t key, uint32_t modifiers) {
    if (!m_bInteractiveActive || m_bPlayPosted) return;
    std::vector<CInteractiveCaption*> due;
    for (auto it = m_listCaptions.rbegin(); it != m_listCaptions.rend(); ++it)
        if (auto* c = dynamic_cast<CInteractiveCaption*>(it->get()); c && c->IsDueOn(m_nCurrentFrame))
            due.push_back(c);
    for (CInteractiveCaption* c : due) {
        if (ModifiersMatch(c, modifiers) && uint16_t(key) == c->m_wKey) {
            PostPlay(c->EndFrame());
            return;
        }
    }
    for (CInteractiveCaption* c : due)
        if (c->m_dwTrigger == 0) Remind(c);
}

bool CaptionLayer::PrepareInteractive() {
    CInteractiveCaption* d = DueInteractive(m_nCurrentFrame);
    if (!d) return false;
    Remind(d);
    return true;
}

} // namespace zp
