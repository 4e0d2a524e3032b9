#pragma once
// Plays a sound faster or slower with its pitch kept (a time-stretch of the mix's format: 16-bit
// stereo at the output rate), for the tracks that follow the viewer's playback rate.
#include <cstdint>
#include <memory>

namespace zp::audio {

class TimeStretch {
public:
    TimeStretch();
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    // How many times faster the sound plays (0.25 to 4).
    void setRate(double rate);
    double rate() const { return m_rate; }
    // Takes frames sample frames of the source (interleaved stereo).
    void put(const int16_t* samples, uint32_t frames);
    // Sample frames ready to be taken.
    uint32_t ready() const;
    // Takes up to frames ready sample frames into out; returns how many.
    uint32_t take(int16_t* out, uint32_t frames);
    // Lets the last of the source through (its end was reached).
    void flush();
    // Forgets everything it holds (a new position, a stop).
    void clear();
    // Sample frames of the source it holds before any comes out.
    uint32_t latencyFrames() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    double m_rate = 1.0;
};

} // namespace zp::audio
