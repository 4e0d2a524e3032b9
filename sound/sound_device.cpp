#include "sound/sound_device.h"

#include <new>

namespace zp {

SoundDevice::~SoundDevice() {
    Release();
}

bool SoundDevice::Create() {
    Release();
    m_directSound = audio::AudioDevice::open();
    return m_directSound != nullptr;
}

void SoundDevice::Release() {
    for (int n = 0; n < kSlotCount; ++n)
        Unload(n);
    m_directSound.reset();
}

bool SoundDevice::Load(int slot, const QString& path) {
    if (!valid(slot)) return false;
    std::lock_guard guard(m_slotLock[slot]);
    m_slot[slot].reset();
    if (!m_directSound) return false;
    std::unique_ptr<SoundStream> stream(new (std::nothrow) SoundStream);
    if (!stream || !stream->Create(path, m_directSound.get())) return false;
    m_slot[slot] = std::move(stream);
    // The narration and the music play at the viewer's rate, as the pictures that follow them do.
    if (slot <= 1) m_slot[slot]->followPlaybackRate();
    return true;
}

void SoundDevice::Unload(int slot) {
    if (!valid(slot)) return;
    std::lock_guard guard(m_slotLock[slot]);
    m_slot[slot].reset();
}

bool SoundDevice::SetVolume(int slot, int32_t volume) {
    if (!valid(slot)) return true;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot] && m_slot[slot]->SetVolume(volume);
}

uint32_t SoundDevice::DurationMs(int slot) const {
    if (!valid(slot)) return 0;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot] ? m_slot[slot]->DurationMs() : 0;
}

uint32_t SoundDevice::ClockMs(int slot) const {
    if (!valid(slot)) return 0;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot] ? m_slot[slot]->ClockMs() : 0;
}

void SoundDevice::Seek(int slot, uint32_t ms) {
    if (!valid(slot)) return;
    std::lock_guard guard(m_slotLock[slot]);
    if (m_slot[slot]) m_slot[slot]->Seek(ms);
}

bool SoundDevice::Play(SlotSet set, bool loop) {
    for (int n = 0; n < kSlotCount; ++n) {
        if (!(set & (1u << n))) continue;
        std::lock_guard guard(m_slotLock[n]);
        if (m_slot[n]) m_slot[n]->Play(loop);
    }
    return true;
}

bool SoundDevice::Stop(SlotSet set, bool stopTimer) {
    for (int n = 0; n < kSlotCount; ++n) {
        if (!(set & (1u << n))) continue;
        std::lock_guard guard(m_slotLock[n]);
        if (m_slot[n]) m_slot[n]->Stop(stopTimer);
    }
    return true;
}

SoundStream* SoundDevice::stream(int slot) const {
    if (!valid(slot)) return nullptr;
    std::lock_guard guard(m_slotLock[slot]);
    return m_slot[slot].get();
}

} // namespace zp
