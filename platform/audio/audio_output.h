#pragma once
// Where the mixed sound goes. An output is the consumer of the mixer: once open it pulls the mix of
// every playing secondary buffer (AudioDevice::mixInto) at its own pace, and that pull is what
// moves the buffers' play cursors.
//
// Two outputs exist. The SDL output plays the mix on the default device from SDL's audio thread.
// The null output opens no device, starts no thread and never waits: opening and closing it cost
// nothing. It pulls nothing either, so under it a playing buffer keeps its cursor where Play put
// it (a buffer that does not loop never reaches its end and plays until stopped) unless the caller
// pulls the mix itself with AudioDevice::mixInto, one exact block at a time. The sound streams
// keep their own clocks, so nothing above the buffers waits for a cursor.
//
// One output serves the whole process (see AudioDevice); the choice below applies whenever it is
// opened anew.
#include <memory>

namespace zp::audio {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling the mix; false when there is no such output (the reason goes to the debug log).
    virtual bool open() = 0;
    // Stops pulling: no call of the mixer runs once this returns.
    virtual void close() = 0;
    // Suspends or resumes the pulls; the buffers keep their state.
    virtual void pause(bool paused) = 0;
};

enum class OutputKind { Sdl, Null };

// The environment variable that names the output of a process that chose none: "null" or "sdl".
// Processes that a test starts (players, the tool) are told this way to stay silent.
inline constexpr char kOutputVariable[] = "ZEPHRA_AUDIO_OUTPUT";

// Chooses the output of the following openings for the whole process; an output that is open
// stays until its last device closes.
void useOutput(OutputKind kind);
// The output the next opening uses: the one chosen with useOutput, else the one the environment
// variable names, else SDL.
OutputKind outputKind();

// A closed output of the kind.
std::unique_ptr<AudioOutput> makeOutput(OutputKind kind);

} // namespace zp::audio
