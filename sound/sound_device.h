#pragma once
// The player's sound device and its five playback slots, each holding at most one stream:
// 0 narration, 1 background music, 2 caption sound, 3 effect sound, 4 keyboard effect sound.
//
// Every operation on a slot holds that slot's lock, so an operation of the player thread (an
// effect replacing the stream in its slot) never overlaps one of the window thread on the same
// slot. A stream's own tick worker is kept apart by the stream's busy flag.
#include "platform/audio/audio_device.h"
#include "sound/sound_stream.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace zp {

class SoundDevice {
public:
    static constexpr int kSlotCount = 5;
    enum Slot : int {
        kNarrationSlot = 0,
        kBackgroundSlot = 1,
        kCaptionSlot = 2,
        kEffectSlot = 3,
        kKeyEffectSlot = 4
    };

    // A set of slots: bit n stands for slot n.
    using SlotSet = unsigned;
    static constexpr SlotSet slotSet(std::initializer_list<int> list) {
        SlotSet set = 0;
        for (int n : list)
            set |= 1u << n;
        return set;
    }

    SoundDevice() = default;
    virtual ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Releases everything, then opens the default output. No window is needed: the output does
    // not follow a window's focus, so sound goes on while another program is in front.
    bool create();
    // Deletes the five streams, then closes the output.
    void release();
    bool isOpen() const { return m_audioDevice != nullptr; }

    // Replaces the slot's stream by one of the WAV file; on failure the slot stays empty.
    bool load(int slot, const QString& path);
    void unload(int slot);
    // Hundredths of a decibel; true when set or when the slot number is not 0..4.
    bool setVolume(int slot, int32_t volume);
    uint32_t durationMs(int slot) const;
    // The slot's tick clock; 0 for an empty slot.
    uint32_t clockMs(int slot) const;
    void seek(int slot, uint32_t ms);
    // play(loop) or stop(stopTimer) on every non-empty slot of the set.
    bool play(SlotSet set, bool loop);
    bool stop(SlotSet set, bool stopTimer);

    // The slot's stream, for the tests; valid until that slot changes.
    SoundStream* stream(int slot) const;

private:
    static bool valid(int slot) { return slot >= 0 && slot < kSlotCount; }

    std::unique_ptr<audio::AudioDevice> m_audioDevice;
    std::unique_ptr<SoundStream> m_slot[kSlotCount];
    mutable std::mutex m_slotLock[kSlotCount];
};

} // namespace zp
