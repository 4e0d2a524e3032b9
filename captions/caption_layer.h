#pragma once
// The ordered list of a movie's captions, read from the caption section.
#include "movie/frame_track.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {

class MovieFile;
class MovieDocument;
class CCaption;

class CaptionLayer {
public:
    CaptionLayer();
    virtual ~CaptionLayer();

    virtual bool Load(MovieFile& file, MovieDocument* document);
    virtual bool LoadFromLinkFlag(MovieFile& file, MovieDocument* document);
    virtual bool LoadFromImageFlag(MovieFile& file, MovieDocument* document);
    virtual bool LoadFromCount(MovieFile& file, MovieDocument* document);
    virtual bool LoadOldest(MovieFile& file, MovieDocument* document);

    void Clear();
    bool HasInteractive() const;
    // Fills the schedule members of every frame record.
    void BuildSchedule(FrameTrack& track, bool soundTriggers) const;

    std::vector<std::unique_ptr<CCaption>> m_listCaptions;
    MovieDocument* m_pDocument = nullptr;
    RectL m_rectMovie;
    int32_t m_bLinkedSounds = 1;
    int32_t m_bImages = 0;
    int32_t m_bInteractiveActive = 0;
    int32_t m_nCurrentFrame = 0;
    int32_t m_nEffectCount = 0;
    QStringList m_astrTempFiles;

private:
    bool loadEntries(MovieFile& file, MovieDocument* document, int32_t count, bool oldest);
};

} // namespace zp
