/*
 * Reads a movie's sound section, writes its embedded sounds to temporary WAV files and drives the
 * device slots that play them. load takes the flags of the layout, opens the device and then
 * passes the present tracks to readTrack and readEffects in stored order; a LoadContext carries a
 * failure from one to the next, so that later blocks are still read over. Tracks go into their
 * slots during the load, effects only when played. start, stop and seek reach the device only
 * while deviceOk is set and a device exists. reset stops the sounds and destroys the device before
 * it deletes the files listed in tempFiles.
 */
#include "sound/sound_track_set.h"

#include "movie/movie_file.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/shell.h"
#include "platform/tempfiles.h"
#include "platform/termination.h"
#include "sound/deflate_sound_block.h"
#include "sound/gsm_block.h"

#include <atomic>

namespace zp {

namespace {

// Shared by all sets and read again before each wait, so a change made during openDevice counts
// from the next wait on. Atomic, because the setter may run on another thread.
std::atomic<uint32_t> g_deviceRetryMs{SoundTrackSet::kDeviceRetryMs};

// Stopping the narration also silences both effect slots but leaves a caption sound (slot 2)
// playing. The background's set includes slot 2, so stopping both tracks covers all five slots.
constexpr SoundDevice::SlotSet kNarrationStop = SoundDevice::slotSet({0, 3, 4});
constexpr SoundDevice::SlotSet kBackgroundStop = SoundDevice::slotSet({1, 2, 3, 4});
constexpr SoundDevice::SlotSet kEffectSlots = SoundDevice::slotSet({2, 3, 4});
// Numbers tried for a taken temporary name ("_000" to "_9999").
constexpr int kNumberLimit = 10000;

} // namespace

// Lives for one load call and is passed by reference, so a failure in the narration is seen by the
// background and the effects.
struct SoundTrackSet::LoadContext {
    SoundLayout layout = SoundLayout::None;
    SoundFileNames names;
    QString temp;
    bool failed = false;      // the load has failed: the rest of the section is only read over
    bool endsProgram = false; // an unpacking failure ends the program (layouts below 1.5)
    bool openFailed = false;  // the device could not be opened in this load: no second round
};

SoundTrackSet::~SoundTrackSet() {
    reset();
}

void SoundTrackSet::setDeviceRetryWaitMs(uint32_t ms) {
    g_deviceRetryMs.store(ms);
}

// The old device is released first, and the new one is stored in the member only once create has
// succeeded. Events handled during the waits therefore find device null while deviceOk may still
// be true from before, which is why both are tested before playing. Twelve attempts have eleven
// waits between them: at 500 ms, about 5.5 s before the message.
bool SoundTrackSet::openDevice() {
    device.reset();
    auto fresh = std::make_unique<SoundDevice>();
    deviceAttempts = 0;
    for (int attempt = 0; attempt < kDeviceAttempts; ++attempt) {
        ++deviceAttempts;
        if (fresh->create()) {
            device = std::move(fresh);
            deviceOk = true;
            return true;
        }
        // A session that is ending does not wait for a device; otherwise the window goes on
        // handling its events between the attempts.
        if (attempt + 1 == kDeviceAttempts || terminationRequested()) break;
        waitHandlingEvents(g_deviceRetryMs.load());
    }
    showMessage(MessageOwner::Main, MB_OK | MB_ICONWARNING, kMessageCaption, loadText(IDS_NO_SOUND_DEVICE));
    deviceOk = false;
    return false;
}

void SoundTrackSet::reportFailure(LoadContext& ctx, int textId, unsigned icon, const QString& name) {
    QString text = loadText(textId);
    if (!name.isEmpty()) text.replace("%s", name);
    showMessage(MessageOwner::Main, MB_OK | icon, kMessageCaption, text);
    ctx.failed = true;
}

// Only ctx.failed makes a started load return false. Without a device, or with a WAV file the
// device refuses, the user sees a message but the result is still true. Layout None returns before
// any member or the file position is touched.
bool SoundTrackSet::load(MovieFile& file, SoundLayout layout, const QString& moviePath) {
    if (layout == SoundLayout::None) return false;
    LoadContext ctx;
    ctx.layout = layout;
    ctx.endsProgram = layout == SoundLayout::Below095 || layout == SoundLayout::V095To14;
    ctx.temp = playerTempFolder();

    // What a section does not say keeps its initial value.
    narrationEmbedded = backgroundEmbedded = effectsEmbedded = true;
    hasNarration = hasBackground = hasEffects = false;
    gsmCompressed = false;
    narrationVolume = backgroundVolume = 0;
    narrationFile.clear();
    backgroundFile.clear();
    narrationDurationMs = 0;
    effectFiles.fill(QString());
    bool dist1 = false, dist2 = false, distSound = false;

    // One flag takes four bytes, and any value other than 0 counts as true. Each call moves the
    // file on, so the order of the assignments below is the stored order and must not be changed.
    auto flag = [&file] { return file.u32() != 0; };
    switch (layout) {
    case SoundLayout::Below095:
        // This layout stores two flags only: both tracks count as embedded and there are no
        // effects.
        hasNarration = flag();
        hasBackground = flag();
        break;
    case SoundLayout::V095To14:
    case SoundLayout::V15To155:
        hasNarration = flag();
        hasBackground = flag();
        hasEffects = flag();
        narrationEmbedded = flag();
        backgroundEmbedded = flag();
        effectsEmbedded = flag();
        // The six flags before this take 24 bytes; this layout adds one flag and two volumes, 36
        // bytes in all.
        if (layout == SoundLayout::V15To155) {
            gsmCompressed = flag();
            narrationVolume = file.i32();
            backgroundVolume = file.i32();
        }
        break;
    case SoundLayout::V16To30:
    case SoundLayout::V30:
        // Ten flags and two volumes, 48 bytes. The first three flags are needed only to form the
        // file names further down.
        dist1 = flag();
        dist2 = flag();
        distSound = flag();
        hasNarration = flag();
        hasBackground = flag();
        hasEffects = flag();
        narrationEmbedded = flag();
        backgroundEmbedded = flag();
        effectsEmbedded = flag();
        gsmCompressed = flag();
        narrationVolume = file.i32();
        backgroundVolume = file.i32();
        break;
    case SoundLayout::None: return false;
    }

    // Opened before the tracks are read, since readTrack loads each file into its slot at once. A
    // failure does not end the load: the blocks must still be read to bring the file past the
    // section.
    deviceOk = openDevice();
    ctx.openFailed = !deviceOk;
    ctx.names = soundFileNames(layout, moviePath, dist1, dist2, distSound);

    // The results are not used here; failures arrive through ctx.failed, which is tested only
    // after all three parts have been read.
    if (hasNarration) readTrack(file, ctx, true);
    if (hasBackground) readTrack(file, ctx, false);
    if (hasEffects) readEffects(file, ctx);
    if (ctx.failed) return false;
    // A positive volume from the file stays in its member but is not sent to the device, because
    // setVolumes passes over values above 0.
    setVolumes(narrationVolume, backgroundVolume);
    return true;
}

// There are three outcomes. True with exists false: out is open on path. True with exists true:
// out was not opened and path names the file already there. False: nothing was created.
bool SoundTrackSet::createTemporary(LoadContext& ctx, const QString& tail, WaveOutputFile& out, QString& path,
                                    bool& exists) {
    exists = false;
    // No temporary folder could be had: no file anywhere else.
    if (ctx.temp.isEmpty()) return false;
    if (!ctx.names.numbered) {
        path = ctx.names.temporary(ctx.temp, tail);
        if (fileExists(path)) {
            // The older layouts play a file of that name that is already there.
            exists = true;
            return true;
        }
        return out.create(path);
    }
    // Starts at -1 and ends at 9999, so at most 10001 names are tried. An error other than a taken
    // name ends the search, as another number would not help.
    for (int number = -1; number < kNumberLimit; ++number) {
        path = ctx.names.temporary(ctx.temp, tail, number);
        if (fileExists(path)) continue;
        if (out.create(path)) return true;
        // Taken between the test and the creation: the next number.
        if (!out.nameTaken()) return false;
    }
    return false;
}

// Runs the decoder without an output, only to move the file past the block. An external track has
// no block in the movie, so nothing is read for it.
void SoundTrackSet::consumeBlock(MovieFile& file, TrackKind kind) {
    if (kind == TrackKind::Gsm)
        convertGsmBlock(static_cast<WaveOutputFile*>(nullptr), file);
    else if (kind == TrackKind::Deflate)
        inflateSoundBlock(file, nullptr);
}

// The references pick the members of one track, so both tracks share this code. Every way out must
// leave the file after the track's block, or the next track would be read from the wrong place.
bool SoundTrackSet::readTrack(MovieFile& file, LoadContext& ctx, bool narration) {
    bool& has = narration ? hasNarration : hasBackground;
    bool& embedded = narration ? narrationEmbedded : backgroundEmbedded;
    QString& target = narration ? narrationFile : backgroundFile;
    const QString& suffix = narration ? ctx.names.narrationSuffix : ctx.names.backgroundSuffix;

    TrackKind kind;
    // The compression flag is tested before the embedded flag: with gsmCompressed set, the track
    // is read from the movie even if its embedded flag is false.
    if (ctx.layout == SoundLayout::Below095)
        kind = TrackKind::Deflate;
    else if (gsmCompressed)
        kind = TrackKind::Gsm;
    else
        kind = embedded ? TrackKind::Deflate : TrackKind::External;

    if (kind == TrackKind::External) {
        target = narration ? ctx.names.externalNarration() : ctx.names.externalBackground();
    } else if (ctx.failed) {
        consumeBlock(file, kind);
        return false;
    } else {
        // Declared inside this branch so that it is destroyed before the device loads the finished
        // file below.
        WaveOutputFile out;
        QString path;
        bool exists = false;
        if (!createTemporary(ctx, suffix, out, path, exists)) {
            reportFailure(ctx, IDS_SOUND_TEMP_FILE, MB_ICONERROR, path);
            has = false;
            embedded = false;
            consumeBlock(file, kind);
            return false;
        }
        if (exists) {
            // The file on disk is used, but the movie's own copy still has to be passed over.
            consumeBlock(file, kind);
        } else {
            // Entered at once, so that Reset deletes the file also when its data turns out bad.
            tempFiles << path;
            bool ok;
            int textId;
            if (kind == TrackKind::Gsm) {
                ok = convertGsmBlock(&out, file);
                textId = IDS_SOUND_GSM;
            } else {
                SoundBlockResult r = inflateSoundBlock(file, &out);
                ok = r == SoundBlockResult::Ok;
                textId = r == SoundBlockResult::WriteFailed ? IDS_SOUND_TEMP_FILE : IDS_SOUND_INFLATE;
            }
            if (!ok) {
                reportFailure(ctx, textId, MB_ICONERROR, path);
                has = false;
                embedded = false;
                if (ctx.endsProgram) exitProgram(kFailureExitStatus);
                return false;
            }
        }
        target = path;
    }

    // The device was not opened in this load: nothing is loaded (the presence flag stays).
    if (!deviceOk || !device || ctx.failed) return true;
    if (narration) {
        if (device->load(SoundDevice::kNarrationSlot, target)) {
            hasNarration = true;
        } else {
            QString text = loadText(IDS_SOUND_CANNOT_LOAD).replace("%s", target);
            showMessage(MessageOwner::Main, MB_OK | MB_ICONWARNING, kMessageCaption, text);
            hasNarration = false;
            if (kind != TrackKind::Gsm) narrationEmbedded = false;
        }
        // Taken after a failed load too. start compares the requested position with it, so with a
        // duration of 0 the narration is never started.
        narrationDurationMs = device->durationMs(SoundDevice::kNarrationSlot);
    } else {
        // Shows its own message and updates the background's flags, so its result is not needed
        // here.
        loadBackground(target);
    }
    return true;
}

bool SoundTrackSet::readEffects(MovieFile& file, LoadContext& ctx) {
    if (!device && !ctx.openFailed) {
        deviceOk = openDevice();
        ctx.openFailed = !deviceOk;
    }
    uint32_t count = file.u32();
    for (uint32_t n = 0; n < count; ++n) {
        // Every entry takes at least its flag: a count beyond the file ends with the file.
        if (file.remaining() < 4) break;
        bool present = file.u32() != 0;
        // With a count of 9, entries 0 to 6 are kept and 7 and 8 are only read over. Each use of
        // effectFiles[n] below must stay behind this test or the array is overrun.
        bool kept = n < uint32_t(kEffectCount);
        if (!present) {
            if (kept) effectFiles[n].clear();
            continue;
        }
        // An external effect has only its flag in the section, no block. Its name is noted without
        // a check; playEffect finds out whether it loads.
        if (!effectsEmbedded) {
            if (kept) effectFiles[n] = ctx.names.externalEffect(int(n));
            continue;
        }
        // Entries beyond the seven effect sounds are read over.
        if (!kept || ctx.failed) {
            inflateSoundBlock(file, nullptr);
            continue;
        }
        WaveOutputFile out;
        QString path;
        bool exists = false;
        if (!createTemporary(ctx, ctx.names.effectTail(int(n)), out, path, exists)) {
            // The failure is recorded, so later embedded effects are only read over. Names of
            // effects already unpacked stay.
            reportFailure(ctx, IDS_SOUND_TEMP_FILE, MB_ICONERROR, path);
            effectFiles[n].clear();
            inflateSoundBlock(file, nullptr);
            continue;
        }
        if (exists) {
            inflateSoundBlock(file, nullptr);
            effectFiles[n] = path;
            continue;
        }
        tempFiles << path;
        SoundBlockResult r = inflateSoundBlock(file, &out, true);
        if (r != SoundBlockResult::Ok) {
            reportFailure(ctx, r == SoundBlockResult::WriteFailed ? IDS_SOUND_TEMP_FILE : IDS_SOUND_INFLATE,
                          MB_ICONERROR, path);
            effectFiles[n].clear();
            if (ctx.endsProgram) exitProgram(kFailureExitStatus);
            continue;
        }
        effectFiles[n] = path;
    }
    return !ctx.failed;
}

void SoundTrackSet::start(bool background, bool narration) {
    setVolumes(narrationVolume, backgroundVolume);
    if (!deviceOk || !device) return;
    // A position at or past the end does not start the narration: with a duration of 5000 ms, a
    // request for 6000 leaves it silent while the background may still play.
    if (hasNarration && narration && requestedNarrationMs < narrationDurationMs)
        device->play(SoundDevice::slotSet({SoundDevice::kNarrationSlot}), false);
    if (hasBackground && background) device->play(SoundDevice::slotSet({SoundDevice::kBackgroundSlot}), true);
}

// Effects and captions are stopped only along with a track that is present. In a movie with
// neither track this does nothing, and stopEffects is the call that silences them.
void SoundTrackSet::stop(bool background, bool narration, bool stopTimers) {
    if (!deviceOk || !device) return;
    if (hasNarration && narration) device->stop(kNarrationStop, stopTimers);
    if (hasBackground && background) device->stop(kBackgroundStop, stopTimers);
}

void SoundTrackSet::stopEffects() {
    if (!deviceOk || !device) return;
    device->stop(kEffectSlots, false);
}

void SoundTrackSet::seek(uint32_t narrationMs, uint32_t backgroundMs) {
    // Stored before the device test because start decides by it whether the narration plays.
    requestedNarrationMs = narrationMs;
    if (!deviceOk || !device) return;
    if (hasNarration) device->seek(SoundDevice::kNarrationSlot, narrationMs);
    if (hasBackground && backgroundMs != 0xFFFFFFFFu) {
        uint32_t duration = device->durationMs(SoundDevice::kBackgroundSlot);
        // The background loops, so a position past its end wraps: 65000 ms in a 60000 ms track
        // becomes 5000. A duration of 0 is replaced by 1, which avoids a division by zero and
        // gives position 0.
        device->seek(SoundDevice::kBackgroundSlot, backgroundMs % (duration ? duration : 1));
    }
}

int32_t SoundTrackSet::clockMs() const {
    if (!deviceOk || !device) return -1;
    return int32_t(device->clockMs(SoundDevice::kNarrationSlot));
}

bool SoundTrackSet::playEffect(int n) {
    if (!deviceOk || !hasEffects || !device || n < 0 || n >= kEffectCount) return false;
    if (effectFiles[size_t(n)].isEmpty()) return false;
    // Effects 0 to 5 share one slot and replace each other; effect 6 has its own and can sound
    // together with one of them.
    int slot = n == 6 ? SoundDevice::kKeyEffectSlot : SoundDevice::kEffectSlot;
    // Every call loads the file again: a new click replaces one still playing in the slot.
    if (!device->load(slot, effectFiles[size_t(n)])) return false;
    device->play(SoundDevice::slotSet({slot}), false);
    return true;
}

// A failure is reported only by the result, without a message, as in playEffect.
bool SoundTrackSet::playCaptionSound(const QString& path, int32_t volume) {
    if (!deviceOk || !device) return false;
    if (!device->load(SoundDevice::kCaptionSlot, path)) return false;
    device->setVolume(SoundDevice::kCaptionSlot, volume);
    device->play(SoundDevice::slotSet({SoundDevice::kCaptionSlot}), false);
    return true;
}

// When called from readTrack, path refers to backgroundFile itself, so that member must not be
// changed before path has been used. The file is not entered in tempFiles here, so reset does not
// delete one that a caller supplied. On failure the cleared hasBackground keeps start, stop and
// seek away from the slot.
bool SoundTrackSet::loadBackground(const QString& path) {
    if (deviceOk && device && device->load(SoundDevice::kBackgroundSlot, path)) {
        backgroundFile = path;
        hasBackground = true;
        return true;
    }
    QString text = loadText(IDS_SOUND_CANNOT_LOAD).replace("%s", path);
    showMessage(MessageOwner::Main, MB_OK | MB_ICONWARNING, kMessageCaption, text);
    hasBackground = false;
    backgroundEmbedded = false;
    return false;
}

// Each track is handled by itself: (1, -600) leaves the narration as it is and sets the background
// to -600. Values are stored even without a device, and start sends them again.
void SoundTrackSet::setVolumes(int32_t narration, int32_t background) {
    if (narration <= 0) {
        narrationVolume = narration;
        if (device) device->setVolume(SoundDevice::kNarrationSlot, narration);
    }
    if (background <= 0) {
        backgroundVolume = background;
        if (device) device->setVolume(SoundDevice::kBackgroundSlot, background);
    }
}

// May be called repeatedly, as the destructor does after an earlier reset. deviceOk is left alone;
// playback calls then return because device is null. Pointers taken from soundDevice before this
// are no longer valid.
void SoundTrackSet::reset() {
    if (device) {
        // Built from the presence flags, so it must come before they are cleared below.
        SoundDevice::SlotSet set = kEffectSlots;
        if (hasNarration) set |= SoundDevice::slotSet({SoundDevice::kNarrationSlot});
        if (hasBackground) set |= SoundDevice::slotSet({SoundDevice::kBackgroundSlot});
        device->stop(set, false);
        device.reset();
    }
    hasNarration = hasBackground = hasEffects = false;
    for (const QString& path : tempFiles)
        removeFile(path);
    tempFiles.clear();
    // Names of embedded effects point to files just deleted, while external names stay usable. The
    // test must come before the next line, which sets the flag to true in either case.
    if (effectsEmbedded) effectFiles.fill(QString());
    narrationEmbedded = backgroundEmbedded = effectsEmbedded = true;
}

} // namespace zp
