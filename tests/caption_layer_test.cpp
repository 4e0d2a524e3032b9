// The caption layer: the five section layouts and their chain, the images block and the titled
// box's style block, damaged sections, the caption schedule, Clear and the temporary files.
#include "captions/arrow_caption.h"
#include "captions/caption_layer.h"
#include "captions/titled_box_caption.h"
#include "platform/bytes.h"
#include "platform/named_objects.h"
#include "platform/tempfiles.h"
#include "playback/movie_document.h"
#include "tests/caption_test_support.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <zlib.h>

using namespace zp;
using namespace captiontest;

namespace {

RectL r(int32_t l, int32_t t, int32_t rr, int32_t b) {
    return {l, t, rr, b};
}

// Stands behind a section in the file. A loader that reads one field too many then moves past
// sectionSize and fails the position check, where without these bytes it would just hit the end of
// the file.
const w::Bytes kSentinel = {0xEE, 0xEE, 0xEE, 0xEE};

QImage plain(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The leading 1 is the present field that announces the pictures. A 24-bit image and a 1-bit mask
// of the same size follow, and the tests damage copies of this block one field at a time.
w::ImagesBlock goodImages(int w = 8, int h = 6) {
    return {1, w::pictureOf(plain(w, h, qRgb(200, 10, 10)), 24),
            w::pictureOf(plain(w, h, qRgb(255, 255, 255)), 1)};
}

QString tempPath(const QString& name) {
    return playerTempFolder() + "/" + name;
}

// Truncate drops what an earlier test or row left under the same name, so the default argument
// leaves a file of zero bytes. A failed ASSERT returns from this helper but not from the calling
// test.
void touch(const QString& name, const QByteArray& content = {}) {
    QFile f(tempPath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// QFileInfo::exists follows a link and answers false when its target is gone, so the link itself
// is asked for as well.
bool exists(const QString& name) {
    return QFileInfo::exists(tempPath(name)) || QFileInfo(tempPath(name)).isSymLink();
}

// Holds the family's running marker while it lives.
struct RunningMarker {
    // The marker lasts as long as this member, so the scope of the RunningMarker decides when the
    // family counts as running.
    NamedMutex mutex;
    RunningMarker() {
        bool existed = false;
        EXPECT_TRUE(mutex.create("Zephra_Running", &existed));
        EXPECT_TRUE(namedObjectExists("Zephra_Running"));
    }
};

} // namespace

TEST(CaptionSections, TheFiveLayoutsAndTheirChain) {
    // The stored values are what the writer is given and the After values what the layer must
    // hold. They differ where a layout has no field for the flag: the stored 0 for linked sounds
    // then comes out as 1, and the stored 1 for images as 0.
    struct Row {
        w::CaptionLayout layout;
        int32_t linkedStored, imagesStored;
        int32_t linkedAfter, imagesAfter;
        bool shortRecords;
    } rows[] = {
        {w::CaptionLayout::Load, 0, 1, 0, 1, false},
        {w::CaptionLayout::LoadFromLinkFlag, 0, 1, 0, 1, false},
        {w::CaptionLayout::LoadFromImageFlag, 0, 1, 1, 1, false}, // no linked-sounds flag: stays 1
        {w::CaptionLayout::LoadFromCount, 0, 1, 1, 0, false},     // no flags: 1 and 0
        {w::CaptionLayout::LoadOldest, 0, 1, 1, 0, true},
    };
    for (const Row& row : rows) {
        w::CaptionSection s;
        s.layout = row.layout;
        s.linkedSounds = row.linkedStored;
        s.imagesFlag = row.imagesStored;
        // The layer keeps one more than the stored counter, so 41 in the section becomes 42 in
        // m_effectCount.
        s.effectCounter = 41;
        s.entries = {w::captionEntryOf(0, r(1, 2, 3, 4), 5), w::captionEntryOf(3, r(10, 20, 30, 40), 6)};
        s.entries[1].text = "box";
        // The offset of 3 differs from the 10 a caption gets when its record carries no offset.
        // The check below can therefore tell a value that was read from one that was filled in.
        s.entries[1].common.shadow = 1;
        s.entries[1].common.shadowX = 3;
        LoadedSection l(s, kSentinel);
        const int layout = int(row.layout);
        EXPECT_TRUE(l.complete) << layout;
        EXPECT_EQ(l.layer.m_linkedSounds, row.linkedAfter) << layout;
        EXPECT_EQ(l.layer.m_hasImages, row.imagesAfter) << layout;
        EXPECT_EQ(l.layer.m_effectCount, 42) << layout;
        ASSERT_EQ(l.layer.m_captions.size(), 2u) << layout;
        EXPECT_EQ(l.at(0).m_id, 5);
        EXPECT_EQ(l.at(1).m_id, 6);
        EXPECT_EQ(l.at(1).m_text, QByteArray("box"));
        // The short records of the oldest layout end before the shadow offset, so the 3 set above
        // never reaches the layer and 10 stands in its place.
        EXPECT_EQ(l.at(1).m_shadowX, row.shortRecords ? 10 : 3) << layout;
        // The file is left behind the section.
        EXPECT_EQ(l.bytes.file.pos(), l.sectionSize) << layout;
        EXPECT_EQ(l.layer.lastSectionStop(), SectionStop::None);
    }
}

TEST(CaptionSections, TheDocumentReadsTheSectionAndTheRestOfTheMovie) {
    // No sound device is needed for a silent movie.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    struct Row {
        int major, minor;
        w::CaptionLayout layout;
    } rows[] = {{3, 0, w::CaptionLayout::Load},
                {2, 0, w::CaptionLayout::LoadFromLinkFlag},
                {1, 85, w::CaptionLayout::LoadFromLinkFlag}};
    // The versions whose frame track has the current layout; the other layouts are read the same
    // way by the layer (TheFiveLayoutsAndTheirChain).
    for (const Row& row : rows) {
        w::MovieRecipe recipe;
        recipe.header = w::makeHeader(row.major, row.minor);
        const double version = recipe.header.version();
        // Ties the row to the version rule: if the version picked another layout, the section
        // written below would not be the one the document expects.
        ASSERT_EQ(w::captionLayoutFor(version), row.layout) << version;
        w::CaptionSection s;
        s.layout = row.layout;
        s.imagesFlag = 1;
        // With three frames, caption 1 starts on 0 for 2 frames, is due on 0 and 1 and ends on 2.
        // Caption 2 starts on 1 for 5 frames and would end on 6, so its ending is pulled back to
        // the last frame, 2. That is why frame 2 lists both endings.
        s.entries = {w::captionEntryOf(6, r(0, 0, 40, 30), 1, 0, 2),
                     w::captionEntryOf(2, r(5, 5, 20, 20), 2, 1, 5)};
        recipe.captions = w::captionSection(s);
        recipe.sound = w::silentSoundSection(version);
        recipe.frames = w::frameTrackSection(w::frameTrackFromImages(
            {plain(16, 8, qRgb(1, 2, 3)), plain(16, 8, qRgb(4, 5, 6)), plain(16, 8, qRgb(7, 8, 9))}, 32));
        const QString path = tempPath(QString("movie-%1-%2.zmv").arg(row.major).arg(row.minor));
        ASSERT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
        MovieDocument doc;
        ASSERT_TRUE(doc.loadBareMovie(path)) << version;
        // The frames are read by a loader of their own, so the test waits for it before it asks
        // for the frame count and the schedule.
        doc.frameTrack.joinLoader();
        ASSERT_EQ(doc.frameTrack.frameCount(), 3) << version;
        ASSERT_EQ(doc.captionLayer.m_captions.size(), 2u) << version;
        EXPECT_EQ(doc.captionLayer.schedule().at(0).captionIds, (std::vector<uint32_t>{1})) << version;
        EXPECT_EQ(doc.captionLayer.schedule().at(1).captionIds, (std::vector<uint32_t>{1, 2})) << version;
        EXPECT_EQ(doc.captionLayer.schedule().at(2).endingIds, (std::vector<uint32_t>{1, 2})) << version;
        EXPECT_FALSE(doc.interactive());
        doc.close();
        QFile::remove(path);
    }
}

TEST(CaptionSections, ACountOfZeroStillCarriesTheEffectCounter) {
    // A negative count is treated like 0: the section succeeds with no captions, and even INT_MIN
    // must not turn into a huge loop.
    for (int32_t count : {0, -1, INT_MIN}) {
        w::CaptionSection s;
        s.count = count;
        s.effectCounter = 7;
        s.entries = {w::captionEntryOf(0, r(0, 0, 1, 1))}; // written, but not counted
        LoadedSection l(s);
        EXPECT_TRUE(l.complete);
        EXPECT_TRUE(l.layer.m_captions.empty());
        EXPECT_EQ(l.layer.m_effectCount, 8);
        // The position stops right behind the 16-byte header, so the bytes of the uncounted entry
        // are left unread.
        EXPECT_EQ(l.bytes.file.pos(), 16);
    }
}

TEST(CaptionSections, AnImagesBlockFollowsEveryEntryWhenTheFlagIsSet) {
    for (auto layout :
         {w::CaptionLayout::Load, w::CaptionLayout::LoadFromLinkFlag, w::CaptionLayout::LoadFromImageFlag}) {
        // Entries with and without pictures alternate, and the types differ in their fields. A
        // present field that is skipped or read twice shifts the next record and shows up in the
        // captions after it.
        std::vector<w::CaptionEntry> entries = {
            w::captionEntryOf(0, r(0, 0, 8, 6), 1), w::captionEntryOf(1, r(0, 0, 8, 6), 2),
            w::captionEntryOf(2, r(0, 0, 8, 6), 3), w::captionEntryOf(3, r(0, 0, 8, 6), 4),
            w::captionEntryOf(6, r(0, 0, 8, 6), 5)};
        entries[2].images = goodImages();
        entries[4].images = goodImages();
        w::CaptionSection s = sectionOf(entries, layout, 1);
        // A present field of 0 is four bytes and nothing else.
        EXPECT_EQ(w::captionEntryBytes(entries[0], layout, true).size(),
                  w::captionEntryBytes(entries[0], layout, false).size() + 4);
        LoadedSection l(s, kSentinel);
        ASSERT_TRUE(l.complete);
        ASSERT_EQ(l.layer.m_captions.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(l.at(i).hasStoredImages(), i == 2 || i == 4) << i;
        EXPECT_EQ(l.at(2).m_storedImage, goodImages().image.packed);
        EXPECT_EQ(l.at(2).m_storedMask, goodImages().mask.packed);
        EXPECT_EQ(l.bytes.file.pos(), l.sectionSize);
    }
    // The oldest layout never reads one.
    w::CaptionSection s = sectionOf({w::captionEntryOf(0, r(0, 0, 8, 6), 1)}, w::CaptionLayout::LoadOldest);
    LoadedSection l(s, kSentinel);
    EXPECT_EQ(l.bytes.file.pos(), l.sectionSize);
}

TEST(CaptionSections, TheTitleStyleBlockStandsBetweenTheFieldsAndTheImages) {
    for (auto layout :
         {w::CaptionLayout::Load, w::CaptionLayout::LoadFromLinkFlag, w::CaptionLayout::LoadFromImageFlag,
          w::CaptionLayout::LoadFromCount, w::CaptionLayout::LoadOldest}) {
        // The block is written in front of an images block and a second caption. If the loader
        // takes too much or too little of it, the pictures, the id of the next caption or the
        // final position come out wrong.
        w::CaptionEntry titled = w::captionEntryOf(6, r(100, 100, 300, 200), 1);
        auto& f = std::get<w::TitledFields>(titled.fields);
        f.divider = {3, 4};
        f.titleText = r(5, 6, 7, 8);
        f.titleString = ""; // an empty title still has its block
        f.titleColor = 0x123456;
        // A face name outside ASCII takes more than one byte per character, so this also checks
        // that the name survives its encoding in the record.
        f.titleFont.faceName = QString::fromUtf8("바탕");
        f.titleFont.weight = 800;
        // Set for all five layouts, although two of them have no images flag. For those two the
        // caption must end up without stored pictures and the position must still match.
        titled.images = goodImages();
        w::CaptionSection s = sectionOf({titled, w::captionEntryOf(3, r(0, 0, 8, 6), 2)}, layout, 1);
        LoadedSection l(s, kSentinel);
        const int id = int(layout);
        ASSERT_TRUE(l.complete) << id;
        auto& t = l.as<TitledBoxCaption>(0);
        EXPECT_EQ(t.m_dividerOffset, (SizeL{3, 4}));
        // The title takes the top 30 units of the box, from 100 to 130, and the body the rest down
        // to 200. The two share the edge at 130 and leave no gap.
        EXPECT_EQ(t.m_titleRect, r(100, 100, 300, 130));
        EXPECT_EQ(t.m_bodyRect, r(100, 130, 300, 200));
        EXPECT_EQ(t.m_titleTextRect, r(5, 6, 7, 8));
        EXPECT_TRUE(t.m_title.isEmpty());
        EXPECT_EQ(t.m_titleTextColor, 0x123456u) << id;
        EXPECT_EQ(t.m_titleFont.faceName(), QString::fromUtf8("바탕")) << id;
        EXPECT_EQ(t.m_titleFont.lfWeight, 800) << id;
        const bool images =
            layout != w::CaptionLayout::LoadFromCount && layout != w::CaptionLayout::LoadOldest;
        EXPECT_EQ(t.hasStoredImages(), images) << id;
        EXPECT_EQ(l.at(1).m_id, 2) << id;
        EXPECT_EQ(l.bytes.file.pos(), l.sectionSize) << id;
    }
}

// The count-only layout stores no images flag, so its loader depends on what the layer already
// holds. A 1 left from the first movie would make it expect a present field behind each entry and
// misread the second caption.
TEST(CaptionSections, ClearResetsTheImagesFlagForTheLayoutsWithoutIt) {
    CaptionLayer layer;
    {
        OpenBytes first(w::captionSection(
            sectionOf({w::captionEntryOf(0, r(0, 0, 1, 1), 1)}, w::CaptionLayout::Load, 1)));
        ASSERT_TRUE(layer.load(first.file));
        EXPECT_EQ(layer.m_hasImages, 1);
    }
    layer.clear();
    EXPECT_EQ(layer.m_hasImages, 0);
    EXPECT_TRUE(layer.m_captions.empty());
    w::CaptionSection s =
        sectionOf({w::captionEntryOf(0, r(0, 0, 1, 1), 2), w::captionEntryOf(1, r(0, 0, 1, 1), 3)},
                  w::CaptionLayout::LoadFromCount);
    w::Bytes bytes = w::captionSection(s);
    OpenBytes second(bytes);
    ASSERT_TRUE(layer.loadFromCount(second.file));
    ASSERT_EQ(layer.m_captions.size(), 2u);
    EXPECT_EQ(layer.m_captions[1]->m_id, 3);
    // Two captions and an exact end position together show that no picture field was looked for
    // between the entries.
    EXPECT_EQ(second.file.pos(), int64_t(bytes.size()));
}

TEST(CaptionSections, StoredPicturesThatCannotBeUsedAreLeftForTheCaptionToRender) {
    const w::Bytes good = goodImages().image.packed;
    w::Bytes lyingHeader = good;
    // Offset 4 of the bitmap header is the width. At 24 bits, 5000 pixels need 15000 bytes a row,
    // while the rows that follow hold 8 pixels each.
    put32(lyingHeader.data() + 4, 5000); // wider than the rows that follow
    w::Bytes rle = good;
    // Offset 16 of the bitmap header is the compression field, where 1 stands for run-length
    // encoding. The pixel bytes themselves stay as they were.
    put32(rle.data() + 16, 1);
    w::Bytes damaged = w::zlibStream(good.data(), good.size());
    // Two neighbouring bytes are flipped in the middle, so the stream keeps its length and its
    // zlib header, and the damage shows only while it is being unpacked.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    // The change is applied to the images of the first caption before writing. An imageSize of 0
    // on an attached row means that the size is not fixed, just bounded; on the other rows it is
    // not used.
    struct Row {
        const char* name;
        std::function<void(w::ImagesBlock&)> change;
        bool attached;
        size_t imageSize;
    } rows[] = {
        {"sound", [](w::ImagesBlock&) {}, true, good.size()},
        {"stated size larger: a zero-filled tail",
         [&](w::ImagesBlock& b) { b.image.statedSize = uint32_t(good.size() + 100); }, true,
         good.size() + 100},
        {"stated size enormous: bounded by what the stream can give",
         [&](w::ImagesBlock& b) { b.image.statedSize = 0xFFFFFFFF; }, true, 0},
        {"stated size smaller than the stream",
         [&](w::ImagesBlock& b) { b.image.statedSize = uint32_t(good.size() - 1); }, false, 0},
        {"stated size 0", [&](w::ImagesBlock& b) { b.mask.statedSize = 0; }, false, 0},
        {"header lies", [&](w::ImagesBlock& b) { b.image.packed = lyingHeader; }, false, 0},
        {"RLE body", [&](w::ImagesBlock& b) { b.mask.packed = rle; }, false, 0},
        {"damaged stream", [&](w::ImagesBlock& b) { b.image.stream = damaged; }, false, 0},
        {"not a zlib stream", [&](w::ImagesBlock& b) { b.mask.stream = w::Bytes(30, 0x42); }, false, 0},
        {"empty stream", [&](w::ImagesBlock& b) { b.image.stream = w::Bytes{}; }, false, 0},
    };
    for (const Row& row : rows) {
        w::CaptionEntry e = w::captionEntryOf(3, r(0, 0, 8, 6), 1);
        e.images = goodImages();
        row.change(*e.images);
        // The second caption stands behind the damaged pictures. Finding it shows that a bad
        // picture costs its caption the stored pair but does not stop the section, since the
        // stream is stepped over by its stated length.
        LoadedSection l(sectionOf({e, w::captionEntryOf(0, r(0, 0, 8, 6), 2)}, w::CaptionLayout::Load, 1),
                        kSentinel);
        ASSERT_TRUE(l.complete) << row.name;
        ASSERT_EQ(l.layer.m_captions.size(), 2u) << row.name;
        // Both pictures or neither: a caption never shows one stored picture with a rendered other.
        EXPECT_EQ(l.at(0).hasStoredImages(), row.attached) << row.name;
        // The first check asks the caption, this one looks at the buffers: when one of the pair is
        // refused, the bytes of the other must be dropped too.
        EXPECT_EQ(l.at(0).m_storedImage.empty(), l.at(0).m_storedMask.empty()) << row.name;
        if (row.attached && row.imageSize) {
            EXPECT_EQ(l.at(0).m_storedImage.size(), row.imageSize) << row.name;
        }
        if (row.attached && !row.imageSize) {
            // The stated size was 0xFFFFFFFF, close to 4 GiB. Staying below 1 MiB shows that the
            // buffer follows what the small stream can yield and not the number in the file.
            EXPECT_LT(l.at(0).m_storedImage.size(), size_t(1) << 20) << row.name;
        }
        // The second caption has no stored pictures, so the total for the layer equals the two
        // buffers of the first.
        EXPECT_EQ(l.layer.storedImageBytes(), l.at(0).m_storedImage.size() + l.at(0).m_storedMask.size())
            << row.name;
        EXPECT_EQ(l.bytes.file.pos(), l.sectionSize) << row.name;
    }
}

TEST(CaptionSections, DamagedSectionsStopCleanly) {
    const w::CaptionEntry a = w::captionEntryOf(3, r(0, 0, 10, 10), 1),
                          b = w::captionEntryOf(0, r(0, 0, 10, 10), 2);
    // The type number alone is changed, after a plain type 0 record has been built. The record is
    // well formed apart from its kind, so the stop can come from nothing else.
    auto entryOfType = [&](int32_t type) {
        w::CaptionEntry e = w::captionEntryOf(0, r(0, 0, 10, 10), 3);
        e.common.type = type;
        return e;
    };
    // Captions read before the damage are kept, so each row states how many remain along with the
    // reason for the stop.
    struct Row {
        const char* name;
        w::CaptionSection section;
        w::Bytes trailing;
        size_t captions;
        SectionStop stop;
        // Where the file is left: -1 for the end of the file, otherwise an offset.
        int64_t position;
    };
    // A count left empty makes the section state its real number of entries; a row passes one to
    // overstate it.
    auto section = [](std::vector<w::CaptionEntry> entries, w::CaptionLayout layout = w::CaptionLayout::Load,
                      std::optional<int32_t> count = std::nullopt, int32_t images = 0) {
        w::CaptionSection s = sectionOf(std::move(entries), layout, images);
        s.count = count;
        return s;
    };
    // For an unknown kind the file is left at the start of the refused record. With one good entry
    // before it that is 16 plus one entry size. The oldest layout has a header of 8 bytes, so its
    // row expects 8.
    const int64_t header = 16,
                  entrySize = int64_t(w::captionEntryBytes(a, w::CaptionLayout::Load, false).size());
    w::CaptionEntry hugeText = a;
    // The caption whose text is cut still counts, so the row with b and this entry expects two
    // captions.
    hugeText.textCount = INT_MAX;
    w::CaptionEntry cutImages = a;
    cutImages.images = goodImages();
    // The length lies in the mask, the second picture of the block, so the image before it is read
    // normally. The caption itself stays in the list, and b behind it is never reached.
    cutImages.images->mask.statedStreamSize = 0x7FFFFFFF;
    std::vector<Row> rows = {
        {"count far beyond the entries",
         section({a, b}, w::CaptionLayout::Load, INT_MAX),
         {},
         2,
         SectionStop::EndOfFile,
         -1},
        {"text count beyond the file", section({b, hugeText}), w::Bytes(30, 'x'), 2, SectionStop::EndOfFile,
         -1},
        {"record cut by the end", section({a, b}), {}, 1, SectionStop::EndOfFile, -1},
        {"type 13", section({a, entryOfType(13), b}), kSentinel, 1, SectionStop::UnknownKind,
         header + entrySize},
        {"type -1", section({entryOfType(-1), b}), kSentinel, 0, SectionStop::UnknownKind, header},
        {"type INT_MAX", section({a, entryOfType(INT_MAX)}), kSentinel, 1, SectionStop::UnknownKind,
         header + entrySize},
        {"interactive caption in the oldest layout", section({entryOfType(12)}, w::CaptionLayout::LoadOldest),
         kSentinel, 0, SectionStop::UnknownKind, 8},
        {"an overstated count", section({a, b}, w::CaptionLayout::Load, 3), w::Bytes(200, 0xEE), 2,
         SectionStop::UnknownKind, header + 2 * entrySize},
        {"picture stream beyond the file",
         section({cutImages, b}, w::CaptionLayout::Load, std::nullopt, 1),
         {},
         1,
         SectionStop::EndOfFile,
         -1},
    };
    for (Row& row : rows) {
        // The bytes are cut first and the trailing bytes added after, so the sizes used for the
        // expected positions include both.
        w::Bytes bytes = w::captionSection(row.section);
        // Taking off 20 bytes removes the end of the second record. Unlike a cut text, a cut
        // record yields no caption, so one of the two remains.
        if (std::string(row.name) == "record cut by the end") bytes.resize(bytes.size() - 20);
        w::append(bytes, row.trailing);
        OpenBytes file(bytes);
        CaptionLayer layer;
        EXPECT_FALSE(loadLayout(layer, file.file, row.section.layout)) << row.name;
        EXPECT_EQ(layer.m_captions.size(), row.captions) << row.name;
        EXPECT_EQ(layer.lastSectionStop(), row.stop) << row.name;
        // A stop at the end of the file must leave the position exactly there and not at some
        // offset computed from the oversized count or length.
        EXPECT_EQ(file.file.pos(), row.position < 0 ? int64_t(bytes.size()) : row.position) << row.name;
    }
}

TEST(CaptionSections, ACutTextKeepsWhatTheFileHeld) {
    w::CaptionEntry e = w::captionEntryOf(3, r(0, 0, 10, 10), 1);
    // The entry has no text of its own, so the 30 bytes appended below are all the loader can find
    // for the INT_MAX bytes it was promised. They become the text, although the load reports
    // failure.
    e.textCount = INT_MAX;
    w::Bytes bytes = w::captionSection(sectionOf({e}));
    w::append(bytes, w::Bytes(30, 'x'));
    OpenBytes file(bytes);
    CaptionLayer layer;
    EXPECT_FALSE(layer.load(file.file));
    ASSERT_EQ(layer.m_captions.size(), 1u);
    EXPECT_EQ(layer.m_captions[0]->m_text, QByteArray(30, 'x'));
}

namespace {

// The field order matters to the tables below: {3, 4, 1, 7} is type 3, starting on frame 4, for 1
// frame, with id 7.
struct ScheduleCaption {
    int32_t type, start, count, id;
};

// The vectors run parallel and are indexed by frame. They hold copies, because the layer that
// built the schedule is gone once scheduleOf returns.
struct Schedule {
    std::vector<std::vector<uint32_t>> ids, endings;
    std::vector<int32_t> triggers;
};

// Puts the captions straight into the layer without a section, which allows values such as a
// negative start to be tried on the schedule rules alone.
Schedule scheduleOf(const std::vector<ScheduleCaption>& captions, int frames, bool soundTriggers = true) {
    CaptionLayer layer;
    for (const ScheduleCaption& c : captions) {
        auto caption = std::make_unique<Caption>(RectL{0, 0, 1, 1});
        caption->m_type = c.type;
        caption->m_startFrame = c.start;
        caption->m_frameCount = c.count;
        caption->m_id = c.id;
        layer.m_captions.push_back(std::move(caption));
    }
    layer.buildSchedule(frames, soundTriggers);
    Schedule s;
    for (int i = 0; i < int(layer.schedule().frameCount()); ++i) {
        s.ids.push_back(layer.schedule().at(i).captionIds);
        s.endings.push_back(layer.schedule().at(i).endingIds);
        s.triggers.push_back(layer.schedule().at(i).triggerId);
    }
    return s;
}

} // namespace

TEST(CaptionSchedule, TheRulesAsATable) {
    using V = std::vector<uint32_t>;
    // Each row looks at one frame of a track of ten, frames 0 to 9. A trigger of -1 means no
    // sound. Type 11 is the sound caption: it sets the trigger on its start frame and appears in
    // neither list.
    struct Row {
        const char* name;
        std::vector<ScheduleCaption> captions;
        int frame;
        V ids, endings;
        int32_t trigger;
    } rows[] = {
        {"due on exactly one frame", {{3, 4, 1, 7}}, 4, {7}, {}, -1},
        {"ends on the frame after", {{3, 4, 1, 7}}, 5, {}, {7}, -1},
        {"last due frame is the last frame: the ending goes there", {{3, 8, 2, 7}}, 9, {7}, {7}, -1},
        {"starting beyond the frames: only an ending, on the last frame", {{3, 12, 3, 7}}, 9, {}, {7}, -1},
        {"starting on the last frame", {{3, 9, 5, 7}}, 9, {7}, {7}, -1},
        {"start 0, count 0: no trace", {{3, 0, 0, 7}}, 0, {}, {}, -1},
        {"list order is drawing order", {{3, 2, 3, 9}, {0, 1, 5, 4}, {2, 3, 1, 6}}, 3, {9, 4, 6}, {}, -1},
        {"endings in list order", {{3, 2, 3, 9}, {0, 1, 4, 4}}, 5, {}, {9, 4}, -1},
        {"a later sound caption on the same frame wins", {{11, 3, 2, 20}, {11, 3, 1, 21}}, 3, {}, {}, 21},
        {"a sound caption is never drawn and never ends", {{11, 3, 2, 20}}, 5, {}, {}, -1},
        {"a sound caption beyond the frames triggers nothing", {{11, 10, 2, 20}}, 9, {}, {}, -1},
        {"a negative start is due from frame 0", {{3, -3, 5, 7}}, 1, {7}, {}, -1},
        {"... and ends on frame 2", {{3, -3, 5, 7}}, 2, {}, {7}, -1},
        {"a range wholly before frame 0 leaves no trace", {{3, -8, 3, 7}}, 0, {}, {}, -1},
        {"a negative count: only an ending on its start", {{3, 4, -2, 7}}, 4, {}, {7}, -1},
        {"start and count at the top of the range", {{3, INT_MAX, INT_MAX, 7}}, 9, {}, {7}, -1},
        {"a sound caption with a negative start triggers nothing", {{11, -1, 5, 20}}, 0, {}, {}, -1},
    };
    for (const Row& row : rows) {
        // The ending normally falls on start plus count. Start 8 with count 2 gives 10, which is
        // pulled back to 9, while start -3 with count 5 gives 2. Start -8 with count 3 gives -5
        // and leaves nothing. Start 4 with count -2 ends on 4, not on 2. Two INT_MAX values add up
        // to 4294967294, more than 32 bits can hold signed, and must still land on 9.
        Schedule s = scheduleOf(row.captions, 10);
        EXPECT_EQ(s.ids[size_t(row.frame)], row.ids) << row.name;
        EXPECT_EQ(s.endings[size_t(row.frame)], row.endings) << row.name;
        EXPECT_EQ(s.triggers[size_t(row.frame)], row.trigger) << row.name;
    }
}

TEST(CaptionSchedule, WholeSchedulesAndModes) {
    // A caption leaves nothing outside its range and its ending.
    Schedule s = scheduleOf({{3, 2, 3, 7}}, 10);
    // The caption starts on 2 for 3 frames, so it is due on 2, 3 and 4 and ends on 5. The loop
    // also checks the frames around them, which the table does not.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s.ids[size_t(i)].size(), (i >= 2 && i < 5) ? 1u : 0u) << i;
        EXPECT_EQ(s.endings[size_t(i)].size(), i == 5 ? 1u : 0u) << i;
    }
    // Without sound triggers the sound captions leave nothing.
    s = scheduleOf({{11, 3, 2, 20}}, 10, false);
    EXPECT_EQ(s.triggers[3], -1);
    // Frame records without captions are cleared; a track without frames is left alone.
    s = scheduleOf({}, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.triggers[size_t(i)], -1);
    // With no frames there is no last frame to pull an ending back to, so the result has no
    // entries and must not be indexed.
    s = scheduleOf({{3, 0, 5, 1}}, 0);
    EXPECT_TRUE(s.ids.empty());
}

TEST(CaptionLayerQueries, FindDrawRepaintAndRelease) {
    CaptionLayer layer;
    // Type 12 is built as a type 0 object and gets its number afterwards, so the queries below
    // must go by m_type. The returned pointers stay valid while the list grows, because the vector
    // moves the owning pointers and not the captions.
    auto add = [&](int32_t type, int32_t start, int32_t count, int32_t id) {
        auto c = createCaptionOfType(type == 12 ? 0 : type, RectL{0, 0, 10, 10});
        c->m_type = type;
        c->m_startFrame = start;
        c->m_frameCount = count;
        c->m_id = id;
        layer.m_captions.push_back(std::move(c));
        return layer.m_captions.back().get();
    };
    EXPECT_EQ(layer.findById(1), nullptr);
    // On the frames this gives: first is due on 0 and 1, twin on 0 to 4, other on 1 to 3. No
    // schedule is built here, so the queries work from the ranges of the captions.
    Caption* first = add(3, 0, 2, 1);
    Caption* twin = add(0, 0, 5, 1);
    Caption* other = add(12, 1, 3, 2);
    // Two captions with one id: the first in list order answers.
    EXPECT_EQ(layer.findById(1), first);
    EXPECT_EQ(layer.findById(2), other);
    EXPECT_EQ(layer.findById(3), nullptr);
    EXPECT_TRUE(layer.hasInteractive());
    // A repaint draws what is due, without interactive captions in an interactive movie.
    EXPECT_EQ(layer.repaintCaptions(1, false), (std::vector<Caption*>{first, twin, other}));
    EXPECT_EQ(layer.repaintCaptions(1, true), (std::vector<Caption*>{first, twin}));
    EXPECT_EQ(layer.repaintCaptions(4, false), (std::vector<Caption*>{twin}));
    // Releasing: captions whose range ended before the current frame.
    for (Caption* c : {first, twin, other}) {
        c->m_image = std::make_unique<QImage>(2, 2, QImage::Format_RGB32);
        c->m_mask = std::make_unique<QImage>(2, 2, QImage::Format_RGB32);
        // Marks the pictures as up to date, so a 1 seen later can only have been set by the
        // release.
        c->m_dirty = 0;
    }
    layer.freeFinishedCaptions(4); // ends 2, 5, 4
    EXPECT_FALSE(first->m_image);
    // Releasing marks the caption as dirty again. Without that it would count as rendered while it
    // has no picture, for example after a jump back to its frames.
    EXPECT_EQ(first->m_dirty, 1);
    EXPECT_TRUE(twin->m_image);
    EXPECT_TRUE(other->m_image); // ends on 4: not before it
    // Destroys the interactive caption, so the pointer other must not be used from here on.
    layer.m_captions.erase(layer.m_captions.begin() + 2);
    EXPECT_FALSE(layer.hasInteractive());
}

TEST(CaptionTempFiles, ClearDeletesOnlyTheEffectFilesThatExist) {
    // Count 6 covers the numbers 0 to 5. The rest are near misses: numbers at or above the count,
    // a leading zero, a letter, no number at all and an extra extension.
    const QStringList names = {"zpmeffect0", "zpmeffect1", "zpmeffect5",  "zpmeffect6",    "zpmeffect01",
                               "zpmeffectx", "zpmeffect",  "zpmeffect10", "zpmeffect5.tmp"};
    for (const QString& n : names)
        touch(n);
    CaptionLayer layer;
    layer.m_effectCount = 6;
    layer.m_currentFrame = 12;
    layer.m_hasImages = 1;
    layer.clear();
    // The counter survives Clear, while the current frame and the images flag go back to 0.
    EXPECT_EQ(layer.m_effectCount, 6);
    EXPECT_EQ(layer.m_currentFrame, 0);
    EXPECT_EQ(layer.m_hasImages, 0);
    for (const QString& n : names) {
        bool deleted = n == "zpmeffect0" || n == "zpmeffect1" || n == "zpmeffect5";
        EXPECT_EQ(exists(n), !deleted) << n.toStdString();
    }
    // The largest count a movie can give lists the folder once (it does not count to it).
    layer.m_effectCount = INT_MAX;
    layer.clear();
    for (const char* n : {"zpmeffect6", "zpmeffect10", "zpmeffect01"}) {
        EXPECT_EQ(exists(n), QString(n) == "zpmeffect01") << n;
    }
    for (const QString& n : names)
        QFile::remove(tempPath(n));
}

TEST(CaptionTempFiles, NothingIsDeletedWhileTheFamilyRuns) {
    touch("zpmeffect0");
    touch("zpr7A7A.tmp");
    touch("zpm_undo.tmp", "undo");
    {
        // Declared before the layer, so it is destroyed after it and the layer's destructor still
        // runs under the marker.
        RunningMarker marker;
        CaptionLayer layer;
        layer.m_effectCount = 3;
        layer.clear();
        // An empty section is enough, since the loader tidies up the temporary files whatever
        // captions it finds. Clear is responsible for the numbered effect file, the load for the
        // other two.
        OpenBytes file(w::captionSection(sectionOf({})));
        layer.load(file.file);
        EXPECT_TRUE(exists("zpmeffect0"));
        EXPECT_TRUE(exists("zpr7A7A.tmp"));
        EXPECT_TRUE(exists("zpm_undo.tmp"));
    }
    // The second half repeats the same steps and relies on the marker being gone. If it were still
    // there, the files would be kept for that reason.
    EXPECT_FALSE(namedObjectExists("Zephra_Running"));
    CaptionLayer layer;
    layer.m_effectCount = 3;
    layer.clear();
    OpenBytes file(w::captionSection(sectionOf({})));
    layer.load(file.file);
    EXPECT_FALSE(exists("zpmeffect0"));
    EXPECT_FALSE(exists("zpr7A7A.tmp"));
    EXPECT_FALSE(exists("zpm_undo.tmp"));
}

TEST(CaptionTempFiles, EmptyUniqueNamesAreRemovedAfterTheTwoNewestLayouts) {
    struct Row {
        w::CaptionLayout layout;
        bool removes;
    } rows[] = {{w::CaptionLayout::Load, true},
                {w::CaptionLayout::LoadFromLinkFlag, true},
                {w::CaptionLayout::LoadFromImageFlag, false},
                {w::CaptionLayout::LoadFromCount, false},
                {w::CaptionLayout::LoadOldest, false}};
    for (const Row& row : rows) {
        // One file qualifies: empty, with four characters between zpr and .tmp. The others each
        // break a condition: content, three characters, five characters, another extension, a link
        // and a folder.
        touch("zprAB12.tmp");
        touch("zprAB13.tmp", "sound");
        touch("zpr123.tmp");
        touch("zprABCDE.tmp");
        touch("zprAB14.wav");
        // QFile::link fails when the name is already taken, and the link from the previous row is
        // still there.
        QFile::remove(tempPath("zprLINK.tmp"));
        QFile::link(tempPath("zprAB13.tmp"), tempPath("zprLINK.tmp"));
        QDir(playerTempFolder()).mkdir("zprDIRS.tmp");
        OpenBytes file(w::captionSection(sectionOf({w::captionEntryOf(0, r(0, 0, 1, 1))}, row.layout)));
        CaptionLayer layer;
        loadLayout(layer, file.file, row.layout);
        // Just the two newest layouts remove the empty file. The names checked below must survive
        // all five.
        EXPECT_EQ(exists("zprAB12.tmp"), !row.removes) << int(row.layout);
        for (const char* kept :
             {"zprAB13.tmp", "zpr123.tmp", "zprABCDE.tmp", "zprAB14.wav", "zprLINK.tmp", "zprDIRS.tmp"})
            EXPECT_TRUE(exists(kept)) << kept << " " << int(row.layout);
    }
    for (const char* n :
         {"zprAB12.tmp", "zprAB13.tmp", "zpr123.tmp", "zprABCDE.tmp", "zprAB14.wav", "zprLINK.tmp"})
        QFile::remove(tempPath(n));
    // QFile::remove does not delete folders, so this one needs its own call.
    QDir(playerTempFolder()).rmdir("zprDIRS.tmp");
}

TEST(CaptionTempFiles, TheUndoFileAndTheCaptionsTemporaryFiles) {
    {
        CaptionLayer constructed; // a layer sets the path when it is constructed
    }
    EXPECT_EQ(CaptionLayer::undoTempPath(), playerTempFolder() + "/zpm_undo.tmp");
    for (auto layout :
         {w::CaptionLayout::Load, w::CaptionLayout::LoadFromCount, w::CaptionLayout::LoadOldest}) {
        touch("zpm_undo.tmp", "undo");
        // Also when the section stops early.
        w::CaptionEntry bad = w::captionEntryOf(0, r(0, 0, 1, 1));
        bad.common.type = 99;
        OpenBytes file(w::captionSection(sectionOf({bad}, layout)));
        CaptionLayer layer;
        loadLayout(layer, file.file, layout);
        EXPECT_FALSE(exists("zpm_undo.tmp")) << int(layout);
    }
    touch("zpr0001_movie.tmp", "sound");
    touch("zpm_undo.tmp", "undo");
    {
        CaptionLayer layer;
        // The second path has no file behind it, so the destructor also has to get past an entry
        // that cannot be deleted.
        layer.m_tempFiles << tempPath("zpr0001_movie.tmp") << tempPath("not-there.tmp");
        layer.clear();
        EXPECT_TRUE(exists("zpr0001_movie.tmp")); // Clear leaves them to the destructor
    }
    // Checked after the scope, because the listed files go when the layer is destroyed. The file
    // has content, so the rule for empty names does not apply to it.
    EXPECT_FALSE(exists("zpr0001_movie.tmp"));
    EXPECT_FALSE(exists("zpm_undo.tmp"));
}
