/*
 * Owns the captions of a movie: reads and writes their section of the file, finds and draws them,
 * and works out which are due on which frame. All the load functions end in loadEntries, which
 * makes each caption through createCaptionOfType, links it to the layer and lets it load itself
 * from its record. Loading leaves the schedule alone, so buildSchedule has to run after it, and
 * again after clear(), which empties the schedule. The undo path and the image handles are shared
 * by all layers of the process, the handles under a lock.
 */
#include "captions/caption_layer.h"

#include "captions/arrow_caption.h"
#include "captions/caption_records.h"
#include "captions/image_caption.h"
#include "captions/interactive_caption.h"
#include "captions/rect_caption.h"
#include "captions/round_box_caption.h"
#include "captions/round_pointer_box_caption.h"
#include "captions/sound_caption.h"
#include "captions/text_box_caption.h"
#include "captions/titled_box_caption.h"
#include "movie/compressed_block.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/gdi/dib.h"
#include "platform/logging.h"
#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <new>

namespace zp {

namespace {

QString g_undoTempPath;
std::mutex g_imageHandlesLock;
std::vector<CaptionLayer::ImageHandle> g_imageHandles;

// While an object of this name exists, the clean-up functions below delete nothing.
bool familyRunning() {
    return namedObjectExists(kFamilyRunningName);
}

void deleteUndoFile() {
    if (familyRunning()) return;
    if (!g_undoTempPath.isEmpty()) QFile::remove(g_undoTempPath);
}

// Removes the empty zpr????.tmp files of the temporary folder: names taken by the unique-name
// service and never written.
void removeEmptyTempFiles() {
    QString folder = playerTempFolder();
    if (folder.isEmpty() || familyRunning()) return;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        // The length 11 is made up of "zpr", four characters and ".tmp".
        if (name.size() != 11 || !name.startsWith("zpr") || !name.endsWith(".tmp")) continue;
        if (info.isSymLink() || !info.isFile() || info.size() != 0) continue;
        QFile::remove(info.filePath());
    }
}

// The k of a name "zpmeffect<k>", k written in decimal without leading zeros; -1 otherwise.
int64_t effectNumber(const QString& name) {
    static const QString prefix = "zpmeffect";
    if (!name.startsWith(prefix)) return -1;
    const QString digits = name.mid(prefix.size());
    // At most ten digits keep k far inside 64 bits. Refusing leading zeros leaves one spelling for
    // each number: "zpmeffect12" gives 12, "zpmeffect012" gives -1.
    if (digits.isEmpty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
    int64_t k = 0;
    for (QChar ch : digits) {
        if (ch < '0' || ch > '9') return -1;
        k = k * 10 + (ch.unicode() - '0');
    }
    return k;
}

// The effect files of the temporary folder: listed once, and only those that exist deleted, however
// large the count a movie gave.
void deleteEffectFiles(int32_t count) {
    if (count <= 0 || familyRunning()) return;
    QString folder = playerTempFolder();
    if (folder.isEmpty()) return;
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        int64_t k = effectNumber(name);
        if (k >= 0 && k < count) QFile::remove(withTrailingSlash(folder) + name);
    }
}

// One picture of an images block, inflated into zero-filled memory of the stated size (never more
// than the stream can inflate to). Empty when the stream is cut or damaged, or does not hold a
// readable packed bitmap.
std::vector<uint8_t> readPicture(MovieFile& file) {
    std::vector<uint8_t> memory;
    size_t produced = 0;
    if (readPictureBlob(file, memory, &produced) != PictureBlob::Ok || memory.empty()) return {};
    // The header must describe a bitmap whose rows the stream delivered.
    gdi::DibInfo info;
    // Takes produced and not memory.size(), because the zero-filled rest of the buffer is not
    // picture data.
    if (!gdi::parsePackedDib(memory.data(), produced, info)) return {};
    return memory;
}

} // namespace

// The numbers are the types stored in the caption records, so changing one would change how
// existing files are read. An unknown type gives null, on which loadEntries stops.
std::unique_ptr<Caption> createCaptionOfType(int32_t type, const RectL& rect) {
    switch (type) {
    case 0: return std::make_unique<RectCaption>(rect);
    case 1: return std::make_unique<EllipseCaption>(rect);
    case 2: return std::make_unique<ArrowCaption>(rect);
    case 3: return std::make_unique<TextBoxCaption>(rect);
    case 4: return std::make_unique<RoundBoxCaption>(rect);
    case 5: return std::make_unique<EllipseBoxCaption>(rect);
    case 6: return std::make_unique<TitledBoxCaption>(rect);
    case 7: return std::make_unique<PointerBoxCaption>(rect);
    case 8: return std::make_unique<RoundPointerBoxCaption>(rect);
    case 9: return std::make_unique<EllipsePointerBoxCaption>(rect);
    case 10: return std::make_unique<ImageCaption>(rect);
    case 11: return std::make_unique<SoundCaption>(rect);
    case 12: return std::make_unique<InteractiveCaption>(rect);
    default: return nullptr;
    }
}

CaptionLayer::CaptionLayer() {
    const QString folder = playerTempFolder();
    // Without a temporary folder the path stays empty, and deleteUndoFile then removes nothing.
    g_undoTempPath = folder.isEmpty() ? QString() : withTrailingSlash(folder) + "zpm_undo.tmp";
}

CaptionLayer::~CaptionLayer() {
    // clear() does not touch m_tempFiles, so those files are removed separately, once the captions
    // are gone.
    clear();
    for (const QString& path : m_tempFiles)
        QFile::remove(path);
    m_tempFiles.clear();
    deleteUndoFile();
}

QString CaptionLayer::undoTempPath() {
    return g_undoTempPath;
}

// Takes over the handle and keeps it in the shared list until clear() of any layer empties that
// list.
void CaptionLayer::handOverImage(ImageHandle handle) {
    std::lock_guard<std::mutex> hold(g_imageHandlesLock);
    g_imageHandles.push_back(std::move(handle));
}

size_t CaptionLayer::imageHandleCount() {
    std::lock_guard<std::mutex> hold(g_imageHandlesLock);
    return g_imageHandles.size();
}

void CaptionLayer::save(std::vector<uint8_t>& file) {
    // load() reads these four values back in the same order, the first two itself and the counts
    // in loadEntries.
    appendLe32(file, uint32_t(m_linkedSounds));
    appendLe32(file, uint32_t(m_hasImages));
    appendLe32(file, uint32_t(m_captions.size()));
    appendLe32(file, uint32_t(m_effectCount));
    for (const auto& c : m_captions) {
        c->save(file);
        if (m_hasImages) c->saveImages(file);
    }
}

bool CaptionLayer::load(MovieFile& file) {
    m_linkedSounds = file.i32();
    m_hasImages = file.i32();
    bool complete = loadEntries(file, EntryLoad::Current);
    removeEmptyTempFiles();
    return complete;
}

// The load functions differ in how much of the header they expect: load() and this one read both
// flags, loadFromImageFlag only the second, loadFromCount and loadOldest neither. A flag that is
// not read keeps its value, so in loadFromCount an earlier m_hasImages decides whether images
// blocks are read.
bool CaptionLayer::loadFromLinkFlag(MovieFile& file) {
    m_linkedSounds = file.i32();
    bool complete = loadFromImageFlag(file);
    removeEmptyTempFiles();
    return complete;
}

bool CaptionLayer::loadFromImageFlag(MovieFile& file) {
    m_hasImages = file.i32();
    return loadFromCount(file);
}

bool CaptionLayer::loadFromCount(MovieFile& file) {
    return loadEntries(file, EntryLoad::Compat);
}

bool CaptionLayer::loadOldest(MovieFile& file) {
    return loadEntries(file, EntryLoad::Short);
}

// Appends to m_captions without emptying it first. Captions read before a stop are kept, and the
// result is false when the section stopped early. A count of zero or less reads no entries and
// gives true.
bool CaptionLayer::loadEntries(MovieFile& file, EntryLoad how) {
    const int32_t count = file.i32();
    // Holds the stored value plus one: a stored 4 gives 5, so clear() deletes zpmeffect0 to
    // zpmeffect4. The unsigned addition avoids signed overflow; the largest value turns negative,
    // and deleteEffectFiles then does nothing.
    m_effectCount = int32_t(uint32_t(file.i32()) + 1);
    m_sectionStop = SectionStop::None;
    m_shownLoadMessages.clear();
    const bool oldest = how == EntryLoad::Short;
    const size_t recordSize = oldest ? Caption::kShortRecordSize : Caption::kRecordSize;
    const bool images = m_hasImages != 0 && !oldest;
    // If the file was already short on entry, that does not stop this loop; only a change to short
    // during an entry does.
    const bool shortBefore = file.isShort();
    // Every entry takes at least its record, so the loop ends with the file however large the count.
    for (int32_t i = 0; i < count; ++i) {
        const int64_t entryStart = file.pos();
        if (file.remaining() < recordSize) {
            m_sectionStop = SectionStop::EndOfFile;
            file.seek(file.end());
            break;
        }
        uint8_t record[Caption::kRecordSize] = {};
        file.read(record, recordSize);
        const CaptionRecord common = readFields<CaptionRecord>(record, recordSize,
                                                               oldest ? CaptionRecordLayout::WithoutShadow
                                                                      : CaptionRecordLayout::WithShadow);
        const int32_t type = common.type;
        const RectL& rect = common.rect;
        // An interactive caption has no layout of its own in the oldest sections.
        std::unique_ptr<Caption> caption = oldest && type == 12 ? nullptr : createCaptionOfType(type, rect);
        if (!caption) {
            m_sectionStop = SectionStop::UnknownKind;
            ZP_DEBUG("caption section: entry %d of type %d cannot be read; reading stops", i, type);
            // Goes back to the start of the entry, because what follows the record of an unknown
            // kind cannot be skipped.
            file.seek(entryStart);
            break;
        }
        // Set before any of the load calls, so the caption can already reach its layer while it
        // reads itself.
        caption->m_layer = this;
        switch (how) {
        case EntryLoad::Current: caption->load(file, record); break;
        case EntryLoad::Compat: caption->loadCompat(file, record); break;
        case EntryLoad::Short: caption->loadShort(file, record); break;
        }
        if (type == 6) {
            uint8_t style[TitledBoxCaption::kTitleStyleSize] = {};
            file.read(style, sizeof style);
            static_cast<TitledBoxCaption*>(caption.get())->loadTitleStyle(style);
        }
        // Taken before the unique_ptr is moved; the move leaves the caption itself in place, so
        // the reference stays valid.
        Caption& added = *caption;
        m_captions.push_back(std::move(caption));
        if (images) readImagesBlock(file, added);
        // The file ran out inside this entry. Its caption is already in the list and stays there.
        if (file.isShort() && !shortBefore) {
            m_sectionStop = SectionStop::EndOfFile;
            break;
        }
    }
    deleteUndoFile();
    return m_sectionStop == SectionStop::None;
}

void CaptionLayer::readImagesBlock(MovieFile& file, Caption& caption) {
    if (file.u32() == 0) return;
    // Both pictures are read before either is judged, so the file stays in step.
    std::vector<uint8_t> image = readPicture(file);
    std::vector<uint8_t> mask = readPicture(file);
    // Image and mask are kept together or not at all. A bad picture, like one over the budget
    // below, leaves the caption without stored pictures but does not stop the section.
    if (image.empty() || mask.empty()) return;
    const uint64_t bytes = uint64_t(image.size()) + mask.size();
    if (m_storedImageBytes + bytes > kStoredImageBudget) return;
    m_storedImageBytes += bytes;
    caption.m_storedImage = std::move(image);
    caption.m_storedMask = std::move(mask);
}

// Charges the same total as readImagesBlock, all or nothing: on false nothing has been added.
// clear() sets the total back to 0.
bool CaptionLayer::chargeStoredBytes(uint64_t bytes) {
    if (m_storedImageBytes + bytes > kStoredImageBudget) return false;
    m_storedImageBytes += bytes;
    return true;
}

// The captions go first and the byte totals are zeroed after them, so a total that changes while
// captions are destroyed still ends at 0. m_effectCount keeps its value, so another clear(), such
// as the one in the destructor, looks for the same effect files again.
void CaptionLayer::clear() {
    m_captions.clear();
    m_cursorCode = 0;
    m_playPosted = 0;
    m_renderedBytes = 0;
    m_hasImages = 0;
    deleteEffectFiles(m_effectCount);
    m_currentFrame = 0;
    {
        std::lock_guard<std::mutex> hold(g_imageHandlesLock);
        g_imageHandles.clear();
    }
    m_storedImageBytes = 0;
    m_sectionStop = SectionStop::None;
    m_schedule.reset(0);
}

// Searches in list order, so of several captions with the same id the first is found.
Caption* CaptionLayer::findById(int32_t id) const {
    for (const auto& c : m_captions)
        if (c->m_id == id) return c.get();
    return nullptr;
}

// An unknown id draws nothing. After a draw the caption counts as clean, whatever was drawn.
void CaptionLayer::drawById(gdi::DeviceContext* dc, int32_t id, const RectL* destination, bool interactive,
                            bool trigger) {
    Caption* c = findById(id);
    if (!c) return;
    c->draw(dc, destination, interactive, trigger);
    c->m_dirty = 0;
}

bool CaptionLayer::hasInteractive() const {
    return std::any_of(m_captions.begin(), m_captions.end(), [](const auto& c) { return c->m_type == 12; });
}

// Fills one entry per frame in list order: the captions due, those that have just ended, and at
// most one sound trigger. Frames run from 0 to F - 1, and the end of a caption is exclusive.
void CaptionLayer::buildSchedule(int64_t frameCount, bool soundTriggers) {
    const int64_t F = std::max<int64_t>(frameCount, 0);
    m_schedule.reset(size_t(F));
    if (F <= 0) return;
    uint64_t scheduled = 0;
    bool budgetReported = false;
    for (const auto& c : m_captions) {
        const int64_t start = c->m_startFrame;
        const int64_t end = std::min(F, c->endFrame());
        // An entry has room for one trigger id, so of several sound captions starting on the same
        // frame the last in the list wins.
        if (c->m_type == 11) {
            // A sound caption only starts its sound on its first frame.
            if (soundTriggers && start >= 0 && start < end) m_schedule.entry(start).triggerId = c->m_id;
            continue;
        }
        const int64_t first = std::max<int64_t>(start, 0);
        const uint64_t span = first < end ? uint64_t(end - first) : 0;
        // A caption that would pass the limit is left out whole, its ending id included. The loop
        // goes on, so a shorter one after it can still fit.
        if (scheduled + span > kMaxScheduleIds) {
            if (!budgetReported) ZP_DEBUG("caption schedule full: later captions are not scheduled");
            budgetReported = true;
            continue;
        }
        scheduled += span;
        const uint32_t id = uint32_t(c->m_id);
        for (int64_t i = first; i < end; ++i)
            m_schedule.entry(i).captionIds.push_back(id);
        // The frame after the last one on which the caption is due is redrawn clean first.
        const int64_t ending = start < end ? end : start;
        // With 100 frames, start 10 and end 20, frames 10 to 19 list the caption and frame 20
        // lists it as ending. One that lasts to the end of the movie has ending = 100, moved back
        // to frame 99, which then lists it both ways.
        if (ending > 0) m_schedule.entry(std::min(F - 1, ending)).endingIds.push_back(id);
    }
}

void CaptionLayer::freeFinishedCaptions(int32_t currentFrame) {
    // The comparison is strict, so the cache outlives the frame endFrame() itself: with 20, it is
    // freed from frame 21 on.
    for (const auto& c : m_captions)
        if (c->endFrame() < currentFrame) c->freeCache();
}

void CaptionLayer::changeRenderedBytes(int64_t delta) {
    // Taking off more than the total gives 0 instead of wrapping the unsigned value: 100 with a
    // delta of -150 becomes 0.
    if (delta < 0 && uint64_t(-delta) > m_renderedBytes)
        m_renderedBytes = 0;
    else
        m_renderedBytes = uint64_t(int64_t(m_renderedBytes) + delta);
}

// Returns the due captions in list order. The layer still owns them, so the pointers must not be
// used after clear(). With interactive set, captions of type 12 are left out.
std::vector<Caption*> CaptionLayer::repaintCaptions(int64_t frame, bool interactive) const {
    std::vector<Caption*> due;
    for (const auto& c : m_captions) {
        if (!c->isDueOn(frame)) continue;
        if (interactive && c->m_type == 12) continue;
        due.push_back(c.get());
    }
    return due;
}

} // namespace zp
