#include "movie/decode_ahead.h"

#include <new>

namespace zp {

DecodeAhead::DecodeAhead(const FrameTrack& track, int threads, int framesAhead, size_t maxBytes)
    : m_track(track), m_framesAhead(framesAhead < 1 ? 1 : framesAhead), m_maxBytes(maxBytes) {
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard g(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

int DecodeAhead::fill(int from) {
    if (m_next < from) m_next = from;
    int added = 0;
    const int loaded = m_track.frameCount();
    while (m_next < loaded && int(m_frames.size()) < m_framesAhead &&
           (m_frames.empty() || m_bytes < m_maxBytes)) {
        Frame f;
        f.index = m_next;
        const FrameRecord& r = m_track.frame(f.index);
        for (const FrameBand& b : r.bands)
            f.bytes += inflatedBandSize(m_track, b);
        // A frame larger than all the room is applied band by band where it comes, as without
        // the decode-ahead: no scratch as large as a huge canvas is made.
        if (f.bytes > m_maxBytes) break;
        ++m_next;
        f.bands.resize(r.bands.size());
        m_bytes += f.bytes;
        m_frames.push_back(std::move(f));
        ++added;
    }
    return added;
}

void DecodeAhead::dropFirst() {
    Frame& f = m_frames.front();
    for (Job& j : f.bands)
        if (j.pixels.size && m_free.size() < 64) m_free.push_back(std::move(j.pixels));
    m_bytes -= f.bytes;
    m_frames.pop_front();
}

void DecodeAhead::inflate(Job& job, const FrameBand& band) {
    const size_t need = inflatedBandSize(m_track, band);
    if (need == 0) {
        job.ok = false;
        return;
    }
    if (job.pixels.size < need) {
        {
            std::lock_guard g(m_lock);
            // The smallest free buffer that is large enough: its pages are in memory already.
            size_t best = m_free.size();
            for (size_t k = 0; k < m_free.size(); ++k)
                if (m_free[k].size >= need && (best == m_free.size() || m_free[k].size < m_free[best].size))
                    best = k;
            if (best < m_free.size()) {
                job.pixels = std::move(m_free[best]);
                m_free.erase(m_free.begin() + ptrdiff_t(best));
            }
        }
        if (job.pixels.size < need) {
            // Sizes rounded up to a power of two, so that buffers serve many bands in turn.
            size_t size = 64 << 10;
            while (size < need)
                size *= 2;
            job.pixels.data.reset(new (std::nothrow) uint8_t[size]);
            job.pixels.size = job.pixels.data ? size : 0;
        }
    }
    job.ok = job.pixels.size >= need && inflateBand(m_track, band, job.pixels.data.get(), job.pixels.size);
}

void DecodeAhead::work() {
    std::unique_lock g(m_lock);
    for (;;) {
        Job* job = nullptr;
        const FrameBand* band = nullptr;
        m_wake.wait(g, [&] {
            if (m_quit) return true;
            for (Frame& f : m_frames)
                for (size_t b = 0; b < f.bands.size(); ++b)
                    if (!f.bands[b].started) {
                        job = &f.bands[b];
                        band = &m_track.frame(f.index).bands[b];
                        return true;
                    }
            return false;
        });
        if (m_quit) return;
        job->started = true;
        g.unlock();
        // The deque only drops frames none of whose bands is being inflated, so the job stays.
        inflate(*job, *band);
        g.lock();
        job->done = true;
        if (m_waiting) m_done.notify_all();
    }
}

bool DecodeAhead::applyBand(int i, size_t b, FrameImageBuffer& buffer, QImage* composite, QImage* clean) {
    const FrameRecord& r = m_track.frame(i);
    if (b >= r.bands.size()) return false;
    const FrameBand& band = r.bands[b];
    std::unique_lock g(m_lock);
    if (m_next > i + 1 && (m_frames.empty() || m_frames.front().index > i)) {
        // Back to an earlier frame (a new round of the same frames): start again from there.
        for (;;) {
            bool busy = false;
            for (const Frame& f : m_frames)
                for (const Job& j : f.bands)
                    busy = busy || (j.started && !j.done);
            if (!busy) break;
            m_waiting = true;
            m_done.wait(g);
            m_waiting = false;
        }
        while (!m_frames.empty())
            dropFirst();
        m_next = i;
    }
    int added = fill(i);
    // Drop the frames before i (their bands were applied, or skipped by a jump).
    while (!m_frames.empty() && m_frames.front().index < i) {
        bool busy = false;
        for (const Job& j : m_frames.front().bands)
            busy = busy || (j.started && !j.done);
        if (busy) {
            m_waiting = true;
            m_done.wait(g);
            m_waiting = false;
            continue;
        }
        dropFirst();
        added += fill(i);
    }
    if (added) m_wake.notify_all();
    if (m_frames.empty() || m_frames.front().index != i || b >= m_frames.front().bands.size()) {
        g.unlock();
        return zp::applyBand(m_track, buffer, band, composite, clean);
    }
    Job& job = m_frames.front().bands[b];
    if (!job.started) {
        // Not reached by the workers yet: inflated here.
        job.started = true;
        g.unlock();
        inflate(job, band);
        g.lock();
        job.done = true;
    }
    m_waiting = true;
    m_done.wait(g, [&] { return job.done; });
    m_waiting = false;
    const bool ok = job.ok;
    g.unlock();
    // Job stays: frame i is dropped only by a later call.
    return applyInflatedBand(m_track, band, ok ? job.pixels.data.get() : nullptr, composite, clean);
}

} // namespace zp
