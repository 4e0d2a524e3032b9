/*
 * Turns descriptions of captions into the bytes of a caption section, well formed or deliberately
 * damaged. captionSection writes the flags its layout has, the count and the effect counter, then
 * passes each entry to captionEntryBytes, which joins the common record, the counted text, the
 * kind's own fields and the images block. Optional values replace just the one number or byte run
 * they stand for, while everything around them is still derived from the real data, so a count can
 * disagree with what follows it. No state is shared: each function builds and returns its own
 * buffer.
 */
#include "tests/support/caption_writer.h"

#include "captions/caption_records.h"
#include "movie/dispatch.h"
#include "platform/bytes.h"
#include "platform/codepage.h"

#include <cstring>

namespace zp::writer {

namespace {

void appendI32(Bytes& out, int32_t v) {
    appendU32(out, uint32_t(v));
}
// The bytes are written whole whatever the count says, and without a terminator. A 5-byte text
// with an overriding count of 100 is stored as 100 and then the 5 bytes.
void appendCounted(Bytes& out, const QByteArray& bytes, std::optional<int32_t> count) {
    appendI32(out, count ? *count : int32_t(bytes.size()));
    append(out, bytes.constData(), size_t(bytes.size()));
}

// For the rectangle 100, 100, 300, 200 the anchor is the centre (200, 150), the tip (180, 150),
// and the base corners are (200, 100) and (200, 200).
PointerFields pointerOf(const RectL& r) {
    int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    return {5, {cx, cy}, {cx - 20, cy}, {cx, r.top}, {cx, r.bottom}};
}

} // namespace

// Asks the player's own version table for the caption reader instead of repeating version limits
// here, so fixtures follow that table when it changes. A reader without a case of its own gets the
// current layout.
CaptionLayout captionLayoutFor(double version) {
    switch (readersForVersion(version).captions) {
    case CaptionReader::LoadFromLinkFlag: return CaptionLayout::LoadFromLinkFlag;
    case CaptionReader::LoadFromImageFlag: return CaptionLayout::LoadFromImageFlag;
    case CaptionReader::LoadFromCount: return CaptionLayout::LoadFromCount;
    case CaptionReader::LoadOldest: return CaptionLayout::LoadOldest;
    default: return CaptionLayout::Load;
    }
}

namespace {

gdi::LOGFONTA logFontOf(const LogFont& f) {
    gdi::LOGFONTA l;
    l.lfHeight = f.height;
    l.lfWidth = f.width;
    l.lfEscapement = f.escapement;
    l.lfOrientation = f.orientation;
    l.lfWeight = f.weight;
    l.lfItalic = f.italic;
    l.lfUnderline = f.underline;
    l.lfStrikeOut = f.strikeOut;
    l.lfCharSet = f.charSet;
    l.lfOutPrecision = f.outPrecision;
    l.lfClipPrecision = f.clipPrecision;
    l.lfQuality = f.quality;
    l.lfPitchAndFamily = f.pitchAndFamily;
    QByteArray name = toCp949(f.faceName);
    // The limit counts bytes of code page 949, not characters, and leaves the last of LOGFONTA's
    // 32 name bytes alone. The default face name has two characters and takes four bytes.
    std::memcpy(l.lfFaceName.data(), name.constData(), std::min<size_t>(31, size_t(name.size())));
    return l;
}

} // namespace

Bytes logFontBytes(const LogFont& f) {
    return fieldBytes(logFontOf(f));
}

// Every member is filled in both forms, and only the layout given to fieldBytes decides what is
// stored. The short form lacks the five shadow values at the end: 5 times 4 bytes is the
// difference between 180 and 160.
Bytes captionRecord(const CaptionCommon& c, bool shortRecord) {
    CaptionRecord r;
    r.type = c.type;
    r.depthCorner = c.depthCorner;
    r.rect = c.rect;
    r.rectText = c.rectText;
    r.rectBounds = c.rectBounds;
    r.depthX = c.depthX;
    r.depthY = c.depthY;
    r.depth = c.depth;
    r.reserved = c.reserved68;
    r.lineWidth = c.lineWidth;
    r.fill = c.fill;
    r.line = c.line;
    r.text = c.text;
    r.font = logFontOf(c.font);
    r.startFrame = c.startFrame;
    r.frameCount = c.frameCount;
    r.id = c.id;
    r.shadowCorner = c.shadowCorner;
    r.shadowX = c.shadowX;
    r.shadowY = c.shadowY;
    r.shadow = c.shadow;
    r.shadowColor = c.shadowColor;
    return fieldBytes(r, shortRecord ? CaptionRecordLayout::WithoutShadow : CaptionRecordLayout::WithShadow);
}

Bytes pictureBytes(const Picture& p) {
    Bytes out;
    // A given stream is stored untouched, and the stream length below then defaults to that
    // stream's real length. The uncompressed size still comes from the packed bitmap, so the two
    // overrides can be combined or used alone.
    Bytes stream = p.stream ? *p.stream : zlibStream(p.packed.data(), p.packed.size(), 9);
    appendU32(out, p.statedSize ? *p.statedSize : uint32_t(p.packed.size()));
    appendU32(out, p.statedStreamSize ? *p.statedStreamSize : uint32_t(stream.size()));
    append(out, stream);
    return out;
}

Bytes packedSoundBytes(const PackedSound& s) {
    Bytes stream = s.stream ? *s.stream : zlibStream(s.wav.data(), s.wav.size(), 9);
    Bytes out;
    // With a 12-byte WAV and an overriding stream of 40 bytes, this stores 12, then 40, then the
    // 40 bytes: the sizes look plausible and only the data is bad.
    appendU32(out, s.rawSize ? *s.rawSize : uint32_t(s.wav.size()));
    appendU32(out, s.packedSize ? *s.packedSize : uint32_t(stream.size()));
    append(out, stream);
    return out;
}

// The variant's active member picks the form, and an empty variant gives no bytes at all. The
// layout matters only to sound captions, and linkedSounds only to interactive areas.
Bytes kindFieldBytes(const KindFields& fields, CaptionLayout layout, bool linkedSounds) {
    Bytes out;
    if (const auto* im = std::get_if<ImageFields>(&fields)) {
        appendI32(out, im->kind);
        if (im->kind == 0) {
            // One value fills both handle slots, which brings the header to its 20 bytes.
            appendFields(
                out, IconHeader{im->iconFlag, im->hotspotX, im->hotspotY, im->handleSlots, im->handleSlots});
            append(out, pictureBytes(im->iconMask));
            append(out, pictureBytes(im->iconColor));
        } else if (im->kind == 1) {
            append(out, pictureBytes(im->bitmap));
            // The flag is stored as given, and any value other than 0 makes the mask picture
            // follow.
            appendI32(out, im->hasMask);
            if (im->hasMask) append(out, pictureBytes(im->mask));
            appendI32(out, im->originalSize);
            appendI32(out, im->imageTag);
            appendI32(out, im->size.cx);
            appendI32(out, im->size.cy);
        }
        return out;
    }
    if (const auto* so = std::get_if<SoundFields>(&fields)) {
        // The current layout has a bare four-byte marker where the others have the counted name,
        // so a name set on the fields is not stored there.
        if (layout == CaptionLayout::Load)
            appendU32(out, so->marker);
        else
            appendCounted(out, toCp949(so->name), so->nameCount);
        appendI32(out, so->packed);
        if (so->packed) append(out, packedSoundBytes(so->sound));
        return out;
    }
    if (const auto* ia = std::get_if<InteractiveFields>(&fields)) {
        appendI32(out, ia->modifiers);
        appendU32(out, ia->trigger);
        appendI32(out, ia->cursor);
        appendU16(out, ia->key);
        // The partner id takes up space only for these two triggers. The default trigger,
        // 0x100030, goes straight on to the label.
        if (ia->trigger == 0x200020 || ia->trigger == 0x100010) appendI32(out, ia->partnerId);
        appendCounted(out, toCp949(ia->label), ia->labelCount);
        appendI32(out, ia->hasSound);
        if (!ia->hasSound) return out;
        appendCounted(out, toCp949(ia->soundName), ia->soundNameCount);
        // Linked sounds end with the name. This must agree with the flag the reader holds, or it
        // would take the packed flag for the start of the next data.
        if (linkedSounds) return out;
        appendI32(out, ia->packed);
        if (ia->packed) append(out, packedSoundBytes(ia->sound));
        return out;
    }
    if (const auto* a = std::get_if<ArrowFields>(&fields)) {
        appendFields(out, ArrowRecord{a->style, a->head, a->start, a->end});
    } else if (const auto* p = std::get_if<PointerFields>(&fields)) {
        appendFields(out, PointerRecord{p->param, p->anchor, p->tip, p->base1, p->base2});
    } else if (const auto* c = std::get_if<CornerFields>(&fields)) {
        appendFields(out, c->corner);
    } else if (const auto* r = std::get_if<RoundPointerFields>(&fields)) {
        appendFields(out, RoundPointerRecord{r->param, r->anchor, r->tip, r->corner, r->base1, r->base2});
    } else if (const auto* t = std::get_if<TitledFields>(&fields)) {
        // The title's length varies, so the fixed fields are split around it: 56 bytes before, and
        // the 64 of colour and font after.
        appendFields(out, TitledBoxRecord{t->divider, t->body, t->title, t->titleText});
        appendCounted(out, toCp949(t->titleString), t->titleCount);
        appendFields(out, TitleStyleRecord{t->titleColor, logFontOf(t->titleFont)});
    }
    return out;
}

Picture pictureOf(const QImage& image, int bitCount) {
    return {packedBitmap(image, bitCount), {}, {}, {}};
}

Bytes imagesBlockBytes(const ImagesBlock& block) {
    Bytes out;
    appendU32(out, block.present);
    if (!block.present) return out;
    // Both pictures are written once the block is present, even an empty one, which still gets its
    // two sizes and a stream.
    for (const Picture* p : {&block.image, &block.mask})
        append(out, pictureBytes(*p));
    return out;
}

CaptionEntry captionEntryOf(int32_t type, const RectL& rect, int32_t id, int32_t startFrame,
                            int32_t frameCount) {
    CaptionEntry e;
    e.common.type = type;
    e.common.rect = rect;
    e.common.rectBounds = rect;
    e.common.id = id;
    e.common.startFrame = startFrame;
    e.common.frameCount = frameCount;
    // Types up to 2 and type 12 get a line of 2, the others 1.
    e.common.lineWidth = type <= 2 || type == 12 ? 2 : 1;
    switch (type) {
    case 10: e.fields = ImageFields{}; break;
    case 11: {
        SoundFields so;
        // The default of 1 would write sizes and a stream for a sound that has no data.
        so.packed = 0;
        e.fields = so;
        break;
    }
    case 12: e.fields = InteractiveFields{}; break;
    case 2: {
        ArrowFields a;
        // For a rectangle ending at (300, 200) the head is (293, 186), (307, 186) and the point
        // itself, (300, 200).
        a.head = {PointL{rect.right - 7, rect.bottom - 14}, PointL{rect.right + 7, rect.bottom - 14},
                  PointL{rect.right, rect.bottom}};
        a.start = {rect.left, rect.top};
        a.end = {rect.right, rect.bottom};
        e.fields = a;
        break;
    }
    case 4: e.fields = CornerFields{}; break;
    case 6: {
        TitledFields t;
        // The top 30 units are the title and the rest the body: a rectangle from 100 to 200 is
        // divided at 130.
        t.title = {rect.left, rect.top, rect.right, rect.top + 30};
        t.body = {rect.left, rect.top + 30, rect.right, rect.bottom};
        e.fields = t;
        break;
    }
    case 7:
    case 9: e.fields = pointerOf(rect); break;
    case 8: {
        PointerFields p = pointerOf(rect);
        e.fields = RoundPointerFields{p.param, p.anchor, p.tip, {50, 50}, p.base1, p.base2};
        break;
    }
    default: break;
    }
    return e;
}

Bytes captionEntryBytes(const CaptionEntry& e, CaptionLayout layout, bool imagesFlag, bool linkedSounds) {
    // The oldest layout differs twice: its record is the short one, and it has no images block
    // whatever the flag says.
    const bool oldest = layout == CaptionLayout::LoadOldest;
    Bytes out = captionRecord(e.common, oldest);
    // A sound caption's own fields follow its record directly.
    if (e.common.type != 11) {
        QByteArray text = e.textBytes ? QByteArray(reinterpret_cast<const char*>(e.textBytes->data()),
                                                   qsizetype(e.textBytes->size()))
                                      : toCp949(e.text);
        appendCounted(out, text, e.textCount);
    }
    append(out, e.rawFields ? *e.rawFields : kindFieldBytes(e.fields, layout, linkedSounds));
    // With the flag set, an entry without pictures still gets a block, just the four bytes of a 0,
    // so that the next entry starts where the reader looks for it.
    if (imagesFlag && !oldest) append(out, imagesBlockBytes(e.images ? *e.images : ImagesBlock{0, {}, {}}));
    return out;
}

Bytes captionSection(const CaptionSection& s) {
    Bytes out;
    // The cases fall through on purpose: the first two layouts store both flags, the third only
    // the images flag, and the remaining two start directly with the count.
    switch (s.layout) {
    case CaptionLayout::Load:
    case CaptionLayout::LoadFromLinkFlag: appendI32(out, s.linkedSounds); [[fallthrough]];
    case CaptionLayout::LoadFromImageFlag: appendI32(out, s.imagesFlag); [[fallthrough]];
    default: break;
    }
    // An overriding count changes this number only; the loop below still writes exactly the
    // entries given.
    appendI32(out, s.count ? *s.count : int32_t(s.entries.size()));
    appendI32(out, s.effectCounter);
    const bool images = s.imagesFlag != 0 &&
                        (s.layout == CaptionLayout::Load || s.layout == CaptionLayout::LoadFromLinkFlag ||
                         s.layout == CaptionLayout::LoadFromImageFlag);
    // The layouts without the flag leave the reader's flag at 1.
    const bool linked = s.linkedSounds != 0 ||
                        !(s.layout == CaptionLayout::Load || s.layout == CaptionLayout::LoadFromLinkFlag);
    for (const CaptionEntry& e : s.entries)
        append(out, captionEntryBytes(e, s.layout, images, linked));
    return out;
}

} // namespace zp::writer
