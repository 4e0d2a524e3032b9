/*
 * Holds what the output kinds have in common: choosing a container by file name, creating the
 * matching output, and turning times into ticks, caption text and chapter spans. ticksBefore()
 * decides how many output frames a picture covers, so the outputs that use it agree on the timing.
 * The rest are plain functions without shared state.
 */
#include "export/media_output.h"

#include "export/outputs.h"

#include <QFileInfo>
#include <algorithm>

namespace zp::exporter {

// Only the part after the last dot counts, in any case: "a.b.MP4" is Mp4. On false, *container is
// left as it was.
bool containerForName(const QString& name, Container* container) {
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == "mp4" || ext == "m4v")
        *container = Container::Mp4;
    else if (ext == "webm")
        *container = Container::WebM;
    else if (ext == "mkv")
        *container = Container::Mkv;
    else if (ext == "gif")
        *container = Container::Gif;
    else
        return false;
    return true;
}

const char* extensionOf(Container c) {
    switch (c) {
    case Container::Mp4: return "mp4";
    case Container::WebM: return "webm";
    case Container::Mkv: return "mkv";
    case Container::Gif: return "gif";
    case Container::Frames: return "";
    }
    return "";
}

int64_t ticksBefore(uint32_t t, int fpsNum, int fpsDen) {
    // Tick k lies at k * 1000 * den / num ms; it is before t when k * 1000 * den < t * num.
    const int64_t a = int64_t(t) * fpsNum, b = int64_t(1000) * fpsDen;
    return (a + b - 1) / b;
}

namespace {

// 3661005 ms becomes 01:01:01.005.
QString vttTime(uint32_t ms) {
    return QString("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QChar('0'))
        .arg(ms / 60000 % 60, 2, 10, QChar('0'))
        .arg(ms / 1000 % 60, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

QString vttEscape(QString text) {
    // The ampersand goes first, or those of the other replacements would be escaped again.
    text.replace('&', "&amp;");
    text.replace('<', "&lt;");
    text.replace('>', "&gt;");
    // A cue's text never holds the arrow of its timing line nor an empty line.
    text.replace("-->", "--&gt;");
    return text;
}

} // namespace

QByteArray webVtt(const std::vector<Cue>& cues) {
    QString out = "WEBVTT\n";
    for (const Cue& c : cues)
        out += "\n" + vttTime(c.start) + " --> " + vttTime(c.end) + "\n" + vttEscape(c.text) + "\n";
    return out.toUtf8();
}

std::vector<ChapterSpan> chapterSpans(const std::vector<Chapter>& chapters, uint32_t endMs) {
    std::vector<ChapterSpan> spans;
    std::vector<Chapter> sorted(chapters.begin(), chapters.end());
    // Stable, so that titles of one time are joined in the order given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
    for (const Chapter& c : sorted) {
        if (c.start >= endMs || c.title.isEmpty()) continue;
        if (!spans.empty() && spans.back().start == c.start) {
            if (!spans.back().title.split(" / ").contains(c.title)) spans.back().title += " / " + c.title;
            continue;
        }
        spans.push_back({c.start, endMs, c.title});
    }
    if (spans.empty()) return spans;
    // A first chapter that begins within the first second begins the movie; a later one gets a
    // chapter of the opening before it.
    if (spans.front().start < 1000)
        spans.front().start = 0;
    else
        spans.insert(spans.begin(), ChapterSpan{0, endMs, "Start"});
    for (size_t i = 0; i + 1 < spans.size(); ++i)
        spans[i].end = spans[i + 1].start;
    return spans;
}

std::unique_ptr<MediaOutput> makeOutput(const OutputSettings& settings, QString* error) {
    switch (settings.container) {
    case Container::Mp4:
    case Container::WebM:
    case Container::Mkv: return makeAvOutput(settings, error);
    case Container::Gif: return makeGifOutput(settings, error);
    case Container::Frames: return makeFramesOutput(settings, error);
    }
    return nullptr;
}

} // namespace zp::exporter
