// The image, sound and interactive captions (types 10, 11 and 12): their own fields in every
// section layout, what the image captions draw (icons with their transparency, bitmaps with and
// without masks, zoomed views, stored images of either polarity), the tinted box of interactive
// areas, the temporary sound files and their names, unpacking with its step-back rules, damaged
// input and the endings it leads to, the engine's arming rule, sound captions in real passes, and
// movies of every format version that carry these kinds.
#include "captions/image_caption.h"
#include "captions/interactive_caption.h"
#include "captions/sound_caption.h"
#include "movie/bitmap_utils.h"
#include "movie/dispatch.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/bitmap.h"
#include "platform/messages.h"
#include "platform/program_exit.h"
#include "platform/tempfiles.h"
#include "platform/ui_sink.h"
#include "playback/caption_calls.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "tests/caption_test_support.h"
#include "tests/simulated_clock.h"
#include "tests/sound_test_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using namespace zp;
using namespace captiontest;
using zp::testmedia::runTool;
using zp::testmedia::scratch;

namespace {

// The arguments are edges: r(10, 10, 30, 30) is 20 by 20, with 29 as the last column and row
// inside.
RectL r(int32_t l, int32_t t, int32_t rr, int32_t b) {
    return {l, t, rr, b};
}

// A WAV file made by sox.
const w::Bytes& wavOf(const QString& name, const QStringList& synth) {
    // The cache is keyed by the name alone, so one name must stand for one sound; a second call
    // with other synth arguments would get the first file's bytes. References into a std::map stay
    // valid when more entries are added, so callers may keep the result.
    static std::map<QString, w::Bytes> made;
    auto it = made.find(name);
    if (it == made.end()) {
        const QString path = scratch(name);
        // A file left by an earlier run must not be read as the new one if sox writes nothing.
        QFile::remove(path);
        // -D turns dithering off, which would add random noise to the samples. The format is mono,
        // 16 bits, 22050 samples a second, so the 0.2 seconds of tone() hold 4410 samples.
        runTool("sox", QStringList{"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", path, "synth"} + synth);
        it = made.emplace(name, w::readFile(path)).first;
    }
    return it->second;
}
// tone() and chirp() differ in wave, pitch and length, so a test can tell by the bytes which
// caption wrote a file.
const w::Bytes& tone() {
    return wavOf("tone.wav", {"0.2", "sine", "440"});
}
const w::Bytes& chirp() {
    return wavOf("chirp.wav", {"0.15", "square", "660"});
}

w::Bytes fileBytes(const QString& path) {
    return w::readFile(path);
}

// What the captions ask of the playback side, recorded; with a document, passed on to it too.
struct RecordingHost : CaptionHost {
    QString movie = "/movies/demo.zmv";
    // Borrowed, not owned. Null leaves the host a pure recorder; Passes sets it, so that real
    // passes halt, jump and play as well as being recorded.
    MovieDocument* document = nullptr;
    int halts = 0, stops = 0;
    std::vector<int32_t> jumps;
    std::vector<QString> sounds;
    std::vector<bool> played;
    void haltForInteraction() override {
        ++halts;
        if (document) document->haltForInteraction();
    }
    void jumpAndPlay(int32_t frame) override {
        jumps.push_back(frame);
        if (document) document->jumpAndPlay(frame);
    }
    // Each call adds one entry to sounds and one to played, so equal indexes belong together.
    // Without a document each sound counts as played.
    bool playCaptionSound(const QString& path, int32_t volume) override {
        sounds.push_back(path);
        const bool ok = document ? document->soundTracks.playCaptionSound(path, volume) : true;
        played.push_back(ok);
        return ok;
    }
    void stopEffects() override {
        ++stops;
        if (document) document->soundTracks.stopEffects();
    }
    // Captions take the folder of linked sounds and the name part of temporary files from this
    // path, so it has to be right before a section is loaded.
    QString moviePath() const override { return document ? document->path : movie; }
};

// The endings the captions ask for, without ending the test program.
struct Endings {
    std::vector<int> statuses;
    Endings() {
        setExitHandler([this](int status) { statuses.push_back(status); });
    }
    ~Endings() { setExitHandler({}); }
};

// The message boxes shown meanwhile.
struct Messages {
    RecordingSink sink;
    Messages() { installUiSink(&sink); }
    ~Messages() { installUiSink(nullptr); }
    QStringList texts() const {
        QStringList t;
        for (const auto& m : sink.messages())
            t << m.text;
        return t;
    }
};

// A section loaded into a layer whose host is a RecordingHost (installed before loading, as the
// document installs its own).
struct HostedSection {
    OpenBytes bytes;
    CaptionLayer layer;
    // Points into the layer, which owns the host; it is valid as long as the layer keeps that
    // host.
    RecordingHost* host;
    bool complete = false;
    int64_t sectionSize = 0;
    // runtimeFolder: XDG_RUNTIME_DIR while the section loads, which holds the private folder and
    // with it the temporary files (the usual one when null).
    HostedSection(const w::CaptionSection& section, const w::Bytes& trailing = {},
                  const QString& movie = "/movies/demo.zmv", const char* runtimeFolder = nullptr)
        : bytes(LoadedSection::withTrailing(section, trailing)) {
        auto h = std::make_unique<RecordingHost>();
        h->movie = movie;
        host = h.get();
        layer.setHost(std::move(h));
        // The size without the trailing bytes. Tests compare the file position with it, which
        // catches a load that reads too little as well as one that reads into what follows.
        sectionSize = int64_t(w::captionSection(section).size());
        // The variable belongs to the whole process, so it is changed around the load alone and
        // put back before anything else asks for the temporary folder.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        if (runtimeFolder) qputenv("XDG_RUNTIME_DIR", runtimeFolder);
        complete = loadLayout(layer, bytes.file, section.layout);
        qputenv("XDG_RUNTIME_DIR", saved);
    }
    Caption& at(size_t i) { return *layer.m_captions.at(i); }
    // A cast to a reference throws when the caption is of another class, and at() throws for a
    // missing index. A wrongly read type therefore fails the test instead of giving a null pointer
    // to follow.
    template <class T> T& as(size_t i) { return dynamic_cast<T&>(at(i)); }
};

// The tests of fields and names run over these five layouts, which store the same caption with
// different fields.
const w::CaptionLayout kLayouts[] = {w::CaptionLayout::Load, w::CaptionLayout::LoadFromLinkFlag,
                                     w::CaptionLayout::LoadFromImageFlag, w::CaptionLayout::LoadFromCount,
                                     w::CaptionLayout::LoadOldest};
const char* layoutName(w::CaptionLayout l) {
    // Indexed by the enum's number, so the order here has to follow the order in which
    // CaptionLayout declares its values.
    static const char* names[] = {"Load", "LoadFromLinkFlag", "LoadFromImageFlag", "LoadFromCount",
                                  "LoadOldest"};
    return names[int(l)];
}

// The entry that follows the one under test: a rectangle caption with id 99.
w::CaptionEntry sentinel() {
    // The id 99 and the edges 1, 2, 3, 4 come out right only when the reading of the caption
    // before it stopped at exactly the right byte.
    return w::captionEntryOf(0, r(1, 2, 3, 4), 99);
}

QImage plain(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// An RGB32 pixel reads back with its top byte set; without the mask, red would be 0xFFFF0000 and
// not the 0xFF0000 that the tests compare with.
QRgb at(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}

// A picture whose left half is one colour and right half another.
QImage halves(int w, int h, QRgb left, QRgb right) {
    // The right half begins at w / 2: with a width of 4, columns 0 and 1 are left and 2 and 3 are
    // right.
    QImage img = plain(w, h, left);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, right);
    return img;
}

// An icon whose left half is red and right half transparent: mask bits 1 on the right, colours
// black there.
w::ImageFields halfIcon(int side) {
    // With a side of 32 the mask is 0 in columns 0 to 15 and 1 in columns 16 to 31. An icon is
    // drawn by ANDing the mask and then XORing the colours, so mask 1 keeps the frame and black
    // colours leave it unchanged.
    w::ImageFields f;
    f.kind = 0;
    QImage mask(side, side, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    for (int y = 0; y < side; ++y)
        for (int x = side / 2; x < side; ++x)
            mask.setPixel(x, y, 1);
    f.iconMask = w::pictureOf(mask, 1);
    f.iconColor = w::pictureOf(halves(side, side, qRgb(255, 0, 0), qRgb(0, 0, 0)), 24);
    return f;
}

// The stated size is the picture's own. hasMask is set together with the mask, so the two fields
// cannot contradict each other; a null mask leaves both at their defaults.
w::ImageFields bitmapFields(const QImage& picture, const QImage* mask = nullptr) {
    w::ImageFields f;
    f.kind = 1;
    f.bitmap = w::pictureOf(picture, 24);
    f.size = {picture.width(), picture.height()};
    if (mask) {
        f.hasMask = 1;
        f.mask = w::pictureOf(*mask, 24);
    }
    return f;
}

// Starts at frame 0 and lasts five frames. The rectangle belongs to the common record, the picture
// to the fields of the kind.
w::CaptionEntry imageEntry(const RectL& rect, const w::ImageFields& f, int32_t id = 1) {
    w::CaptionEntry e = w::captionEntryOf(10, rect, id, 0, 5);
    e.fields = f;
    return e;
}

// The rectangle is empty, as a sound takes no room on the frame. The caption covers three frames
// from its start: with start 2 these are 2, 3 and 4.
w::CaptionEntry soundEntry(int32_t id, int32_t start, const w::Bytes& wav, const QString& name = QString()) {
    w::CaptionEntry e = w::captionEntryOf(11, r(0, 0, 0, 0), id, start, 3);
    w::SoundFields f;
    f.name = name;
    f.sound.wav = wav;
    e.fields = f;
    return e;
}

w::CaptionEntry areaEntry(int32_t id, const RectL& rect, int32_t start, int32_t count,
                          const w::InteractiveFields& f) {
    w::CaptionEntry e = w::captionEntryOf(12, rect, id, start, count);
    e.fields = f;
    return e;
}

// linked says where the hint sounds of interactive captions come from: 1 means files beside the
// movie, 0 means packed into the section. Layouts that do not store the flag read as linked,
// whatever is passed here.
w::CaptionSection sectionWith(std::vector<w::CaptionEntry> entries, w::CaptionLayout layout,
                              int32_t linked = 1) {
    w::CaptionSection s = sectionOf(std::move(entries), layout);
    s.linkedSounds = linked;
    return s;
}

// Runtime folders in which no private folder, and so no temporary folder, can be made: one that
// refuses files (/proc) and one that does not exist.
const char* const kRefusingFolders[] = {"/proc", "/nonexistent-zephra-folder/tmp"};

} // namespace

// ---- Image captions ----

TEST(ImageCaptions, OwnFieldsInEveryLayout) {
    // Width and height differ, so the checks for 4 and 3 would fail if the two were swapped.
    const QImage blue = plain(4, 3, qRgb(0, 0, 255));
    for (w::CaptionLayout layout : kLayouts) {
        SCOPED_TRACE(layoutName(layout));
        w::ImageFields bitmap = bitmapFields(blue, &blue);
        bitmap.originalSize = 1;
        bitmap.imageTag = 77;
        w::ImageFields none;
        none.kind = 2; // nothing follows the kind
        // This caption has text besides its picture, which checks that the common record and the
        // image fields do not run into each other.
        w::CaptionEntry text = imageEntry(r(0, 0, 50, 50), bitmap, 2);
        text.text = "over";
        HostedSection s(sectionWith({imageEntry(r(10, 10, 100, 100), halfIcon(32), 1), text,
                                     imageEntry(r(0, 0, 9, 9), none, 3), sentinel()},
                                    layout));
        EXPECT_TRUE(s.complete);
        ASSERT_EQ(s.layer.m_captions.size(), 4u);
        auto& icon = s.as<ImageCaption>(0);
        EXPECT_EQ(icon.m_imageKind, 0);
        ASSERT_TRUE(icon.m_icon);
        EXPECT_EQ(icon.m_icon->color.size(), QSize(32, 32));
        // Only the loads of 180-byte records give an icon its size.
        const bool oldest = layout == w::CaptionLayout::LoadOldest;
        // The colour picture is 32 wide in both cases, as checked above; what the oldest layout
        // lacks is the size kept beside it, which stays 0.
        EXPECT_EQ(icon.m_imageSize.cx, oldest ? 0 : 32);
        auto& b = s.as<ImageCaption>(1);
        EXPECT_EQ(b.m_imageKind, 1);
        EXPECT_EQ(b.m_picture.size(), QSize(4, 3));
        EXPECT_EQ(b.m_hasMask, 1);
        EXPECT_FALSE(b.m_pictureMask.isNull());
        EXPECT_EQ(b.m_originalSize, 1);
        EXPECT_EQ(b.m_imageTag, 77);
        EXPECT_EQ(b.m_imageSize.cx, 4);
        EXPECT_EQ(b.m_imageSize.cy, 3);
        EXPECT_EQ(b.m_text, QByteArray("over"));
        EXPECT_EQ(s.as<ImageCaption>(2).m_imageKind, 2);
        EXPECT_EQ(s.at(3).m_id, 99);
        // Together with the sentinel's id this shows that each layout's fields were read to the
        // byte: the file stands at the end of the section.
        EXPECT_EQ(s.bytes.file.pos(), s.sectionSize);
    }
}

// Without a destination rectangle an icon covers 32 by 32 pixels from its corner and respects its
// mask. With one that enlarges the movie, its colours alone are stretched over the scaled bounds.
// The same caption is drawn both ways to keep the two paths apart.
TEST(ImageCaptions, IconsAtTheirNaturalSizeWithTheirTransparencyAndStretchedWhenZoomed) {
    for (int side : {32, 16}) {
        // A 16 pixel icon is drawn 32 wide too, so its pixels are doubled: its 8 red columns cover
        // x 10 to 25, the same as the 16 red columns of the larger icon.
        SCOPED_TRACE(side);
        HostedSection s(
            sectionWith({imageEntry(r(10, 10, 200, 150), halfIcon(side))}, w::CaptionLayout::Load));
        // The scale follows from this area and the destination: 100 against 200 is a factor of 2,
        // which takes the bounds 10 to 30 to 20 to 60.
        s.layer.m_movieArea = r(0, 0, 100, 100);
        auto& c = s.as<ImageCaption>(0);
        // The bounds are made 20 by 20, smaller than the icon, so a drawing limited to them would
        // miss the check at (25, 41).
        c.m_bounds = r(10, 10, 30, 30);
        // In hex this background is 32, 3C, 46, the 0x323C46 expected wherever the frame has to
        // show.
        QImage canvas = plain(240, 200, qRgb(50, 60, 70));
        gdi::DeviceContext dc(&canvas);
        c.draw(&dc, nullptr, false, false);
        // 32 x 32 at the top-left corner, whatever the rectangle and the icon's own size.
        EXPECT_EQ(at(canvas, 10, 10), 0xFF0000u);
        EXPECT_EQ(at(canvas, 25, 41), 0xFF0000u);
        EXPECT_EQ(at(canvas, 26, 10), 0x323C46u) << "the frame shows through the transparent half";
        EXPECT_EQ(at(canvas, 41, 41), 0x323C46u);
        EXPECT_EQ(at(canvas, 10, 42), 0x323C46u) << "nothing below the 32 rows";
        EXPECT_EQ(at(canvas, 9, 10), 0x323C46u);
        // Zoomed twice: the colours fill the bounds (40 x 40 from (20, 20)), opaque.
        QImage zoomed = plain(240, 200, qRgb(50, 60, 70));
        gdi::DeviceContext zdc(&zoomed);
        const RectL dest = r(0, 0, 200, 200);
        // Passing a destination, even with no scroll offset in it, is what selects the zoomed
        // view; the call above passed null.
        c.draw(&zdc, &dest, false, false);
        EXPECT_EQ(at(zoomed, 20, 20), 0xFF0000u);
        EXPECT_EQ(at(zoomed, 59, 59), 0x000000u) << "the transparent half is opaque black when zoomed";
        EXPECT_EQ(at(zoomed, 60, 59), 0x323C46u);
        EXPECT_EQ(at(zoomed, 19, 20), 0x323C46u);
    }
}

// Two switches, mask and original size, give four cases. Each row names the expected colour in the
// picture's left half, in its right half and at a point that only a stretched picture reaches.
TEST(ImageCaptions, BitmapsStretchedOrAtTheirSizeWithAndWithoutMask) {
    const QImage picture = halves(4, 4, qRgb(0, 0, 255), qRgb(0, 255, 0));
    // The mask is black where the picture is opaque, white where it is transparent.
    const QImage mask = halves(4, 4, qRgb(0, 0, 0), qRgb(255, 255, 255));
    const QRgb frame = 0x808080;
    struct Row {
        const char* name;
        bool masked, originalSize;
        QRgb leftInside, rightInside, beyondPicture;
    } rows[] = {
        {"stretched, no mask: everything under the bounds is hidden", false, false, 0x0000FF, 0x00FF00,
         0x00FF00},
        {"stretched, masked: the frame shows through the white mask", true, false, 0x0000FF, frame, frame},
        {"original size, no mask: beyond the picture the bitmap is black", false, true, 0x0000FF, 0x00FF00,
         0x000000},
        {"original size, masked", true, true, 0x0000FF, frame, 0x000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w::ImageFields f = bitmapFields(picture, row.masked ? &mask : nullptr);
        f.originalSize = row.originalSize ? 1 : 0;
        // The bounds are 20 by 20 and the picture is 4 by 4, so a stretched picture pixel covers 5
        // by 5. At its own size the picture ends at x 13 and y 13.
        HostedSection s(sectionWith({imageEntry(r(10, 10, 30, 30), f)}, w::CaptionLayout::Load));
        QImage canvas = plain(64, 64, frame);
        gdi::DeviceContext dc(&canvas);
        s.at(0).draw(&dc, nullptr, false, false);
        EXPECT_EQ(at(canvas, 10, 10), row.leftInside);
        // Stretched, the right half of the picture covers x 20..29; at its size x 12..13.
        EXPECT_EQ(at(canvas, row.originalSize ? 13 : 25, 12), row.rightInside);
        // Stretched, (28, 28) still belongs to the right half. At its own size the picture is long
        // over there, and the result is black even with a mask, because beyond its edge the mask
        // makes nothing transparent.
        EXPECT_EQ(at(canvas, 28, 28), row.beyondPicture);
        EXPECT_EQ(at(canvas, 30, 30), frame) << "nothing outside the bounds";
        // A zoomed view (twice the movie's size) shows the same picture scaled.
        s.layer.m_movieArea = r(0, 0, 64, 64);
        QImage zoomed = plain(128, 128, frame);
        gdi::DeviceContext zdc(&zoomed);
        const RectL dest = r(0, 0, 128, 128);
        s.at(0).draw(&zdc, &dest, false, false);
        EXPECT_EQ(at(zoomed, 20, 20), row.leftInside);
        EXPECT_EQ(at(zoomed, 56, 56), row.beyondPicture);
        EXPECT_EQ(at(zoomed, 60, 60), frame);
    }
}

// The text passes through the same mask as the picture. Under an all white mask nothing of the
// caption may show, not even its text; under an all black one the red letters must appear.
TEST(ImageCaptions, TextShowsOverTheOpaquePictureOnly) {
    for (bool transparent : {true, false}) {
        SCOPED_TRACE(transparent ? "white mask" : "black mask");
        const QImage mask = plain(8, 8, transparent ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        w::CaptionEntry e =
            imageEntry(r(0, 0, 120, 60), bitmapFields(plain(8, 8, qRgb(255, 255, 255)), &mask));
        e.text = "WWWW";
        // Colours in the record have red in the lowest byte, while at() returns it in the highest
        // of the three. That is why this 0x0000FF is looked for as 0xFF0000.
        e.common.text = 0x0000FF; // red
        e.common.font.height = -30;
        HostedSection s(sectionWith({e}, w::CaptionLayout::Load));
        QImage canvas = plain(120, 60, qRgb(0, 0, 0));
        gdi::DeviceContext dc(&canvas);
        s.at(0).draw(&dc, nullptr, false, false);
        int red = 0, frame = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                // Only pure colours are counted. Pixels on the letters' edges that are blended
                // with the white picture count as neither, so the check below asks for some red
                // and not for an exact number.
                red += at(canvas, x, y) == 0xFF0000u;
                frame += at(canvas, x, y) == 0u;
            }
        if (transparent) {
            EXPECT_EQ(red, 0);
            EXPECT_EQ(frame, 120 * 60);
        } else {
            EXPECT_GT(red, 50);
        }
    }
}

TEST(ImageCaptions, StoredImagesKeepTheirOwnPolarity) {
    // A masked bitmap caption renders itself; its images block is then stored with the movie and a
    // second movie's caption adopts it instead of rendering. Both must show the same picture.
    const QImage picture = halves(4, 4, qRgb(0, 0, 255), qRgb(0, 255, 0));
    const QImage mask = halves(4, 4, qRgb(0, 0, 0), qRgb(255, 255, 255));
    for (bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "masked" : "no mask");
        w::CaptionEntry e = imageEntry(r(10, 10, 30, 30), bitmapFields(picture, masked ? &mask : nullptr));
        HostedSection rendered(sectionWith({e}, w::CaptionLayout::Load));
        QImage first = plain(40, 40, qRgb(128, 128, 128));
        gdi::DeviceContext dc1(&first);
        // The drawing comes before saveImages because it is what renders the images that the block
        // then holds.
        rendered.at(0).draw(&dc1, nullptr, false, false);
        std::vector<uint8_t> block;
        rendered.at(0).saveImages(block);
        ASSERT_GT(block.size(), 4u);

        // The section is put together by hand here, since its images block comes from a real
        // rendering and has to follow the caption's record directly.
        w::Bytes section;
        for (uint32_t v : {1u, 1u, 1u, 0u}) // linked sounds, images, count, effect counter
            w::appendU32(section, v);
        w::append(section, w::captionEntryBytes(e, w::CaptionLayout::Load, false));
        w::append(section, block);
        OpenBytes bytes(section);
        CaptionLayer layer;
        ASSERT_TRUE(layer.load(bytes.file));
        ASSERT_EQ(layer.m_captions.size(), 1u);
        Caption& adopted = *layer.m_captions[0];
        // Checked before the drawing: if the block had been passed over, the caption would render
        // itself, the pictures could still be equal, and the test would prove nothing about stored
        // images.
        ASSERT_TRUE(adopted.hasStoredImages());
        QImage second = plain(40, 40, qRgb(128, 128, 128));
        gdi::DeviceContext dc2(&second);
        adopted.draw(&dc2, nullptr, false, false);
        EXPECT_EQ(adopted.m_dirty, 0) << "adopted, not rendered";
        EXPECT_EQ(at(second, 12, 12), 0x0000FFu);
        EXPECT_EQ(at(second, 25, 12), masked ? 0x808080u : 0x00FF00u);
        // The two points above check the mask's meaning, and this compares all 1600 pixels: an
        // inverted mask would show the frame on the left and the picture on the right.
        EXPECT_EQ(second, first);
        // And once more after its cache is released.
        adopted.freeCache();
        // The old picture is wiped first, as otherwise a draw that did nothing would pass. The
        // caption has to build its cache again from what it still holds.
        second.fill(qRgb(128, 128, 128));
        adopted.draw(&dc2, nullptr, false, false);
        EXPECT_EQ(second, first);
    }
}

// Two kinds of bad input are told apart. A stream that cannot be unpacked asks for the program's
// end with one message; an icon with impossible dimensions is dropped silently. In both cases the
// captions after it have to be read and drawing must not fail.
TEST(ImageCaptions, DamagedPicturesEndTheProgramAndAbsurdIconsShowNothing) {
    const QImage blue = plain(4, 4, qRgb(0, 0, 255));
    auto damaged = [](w::Picture p) {
        // p is a copy, so the original stays good, and the sizes stated beside the stream keep
        // their values; only the stream is bad.
        p.stream = w::Bytes{0x78, 0x9C, 0xFF, 0xFF, 0x00, 0x01};
        return p;
    };
    struct Row {
        const char* name;
        w::ImageFields fields;
        bool ends;
        bool icon; // an icon is made
    };
    std::vector<Row> rows;
    {
        w::ImageFields f = bitmapFields(blue);
        f.bitmap = damaged(f.bitmap);
        rows.push_back({"damaged bitmap stream", f, true, false});
    }
    {
        w::ImageFields f = bitmapFields(blue, &blue);
        // The mask is spoilt here, not the picture, so the failure comes after a bitmap that was
        // already read well.
        f.mask.statedStreamSize = 0;
        f.mask.stream = w::Bytes{};
        rows.push_back({"mask stream of length 0", f, true, false});
    }
    {
        w::ImageFields f = halfIcon(32);
        f.iconColor = damaged(f.iconColor);
        rows.push_back({"damaged icon colours", f, true, false});
    }
    {
        w::ImageFields f = bitmapFields(blue);
        // Four rows of 12 bytes are 48 bytes of pixels, far more than the 8 stated, so unpacking
        // has to stop at the limit and report an error.
        f.bitmap.statedSize = 8; // the stream inflates to more than stated
        rows.push_back({"a picture larger than stated", f, true, false});
    }
    {
        // A header that claims 2^31 - 1 by 2^31 - 1 pixels over a few bytes: no bitmap.
        w::ImageFields f = halfIcon(32);
        w::Bytes header = f.iconColor.packed;
        // In a bitmap header the width lies at byte 4 and the height at byte 8. Multiplying such
        // values overflows 32 bits, so they must be refused before a size is computed from them.
        put32(header.data() + 4, 0x7FFFFFFF);
        put32(header.data() + 8, 0x7FFFFFFF);
        f.iconColor.packed = header;
        rows.push_back({"an icon of absurd size", f, false, false});
    }
    {
        w::ImageFields f = halfIcon(32);
        // The stream itself is good and unpacks; only the width of 1100 rules the icon out. So no
        // message and no ending are expected.
        f.iconColor = w::pictureOf(plain(1100, 2, qRgb(1, 2, 3)), 24);
        rows.push_back({"an icon wider than any icon", f, false, false});
    }
    {
        w::ImageFields f = halfIcon(32);
        f.iconMask.statedSize = 0xFFFFFFFF; // only bounds the output: the stream fills what it holds
        rows.push_back({"a stated size of 4 GB", f, false, true});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the section, so both are in place while it loads and are removed after
        // it is destroyed.
        Endings endings;
        Messages messages;
        HostedSection s(
            sectionWith({imageEntry(r(0, 0, 40, 40), row.fields), sentinel()}, w::CaptionLayout::Load));
        EXPECT_EQ(endings.statuses, row.ends ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(messages.texts(), row.ends ? QStringList{"Zlib Uncompression Error"} : QStringList{});
        ASSERT_EQ(s.layer.m_captions.size(), 2u) << "the section goes on after the ending's step";
        EXPECT_EQ(s.at(1).m_id, 99);
        auto& c = s.as<ImageCaption>(0);
        EXPECT_EQ(bool(c.m_icon), row.icon);
        // No pixels are checked. Both drawing paths simply have to cope with a caption whose icon
        // or picture may be missing.
        QImage canvas = plain(64, 64, qRgb(9, 9, 9));
        gdi::DeviceContext dc(&canvas);
        c.draw(&dc, nullptr, false, false);
        const RectL dest = r(0, 0, 64, 64);
        c.draw(&dc, &dest, false, false);
    }
}

// A destroyed image caption does not delete its handles itself but leaves them on a list that is
// shared by all layers, and clear() empties it.
TEST(ImageCaptions, PicturesGoToTheImageHandleListWhichClearEmpties) {
    const QImage blue = plain(4, 4, qRgb(0, 0, 255));
    HostedSection s(sectionWith({imageEntry(r(0, 0, 40, 40), halfIcon(32), 1),
                                 imageEntry(r(0, 0, 40, 40), bitmapFields(blue, &blue), 2)},
                                w::CaptionLayout::Load));
    // A zoomed view takes the icon's colour bitmap.
    s.layer.m_movieArea = r(0, 0, 40, 40);
    QImage canvas = plain(80, 80, 0);
    gdi::DeviceContext dc(&canvas);
    const RectL dest = r(0, 0, 80, 80);
    s.at(0).draw(&dc, &dest, false, false);
    // The list is static and may hold entries from elsewhere, so the growth is measured and not
    // the count itself.
    const size_t before = CaptionLayer::imageHandleCount();
    // Only the captions go here, not the layer, which makes the handing over visible before
    // clear() deletes the handles.
    s.layer.m_captions.clear();
    // The icon and its colour bitmap, the bitmap and its mask.
    EXPECT_EQ(CaptionLayer::imageHandleCount(), before + 4);
    s.layer.clear();
    EXPECT_EQ(CaptionLayer::imageHandleCount(), 0u);
}

// ---- Interactive captions: the tinted box ----

TEST(InteractiveCaptions, WithoutInteractiveModeATintedBoxLabelledDragOrDrop) {
    // The label depends on the trigger alone. The third value belongs to neither case and has to
    // leave the box without text.
    struct Row {
        uint32_t trigger;
        const char* label;
    } rows[] = {{0x200020, "Drag"}, {0x100010, "Drop"}, {0x100030, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        w::InteractiveFields f;
        f.trigger = row.trigger;
        w::CaptionEntry e = areaEntry(1, r(20, 20, 100, 60), 0, 5, f);
        // The bounds reach ten pixels beyond the rectangle on each side. This gives two zones to
        // check: the margin, which is only lightened, and the rectangle, which is tinted.
        e.common.rectBounds = r(10, 10, 110, 70);
        HostedSection s(sectionWith({e}, w::CaptionLayout::Load));
        QImage canvas(120, 80, QImage::Format_RGB32);
        // Every component 0x81 (0b10000001): each rule of the blend shows in it.
        canvas.fill(qRgb(0x81, 0x81, 0x81));
        gdi::DeviceContext dc(&canvas);
        s.at(0).draw(&dc, nullptr, false, false);
        EXPECT_EQ(s.at(0).m_text, QByteArray(row.label));
        EXPECT_EQ(s.host->halts, 0) << "nothing is armed without interactive mode";
        // Worked out: 0x81 OR 0x32 is 0xB3. Inside, blue goes on to 0xB3 AND 0x64, which is 0x20,
        // while green stays at 0xB3, so the pixel is 0x00B320.
        EXPECT_EQ(at(canvas, 12, 12), 0xB3B3B3u) << "outside m_rect: each component ORed with 0x32";
        EXPECT_EQ(at(canvas, 22, 22), 0x00B320u)
            << "inside: red 0, green ORed, blue ORed then ANDed with 0x64";
        EXPECT_EQ(at(canvas, 20, 40), 0x0000B3u) << "the blue frame";
        EXPECT_EQ(at(canvas, 5, 5), 0x818181u) << "outside the bounds nothing changes";
        int black = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 100; ++x)
                black += at(canvas, x, y) == 0u;
        // The two sides are compared as truth values: black pixels must exist exactly when there
        // is a label. The background and the tints contain no pure black of their own.
        EXPECT_EQ(black > 0, *row.label != 0) << "the label is black";
    }
}

// ---- Interactive captions: their own fields ----

TEST(InteractiveCaptions, OwnFieldsPartnersAndHintSoundsInTheLayoutsThatHaveThem) {
    const QString movieFolder = tempFolder() + "/movie-folder";
    QDir().mkpath(movieFolder);
    // The file beside the movie has the same bytes as the packed sound, so the path, and not the
    // content, shows later which of the two was used.
    ASSERT_TRUE(w::writeFile(movieFolder + "/hint.wav", tone()));
    struct Row {
        w::CaptionLayout layout;
        int32_t linked; // the stored flag (the layouts without it read as linked)
        bool packed;
    } rows[] = {
        {w::CaptionLayout::Load, 1, false},
        {w::CaptionLayout::Load, 0, true},
        {w::CaptionLayout::LoadFromLinkFlag, 1, false},
        {w::CaptionLayout::LoadFromLinkFlag, 0, true},
        {w::CaptionLayout::LoadFromImageFlag, 0, false},
        {w::CaptionLayout::LoadFromCount, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << layoutName(row.layout) << " linked " << row.linked);
        const bool current = row.layout == w::CaptionLayout::Load;
        w::InteractiveFields source;
        // Source and target name each other: caption 1 has partner 2 and caption 2 has partner 1.
        // When caption 1 is read its partner does not exist yet, so the link can only be made once
        // the second is there.
        source.trigger = 0x200020;
        source.partnerId = 2;
        source.modifiers = 6;
        source.cursor = 2;
        source.key = 0x4B;
        source.label = QString::fromUtf8("끌기");
        source.hasSound = 1;
        // The folders in a stored name must not lead out of the movie's folder or the temporary
        // one; both checks below expect plain hint.wav.
        source.soundName = "../sub/hint.wav"; // reduced to its plain name
        source.sound.wav = tone();
        w::InteractiveFields target;
        target.trigger = 0x100010;
        target.partnerId = 1;
        target.label = "";
        w::InteractiveFields stray;
        stray.trigger = 0x100010;
        stray.partnerId = 99; // a rectangle caption: no partner
        // The rectangle stands before the stray area, so its id 99 is already known when that area
        // looks for a partner. It is turned down for its kind and not because it is missing.
        HostedSection s(sectionWith({areaEntry(1, r(0, 0, 10, 10), 2, 3, source),
                                     areaEntry(2, r(20, 0, 30, 10), 2, 3, target), sentinel(),
                                     areaEntry(3, r(40, 0, 50, 10), 2, 3, stray)},
                                    row.layout, row.linked),
                        {}, movieFolder + "/demo.zmv");
        EXPECT_TRUE(s.complete);
        ASSERT_EQ(s.layer.m_captions.size(), 4u);
        auto& a = s.as<InteractiveCaption>(0);
        auto& b = s.as<InteractiveCaption>(1);
        EXPECT_EQ(a.m_modifiers, 6);
        EXPECT_EQ(a.m_trigger, 0x200020u);
        EXPECT_EQ(a.m_cursorBase, 2);
        EXPECT_EQ(a.m_key, 0x4B);
        // The label is kept in code page 949 as stored, so it is converted back before the
        // comparison.
        EXPECT_EQ(fromCp949(std::string_view(a.m_label.constData(), size_t(a.m_label.size()))),
                  QString::fromUtf8("끌기"));
        EXPECT_TRUE(b.m_label.isEmpty());
        EXPECT_EQ(a.m_lineWidth, 2);
        EXPECT_EQ(a.m_partner, &b) << "linked by the later of the two";
        EXPECT_EQ(b.m_partner, &a);
        EXPECT_EQ(s.as<InteractiveCaption>(3).m_partner, nullptr);
        EXPECT_EQ(a.m_hasSound, 1);
        const QString sound = a.playableSoundPath();
        ASSERT_FALSE(sound.isEmpty());
        EXPECT_EQ(fileBytes(sound), tone());
        // Three places are possible: the file beside the movie when linked, a unique temporary
        // name in the current layout, and the stored name in the temporary folder in the layouts
        // before it.
        if (!row.packed) {
            EXPECT_EQ(sound, movieFolder + "/hint.wav") << "the file beside the movie";
        } else if (current) {
            EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(playerTempFolder()) +
                                           "/zpr[0-9A-F]{4}_demo\\.tmp$")
                            .match(sound)
                            .hasMatch())
                << sound.toStdString();
            // In the current layout the caption takes on the name of the unique file; the stored
            // hint.wav is not kept.
            EXPECT_EQ(a.m_soundName, QFileInfo(sound).fileName());
        } else {
            EXPECT_EQ(sound, playerTempFolder() + "/hint.wav") << "the stored name, in the temporary folder";
        }
        // A drop target's hint is its source's sound.
        EXPECT_EQ(b.hintSoundPath(), sound);
        EXPECT_EQ(s.bytes.file.pos(), s.sectionSize);
    }
}

TEST(InteractiveCaptions, MissingOrDamagedHintSoundsAndATemporaryFolderThatRefusesFiles) {
    struct Row {
        const char* name;
        w::CaptionLayout layout;
        int32_t linked;
        // Each row changes one thing in an otherwise good caption, so the message can be traced to
        // that change.
        std::function<void(w::InteractiveFields&)> change;
        bool refusingFolder;
        QString message;
        bool ends;
    };
    const QString missing =
        QString::fromUtf8("다음 경로에 인터랙티브 사운드 파일이 없습니다.") + "\n/movies/nothing.wav";
    // The layouts differ in how hard they take a failure. A missing linked sound is only a warning
    // in the current layout but ends the program in an intermediate one. A damaged packed sound
    // ends it in both, and a refusing folder in neither.
    const std::vector<Row> rows = {
        {"missing linked sound, current layout", w::CaptionLayout::Load, 1,
         [](w::InteractiveFields& f) { f.soundName = "nothing.wav"; }, false, missing, false},
        {"missing linked sound, intermediate layout", w::CaptionLayout::LoadFromCount, 1,
         [](w::InteractiveFields& f) { f.soundName = "nothing.wav"; }, false, "file not found - sound file",
         true},
        {"linked name that is only a folder", w::CaptionLayout::Load, 1,
         [](w::InteractiveFields& f) { f.soundName = ".."; }, false,
         QString::fromUtf8("다음 경로에 인터랙티브 사운드 파일이 없습니다.") + "\n/movies/", false},
        {"damaged packed sound, current layout", w::CaptionLayout::Load, 0,
         [](w::InteractiveFields& f) { f.sound.stream = w::Bytes(40, 0x55); }, false,
         QString::fromUtf8("압축 해제 에러"), true},
        {"damaged packed sound, intermediate layout", w::CaptionLayout::LoadFromLinkFlag, 0,
         [](w::InteractiveFields& f) { f.sound.stream = w::Bytes(40, 0x55); }, false,
         "Zlib Uncompression Error", true},
        {"packed size 0, intermediate layout", w::CaptionLayout::LoadFromLinkFlag, 0,
         [](w::InteractiveFields& f) { f.sound.stream = w::Bytes{}; }, false, "Zlib Uncompression Error",
         true},
        {"a sound larger than its raw size", w::CaptionLayout::Load, 0,
         [](w::InteractiveFields& f) { f.sound.rawSize = 100; }, false, QString::fromUtf8("압축 해제 에러"),
         true},
        {"temporary folder refuses files, current layout", w::CaptionLayout::Load, 0,
         [](w::InteractiveFields&) {}, true, "Fail to Create Temporary File", false},
        {"temporary folder refuses files, intermediate layout", w::CaptionLayout::LoadFromLinkFlag, 0,
         [](w::InteractiveFields&) {}, true, "Fail to Create Temporary File", false},
    };
    for (const Row& row : rows)
        for (const char* folder : kRefusingFolders) {
            // Rows that load with the usual folder have nothing to vary, so they run once, on the
            // first pass of the inner loop.
            if (!row.refusingFolder && folder != kRefusingFolders[0]) continue;
            SCOPED_TRACE(testing::Message() << row.name << (row.refusingFolder ? folder : ""));
            w::InteractiveFields f;
            f.hasSound = 1;
            f.soundName = "hint.wav";
            f.sound.wav = tone();
            row.change(f);
            Endings endings;
            Messages messages;
            HostedSection s(
                sectionWith({areaEntry(1, r(0, 0, 10, 10), 0, 2, f), sentinel()}, row.layout, row.linked), {},
                "/movies/demo.zmv", row.refusingFolder ? folder : nullptr);
            // Exactly one message is allowed; a second one from a later step of the same failure
            // would make the lists differ.
            EXPECT_EQ(messages.texts(), QStringList{row.message});
            EXPECT_EQ(endings.statuses, row.ends ? std::vector<int>{1} : std::vector<int>{})
                << "a non-zero status";
            ASSERT_EQ(s.layer.m_captions.size(), 2u) << "the rest of the section is read from its place";
            EXPECT_EQ(s.at(1).m_id, 99);
            EXPECT_TRUE(s.complete);
            auto& a = s.as<InteractiveCaption>(0);
            // Empty even where hasSound was stored as 1, so the playback side cannot be handed the
            // path of a missing or unfinished file.
            EXPECT_TRUE(a.hintSoundPath().isEmpty()) << "no sound to play";
            // Remind of an area without a sound halts silently.
            s.layer.remind(&a);
            // Exactly one halt also shows that loading the section caused none.
            EXPECT_EQ(s.host->halts, 1);
            EXPECT_TRUE(s.host->sounds.empty());
        }
}

// The record of the caption after the sizes begins with type 0 and depth corner 0, which read as a
// raw size of 0 and a packed size of 0: stepping back over them reads that caption whole.
TEST(InteractiveCaptions, APackedSizeOfZeroStepsBackToTheSizes) {
    w::InteractiveFields f;
    f.hasSound = 1;
    f.packed = 1;
    w::CaptionEntry area = areaEntry(1, r(0, 0, 10, 10), 0, 2, f);
    // The fields are written in full, then the packed sound with its sizes is cut off the end. The
    // flag still says packed, so the loader takes the next eight bytes, which belong to the next
    // caption, for the sizes.
    w::Bytes own = w::kindFieldBytes(f, w::CaptionLayout::Load, false);
    own.resize(own.size() - w::packedSoundBytes(f.sound).size()); // packed 1, then nothing of its own
    area.rawFields = own;
    w::CaptionEntry next = sentinel();
    // This value lands where the packed size is read. It is set outright because the test rests on
    // it being 0.
    next.common.depthCorner = 0;
    HostedSection s(sectionWith({area, next}, w::CaptionLayout::Load, 0));
    EXPECT_TRUE(s.complete);
    ASSERT_EQ(s.layer.m_captions.size(), 2u);
    // The stored flag was 1; with nothing to unpack the caption has to give it up, or it would
    // promise a hint it does not have.
    EXPECT_EQ(s.as<InteractiveCaption>(0).m_hasSound, 0);
    EXPECT_EQ(s.at(1).m_id, 99);
    // The rectangle follows the two words that were read as sizes, so a right edge of 3 shows that
    // the loader went back by the full eight bytes.
    EXPECT_EQ(s.at(1).m_rect.right, 3);
    EXPECT_EQ(s.bytes.file.pos(), s.sectionSize);
}

// ---- Sound captions ----

TEST(SoundCaptions, NamesOfTheTemporaryFilesInEveryLayout) {
    // The current layout ignores the stored name and makes a unique one; so do the intermediate
    // layouts when the name is empty. A stored name is otherwise cut to its last part, for
    // backslashes as well as slashes.
    struct Row {
        w::CaptionLayout layout;
        QString stored;
        QString expected; // empty: the unique name with the movie's name
    } rows[] = {
        {w::CaptionLayout::Load, "ignored.wav", ""},
        {w::CaptionLayout::LoadFromLinkFlag, "click.wav", "click.wav"},
        {w::CaptionLayout::LoadFromImageFlag, "", ""},
        {w::CaptionLayout::LoadFromCount, "..\\..\\escape.wav", "escape.wav"},
        {w::CaptionLayout::LoadOldest, "../up/old.wav", "old.wav"},
    };
    QStringList made;
    for (const Row& row : rows) {
        SCOPED_TRACE(layoutName(row.layout));
        w::CaptionEntry e = soundEntry(1, 2, tone(), row.stored);
        // The marker is set to an arbitrary number to show that loading does not depend on it and
        // that it is stepped over.
        std::get<w::SoundFields>(e.fields).marker = 0x12345678; // any value
        // The oldest layout names every file after its stored name.
        w::CaptionEntry second =
            soundEntry(2, 4, chirp(), row.layout == w::CaptionLayout::LoadOldest ? "second.wav" : "");
        {
            // The inner scope ends the layer's life before the files are looked for again below;
            // within it they still have to exist. The movie's name has a dot inside, and only its
            // last extension may be dropped.
            HostedSection s(sectionWith({e, second, sentinel()}, row.layout), {}, "/movies/my.demo.zmv");
            EXPECT_TRUE(s.complete);
            ASSERT_EQ(s.layer.m_captions.size(), 3u);
            auto& a = s.as<SoundCaption>(0);
            auto& b = s.as<SoundCaption>(1);
            // These values are read although most of the record is not; the start frame decides
            // later when the sound is played.
            EXPECT_EQ(a.m_startFrame, 2);
            EXPECT_EQ(a.m_frameCount, 3);
            EXPECT_EQ(a.m_id, 1);
            EXPECT_TRUE(a.m_text.isEmpty());
            EXPECT_EQ(a.m_lineWidth, 1) << "nothing else of the record is read";
            const QRegularExpression unique("^" + QRegularExpression::escape(playerTempFolder()) +
                                            "/zpr[0-9A-F]{4}_my\\.demo\\.tmp$");
            if (row.expected.isEmpty())
                EXPECT_TRUE(unique.match(a.m_soundPath).hasMatch()) << a.m_soundPath.toStdString();
            else
                EXPECT_EQ(a.m_soundPath, playerTempFolder() + "/" + row.expected);
            // The stored name, or the name part of the unique file.
            EXPECT_EQ(a.m_soundName,
                      row.expected.isEmpty() ? QFileInfo(a.m_soundPath).fileName() : row.stored);
            EXPECT_EQ(fileBytes(a.m_soundPath), tone());
            EXPECT_EQ(fileBytes(b.m_soundPath), chirp());
            // Both captions come from one movie and, in most layouts, get names of the same
            // pattern, so only the middle part keeps the second from overwriting the first.
            EXPECT_NE(a.m_soundPath, b.m_soundPath) << "two captions, two files";
            if (row.layout != w::CaptionLayout::LoadOldest) {
                EXPECT_TRUE(unique.match(b.m_soundPath).hasMatch());
            } else {
                EXPECT_EQ(b.m_soundPath, playerTempFolder() + "/second.wav");
            }
            EXPECT_EQ(s.at(2).m_id, 99);
            EXPECT_EQ(s.bytes.file.pos(), s.sectionSize);
            // The paths are copied out because the captions that hold them are gone when the
            // deletion is checked. The list grows over the layouts, so files of earlier rounds are
            // looked for again.
            made << a.m_soundPath << b.m_soundPath;
        }
        // The layer deleted the files its captions made.
        for (const QString& path : made)
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// Stored names come from the movie and may match anything in the temporary folder. A file is
// replaced only if a caption made it; an existing file or link is left alone, the caption stays
// silent and the reading goes on.
TEST(SoundCaptions, FilesThatAreNotOursAreNeverTruncated) {
    // A file and a symlink of the stored names already lie in the temporary folder.
    const QString planted = playerTempFolder() + "/planted.wav";
    ASSERT_TRUE(w::writeFile(planted, w::Bytes{'m', 'i', 'n', 'e'}));
    const QString target = playerTempFolder() + "/elsewhere.txt";
    ASSERT_TRUE(w::writeFile(target, w::Bytes{'k', 'e', 'e', 'p'}));
    // symlink() fails when the name exists, so a link left by an earlier run is removed first.
    QFile::remove(playerTempFolder() + "/link.wav");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(playerTempFolder() + "/link.wav").constData()),
              0);
    for (const char* name : {"planted.wav", "link.wav"}) {
        SCOPED_TRACE(name);
        Messages messages;
        {
            HostedSection s(
                sectionWith({soundEntry(1, 0, tone(), name), sentinel()}, w::CaptionLayout::LoadFromCount));
            EXPECT_EQ(messages.texts(), QStringList{"Fail to Create File !"});
            ASSERT_EQ(s.layer.m_captions.size(), 2u);
            EXPECT_EQ(s.at(1).m_id, 99) << "the sound's bytes were read over";
            auto& c = s.as<SoundCaption>(0);
            // The device is null because a sound caption has nothing to paint; the call is made to
            // see whether it asks the host for a sound.
            c.draw(nullptr, nullptr, false, true);
            EXPECT_TRUE(s.host->sounds.empty()) << "a file the caption did not write is not played";
        }
        // Checked after the scope, so it covers the layer's clean-up too: the files must be
        // neither emptied while loading nor deleted at the end. Writing through the link would
        // have changed the target.
        EXPECT_EQ(fileBytes(planted), (w::Bytes{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(fileBytes(target), (w::Bytes{'k', 'e', 'e', 'p'}));
    }
    EXPECT_TRUE(QFileInfo(playerTempFolder() + "/link.wav").isSymLink());
    // Two captions of one movie that store the same name: the second makes the file anew.
    {
        Messages messages;
        HostedSection s(
            sectionWith({soundEntry(1, 0, tone(), "same.wav"), soundEntry(2, 3, chirp(), "same.wav")},
                        w::CaptionLayout::LoadFromCount));
        EXPECT_TRUE(messages.texts().isEmpty());
        // Both loads share the path, so the first caption's tone is gone and the second one's
        // sound remains. This is allowed because the file was made by a caption of the same layer.
        EXPECT_EQ(fileBytes(playerTempFolder() + "/same.wav"), chirp());
    }
    EXPECT_FALSE(QFileInfo::exists(playerTempFolder() + "/same.wav"));
    QFile::remove(planted);
    QFile::remove(target);
    QFile::remove(playerTempFolder() + "/link.wav");
}

// Sizes that cannot be the caption's: the record of the caption after it begins at the sizes.
TEST(SoundCaptions, StepBackRulesAndDamagedPackedSounds) {
    // With the packed sound cut away, the next caption's type 0 is read as the raw size and its
    // depth corner as the packed size. A corner of 16 makes the loader take 16 bytes of that
    // caption's record for a stream, which cannot be inflated.
    struct Row {
        const char* name;
        w::CaptionLayout layout;
        int32_t nextDepthCorner; // read as the packed size
        QString message;
        bool stepsBack, ends;
    } rows[] = {
        {"packed size 0, current layout", w::CaptionLayout::Load, 0, "", true, false},
        {"packed size 0, intermediate layout", w::CaptionLayout::LoadFromImageFlag, 0, "", true, false},
        {"a stream that does not inflate, current layout", w::CaptionLayout::Load, 16,
         "Fail to Uncompression !", true, false},
        {"a stream that does not inflate, intermediate layout", w::CaptionLayout::LoadFromCount, 16,
         "Fail to Uncompression !", true, false},
        {"a packed size beyond the file, current layout", w::CaptionLayout::Load, 0x7FFFFFF0,
         "Fail to Uncompression !", true, false},
        {"packed size 0, oldest layout", w::CaptionLayout::LoadOldest, 0, "Zlib Uncompression Error", false,
         true},
        {"a stream that does not inflate, oldest layout", w::CaptionLayout::LoadOldest, 16,
         "Zlib Uncompression Error", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w::CaptionEntry sound = soundEntry(1, 0, tone(), "step.wav");
        auto& f = std::get<w::SoundFields>(sound.fields);
        w::Bytes own = w::kindFieldBytes(f, row.layout);
        // Taking away the sizes together with the stream leaves the flag as the last field, so the
        // next record starts exactly where the sizes would be.
        own.resize(own.size() - w::packedSoundBytes(f.sound).size()); // the packed flag is the last
        sound.rawFields = own;
        w::CaptionEntry next = sentinel();
        next.common.depthCorner = row.nextDepthCorner;
        Endings endings;
        Messages messages;
        HostedSection s(sectionWith({sound, next}, row.layout));
        EXPECT_EQ(messages.texts(), row.message.isEmpty() ? QStringList{} : QStringList{row.message});
        EXPECT_EQ(endings.statuses, row.ends ? std::vector<int>{1} : std::vector<int>{});
        auto& c = s.as<SoundCaption>(0);
        EXPECT_FALSE(c.m_soundReady);
        // Whether a file exists depends on how far the loading came. If there is one, it must hold
        // no half-written sound.
        if (QFileInfo::exists(c.m_soundPath)) {
            EXPECT_EQ(QFileInfo(c.m_soundPath).size(), 0) << "left empty";
        }
        c.draw(nullptr, nullptr, false, true);
        EXPECT_TRUE(s.host->sounds.empty());
        // The oldest layout treats this as a damaged movie and asks for the end, so nothing is
        // promised there about the captions that follow.
        if (row.stepsBack) {
            EXPECT_TRUE(s.complete);
            ASSERT_EQ(s.layer.m_captions.size(), 2u);
            EXPECT_EQ(s.at(1).m_id, 99);
            // The same word that served as the packed size is read again as the depth corner,
            // which shows that the step back covered it.
            EXPECT_EQ(s.at(1).m_depthCorner, row.nextDepthCorner);
            EXPECT_EQ(s.bytes.file.pos(), s.sectionSize);
        }
    }
}

// Failures are remembered by their full text. Forty sound captions give one message, the two areas
// that miss gone.wav give one, and other.wav gives a third because its path differs.
TEST(CaptionMessages, AFailureThatManyCaptionsMeetIsShownOncePerReading) {
    // Forty sound captions in a temporary folder that refuses files, and interactive areas whose
    // linked sounds are missing (two with the same name, one with another).
    std::vector<w::CaptionEntry> entries;
    // The ids 1 to 40 serve as start frames too, so the captions differ in all but their sound and
    // the folder that refuses them.
    for (int32_t id = 1; id <= 40; ++id)
        entries.push_back(soundEntry(id, id, tone()));
    w::InteractiveFields missing;
    missing.hasSound = 1;
    missing.soundName = "gone.wav";
    w::InteractiveFields other = missing;
    other.soundName = "other.wav";
    entries.push_back(areaEntry(41, r(0, 0, 10, 10), 1, 1, missing));
    entries.push_back(areaEntry(42, r(0, 0, 10, 10), 2, 1, missing));
    entries.push_back(areaEntry(43, r(0, 0, 10, 10), 3, 1, other));
    entries.push_back(sentinel());
    const w::CaptionSection section = sectionWith(entries, w::CaptionLayout::Load);
    const QString warning =
        QString::fromUtf8("다음 경로에 인터랙티브 사운드 파일이 없습니다.") + "\n/movies/";
    // Kept outside the inner scope so that it collects the messages of both readings.
    Messages messages;
    {
        HostedSection s(section, {}, "/movies/demo.zmv", kRefusingFolders[0]);
        // Forty sounds, three areas and the sentinel: failed captions stay in the list instead of
        // being dropped.
        EXPECT_EQ(s.layer.m_captions.size(), 44u);
        EXPECT_EQ(messages.texts(),
                  (QStringList{"Fail to Create File !", warning + "gone.wav", warning + "other.wav"}));
    }
    // A new reading shows them again.
    HostedSection again(section, {}, "/movies/demo.zmv", kRefusingFolders[0]);
    // Three from the first reading and three from the second: the memory of shown messages does
    // not outlive one reading.
    EXPECT_EQ(messages.texts().size(), 6);
}

TEST(SoundCaptions, WithoutPackedSoundOrFilesNothingPlays) {
    struct Row {
        const char* name;
        w::CaptionLayout layout;
        bool refusing;
        QString message;
    } rows[] = {
        {"packed 0", w::CaptionLayout::Load, false, ""},
        {"refusing folder, current layout", w::CaptionLayout::Load, true, "Fail to Create File !"},
        {"refusing folder, intermediate layout", w::CaptionLayout::LoadFromLinkFlag, true,
         "Fail to Create File !"},
        {"refusing folder, oldest layout", w::CaptionLayout::LoadOldest, true,
         "Fail to Create Temporary File"},
    };
    for (const Row& row : rows)
        for (const char* folder : kRefusingFolders) {
            if (!row.refusing && folder != kRefusingFolders[0]) continue;
            SCOPED_TRACE(testing::Message() << row.name << (row.refusing ? folder : ""));
            w::CaptionEntry e = soundEntry(1, 0, tone(), "named.wav");
            // The flag is cleared while the sizes and the bytes stay in the section, so the loader
            // has to pass over them without using them.
            if (!row.refusing) std::get<w::SoundFields>(e.fields).packed = 0;
            Messages messages;
            HostedSection s(sectionWith({e, sentinel()}, row.layout), {}, "/movies/demo.zmv",
                            row.refusing ? folder : nullptr);
            EXPECT_EQ(messages.texts(), row.message.isEmpty() ? QStringList{} : QStringList{row.message});
            ASSERT_EQ(s.layer.m_captions.size(), 2u);
            EXPECT_EQ(s.at(1).m_id, 99) << "the sizes and the packed bytes were read over";
            auto& c = s.as<SoundCaption>(0);
            if (!row.refusing) {
                // The caption has a path even so; it is the missing file, not an empty path, that
                // shows nothing was written.
                EXPECT_FALSE(QFileInfo::exists(c.m_soundPath)) << "names a file that does not exist";
            }
            c.draw(nullptr, nullptr, false, true);
            EXPECT_TRUE(s.host->sounds.empty());
        }
}

// ---- The engine ----

TEST(EngineCalls, AnInteractiveCaptionArmsOnlyWhereThePassHalts) {
    // The sound is packed (the section is written with linked 0), so the caption has a hint that
    // can be heard and counted.
    w::InteractiveFields f;
    f.hasSound = 1;
    f.sound.wav = tone();
    // The area covers frames 3 to 6. Only frame 3 may halt a pass; 4, 5 and 6 stand for a pass
    // that started inside the range, and 7 is the first frame after it.
    HostedSection s(sectionWith({areaEntry(1, r(0, 0, 10, 10), 3, 4, f)}, w::CaptionLayout::Load, 0));
    FrameTrackHeader h;
    h.recordedRect = r(0, 0, 32, 32);
    FrameSchedule rec;
    // The frame's record names the caption by its id; the two drawing calls below take their
    // captions from it.
    rec.captionIds = {1};
    QImage composite = plain(32, 32, 0);
    // A pass that enters the range in the middle plays on: nothing halts, nothing stops.
    for (int frame : {4, 5, 6}) {
        EXPECT_FALSE(drawFrameCaptions(s.layer, composite, h, rec, frame, nullptr, true));
        EXPECT_FALSE(haltAtInteractive(s.layer, composite, h, rec, frame, true));
    }
    EXPECT_EQ(s.host->halts, 0);
    EXPECT_EQ(s.layer.m_interactiveActive, 0);
    // Its first frame: halted silently (the hint is first heard on the halted frame).
    EXPECT_TRUE(drawFrameCaptions(s.layer, composite, h, rec, 3, nullptr, true));
    EXPECT_EQ(s.host->halts, 1);
    EXPECT_TRUE(s.host->sounds.empty());
    EXPECT_EQ(s.layer.m_interactiveActive, 1);
    // A late first frame is armed with the trigger.
    EXPECT_TRUE(haltAtInteractive(s.layer, composite, h, rec, 3, true));
    EXPECT_EQ(s.host->halts, 2);
    EXPECT_EQ(s.host->sounds.size(), 1u);
    // The movie window arms the due caption before it renders the halted frame.
    s.layer.m_currentFrame = 3;
    // It works from the layer's current frame and not from a frame record, and it halts and sounds
    // the hint again, which makes three halts and two sounds.
    EXPECT_TRUE(s.layer.prepareInteractive());
    EXPECT_EQ(s.host->sounds.size(), 2u);
    s.layer.m_currentFrame = 7;
    EXPECT_FALSE(s.layer.prepareInteractive());
    // Still 3: frame 7 lies past the range, so the refused call must not have reached the host.
    EXPECT_EQ(s.host->halts, 3);
}

namespace {

// Receives what the document posts to its owner.
class Owner : public QObject {
public:
    // The end of a pass arrives as a posted event of a type of its own, so it is caught here and
    // counted. Other events go on to QObject.
    bool event(QEvent* e) override {
        if (e->type() == WM_PLAYER_ENDED) {
            ++ended;
            return true;
        }
        return QObject::event(e);
    }
    int ended = 0;
};

QImage screen(int i) {
    // Each frame gets its own background, (90, 100, 110) for frame 9, and a yellow line on row i,
    // so any two neighbouring frames differ. The remainder keeps the row within the 32 rows.
    QImage img = plain(48, 32, qRgb(10 * i, 100, 200 - 10 * i));
    for (int x = 0; x < 48; ++x)
        img.setPixel(x, i % 32, qRgb(255, 255, 0));
    return img;
}

// The title, the sound section and the frame track all depend on the version and have to agree
// with it, or the loader would choose readers that do not match the bytes. The caption section
// arrives ready made, in the layout of that version.
w::Bytes movieWith(const w::Bytes& captions, int frames, double version = 3.0, int major = 3, int minor = 0) {
    std::vector<QImage> images;
    for (int i = 0; i < frames; ++i)
        images.push_back(screen(i));
    w::MovieRecipe recipe;
    recipe.header = w::makeHeader(major, minor, version >= 1.5 ? "Compact Movie" : "Zephra Movie");
    recipe.captions = captions;
    // A silent sound track keeps the movie's own sound out of the way, so what is heard in a pass
    // comes from the captions.
    recipe.sound = w::silentSoundSection(version);
    recipe.frames =
        w::frameTrackSectionFor(readersForVersion(version).frames, w::frameTrackFromImages(images, 24));
    return w::movieBytes(recipe);
}

struct Passes {
    MovieDocument doc;
    Owner owner;
    RecordingHost* host = nullptr;
    bool load(const QString& path) {
        if (!doc.loadBareMovie(path)) return false;
        // Frames are loaded by a separate thread; the tests need the track complete before they
        // count its frames or start a pass.
        doc.frameTrack.joinLoader();
        doc.clockForTests = std::make_shared<SimulatedClock>();
        doc.setOwnerWindow(&owner);
        // The host is exchanged after loading, so the captions found their sounds and names
        // through the document's own one. The new host records and passes on, which keeps the
        // document's behaviour real.
        auto h = std::make_unique<RecordingHost>();
        h->document = &doc;
        host = h.get();
        doc.captionLayer.setHost(std::move(h));
        return true;
    }
    // One pass from the document's position, to its end.
    bool play() {
        // The count is compared with its value before the start, so the object can play several
        // passes in a row.
        const int before = owner.ended;
        const QRect dest(0, 0, 48, 32);
        doc.startPlayback(nullptr, &dest, &owner, true, true, false);
        QElapsedTimer t;
        t.start();
        while (owner.ended == before) {
            // The limit is measured in real time, as the document runs on a simulated clock; a
            // pass that posts no end makes the test fail instead of hanging.
            if (t.elapsed() > 20000) return false;
            // The end event is posted and not sent directly, so it reaches the owner only while
            // events are processed here.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // owner is declared after doc and so is destroyed before it. Closing in the destructor's body
    // ends the document's work while the owner still exists.
    ~Passes() { doc.close(); }
};

} // namespace

// The captions cover frames 2 to 4 and 6 to 8 of a ten-frame movie. A full pass plays each sound
// once, and a pass that starts inside a range leaves that sound out.
TEST(SoundCaptions, EachPlaysOnItsFirstFrameOnlyAndASeekIntoItsRangeDoesNotStartIt) {
    w::CaptionSection s =
        sectionWith({soundEntry(1, 2, tone()), soundEntry(2, 6, chirp())}, w::CaptionLayout::Load);
    const QString path = tempFolder() + "/sounds.zmv";
    ASSERT_TRUE(w::writeFile(path, movieWith(w::captionSection(s), 10)));
    Passes p;
    ASSERT_TRUE(p.load(path));
    auto& a = dynamic_cast<SoundCaption&>(*p.doc.captionLayer.m_captions[0]);
    auto& b = dynamic_cast<SoundCaption&>(*p.doc.captionLayer.m_captions[1]);
    EXPECT_TRUE(a.m_soundPath.endsWith("_sounds.tmp"));
    EXPECT_NE(a.m_soundPath, b.m_soundPath);
    ASSERT_TRUE(p.play());
    EXPECT_EQ(p.host->sounds, (std::vector<QString>{a.m_soundPath, b.m_soundPath}));
    EXPECT_EQ(p.host->played, (std::vector<bool>{true, true})) << "the sound set loads both files";
    // Seeks into the first caption's range, then into the second's.
    struct Row {
        int percent; // of 9 frames
        // Traced: 34 percent of 9 is frame 3, inside the first range, so only the second sound is
        // heard. 78 percent is frame 7, inside the second, so none is. 0 percent starts before
        // both and plays them in order.
        std::vector<QString> heard;
    } rows[] = {{34, {b.m_soundPath}}, {78, {}}, {0, {a.m_soundPath, b.m_soundPath}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.percent);
        // The host keeps recording over all passes, so the list is emptied before each one.
        p.host->sounds.clear();
        p.doc.seekToPercent(row.percent);
        ASSERT_TRUE(p.play());
        EXPECT_EQ(p.host->sounds, row.heard);
    }
}

// One movie is built for each version and goes through the whole chain: reading the section in its
// layout, reading the sections after it, and one real pass with a sound caption at frame 1 and a
// halt at frame 4.
TEST(CaptionVersions, MoviesOfEveryVersionWithTheseKindsLoadAndPlay) {
    struct Version {
        int major, minor;
    } versions[] = {{3, 0}, {2, 0}, {1, 85}, {1, 5}, {1, 25}, {1, 0}, {0, 95}, {0, 9}};
    const QImage blue = plain(4, 4, qRgb(0, 0, 255));
    for (Version v : versions) {
        const double version = versionFromFields(v.major, v.minor);
        const w::CaptionLayout layout = w::captionLayoutFor(version);
        SCOPED_TRACE(testing::Message() << v.major << "." << v.minor << " " << layoutName(layout));
        const bool oldest = layout == w::CaptionLayout::LoadOldest;
        std::vector<w::CaptionEntry> entries = {imageEntry(r(2, 2, 20, 20), bitmapFields(blue), 1),
                                                soundEntry(2, 1, tone(), "v.wav"), sentinel()};
        w::InteractiveFields f;
        f.hasSound = 1;
        f.soundName = "vhint.wav";
        f.sound.wav = chirp();
        // Interactive areas have no layout in the oldest sections.
        if (!oldest) entries.push_back(areaEntry(3, r(0, 0, 10, 10), 4, 2, f));
        w::CaptionSection s = sectionWith(entries, layout, 0);
        const QString path = tempFolder() + "/version.zmv";
        ASSERT_TRUE(w::writeFile(path, movieWith(w::captionSection(s), 8, version, v.major, v.minor)));
        // The layouts without the linked-sounds flag find the hint beside the movie; the others
        // unpack it into the temporary folder (which holds the movie here too).
        const bool linked =
            layout == w::CaptionLayout::LoadFromImageFlag || layout == w::CaptionLayout::LoadFromCount;
        // The file name is the same in each round. A copy left by a linked version must not serve
        // as the hint of a version that has to unpack its own.
        QFile::remove(tempFolder() + "/vhint.wav");
        if (linked) {
            ASSERT_TRUE(w::writeFile(tempFolder() + "/vhint.wav", chirp()));
        }
        // In place before the load, so a damaged-section message or a requested ending from any
        // version is recorded and fails the checks.
        Endings endings;
        Messages messages;
        Passes p;
        ASSERT_TRUE(p.load(path));
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
        CaptionLayer& layer = p.doc.captionLayer;
        // The layout is chosen from the version on both sides; a mismatch between writer and
        // loader would show here first.
        ASSERT_EQ(layer.m_captions.size(), entries.size());
        EXPECT_EQ(layer.lastSectionStop(), SectionStop::None);
        EXPECT_EQ(p.doc.frameTrack.frameCount(), 8) << "the frame track after the section is read";
        EXPECT_EQ(layer.hasInteractive(), !oldest);
        // play() returns for a halted pass as well, because the owner is told of its end in both
        // cases; the checks below tell the two apart.
        ASSERT_TRUE(p.play());
        // Only one, although the area has a hint too: a pass halts silently at an interactive
        // caption, and no window is there to arm the halted frame.
        EXPECT_EQ(p.host->sounds.size(), 1u) << "the sound caption";
        EXPECT_EQ(p.host->played, std::vector<bool>{true});
        EXPECT_EQ(p.host->halts, oldest ? 0 : 1);
        if (!oldest) {
            EXPECT_TRUE(p.doc.paused);
            // The area starts at frame 4 and lasts two frames, so the pass stops on its first
            // frame and does not reach the movie's last one, 7.
            EXPECT_EQ(p.doc.position, 4) << "halted at the interactive caption";
            EXPECT_FALSE(dynamic_cast<InteractiveCaption&>(*layer.m_captions[3]).hintSoundPath().isEmpty());
        }
        EXPECT_TRUE(endings.statuses.empty());
    }
}
