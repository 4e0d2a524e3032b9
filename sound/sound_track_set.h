#pragma once
// The sound tracks of a movie: narration, background music and up to seven effect sounds. The set
// reads the movie's sound section, writes every embedded sound to a WAV file in the temporary
// folder, loads the files into the slots of its SoundDevice, plays, stops and positions them for
// the playback engine, and deletes the files it wrote when the movie is closed.
//
// Slots: 0 narration, 1 background (looping), 2 caption sound, 3 effect sounds 0 to 5, 4 effect
// sound 6.
#include "movie/dispatch.h"
#include "sound/sound_device.h"
#include "sound/sound_names.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

namespace zp {

class MovieFile;
class WaveOutputFile;

class SoundTrackSet {
public:
    static constexpr int kEffectCount = 7;
    static constexpr int kDeviceAttempts = 12;
    static constexpr uint32_t kDeviceRetryMs = 500;
    // Message texts of the string table.
    static constexpr int IDS_NO_SOUND_DEVICE = 42001;
    static constexpr int IDS_SOUND_TEMP_FILE = 42002;
    static constexpr int IDS_SOUND_INFLATE = 42003;
    static constexpr int IDS_SOUND_GSM = 42004;
    static constexpr int IDS_SOUND_CANNOT_LOAD = 42005;

    SoundTrackSet() = default;
    // Resets the set: stops the sounds and deletes the temporary files.
    ~SoundTrackSet();
    SoundTrackSet(const SoundTrackSet&) = delete;
    SoundTrackSet& operator=(const SoundTrackSet&) = delete;

    // Reads the sound section of the given layout from the file's position (moviePath: the movie
    // file, for a self-running movie the program file) and leaves the file after the section, also
    // when it fails. False when a temporary file cannot be written or an embedded sound does not
    // unpack; the older layouts (below 1.5) then end the program through the exit step.
    bool load(MovieFile& file, SoundLayout layout, const QString& moviePath);
    // Opens the device: up to twelve attempts, 500 ms apart; a message when all fail.
    bool openDevice();

    // Playback control, called by the playback engine (window thread and player thread).
    void start(bool background, bool narration);
    void stop(bool background, bool narration, bool stopTimers);
    void stopEffects();
    // backgroundMs 0xFFFFFFFF leaves the background where it is.
    void seek(uint32_t narrationMs, uint32_t backgroundMs);
    // The narration's clock in milliseconds, or -1 without a device.
    int32_t clockMs() const;
    bool playEffect(int n);
    bool playCaptionSound(const QString& path, int32_t volume);
    bool loadBackground(const QString& path);
    // Stores and applies each value that is at most 0.
    void setVolumes(int32_t narration, int32_t background);
    void reset();

    SoundDevice* soundDevice() const { return device.get(); }
    // The wait between two attempts of openDevice (tests shorten it).
    static void setDeviceRetryWaitMs(uint32_t ms);

    bool deviceOk = true;
    bool hasNarration = false, hasBackground = false, hasEffects = false;
    bool narrationEmbedded = true, backgroundEmbedded = true, effectsEmbedded = true;
    bool gsmCompressed = false;
    QString narrationFile, backgroundFile;
    uint32_t narrationDurationMs = 0;
    int32_t narrationVolume = 0, backgroundVolume = 0;
    uint32_t requestedNarrationMs = 0;
    std::array<QString, kEffectCount> effectFiles;
    QStringList tempFiles;
    // Attempts made by the last openDevice.
    int deviceAttempts = 0;

private:
    enum class TrackKind { Gsm, Deflate, External };
    struct LoadContext;

    bool readTrack(MovieFile& file, LoadContext& ctx, bool narration);
    bool readEffects(MovieFile& file, LoadContext& ctx);
    // Creates the temporary file of a track: the plain name or, in the numbered layout, the first
    // free numbered one. False when it cannot be created; exists is set when a plain name is taken.
    bool createTemporary(LoadContext& ctx, const QString& tail, WaveOutputFile& out, QString& path,
                         bool& exists);
    void consumeBlock(MovieFile& file, TrackKind kind);
    void reportFailure(LoadContext& ctx, int textId, unsigned icon, const QString& name = QString());

    std::unique_ptr<SoundDevice> device;
};

} // namespace zp
