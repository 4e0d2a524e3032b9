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

CSoundCaption::CSoundCaption() {
    m_nFrameCount = 1;
    m_bDirty = 1;
}

CSoundCaption::CSoundCaption(const RectL& rect) : CCaption(rect) {
    m_nFrameCount = 1;
    m_bDirty = 1;
}

void CSoundCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) {
    CCaption::Draw(dc, destination, interactive, trigger);
    if (!trigger || !m_bSoundReady || !isPlayableFile(m_strSoundPath)) return;
    if (CaptionHost* host = m_pLayer ? m_pLayer->Host() : nullptr) host->PlayCaptionSound(m_strSoundPath, 0);
}

void CSoundCaption::CopyFields(const uint8_t* record) {
    const CaptionRecord r =
        readFields<CaptionRecord>(record, kShortRecordSize, CaptionRecordLayout::WithoutShadow);
    m_nType = r.type;
    m_rect = r.rect;
    m_nStartFrame = r.startFrame;
    m_nFrameCount = r.frameCount;
    m_nId = r.id;
    m_bSoundReady = false;
}

void CSoundCaption::NameUniqueFile() {
    CaptionHost* host = m_pLayer ? m_pLayer->Host() : nullptr;
    m_strSoundPath = uniqueSoundPath(m_pLayer, host ? host->MoviePath() : QString());
    m_strSoundName = m_strSoundPath.mid(m_strSoundPath.lastIndexOf('/') + 1);
}

void CSoundCaption::NameStoredFile(const QByteArray& name) {
    m_strSoundName = soundFileName(name);
    m_strSoundPath = storedSoundPath(m_strSoundName);
}

int CSoundCaption::Unpack(MovieFile& file) {
    if (!m_bSoundPacked) {
        m_bDirty = 0;
        return 1;
    }
    SoundUnpackRules rules;
    rules.zeroStepsBack = true;
    rules.failureStepsBack = true;
    rules.packedSizeLimit = true;
    switch (unpackSound(file, m_pLayer, m_strSoundPath, rules)) {
    case SoundUnpack::Ok:
        m_bSoundReady = true;
        m_bDirty = 0;
        m_pImageDC = m_pMaskDC = nullptr;
        return 1;
    case SoundUnpack::CannotCreate:
    case SoundUnpack::WriteFailed: showCaptionError(m_pLayer, "Fail to Create File !"); return 0;
    case SoundUnpack::EmptyPacked: return 0;
    case SoundUnpack::Damaged: showCaptionError(m_pLayer, "Fail to Uncompression !"); return 0;
    }
    return 0;
}

int CSoundCaption::Load(MovieFile& file, const uint8_t* record) {
    CopyFields(record);
    file.u32(); // the marker: not interpreted
    m_bSoundPacked = file.i32();
    NameUniqueFile();
    return Unpack(file);
}

int CSoundCaption::LoadCompat(MovieFile& file, const uint8_t* record) {
    CopyFields(record);
    const int32_t n = file.i32();
    if (n < 1) {
        m_bSoundPacked = file.i32();
        NameUniqueFile();
    } else {
        const QByteArray name = readCounted(file, n);
        m_bSoundPacked = file.i32();
        NameStoredFile(name);
    }
    return Unpack(file);
}

int CSoundCaption::LoadShort(MovieFile& file, const uint8_t* record) {
    CopyFields(record);
    const QByteArray name = readCounted(file, file.i32());
    m_bSoundPacked = file.i32();
    NameStoredFile(name);
    if (m_bSoundPacked) {
        m_bSoundReady = unpackSoundOrEnd(file, m_pLayer, m_strSoundPath);
    }
    m_bDirty = 0;
    m_pImageDC = m_pMaskDC = nullptr;
    return 1;
}

void CSoundCaption::Save(std::vector<uint8_t>& file) {
    // Only the fields a sound caption keeps; the rest of the record is zeros.
    CaptionRecord record;
    record.type = m_nType;
    record.rect = m_rect;
    record.startFrame = m_nStartFrame;
    record.frameCount = m_nFrameCount;
    record.id = m_nId;
    appendFields(file, record, CaptionRecordLayout::WithShadow);
    appendLe32(file, 0xFFFFFFFFu);
    QFile sound(m_strSoundPath);
    if (!sound.open(QIODevice::ReadOnly)) {
        appendLe32(file, 0);
        return;
    }
    const QByteArray wav = sound.readAll();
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
