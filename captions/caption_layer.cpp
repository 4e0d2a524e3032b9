#include "captions/caption_layer.h"

#include "movie/movie_file.h"
#include "platform/logging.h"

namespace zp {

class CCaption {
public:
    virtual ~CCaption() = default;
};

CaptionLayer::CaptionLayer() = default;
CaptionLayer::~CaptionLayer() { Clear(); }

bool CaptionLayer::Load(MovieFile& file, MovieDocument* document) {
    m_bLinkedSounds = file.i32();
    m_bImages = file.i32();
    int32_t count = file.i32();
    m_nEffectCount = file.i32();
    m_nEffectCount = int32_t(uint32_t(m_nEffectCount) + 1);
    return loadEntries(file, document, count, false);
}

bool CaptionLayer::LoadFromLinkFlag(MovieFile& file, MovieDocument* document) {
    m_bLinkedSounds = file.i32();
    return LoadFromImageFlag(file, document);
}

bool CaptionLayer::LoadFromImageFlag(MovieFile& file, MovieDocument* document) {
    m_bImages = file.i32();
    return LoadFromCount(file, document);
}

bool CaptionLayer::LoadFromCount(MovieFile& file, MovieDocument* document) {
    int32_t count = file.i32();
    m_nEffectCount = file.i32();
    m_nEffectCount = int32_t(uint32_t(m_nEffectCount) + 1);
    return loadEntries(file, document, count, false);
}

bool CaptionLayer::LoadOldest(MovieFile& file, MovieDocument* document) {
    int32_t count = file.i32();
    m_nEffectCount = file.i32();
    m_nEffectCount = int32_t(uint32_t(m_nEffectCount) + 1);
    return loadEntries(file, document, count, true);
}

bool CaptionLayer::loadEntries(MovieFile&, MovieDocument*, int32_t count, bool) {
    if (count <= 0) return true;
    // Caption entries are not read yet; the rest of the section cannot be located.
    ZP_DEBUG("caption section holds %d entries; entries are not read", count);
    return false;
}

void CaptionLayer::Clear() {
    m_listCaptions.clear();
    m_bImages = 0;
    m_nCurrentFrame = 0;
}

bool CaptionLayer::HasInteractive() const { return false; }

void CaptionLayer::BuildSchedule(FrameTrack& track, bool) const {
    for (int i = 0; i < track.recordCount(); ++i) {
        FrameRecord& r = track.frame(i);
        r.m_adwCaptionIds.clear();
        r.m_adwEndingIds.clear();
        r.m_nTriggerId = -1;
    }
}

} // namespace zp
