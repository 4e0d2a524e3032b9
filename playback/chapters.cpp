/*
 * Walks the caption schedule frame by frame, looks each due id up in the caption layer and turns a
 * first appearance into a chapter or a search hit. Both walks remember the captions they have met
 * by pointer, since one caption is due on many frames. The results come out in frame order, which
 * the two chapter lookups at the end depend on.
 */
#include "playback/chapters.h"

#include "captions/caption_layer.h"
#include "captions/caption_texts.h"
#include "captions/interactive_caption.h"
#include "movie/frame_track.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zp {

namespace {

constexpr int32_t kInteractiveType = 12;

// The frames the schedule and the complete records both cover.
int scheduledFrames(const FrameTrack& track, const CaptionLayer& layer) {
    // The smaller count keeps an index valid on both sides: 120 scheduled frames and 100 records
    // give 100.
    return int(std::min<int64_t>(int64_t(layer.schedule().frameCount()), track.frameCount()));
}

} // namespace

std::vector<ChapterMark> movieChapters(const FrameTrack& track, const CaptionLayer& layer) {
    std::vector<ChapterMark> chapters;
    std::unordered_set<const Caption*> seen;
    const int frames = track.frameCount();
    const int scheduled = scheduledFrames(track, layer);
    for (int i = 0; i < frames; ++i) {
        if (i < scheduled)
            for (uint32_t id : layer.schedule().at(i).captionIds) {
                const Caption* c = layer.findById(int32_t(id));
                // A caption is judged only on the first frame it is due; every later frame skips
                // it here.
                if (!c || !seen.insert(c).second) continue;
                if (c->m_type == kInteractiveType) {
                    // The area halts the movie on its first frame.
                    if (c->m_startFrame != i) continue;
                    const auto& area = static_cast<const InteractiveCaption&>(*c);
                    chapters.push_back({i, ChapterMark::Exercise, firstLine(captionText(area.m_label)), 0});
                    continue;
                }
                QString title = chapterTitleOf(*c);
                if (title.isEmpty()) continue;
                // The same title again on the same frame (a box and its shadow copy) is one chapter.
                if (!chapters.empty() && chapters.back().frame == i && chapters.back().title == title)
                    continue;
                chapters.push_back({i, ChapterMark::Caption, title, 0});
            }
        const FrameRecord& r = track.frame(i);
        if (r.endMark) chapters.push_back({i, ChapterMark::EndMark, QString(), 0});
        if (r.pause != 0) {
            // Negating in unsigned arithmetic cannot overflow, even for the lowest value; -500
            // gives 500.
            const uint32_t hold = r.pause < 0 ? 0u - uint32_t(r.pause) : uint32_t(r.pause);
            chapters.push_back({i, ChapterMark::Pause, QString(), hold});
        }
    }
    return chapters;
}

QString searchFolded(const QString& text) {
    // Compatibility normalization evens out character widths before the case is folded; white
    // space is reduced last.
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded().simplified();
}

std::vector<CaptionHit> searchCaptions(const FrameTrack& track, const CaptionLayer& layer,
                                       const QString& words) {
    std::vector<CaptionHit> hits;
    const QString wanted = searchFolded(words);
    if (wanted.isEmpty()) return hits;
    // Per caption: whether its text holds the words, and the last frame it was due on.
    struct Seen {
        bool matches = false;
        QString line;
        // Not -1, which would equal i - 1 on frame 0 and hide a caption due there.
        int last = -2;
    };
    std::unordered_map<const Caption*, Seen> captions;
    const int scheduled = scheduledFrames(track, layer);
    for (int i = 0; i < scheduled; ++i) {
        for (uint32_t id : layer.schedule().at(i).captionIds) {
            const Caption* c = layer.findById(int32_t(id));
            if (!c) continue;
            // The text is folded and compared only when the caption is first met; later frames
            // reuse the result.
            auto [it, added] = captions.try_emplace(c);
            Seen& s = it->second;
            if (added) {
                const QString says = captionSays(*c);
                if (searchFolded(says).contains(wanted)) {
                    s.matches = true;
                    // Stays the whole text when no single line holds the words.
                    s.line = says;
                    for (const QString& line : says.split('\n'))
                        if (searchFolded(line).contains(wanted)) {
                            s.line = line;
                            break;
                        }
                }
            }
            // A caption due again after frames without it comes on screen again.
            if (s.matches && s.last != i - 1 && s.last != i) hits.push_back({i, s.line});
            // Due on frames 3, 4, 5 and 9, a caption gives hits at 3 and 9; listed twice on one
            // frame, it gives one.
            s.last = i;
        }
    }
    return hits;
}

// The last match is the nearest because the list is in frame order: with chapters at 0, 10 and 25,
// frame 25 gives 10.
int previousChapterFrame(const std::vector<ChapterMark>& chapters, int frame) {
    int found = -1;
    for (const ChapterMark& c : chapters)
        if (c.frame < frame) found = c.frame;
    return found;
}

int nextChapterFrame(const std::vector<ChapterMark>& chapters, int frame) {
    for (const ChapterMark& c : chapters)
        if (c.frame > frame) return c.frame;
    return -1;
}

} // namespace zp
