#pragma once
// Inflating the bands of the next frames on other cores while the current one is shown.
//
// Bands overwrite each other's rows, so they are applied one after another in stored order; only
// their inflation, which depends on nothing but the stream, runs ahead on the workers, into
// scratch buffers of their own. Applying a band from the scratch draws exactly what applyBand
// draws.
#include "movie/frame_band.h"
#include "movie/frame_track.h"

#include <QImage>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zp {

class DecodeAhead {
public:
    // threads: workers besides the thread that applies the bands. At most framesAhead frames and
    // about maxBytes of inflated rows are held ahead; a frame larger than maxBytes is inflated by
    // the applying thread as it comes.
    DecodeAhead(const FrameTrack& track, int threads, int framesAhead = 16,
                size_t maxBytes = size_t(48) << 20);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Applies band b of frame i (frames in increasing order, their bands in order) onto the canvases
    // as applyBand does, and keeps the workers busy with the frames after i that are loaded. The
    // buffer is used when the band's inflation had not been started.
    bool applyBand(int i, size_t b, FrameImageBuffer& buffer, QImage* composite, QImage* clean);

    int threads() const { return int(m_threads.size()); }

private:
    struct Scratch {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
    };
    struct Job {
        Scratch pixels;
        bool started = false, done = false, ok = false;
    };
    struct Frame {
        int index = -1;
        std::vector<Job> bands;
        size_t bytes = 0;
    };

    void work();
    // Inflates the band into the job's scratch (taken from the free ones when one is large enough);
    // called without the lock.
    void inflate(Job& job, const FrameBand& band);
    // Drops the first frame, keeping its scratch buffers for later jobs (the lock held).
    void dropFirst();
    // Adds frames after `from` while there is room (the lock held).
    // Returns the frames added.
    int fill(int from);

    const FrameTrack& m_track;
    const int m_framesAhead;
    const size_t m_maxBytes;
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::deque<Frame> m_frames; // in frame order
    std::vector<Scratch> m_free;
    size_t m_bytes = 0;
    int m_next = -1; // the next frame to add
    bool m_quit = false;
    bool m_waiting = false; // the applying thread waits for a job
};

} // namespace zp
