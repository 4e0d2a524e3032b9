#include "playback/speed.h"

#include <algorithm>
#include <cmath>

namespace zp {

void PlaybackRate::set(double rate) {
    if (!std::isfinite(rate)) rate = 1.0;
    m_value.store(std::clamp(rate, kSteps.front(), kSteps.back()));
}

double PlaybackRate::faster() const {
    const double r = value();
    for (double s : kSteps)
        if (s > r + 1e-9) return s;
    return kSteps.back();
}

double PlaybackRate::slower() const {
    const double r = value();
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < r - 1e-9) return *it;
    return kSteps.front();
}

ScaledClock::ScaledClock(std::shared_ptr<PlaybackClock> inner, std::shared_ptr<const PlaybackRate> rate)
    : m_inner(std::move(inner)), m_rate(std::move(rate)) {}

uint32_t ScaledClock::now() {
    const uint32_t inner = m_inner->now();
    if (!m_started) {
        m_started = true;
        m_lastInner = m_value = inner;
        return m_value;
    }
    const uint32_t delta = inner - m_lastInner;
    m_lastInner = inner;
    // A clock that reads lower than before (the unsigned difference is then huge) moves this one
    // back as well, as the pass's comparison of unsigned differences expects of its clock.
    if (delta > 0x80000000u) {
        m_value -= 0u - delta;
        return m_value;
    }
    m_fraction += double(delta) * (m_rate ? m_rate->value() : 1.0);
    const double whole = std::floor(m_fraction);
    m_value += uint32_t(whole);
    m_fraction -= whole;
    return m_value;
}

void ScaledClock::wake() {
    if (m_inner) m_inner->wake();
}

bool ScaledClock::holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) {
    for (;;) {
        if (stop.load()) return false;
        const uint32_t elapsed = now() - start;
        if (elapsed >= due) return true;
        const double rate = m_rate ? m_rate->value() : 1.0;
        if (rate == 1.0) {
            // At the recorded rate the inner clock holds the whole way, as it would on its own:
            // this clock reads the inner one plus what the other rates have added.
            const uint32_t offset = m_value - m_lastInner;
            return m_inner->holdUntil(start - offset, due, stop);
        }
        const double innerLeft = std::ceil(double(due - elapsed) / (rate > 0 ? rate : 1.0));
        const uint32_t step = uint32_t(std::clamp(innerLeft, 1.0, double(kStepMs)));
        if (!m_inner->holdUntil(m_inner->now(), step, stop)) return false;
    }
}

} // namespace zp
