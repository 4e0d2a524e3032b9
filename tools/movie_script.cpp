/*
 * Builds the bytes of a movie from a JSON script and the pictures and WAV files it names, resolved
 * against the script's own folder. movieFromScript reads the frames first, turns them into a frame
 * track, then settles the format version, and only then fills in the sound and caption sections,
 * because their layout depends on that version and the captions need the track's recorded
 * rectangle. The small readers in the unnamed namespace each turn one JSON value into a field. Bad
 * input stops the work at once: the reader returns false, a message goes into error, and the
 * output movie is left as it was.
 */
#include "tools/movie_script.h"

#include "movie/dispatch.h"
#include "movie/movie_header.h"

#include "captions/arrow_caption.h"
#include "captions/caption_layer.h"
#include "captions/image_caption.h"
#include "captions/interactive_caption.h"
#include "captions/round_box_caption.h"
#include "captions/round_pointer_box_caption.h"
#include "captions/sound_caption.h"
#include "captions/text_box_caption.h"
#include "captions/titled_box_caption.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/bitmap.h"
#include "sound/sound_track_set.h"
#include "tools/writer/sound_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <numeric>

namespace zp {

namespace w = zp::writer;

// Maps an event name to its Windows message number, so "keydown" gives 256. The match is exact,
// including case: "KeyDown" is unknown and gives -1, which movieFromScript tells apart from 0, the
// value of a frame without an event.
int eventMessage(const QString& name) {
    static const QHash<QString, int> names = {
        {"keydown", 256},       {"keyup", 257},         {"mousemove", 512},   {"lbuttondown", 513},
        {"lbuttonup", 514},     {"lbuttondblclk", 515}, {"rbuttondown", 516}, {"rbuttonup", 517},
        {"rbuttondblclk", 518}, {"mbuttondown", 519},   {"mbuttonup", 520},   {"ncLbuttondown", 161},
    };
    auto it = names.constFind(name);
    return it == names.constEnd() ? -1 : *it;
}

// Makes a cursor shape from any picture by splitting its alpha channel into a 24-bit colour bitmap
// and a 1-bit mask, stored under the key that frames use to refer to it.
w::Shape cursorShapeFromImage(const QImage& source, uint32_t key) {
    // The copy is always 32 by 32: a larger picture loses what lies right of or below that, and a
    // smaller one is padded with transparent pixels, which the loop below then turns into mask.
    QImage picture = source.convertToFormat(QImage::Format_ARGB32).copy(0, 0, 32, 32);
    QImage image(32, 32, QImage::Format_RGB32);
    // The mask is twice as high as the picture. The loop sets rows 0 to 31 only, so rows 32 to 63
    // keep the zeros of the fill.
    QImage mask(32, 64, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            QRgb p = picture.pixel(x, y);
            // A cursor pixel is either there or not, so partial alpha is cut at the middle: 127 is
            // transparent, 128 is opaque.
            bool transparent = qAlpha(p) < 128;
            image.setPixel(x, y, transparent ? qRgb(255, 255, 255) : (p | 0xFF000000u));
            mask.setPixel(x, y, transparent ? 1 : 0);
        }
    w::Shape shape;
    shape.key = key;
    shape.image = w::packedBitmap(image, 24);
    shape.mask = w::packedBitmap(mask, 1);
    return shape;
}

namespace {

// Returns false so that a caller can report and leave in one statement. The pointer is written
// without a check, so everyone who passes error down must pass a real string.
bool fail(QString* error, const QString& why) {
    *error = why;
    return false;
}

// A text field of the movie: code page 949 like every other text, cut after the last whole
// character that leaves room for the terminating zero.
void setText(char* field, size_t size, const QString& text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units. Both are encoded together,
        // and the loop's end skips the second one.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray one = toCp949(text.mid(i, n));
        // One byte is kept back for the zero. With a field of 6 bytes and three Hangul syllables
        // of 2 bytes each, two syllables fit (4 bytes) and the third would make 6, more than 5, so
        // the loop stops there.
        if (size_t(bytes.size() + one.size()) > size - 1) break;
        bytes += one;
        i += n - 1;
    }
    // Clearing the whole field first supplies the terminating zero and keeps stray memory out of
    // the written movie. The size must be at least 1, or size - 1 above would wrap round.
    std::memset(field, 0, size);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

// A colour as "#rrggbb" or as a COLORREF number (0x00bbggrr).
bool colorOf(const QJsonObject& o, const char* key, ColorRef fallback, ColorRef* out, int index,
             QString* error) {
    // An absent key is no error and takes the fallback; a key that is present must hold a readable
    // colour.
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) {
        *out = fallback;
        return true;
    }
    // A number is already in COLORREF order, so it is only cut to 24 bits, while the text form
    // below has red and blue swapped.
    if (v.isDouble()) {
        *out = ColorRef(v.toInteger()) & 0xFFFFFF;
        return true;
    }
    // The text needs the # and exactly six digits; otherwise ok stays false. "#ff8000" reads as
    // 0xff8000 and comes out as 0x0080ff: red moves to the low byte, green stays, blue goes to the
    // high byte.
    const QString text = v.toString();
    bool ok = false;
    const uint rgb = text.startsWith('#') && text.size() == 7 ? text.mid(1).toUInt(&ok, 16) : 0;
    if (!ok) return fail(error, QString("caption %1: %2 \"%3\" is not a colour").arg(index).arg(key, text));
    *out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}

// Reads [left, top, right, bottom]. Anything but an array of four fails and leaves out untouched;
// an element that is not a whole number reads as 0.
bool rectOf(const QJsonValue& v, RectL* out) {
    const QJsonArray a = v.toArray();
    if (a.size() != 4) return false;
    *out = {a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()};
    return true;
}

// Reads [x, y] under the same terms as rectOf, with two elements.
bool pointOf(const QJsonValue& v, PointL* out) {
    const QJsonArray a = v.toArray();
    if (a.size() != 2) return false;
    *out = {a[0].toInt(), a[1].toInt()};
    return true;
}

// Builds a font from a script object in which every key may be missing; an empty object gives the
// default face at height -14. The weight comes from the caller because captions default to 400 and
// titles to 700.
LOGFONTA fontOf(const QJsonObject& o, int32_t weight) {
    LOGFONTA f;
    f.lfHeight = o.value("height").toInt(-14);
    f.lfWidth = o.value("width").toInt(0);
    f.lfWeight = o.value("weight").toInt(weight);
    f.lfItalic = o.value("italic").toBool() ? 1 : 0;
    f.lfUnderline = o.value("underline").toBool() ? 1 : 0;
    f.lfStrikeOut = o.value("strikeOut").toBool() ? 1 : 0;
    f.lfCharSet = uint8_t(o.value("charSet").toInt(129));
    const QByteArray face = toCp949(o.value("face").toString(QString::fromUtf8("굴림")));
    std::memcpy(f.lfFaceName.data(), face.constData(), std::min<size_t>(31, size_t(face.size())));
    return f;
}

// Script texts: UTF-8 with lines separated by LF; stored in code page 949 with CR LF.
QByteArray storedText(const QString& text) {
    QString t = text;
    // Existing CR LF pairs are reduced to LF first. Without this step the next line would turn
    // "a\r\nb" into "a\r\r\nb".
    t.replace("\r\n", "\n");
    t.replace("\n", "\r\n");
    return toCp949(t);
}

// The smallest rectangle around both. Callers also pass a single point as a rectangle without
// extent to stretch the result to it.
RectL unite(const RectL& a, const RectL& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The extent of everything a caption paints: shape, pointer, depth faces, shadow.
RectL paintedBounds(Caption& c) {
    const RectL rect = normalizedRect(c.m_rect);
    // An arrow is measured by its end points and heads, not by its rectangle, so it is handled
    // before the type numbers are looked at.
    if (auto* a = dynamic_cast<ArrowCaption*>(&c)) {
        RectL r = normalizedRect({a->m_start.x, a->m_start.y, a->m_end.x, a->m_end.y});
        const ArrowGeometry g = a->computeGeometry();
        for (const ArrowHead& h : g.heads)
            for (PointL p : h.points)
                r = unite(r, {p.x, p.y, p.x, p.y});
        // The points describe the middle of the stroke; the margin of line width plus one covers
        // its thickness.
        return inflatedRect(r, a->m_lineWidth + 1, a->m_lineWidth + 1);
    }
    // Types 0 and 1 are done here: pointer, depth and shadow do not widen their bounds.
    if (c.m_type <= 1) return rect;
    RectL shape = rect;
    if (c.m_type == 4 || c.m_type == 5 || c.m_type == 8 || c.m_type == 9) shape = inflatedRect(shape, 1, 1);
    const CaptionShape s = c.getShape();
    // Each pointer point counts as a square of one pixel, so a tip at x 200 pushes the right edge
    // to 201.
    if (s.hasPointer)
        for (PointL p : s.pointer)
            shape = unite(shape, {p.x, p.y, p.x + 1, p.y + 1});
    if (c.m_hasDepth) {
        // The depth vector as the faces use it: at least one pixel toward the corner.
        const bool right = c.m_depthCorner == 0 || c.m_depthCorner == 1;
        // Corners 0 and 1 lie to the right, 1 and 2 at the bottom. A component that points away
        // from the corner is pulled back to one pixel toward it: corner 1 with a y of -20 gives dy
        // 1, while corner 0 with x 20 and y -20 keeps both.
        const bool down = c.m_depthCorner == 1 || c.m_depthCorner == 2;
        const int32_t dx = right ? std::max(c.m_depthX, 1) : std::min(c.m_depthX, -1);
        const int32_t dy = down ? std::max(c.m_depthY, 1) : std::min(c.m_depthY, -1);
        shape = unite(shape, inflatedRect(offsetRect(rect, dx, dy), 1, 1));
    }
    // Comes last because the shadow falls from everything gathered so far, depth included. A plain
    // shape of 10, 10, 110, 60 with a shadow of 10, 10 grows to 10, 10, 120, 70.
    if (c.m_hasShadow) shape = unite(shape, offsetRect(shape, c.m_shadowX, c.m_shadowY));
    return shape;
}

// A caption on its way from the script to the layer. The wish to store images travels beside it,
// since it steers only how the section is written.
struct ScriptCaption {
    std::unique_ptr<Caption> caption;
    bool storeImages = false;
};

// The trigger of an interactive area: a name or a number.
bool triggerOf(const QJsonValue& v, uint32_t* out) {
    static const QHash<QString, uint32_t> names = {
        {"click", InteractiveCaption::kDefaultTrigger},
        {"doubleClick", InteractiveCaption::kLButtonDblClk | InteractiveCaption::kCompletesLButtonDblClk},
        {"rightClick", InteractiveCaption::kRButtonUp | InteractiveCaption::kCompletesRButtonUp},
        {"rightDown", InteractiveCaption::kRButtonDown | InteractiveCaption::kCompletesRButtonDown},
        {"dragSource", InteractiveCaption::kDragSource},
        {"dropTarget", InteractiveCaption::kDropTarget},
        {"key", 0},
    };
    if (v.isUndefined()) {
        *out = InteractiveCaption::kDefaultTrigger;
        return true;
    }
    // A number is taken as the complete bit set, without a check against the known triggers.
    if (v.isDouble()) {
        *out = uint32_t(v.toInteger());
        return true;
    }
    auto it = names.constFind(v.toString());
    if (it == names.constEnd()) return false;
    *out = *it;
    return true;
}

// Modifier keys: a list of "alt", "ctrl" and "shift", or the bit set (1 Alt, 2 Ctrl, 4 Shift).
bool modifiersOf(const QJsonValue& v, int32_t* out) {
    if (v.isUndefined() || v.isDouble()) {
        *out = v.toInt(0);
        return true;
    }
    // The names are combined with OR, so their order and repeats do not matter. One unknown name
    // fails the whole list and leaves out unchanged.
    int32_t bits = 0;
    for (const QJsonValue& name : v.toArray()) {
        const QString n = name.toString();
        if (n == "alt")
            bits |= int32_t(kModifierAlt);
        else if (n == "ctrl")
            bits |= int32_t(kModifierCtrl);
        else if (n == "shift")
            bits |= int32_t(kModifierShift);
        else
            return false;
    }
    *out = bits;
    return true;
}

// A virtual-key code: a number, one letter or digit, "space", "return", "escape", "tab", "f1".."f12".
bool keyOf(const QJsonValue& v, uint16_t* out) {
    if (v.isUndefined() || v.isDouble()) {
        *out = uint16_t(v.toInt(0));
        return true;
    }
    const QString k = v.toString();
    static const QHash<QString, uint16_t> names = {{"space", 0x20}, {"return", 0x0D}, {"escape", 0x1B},
                                                   {"tab", 0x09},   {"left", 0x25},   {"up", 0x26},
                                                   {"right", 0x27}, {"down", 0x28}};
    // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so "a" gives
    // 0x41 and "7" gives 0x37. The limit of 128 is needed because isLetter and isDigit also accept
    // characters of other scripts.
    if (k.size() == 1 && (k[0].isLetter() || k[0].isDigit()) && k[0].unicode() < 128) {
        *out = uint16_t(k.toUpper()[0].unicode());
        return true;
    }
    if (names.contains(k.toLower())) {
        *out = names.value(k.toLower());
        return true;
    }
    // A lone "f" was taken as a letter above, so at least one digit must follow here. The codes
    // run on from F1 at 0x70, so "f5" gives 0x74.
    if (k.size() >= 2 && k[0].toLower() == 'f') {
        bool ok = false;
        const int n = k.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24) {
            *out = uint16_t(0x70 + n - 1);
            return true;
        }
    }
    return false;
}

// A PNG as the pictures of an image caption: the bitmap (white where transparent) and its mask
// (white where transparent), or an icon's mask (1 where transparent) and colours (black there).
bool imageFromScript(const QJsonObject& o, const QDir& base, int index, ImageCaption& c, QString* error) {
    // Fills the image members of the caption from the file. Loading comes first, since an
    // unreadable picture is reported whatever kind is asked for.
    const QString name = o.value("image").toString();
    QImage picture(base.absoluteFilePath(name));
    if (picture.isNull())
        return fail(error, QString("caption %1: image %2 cannot be read").arg(index).arg(name));
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    const QString kind = o.value("kind").toString("bitmap");
    if (kind != "bitmap" && kind != "icon")
        return fail(error, QString("caption %1: kind must be \"bitmap\" or \"icon\"").arg(index));
    QImage colours(picture.size(), QImage::Format_RGB32);
    QImage mask(picture.size(), QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const bool icon = kind == "icon";
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            // The same cut as for cursors: a pixel with alpha below 128 counts as fully
            // transparent.
            const bool transparent = qAlpha(p) < 128;
            // What lies under the mask depends on the kind. By the Windows convention an icon's
            // colours are XORed onto the screen, so black there leaves the background unchanged.
            colours.setPixel(x, y,
                             transparent ? (icon ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) : (p | 0xFF000000u));
            mask.setPixel(x, y, transparent ? 1 : 0);
        }
    // createIcon can refuse the picture, which is reported as a size problem. On success the
    // caption takes the fixed icon size, not the picture's own.
    if (icon) {
        if (!c.createIcon(1, 0, 0, mask, colours))
            return fail(error, QString("caption %1: an icon is at most %2 pixels on a side")
                                   .arg(index)
                                   .arg(ImageCaption::kMaxIconSide));
        c.m_imageKind = 0;
        c.m_imageSize = {ImageCaption::kIconSize, ImageCaption::kIconSize};
        return true;
    }
    // A bitmap caption keeps the picture at its own size. The mask is handed over only when
    // m_hasMask is set, so the flag and the picture mask agree.
    c.m_imageKind = 1;
    c.m_picture = colours;
    c.m_hasMask = o.value("mask").toBool(picture.hasAlphaChannel()) ? 1 : 0;
    if (c.m_hasMask) c.m_pictureMask = mask;
    c.m_originalSize = o.value("originalSize").toBool(false) ? 1 : 0;
    c.m_imageSize = {picture.width(), picture.height()};
    return true;
}

// A WAV file named by the script, as a caption's sound.
bool soundFileOf(const QJsonObject& o, const QDir& base, int index, QString* path, QString* error) {
    const QString name = o.value("sound").toString();
    *path = base.absoluteFilePath(name);
    QFile f(*path);
    // The empty name is tested by itself because it would resolve to the script's folder. Only the
    // first four bytes are read here; the caption keeps the path, not the sound.
    if (name.isEmpty() || !f.open(QIODevice::ReadOnly) || f.read(4) != "RIFF")
        return fail(error, QString("caption %1: sound %2 is not a WAV file").arg(index).arg(name));
    return true;
}

bool captionFromScript(const QJsonObject& o, const QDir& base, int index, ScriptCaption* out,
                       QString* error) {
    // A missing type reads as -1 and is refused with the others out of range, so
    // createCaptionOfType below is only called with 0 to 12.
    const int32_t type = o.value("type").toInt(-1);
    RectL rect;
    if (type < 0 || type > 12) return fail(error, QString("caption %1: type must be 0 to 12").arg(index));
    if (!rectOf(o.value("rect"), &rect))
        return fail(error, QString("caption %1: rect must be [l, t, r, b]").arg(index));
    std::unique_ptr<Caption> c = createCaptionOfType(type, rect);
    c->m_type = type;
    c->m_startFrame = o.value("startFrame").toInt(0);
    c->m_frameCount = o.value("frameCount").toInt(1);
    // Ids default to the position counted from 1, so the first caption gets 1. A script that sets
    // some ids itself should keep clear of these, as nothing here compares them.
    c->m_id = o.value("id").toInt(index + 1);
    // Types 0 to 2 and 12 start with a line of 2, the rest with 1.
    c->m_lineWidth = o.value("lineWidth").toInt(type <= 2 || type == 12 ? 2 : 1);
    // Types 0 to 2 and 11 carry no text, so a "text" key on them is ignored.
    c->m_text = type <= 2 || type == 11 ? QByteArray() : storedText(o.value("text").toString());
    if (!colorOf(o, "fill", 0xFFFFFF, &c->m_fillColor, index, error) ||
        !colorOf(o, "line", 0, &c->m_lineColor, index, error) ||
        !colorOf(o, "textColor", 0, &c->m_textColor, index, error))
        return false;
    c->m_font = fontOf(o.value("font").toObject(), 400);
    // The mere presence of the key switches depth on, so an empty object gives corner 0 with 20,
    // -20. The shadow below works the same way with its own defaults.
    if (o.contains("depth")) {
        const QJsonObject d = o.value("depth").toObject();
        c->m_hasDepth = 1;
        c->m_depthCorner = d.value("corner").toInt(0);
        c->m_depthX = d.value("x").toInt(20);
        c->m_depthY = d.value("y").toInt(-20);
    }
    if (o.contains("shadow")) {
        const QJsonObject sh = o.value("shadow").toObject();
        c->m_hasShadow = 1;
        c->m_shadowX = sh.value("x").toInt(10);
        c->m_shadowY = sh.value("y").toInt(10);
        c->m_shadowHandleCorner = sh.value("corner").toInt(1);
        if (!colorOf(sh, "color", Caption::kDefaultShadowColor, &c->m_shadowColor, index, error))
            return false;
    }
    // From here on each block asks by dynamic_cast whether the caption has the members in
    // question, so keys meant for another kind are mostly passed over in silence.
    if (auto* a = dynamic_cast<ArrowCaption*>(c.get())) {
        if (o.contains("from") && !pointOf(o.value("from"), &a->m_start))
            return fail(error, QString("caption %1: from must be [x, y]").arg(index));
        if (o.contains("to") && !pointOf(o.value("to"), &a->m_end))
            return fail(error, QString("caption %1: to must be [x, y]").arg(index));
        a->m_arrowStyle = o.value("arrowStyle").toInt(1);
    }
    PointerMembers* pointer = dynamic_cast<PointerMembers*>(c.get());
    if (pointer) {
        // Points the script leaves out keep the values the caption was created with.
        for (auto [key, point] :
             {std::pair{"tip", &pointer->m_pointerTip}, std::pair{"base1", &pointer->m_pointerBase1},
              std::pair{"base2", &pointer->m_pointerBase2}})
            if (o.contains(key) && !pointOf(o.value(key), point))
                return fail(error, QString("caption %1: %2 must be [x, y]").arg(index).arg(key));
        // Has to follow the loop, so that it works with the tip from the script.
        pointer->updateTipOffset(c->m_rect);
    }
    // Read before the kind is known, so a malformed corner is refused on every caption, though
    // only the two rounded kinds use it.
    SizeL corner{50, 50};
    if (o.contains("corner")) {
        PointL p;
        if (!pointOf(o.value("corner"), &p))
            return fail(error, QString("caption %1: corner must be [cx, cy]").arg(index));
        corner = {p.x, p.y};
    }
    if (auto* r = dynamic_cast<RoundBoxCaption*>(c.get())) r->m_cornerSize = corner;
    if (auto* r = dynamic_cast<RoundPointerBoxCaption*>(c.get())) r->m_cornerSize = corner;
    if (auto* t = dynamic_cast<TitledBoxCaption*>(c.get())) {
        // The bar splits the rectangle without a gap. For [10, 20, 210, 120] and a bar of 30 the
        // title is 10, 20, 210, 50, the body 10, 50, 210, 120, and the divider offset is 100, 30,
        // measured from the top left corner.
        const int32_t bar = o.value("titleHeight").toInt(30);
        t->m_titleRect = {rect.left, rect.top, rect.right, rect.top + bar};
        t->m_bodyRect = {rect.left, rect.top + bar, rect.right, rect.bottom};
        t->m_dividerOffset = {rect.width() > 0 ? int32_t(rect.width() / 2) : 0, bar};
        t->m_title = storedText(o.value("title").toString());
        if (!colorOf(o, "titleColor", 0xFFFFFF, &t->m_titleTextColor, index, error)) return false;
        t->m_titleFont = fontOf(o.value("titleFont").toObject(), 700);
    }
    if (auto* image = dynamic_cast<ImageCaption*>(c.get())) {
        if (!imageFromScript(o, base, index, *image, error)) return false;
    }
    if (auto* sound = dynamic_cast<SoundCaption*>(c.get())) {
        if (!soundFileOf(o, base, index, &sound->m_soundPath, error)) return false;
        sound->m_soundPacked = 1;
    }
    if (auto* area = dynamic_cast<InteractiveCaption*>(c.get())) {
        if (!triggerOf(o.value("trigger"), &area->m_trigger))
            return fail(error, QString("caption %1: unknown trigger").arg(index));
        if (!modifiersOf(o.value("modifiers"), &area->m_modifiers))
            return fail(error,
                        QString("caption %1: modifiers are \"alt\", \"ctrl\" and \"shift\"").arg(index));
        if (!keyOf(o.value("key"), &area->m_key))
            return fail(error, QString("caption %1: unknown key").arg(index));
        area->m_cursorBase = o.value("cursor").toInt(0);
        area->m_partnerId = o.value("partner").toInt(0);
        area->m_label = storedText(o.value("label").toString("Empty"));
        // A sound is optional on an interactive area, unlike on a sound caption, where a missing
        // one is an error. m_hasSound set here later decides the linked-sounds flag of the whole
        // layer.
        if (o.contains("sound")) {
            if (!soundFileOf(o, base, index, &area->m_soundPath, error)) return false;
            area->m_soundName = QFileInfo(area->m_soundPath).fileName();
            area->m_hasSound = 1;
            area->m_soundPacked = 1;
        }
    }
    if (o.contains("bounds")) {
        if (!rectOf(o.value("bounds"), &c->m_bounds))
            return fail(error, QString("caption %1: bounds must be [l, t, r, b]").arg(index));
    } else {
        // Must stay after all the blocks above: it reads the arrow points, pointer, depth, shadow
        // and line width they set.
        c->m_bounds = paintedBounds(*c);
    }
    out->caption = std::move(c);
    out->storeImages = o.value("storeImages").toBool(false);
    return true;
}

// The sound section: a narration, a background track and effect sounds, each a WAV file packed
// as a deflate block, with the two volumes.
bool soundSectionFromScript(const QJsonObject& o, const QDir& base, SoundLayout layout, w::Bytes* section,
                            QString* error) {
    // Loads a whole WAV file into memory. The length is tested before the comparison so that a
    // short or unreadable file is never read past its end; 12 bytes is the size of the RIFF
    // header.
    auto wav = [&](const QString& what, const QString& name, w::Bytes* out) {
        const QString path = base.absoluteFilePath(name);
        *out = w::readFile(path);
        if (name.isEmpty() || out->size() < 12 || std::memcmp(out->data(), "RIFF", 4) != 0)
            return fail(error, QString("sound: %1 %2 is not a WAV file").arg(what, name));
        return true;
    };
    w::SoundSectionRecipe recipe;
    w::Bytes data;
    if (o.contains("narration")) {
        if (!wav("narration", o.value("narration").toString(), &data)) return false;
        recipe.hasNarration = true;
        recipe.narration = w::deflateSoundBlock(data);
    }
    if (o.contains("background")) {
        if (!wav("background", o.value("background").toString(), &data)) return false;
        recipe.hasBackground = true;
        recipe.background = w::deflateSoundBlock(data);
    }
    // Effects by number (0 to 6) or by the input they sound for.
    static const QHash<QString, int> effectNames = {
        {"leftClick", 0}, {"rightClick", 2}, {"middleClick", 4}, {"key", 6}};
    // The object is walked in key order, and a number and a name may mean the same effect. With
    // both "0" and "leftClick" given, "leftClick" comes later and wins.
    const QJsonObject effects = o.value("effects").toObject();
    for (auto it = effects.begin(); it != effects.end(); ++it) {
        bool number = false;
        int n = it.key().toInt(&number);
        // An unknown name becomes -1 and so falls into the range check below together with bad
        // numbers.
        if (!number) n = effectNames.value(it.key(), -1);
        if (n < 0 || n >= SoundTrackSet::kEffectCount)
            return fail(error, "sound: effect " + it.key() +
                                   " is neither 0 to 6 nor leftClick, rightClick, "
                                   "middleClick or key");
        if (!wav("effect " + it.key(), it.value().toString(), &data)) return false;
        // The list grows only to the highest effect used. A script with "key" alone yields seven
        // entries, of which 0 to 5 stay empty.
        if (recipe.effects.size() <= size_t(n)) recipe.effects.resize(size_t(n) + 1);
        recipe.effects[size_t(n)] = w::deflateSoundBlock(data);
    }
    recipe.hasEffects = !recipe.effects.empty();
    // Both volumes are checked before either is stored. A value of -600 means 6 decibels quieter,
    // and a missing one reads as 0, full volume.
    for (const char* key : {"narrationVolume", "backgroundVolume"}) {
        const int v = o.value(key).toInt(0);
        if (v > 0) return fail(error, QString("sound: %1 is in hundredths of a decibel, 0 or less").arg(key));
    }
    recipe.narrationVolume = o.value("narrationVolume").toInt(0);
    recipe.backgroundVolume = o.value("backgroundVolume").toInt(0);
    *section = w::soundSection(recipe, layout);
    return true;
}

// The section stores signed values as their 32-bit pattern, so -1 is written as 0xFFFFFFFF.
void appendI32(w::Bytes& out, int32_t v) {
    w::appendU32(out, uint32_t(v));
}

// The caption section of the current layout. With stored images, the captions that ask for them
// are rendered as the player renders them (onto a canvas of the movie's size) and their images
// blocks carry the image and mask; every other entry gets an empty images block.
bool captionSectionFromScript(const QJsonArray& list, const QDir& base, const RectL& movie, w::Bytes* section,
                              QString* error) {
    // The layer owns the captions while the section is written. They point back to it through
    // m_layer, so they must not outlive this function.
    CaptionLayer layer;
    layer.m_movieArea = movie;
    // Runs parallel to layer.m_captions: entry i belongs to caption i, so both must be appended to
    // together.
    std::vector<bool> store;
    bool hintSounds = false;
    for (int i = 0; i < list.size(); ++i) {
        ScriptCaption sc;
        if (!captionFromScript(list[i].toObject(), base, i, &sc, error)) return false;
        sc.caption->m_layer = &layer;
        store.push_back(sc.storeImages);
        if (auto* area = dynamic_cast<InteractiveCaption*>(sc.caption.get()); area && area->m_hasSound)
            hintSounds = true;
        layer.m_captions.push_back(std::move(sc.caption));
    }
    // Hint sounds travel packed in the movie.
    layer.m_linkedSounds = hintSounds ? 0 : 1;
    // One caption asking for images is enough to give every caption an images block; if none asks,
    // no blocks are written.
    const bool images = std::find(store.begin(), store.end(), true) != store.end();
    // A bitmap needs at least one pixel each way, so an empty movie rectangle still gives a canvas
    // of 1 by 1.
    QImage canvas = gdi::createBitmap(int(std::max<int64_t>(1, movie.width())),
                                      int(std::max<int64_t>(1, movie.height())));
    gdi::DeviceContext dc(&canvas);
    // These four numbers open the section, in this order: linked sounds, images flag, caption
    // count, effect counter. The flag must match what the loop writes.
    appendI32(*section, layer.m_linkedSounds);
    appendI32(*section, images ? 1 : 0);
    appendI32(*section, int32_t(layer.m_captions.size()));
    appendI32(*section, 0); // effect counter
    for (size_t i = 0; i < layer.m_captions.size(); ++i) {
        Caption& c = *layer.m_captions[i];
        // Drawing comes before saving, as the images written below result from it. All captions
        // share one canvas, so later ones are drawn over earlier ones.
        if (store[i]) c.draw(&dc, nullptr, false, false);
        c.save(*section);
        if (!images) continue;
        if (store[i])
            c.saveImages(*section);
        else
            Caption::writeImagesBlock(*section, nullptr, nullptr);
    }
    return true;
}

} // namespace

bool movieFromScript(const QString& scriptPath, w::Bytes* movie, QString* error) {
    QFile f(scriptPath);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, scriptPath + ": cannot be read");
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    if (!doc.isObject()) return fail(error, scriptPath + ": " + parseError.errorString());
    QJsonObject root = doc.object();
    QDir base = QFileInfo(scriptPath).absoluteDir();
    auto path = [&](const QString& name) { return base.absoluteFilePath(name); };

    int bitCount = root.value("bitCount").toInt(32);
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) return fail(error, "bitCount must be 8, 24 or 32");

    // Frames often repeat a picture, so each file is decoded once and kept under the name the
    // script uses.
    QHash<QString, QImage> images;
    auto image = [&](const QString& name, QImage* out) {
        if (!images.contains(name)) {
            QImage img(path(name));
            if (img.isNull()) return false;
            images.insert(name, img.convertToFormat(QImage::Format_RGB32));
        }
        *out = images.value(name);
        return true;
    };

    std::vector<QImage> pictures;
    std::vector<w::Frame> frames;
    std::vector<w::Shape> shapes;
    QHash<QString, uint32_t> shapeKeys;
    for (const QJsonValue& v : root.value("frames").toArray()) {
        QJsonObject o = v.toObject();
        QImage picture;
        if (!image(o.value("image").toString(), &picture))
            return fail(error, "frame picture " + o.value("image").toString() + " cannot be read");
        // All frames share the size of the first one, which has nothing to be compared with.
        if (!pictures.empty() && picture.size() != pictures[0].size())
            return fail(error,
                        "frame picture " + o.value("image").toString() + " differs in size from the first");
        w::Frame frame;
        frame.duration = o.value("duration").toInt(100);
        frame.pause = o.value("pause").toInt(0);
        frame.endMark = o.value("endMark").toBool(false) ? 1 : 0;
        QJsonValue event = o.value("event");
        // The event may be a name or a number. An unknown name gives -1, and a negative number is
        // refused by the same check.
        frame.event = event.isString() ? eventMessage(event.toString()) : event.toInt(0);
        if (frame.event < 0) return fail(error, "unknown event " + event.toString());
        frame.eventParam = o.value("eventParam").toInt(0);
        QJsonObject c = o.value("cursor").toObject();
        if (c.contains("shape")) {
            QString name = c.value("shape").toString();
            if (!shapeKeys.contains(name)) {
                QImage shapeImage(path(name));
                if (shapeImage.isNull()) return fail(error, "cursor picture " + name + " cannot be read");
                // The size is read before the insertion, so the first cursor picture gets 0x10001,
                // the second 0x10002, and a name seen before reuses its key and shape.
                uint32_t key = 0x10001 + uint32_t(shapeKeys.size());
                shapeKeys.insert(name, key);
                shapes.push_back(cursorShapeFromImage(shapeImage, key));
            }
            // The first value tells how the second is read: 0 for a shape key, 1 for a standard
            // cursor number. If the script gives both, the shape wins.
            frame.cursor = {0, int32_t(shapeKeys.value(name)), c.value("x").toInt(), c.value("y").toInt()};
        } else if (c.contains("standard")) {
            frame.cursor = {1, c.value("standard").toInt(1), c.value("x").toInt(), c.value("y").toInt()};
        }
        // Zero and negative counts are treated as 1. Each copy carries the full frame, so pause
        // and event are repeated too.
        int repeat = std::max(1, o.value("repeat").toInt(1));
        for (int r = 0; r < repeat; ++r) {
            pictures.push_back(picture);
            frames.push_back(frame);
        }
    }
    if (pictures.empty()) return fail(error, "the script names no frames");

    std::vector<int32_t> durations;
    for (const w::Frame& fr : frames)
        durations.push_back(fr.duration);
    w::FrameTrackRecipe track = w::frameTrackFromImages(pictures, bitCount, durations);
    // The track was built from pictures and durations alone, so the other fields are copied over
    // by index. This relies on frames and pictures having been filled in step.
    for (size_t i = 0; i < frames.size(); ++i) {
        w::Frame& out = track.frames[i];
        out.cursor = frames[i].cursor;
        out.event = frames[i].event;
        out.eventParam = frames[i].eventParam;
        out.pause = frames[i].pause;
        out.endMark = frames[i].endMark;
    }
    track.shapes = shapes;
    // Summed in 64 bits so that long movies do not overflow, then cut to whole seconds: 15 frames
    // of 100 give 1500 and so 1.
    track.header.recordedSeconds =
        int32_t(std::accumulate(durations.begin(), durations.end(), int64_t(0)) / 1000);
    if (root.contains("logo")) {
        QJsonObject l = root.value("logo").toObject();
        QImage logo(path(l.value("image").toString()));
        if (logo.isNull())
            return fail(error, "logo picture " + l.value("image").toString() + " cannot be read");
        LogoRecord rec;
        rec.corner = l.value("corner").toInt(3);
        setText(rec.link, sizeof rec.link, l.value("link").toString());
        setText(rec.mail, sizeof rec.mail, l.value("mail").toString());
        track.logo = rec;
        track.logoImage = w::packedBitmap(logo.convertToFormat(QImage::Format_RGB32), 24);
    }

    // The format version: "3.0" unless the script names another ("1.25", "0.9", ...).
    QString versionText = root.value("version").toString("3.0");
    // Exactly two numbers are required, so "3" and "3.0.1" are refused. The minor part is a number
    // of its own: "1.25" gives 1 and 25.
    QStringList parts = versionText.split('.');
    bool majorOk = false, minorOk = parts.size() == 2;
    int major = parts.value(0).toInt(&majorOk), minor = minorOk ? parts.value(1).toInt(&minorOk) : 0;
    if (!majorOk || !minorOk) return fail(error, "version must read like 3.0 or 1.25, not " + versionText);
    double version = versionFromFields(major, minor);
    SectionReaders readers = readersForVersion(version);
    if (readers.refused) return fail(error, "version " + versionText + " is newer than the player");
    bool current = readers.frames == FrameLayout::V30 && readers.captions == CaptionReader::Load;
    // An empty list is let through for older versions, since it asks for nothing that they cannot
    // hold.
    if (!current && root.contains("captions") && !root.value("captions").toArray().isEmpty())
        return fail(error, "captions are written in movies of version 3.0 only");

    w::MovieRecipe recipe;
    recipe.header =
        w::makeHeader(major, minor, current ? "Didevoz Irizi Ver. 3.0, Ent." : "Zephra Movie " + versionText,
                      root.value("producer").toString(), root.value("created").toString(),
                      root.value("description").toString());
    // Both sections start out valid but empty, so a script without sound or captions still yields
    // a complete movie.
    recipe.captions = w::emptyCaptionSection(version);
    recipe.sound = w::silentSoundSection(version);
    if (root.contains("sound") &&
        !soundSectionFromScript(root.value("sound").toObject(), base, readers.sound, &recipe.sound, error))
        return false;
    // The caption layout is measured against the recorded rectangle in the track header, so this
    // has to come after the track is built.
    if (current && root.contains("captions")) {
        w::Bytes section;
        if (!captionSectionFromScript(root.value("captions").toArray(), base, track.header.recordedRect,
                                      &section, error))
            return false;
        recipe.captions = section;
    }
    recipe.frames = w::frameTrackSectionFor(readers.frames, track);
    *movie = w::movieBytes(recipe);
    return true;
}

} // namespace zp
