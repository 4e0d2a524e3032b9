/*
 * Owns the audio output and a fixed set of stream slots, and passes each call on to the stream in
 * the slot named. The output must be opened before a slot can be loaded, as streams are created on
 * it. Slots are locked one at a time, so work on one does not hold up another.
 */
#include "sound/sound_device.h"

#include <new>

namespace zp {

SoundDevice::~SoundDevice() {
    release();
}

bool SoundDevice::create() {
    release();
    m_audioDevice = audio::AudioDevice::open();
    return m_audioDevice != nullptr;
}

void SoundDevice::release() {
    // Streams go before the output, since their buffers were created from it.
    for (int n = 0; n < kSlotCount; ++n)
        unload(n);
    m_audioDevice.reset();
}

bool SoundDevice::load(int slot, const QString& path) {
    if (!valid(slot)) return false;
    std::lock_guard guard(m_slotLock[slot]);
    // The old stream goes first, closing its file before the new one is opened, even for the same
    // path.
    m_slot[slot].reset();
    if (!m_audioDevice) return false;
    std::unique_ptr<SoundStream> stream(new (std::nothrow) SoundStream);
    if (!stream || !stream->create(path, m_audioDevice.get())) return false;
    m_slot[slot] = std::move(stream);
    // The narration and the music play at the viewer's rate, as the pictures that follow them do.
    if (slot <= 1) m_slot[slot]->followPlaybackRate();
    return true;
}

void SoundDevice::unload(int slot) {
    if (!valid(slot)) return;
    std::lock_guard guard(m_slotLock[slot]);
    // The stream's destructor waits for a tick in progress, so this can block briefly with the
    // slot locked.
    m_slot[slot].reset();
}

bool SoundDevice::setVolume(int slot, int32_t volume) {
    if (!valid(slot)) return true;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot] && m_slot[slot]->setVolume(volume);
}

uint32_t SoundDevice::durationMs(int slot) const {
    if (!valid(slot)) return 0;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot] ? m_slot[slot]->durationMs() : 0;
}

uint32_t SoundDevice::clockMs(int slot) const {
    if (!valid(slot)) return 0;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot] ? m_slot[slot]->clockMs() : 0;
}

void SoundDevice::seek(int slot, uint32_t ms) {
    if (!valid(slot)) return;
    std::lock_guard guard(m_slotLock[slot]);
    if (m_slot[slot]) m_slot[slot]->seek(ms);
}

bool SoundDevice::play(SlotSet set, bool loop) {
    for (int n = 0; n < kSlotCount; ++n) {
        // Set 5 (binary 101) picks slots 0 and 2. They start one after the other, and a stream
        // that fails to start does not change the result.
        if (!(set & (1u << n))) continue;
        std::lock_guard guard(m_slotLock[n]);
        if (m_slot[n]) m_slot[n]->play(loop);
    }
    return true;
}

bool SoundDevice::stop(SlotSet set, bool stopTimer) {
    for (int n = 0; n < kSlotCount; ++n) {
        if (!(set & (1u << n))) continue;
        std::lock_guard guard(m_slotLock[n]);
        // Without stopTimer a stream keeps its timer, so its tick clock runs on while it is
        // silent.
        if (m_slot[n]) m_slot[n]->stop(stopTimer);
    }
    return true;
}

SoundStream* SoundDevice::stream(int slot) const {
    if (!valid(slot)) return nullptr;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot].get();
}

} // namespace zp
