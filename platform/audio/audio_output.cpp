#include "platform/audio/audio_output.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zp::audio {

std::unique_ptr<AudioOutput> makeSdlOutput();

namespace {

// Opens nothing and pulls nothing: the mixer's state only changes when a caller mixes.
class NullOutput final : public AudioOutput {
public:
    bool open() override { return true; }
    void close() override {}
    void pause(bool) override {}
};

// -1 while nothing was chosen: the environment decides.
std::atomic<int> g_chosen{-1};

} // namespace

void useOutput(OutputKind kind) {
    g_chosen.store(int(kind));
}

OutputKind outputKind() {
    int chosen = g_chosen.load();
    if (chosen >= 0) return OutputKind(chosen);
    const char* name = std::getenv(kOutputVariable);
    return name && std::strcmp(name, "null") == 0 ? OutputKind::Null : OutputKind::Sdl;
}

std::unique_ptr<AudioOutput> makeOutput(OutputKind kind) {
    if (kind == OutputKind::Null) return std::make_unique<NullOutput>();
    return makeSdlOutput();
}

} // namespace zp::audio
