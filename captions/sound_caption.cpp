/*
 * Loads, plays and saves a caption that is only a sound. The loaders copy the record, read the
 * name or marker and the packed flag, settle the path and then unpack, in the order the bytes have
 * in the movie. Only an unpacking sets m_soundReady, which draw requires before it passes
 * m_soundPath to the host. Saving goes the other way and compresses the file at m_soundPath behind
 * the record.
 */
#include "captions/sound_caption.h"

#include "captions/caption_layer.h"
#include "captions/caption_records.h"
#include "captions/caption_sounds.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/program_exit.h"
#include "platform/shell.h"
#include "platform/ui_sink.h"

#include <QFile>
#include <zlib.h>

namespace zp {

SoundCaption::SoundCaption() {
    m_frameCount = 1;
    m_dirty = 1;
}

SoundCaption::SoundCaption(const RectL& rect) : Caption(rect) {
    m_frameCount = 1;
    m_dirty = 1;
}

void SoundCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) {
    Caption::draw(dc, destination, interactive, trigger);
    // m_soundReady is tested as well as the path, since a path is set even when nothing was
    // unpacked into it.
    if (!trigger || !m_soundReady || !isPlayableFile(m_soundPath)) return;
    if (CaptionHost* host = m_layer ? m_layer->host() : nullptr) host->playCaptionSound(m_soundPath, 0);
}

void SoundCaption::copyFields(const uint8_t* record) {
    const CaptionRecord r =
        readFields<CaptionRecord>(record, kShortRecordSize, CaptionRecordLayout::WithoutShadow);
    m_type = r.type;
    m_rect = r.rect;
    m_startFrame = r.startFrame;
    m_frameCount = r.frameCount;
    m_id = r.id;
    // A reload must not play what an earlier load unpacked; only a new unpacking sets the flag
    // again.
    m_soundReady = false;
}

void SoundCaption::nameUniqueFile() {
    CaptionHost* host = m_layer ? m_layer->host() : nullptr;
    m_soundPath = uniqueSoundPath(m_layer, host ? host->moviePath() : QString());
    // Without a slash lastIndexOf gives -1, and mid(0) takes the whole path.
    m_soundName = m_soundPath.mid(m_soundPath.lastIndexOf('/') + 1);
}

void SoundCaption::nameStoredFile(const QByteArray& name) {
    m_soundName = soundFileName(name);
    m_soundPath = storedSoundPath(m_soundName);
}

// Needs m_soundPacked and m_soundPath set. The failure results leave m_soundReady false and
// m_dirty as it was.
int SoundCaption::unpack(MovieFile& file) {
    if (!m_soundPacked) {
        m_dirty = 0;
        return 1;
    }
    SoundUnpackRules rules;
    rules.zeroStepsBack = true;
    rules.failureStepsBack = true;
    rules.packedSizeLimit = true;
    switch (unpackSound(file, m_layer, m_soundPath, rules)) {
    case SoundUnpack::Ok:
        m_soundReady = true;
        m_dirty = 0;
        m_imageDC = m_maskDC = nullptr;
        return 1;
    case SoundUnpack::CannotCreate:
    case SoundUnpack::WriteFailed: showCaptionError(m_layer, "Fail to Create File !"); return 0;
    case SoundUnpack::EmptyPacked: return 0;
    case SoundUnpack::Damaged: showCaptionError(m_layer, "Fail to Uncompression !"); return 0;
    }
    return 0;
}

int SoundCaption::load(MovieFile& file, const uint8_t* record) {
    copyFields(record);
    file.u32(); // the marker: not interpreted
    m_soundPacked = file.i32();
    nameUniqueFile();
    return unpack(file);
}

int SoundCaption::loadCompat(MovieFile& file, const uint8_t* record) {
    copyFields(record);
    const int32_t n = file.i32();
    // A count below 1 means no name. The marker 0xFFFFFFFF that save writes reads as -1 here and
    // takes this branch.
    if (n < 1) {
        m_soundPacked = file.i32();
        nameUniqueFile();
    } else {
        const QByteArray name = readCounted(file, n);
        m_soundPacked = file.i32();
        nameStoredFile(name);
    }
    return unpack(file);
}

int SoundCaption::loadShort(MovieFile& file, const uint8_t* record) {
    copyFields(record);
    const QByteArray name = readCounted(file, file.i32());
    m_soundPacked = file.i32();
    nameStoredFile(name);
    if (m_soundPacked) {
        // The result decides only whether the caption plays; the load itself returns 1 either way.
        m_soundReady = unpackSoundOrEnd(file, m_layer, m_soundPath);
    }
    m_dirty = 0;
    m_imageDC = m_maskDC = nullptr;
    return 1;
}

void SoundCaption::save(std::vector<uint8_t>& file) {
    // Only the fields a sound caption keeps; the rest of the record is zeros.
    CaptionRecord record;
    record.type = m_type;
    record.rect = m_rect;
    record.startFrame = m_startFrame;
    record.frameCount = m_frameCount;
    record.id = m_id;
    appendFields(file, record, CaptionRecordLayout::WithShadow);
    appendLe32(file, 0xFFFFFFFFu);
    QFile sound(m_soundPath);
    if (!sound.open(QIODevice::ReadOnly)) {
        appendLe32(file, 0);
        return;
    }
    const QByteArray wav = sound.readAll();
    // compressBound gives the largest size the stream can need; compress2 then sets length to the
    // size used, and only that many bytes are written. The flag waits for the result, so a failure
    // can still write packed 0 with no sizes behind it.
    uLongf length = compressBound(uLong(wav.size()));
    std::vector<uint8_t> stream(length);
    if (compress2(stream.data(), &length, reinterpret_cast<const Bytef*>(wav.constData()), uLong(wav.size()),
                  9) != Z_OK) {
        appendLe32(file, 0);
        return;
    }
    appendLe32(file, 1);
    appendLe32(file, uint32_t(wav.size()));
    appendLe32(file, uint32_t(length));
    file.insert(file.end(), stream.begin(), stream.begin() + ptrdiff_t(length));
}

} // namespace zp
