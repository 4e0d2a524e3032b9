#pragma once
// The files an export writes, through ffmpeg's libraries: MP4 (H.264 and AAC), WebM (VP9 and
// Opus), Matroska (lossless FFV1 in RGB and FLAC), GIF (a palette per scene), and a folder of
// numbered PNG pictures. Every output samples the timeline at a constant rate: a picture is shown
// from its time on, repeated on every tick until the next one (pauses and holds included).
//
// Video and sound are encoded as the timeline is played and kept in a spool file; when the end is
// reached the container is written in one go with the chapters and the caption texts, whose
// times are known only then.
#include "export/played_movie.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp::exporter {

enum class Container { Mp4, WebM, Mkv, Gif, Frames };

// The container an output name asks for (by its extension); false when none does.
bool containerForName(const QString& name, Container* container);
const char* extensionOf(Container c);

struct OutputSettings {
    Container container = Container::Mp4;
    QString path;  // the file (or, for Frames, the folder) to write
    QSize source;  // the pictures' size
    QSize content; // the pictures' size in the output (scaled when it differs)
    int fpsNum = 30, fpsDen = 1;
    bool audio = false;
    int threads = 0; // encoder threads; 0: as many as the encoder likes
    QString preset;  // the H.264 preset; empty: the default
    QString title;   // the container's title
};

class MediaOutput {
public:
    virtual ~MediaOutput() = default;
    // The picture shown from time t (ms) on; times never go back.
    virtual bool picture(uint32_t t, const QImage& picture) = 0;
    // The next block of the mix (kMixChannels float samples a frame).
    virtual bool audio(const float* samples, size_t frames) = 0;
    // The timeline ends at endMs: writes the rest, the texts and the chapters. The output is then
    // complete under its path.
    virtual bool finish(uint32_t endMs, const std::vector<Cue>& cues,
                        const std::vector<Chapter>& chapters) = 0;
    // Removes everything written so far.
    virtual void abandon() = 0;
    // Output frames written so far.
    virtual int64_t framesWritten() const = 0;
    QString error() const { return m_error; }

protected:
    bool fail(const QString& why) {
        if (m_error.isEmpty()) m_error = why;
        return false;
    }
    QString m_error;
};

std::unique_ptr<MediaOutput> makeOutput(const OutputSettings& settings, QString* error);

// WebVTT of the cues (UTF-8).
QByteArray webVtt(const std::vector<Cue>& cues);
// The chapters as written: in time order, those of one time joined, each ending where the next
// begins. The first begins at 0: a first chapter within the first second is moved there, a later
// one follows a chapter "Start".
struct ChapterSpan {
    uint32_t start = 0, end = 0;
    QString title;
};
std::vector<ChapterSpan> chapterSpans(const std::vector<Chapter>& chapters, uint32_t endMs);

// The number of ticks of the rate that lie before t ms.
int64_t ticksBefore(uint32_t t, int fpsNum, int fpsDen);

} // namespace zp::exporter
