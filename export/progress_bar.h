#pragma once
// The progress of exports on a terminal: one line, redrawn in place, with the share of the
// timeline done, the speed as a multiple of real time and the time left.
#include <cstdio>
#include <string>

namespace zp::exporter {

class ProgressBar {
public:
    // Draws on the stream only when it is a terminal and quiet is not set.
    ProgressBar(std::FILE* stream, bool quiet);
    bool enabled() const { return m_enabled; }
    // doneMs of totalMs of movie time exported in wallSeconds; finished of count exports ended.
    void show(double doneMs, double totalMs, double wallSeconds, int finished, int count);
    // Erases the line (before other output, and at the end).
    void clear();
    // The line show() draws, without the terminal's controls.
    static std::string line(double doneMs, double totalMs, double wallSeconds, int finished, int count);

private:
    std::FILE* m_stream;
    bool m_enabled;
    bool m_drawn = false;
};

} // namespace zp::exporter
