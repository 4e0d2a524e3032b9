// The SDL output: the default device of SDL's audio subsystem, fed by SDL's audio thread.
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_output.h"
#include "platform/logging.h"

#include <SDL.h>

namespace zp::audio {

namespace {

void SDLCALL outputCallback(void*, Uint8* stream, int len) {
    AudioDevice::mixInto(stream, len);
}

class SdlOutput final : public AudioOutput {
public:
    ~SdlOutput() override { close(); }

    bool open() override {
        if (m_device) return true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetMainReady();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            ZP_DEBUG("no sound output: %s", SDL_GetError());
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = int(kOutputRate);
        want.format = AUDIO_S16LSB;
        want.channels = uint8_t(kOutputChannels);
        want.samples = kOutputFrames;
        want.callback = outputCallback;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to what the hardware takes, so the mix is always the
        // format above.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            ZP_DEBUG("the sound output cannot be opened: %s", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    void close() override {
        if (!m_device) return;
        // Waits for a running callback and ends SDL's audio thread.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void pause(bool paused) override {
        if (m_device) SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
    }

private:
    SDL_AudioDeviceID m_device = 0;
};

} // namespace

std::unique_ptr<AudioOutput> makeSdlOutput() {
    return std::make_unique<SdlOutput>();
}

} // namespace zp::audio
