/*
 * Formats a text bar from figures the caller supplies and rewrites it over the last one; show()
 * marks the line as drawn, and clear() erases only while that mark is set.
 */
#include "export/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace zp::exporter {

// The null test must come before fileno(), which needs a real stream.
ProgressBar::ProgressBar(std::FILE* stream, bool quiet)
    : m_stream(stream), m_enabled(!quiet && stream && ::isatty(::fileno(stream))) {}

std::string ProgressBar::line(double doneMs, double totalMs, double wallSeconds, int finished, int count) {
    constexpr int kWidth = 24;
    // Clamping keeps the filled part within 0 to 24, so the size_t conversion of the remainder
    // below cannot wrap.
    double share = totalMs > 0 ? std::clamp(doneMs / totalMs, 0.0, 1.0) : 0.0;
    int filled = int(share * kWidth);
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kWidth - filled), '-');
    double speed = wallSeconds > 0 ? doneMs / 1000.0 / wallSeconds : 0.0;
    char tail[96];
    if (speed > 0 && share < 1.0) {
        // For 30000 of 90000 ms in 10 s, speed is 3.0 and the remaining 60 s of movie take 20 s,
        // shown as 0:20.
        long left = std::lround((totalMs - doneMs) / 1000.0 / speed);
        std::snprintf(tail, sizeof tail, "%.1fx  %ld:%02ld left", speed, left / 60, left % 60);
    } else {
        std::snprintf(tail, sizeof tail, "%.1fx", speed);
    }
    char text[256];
    std::snprintf(text, sizeof text, "[%s] %3d%%  %.1f/%.1f s  %s", bar.c_str(), int(share * 100),
                  doneMs / 1000.0, totalMs / 1000.0, tail);
    std::string out = text;
    if (count > 1) out += "  (" + std::to_string(finished) + "/" + std::to_string(count) + " done)";
    return out;
}

void ProgressBar::show(double doneMs, double totalMs, double wallSeconds, int finished, int count) {
    if (!m_enabled) return;
    // Erasing to the line's end removes leftovers of a longer previous text; without a newline,
    // the flush makes it appear at once.
    std::fprintf(m_stream, "\r\033[K%s", line(doneMs, totalMs, wallSeconds, finished, count).c_str());
    std::fflush(m_stream);
    m_drawn = true;
}

void ProgressBar::clear() {
    if (!m_enabled || !m_drawn) return;
    std::fprintf(m_stream, "\r\033[K");
    std::fflush(m_stream);
    m_drawn = false;
}

} // namespace zp::exporter
