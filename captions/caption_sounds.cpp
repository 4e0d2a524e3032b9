#include "captions/caption_sounds.h"

#include "captions/caption_layer.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/shell.h"
#include "platform/tempfiles.h"
#include "platform/ui_sink.h"
#include "platform/wave_output_file.h"
#include "sound/deflate_sound_block.h"

#include <QFileInfo>
#include <string_view>

namespace zp {

namespace {

// The part of a path before its last ".", when that dot lies in the file name.
QString withoutExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    const qsizetype slash = path.lastIndexOf('/');
    return dot > slash ? path.left(dot) : path;
}

void remember(CaptionLayer* layer, const QString& path) {
    if (layer && !layer->m_tempFiles.contains(path)) layer->m_tempFiles.append(path);
}

// Creates the file exclusively; a file the layer made before is deleted and made anew.
bool createSoundFile(CaptionLayer* layer, const QString& path, WaveOutputFile& out) {
    if (path.isEmpty()) return false;
    if (layer && layer->m_tempFiles.contains(path)) removeFile(path);
    if (!out.create(path)) return false;
    remember(layer, path);
    return true;
}

} // namespace

QString uniqueSoundPath(CaptionLayer* layer, const QString& moviePath) {
    // A temporary folder that cannot be determined gives no file (never one in another folder).
    const QString folder = playerTempFolder();
    if (folder.isEmpty()) return {};
    const QString unique = createUniqueTempFile("zpr", folder);
    if (unique.isEmpty()) return {};
    remember(layer, unique);
    const QString movieName = withoutExtension(QFileInfo(moviePath).fileName());
    return withoutExtension(unique) + "_" + movieName + ".tmp";
}

QString storedSoundPath(const QString& storedName) {
    const QString name = plainFileName(storedName);
    const QString folder = playerTempFolder();
    if (name.isEmpty() || folder.isEmpty()) return {};
    return withTrailingSlash(folder) + name;
}

QString soundFileName(const QByteArray& stored) {
    return fromCp949(std::string_view(stored.constData(), size_t(stored.size())));
}

bool isPlayableFile(const QString& path) {
    return isRegularFile(path);
}

SoundUnpack unpackSound(MovieFile& file, CaptionLayer* layer, const QString& path,
                        const SoundUnpackRules& rules) {
    const int64_t sizesAt = file.pos();
    WaveOutputFile out;
    if (!createSoundFile(layer, path, out)) {
        // The sizes and the packed bytes belong to this caption: read over them, so that the rest
        // of the section is read from its place.
        file.u32();
        file.skip(file.u32());
        return SoundUnpack::CannotCreate;
    }
    file.u32();
    const uint32_t packedSize = file.u32();
    if (packedSize == 0 && rules.zeroStepsBack) {
        out.close();
        file.seek(sizesAt);
        return SoundUnpack::EmptyPacked;
    }
    if (packedSize > file.remaining() && rules.failureStepsBack) {
        // The packed bytes cannot all be there: the sizes do not belong to this caption.
        out.close();
        file.seek(sizesAt);
        return SoundUnpack::Damaged;
    }
    file.seek(sizesAt);
    const SoundBlockResult r = inflateSoundBlock(file, &out, rules.packedSizeLimit);
    if (r == SoundBlockResult::Ok) return SoundUnpack::Ok;
    // Empties the file this caption created (never through a symlink).
    truncateFile(path);
    if (r == SoundBlockResult::WriteFailed) return SoundUnpack::WriteFailed;
    if (rules.failureStepsBack) file.seek(sizesAt);
    return SoundUnpack::Damaged;
}

bool unpackSoundOrEnd(MovieFile& file, CaptionLayer* layer, const QString& path) {
    switch (unpackSound(file, layer, path, SoundUnpackRules{})) {
    case SoundUnpack::Ok: return true;
    case SoundUnpack::CannotCreate:
    case SoundUnpack::WriteFailed: showCaptionError(layer, "Fail to Create Temporary File"); return false;
    case SoundUnpack::EmptyPacked:
    case SoundUnpack::Damaged: break;
    }
    showCaptionError(layer, "Zlib Uncompression Error");
    exitProgram(kFailureExitStatus);
    return false;
}

void showCaptionError(CaptionLayer* layer, const QString& text) {
    if (layer && !layer->firstShowingThisLoad(text)) return;
    showMessage(MessageOwner::Main, MB_OK | MB_ICONERROR, kMessageCaption, text);
}

QByteArray readCounted(MovieFile& file, int32_t n) {
    if (n <= 0) return {};
    std::vector<uint8_t> bytes = file.readBlock(uint64_t(n));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace zp
