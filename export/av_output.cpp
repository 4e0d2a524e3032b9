// MP4, WebM and Matroska: the video and the mix are encoded as the timeline plays and spooled to a
// file beside the output; at the end the container is written from the spool with the chapters
// and a subtitle stream of the caption texts, which are known only then.
#include "export/av_support.h"
#include "export/frame_converter.h"
#include "export/offline_sound.h"
#include "export/outputs.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace zp::exporter {

namespace {

// Stream numbers in the spool, and at the same time the indexes of the encoder and stream arrays
// in mux, where 2 is the subtitle stream that is never spooled.
constexpr int kVideo = 0, kAudio = 1;

// A spooled packet: its stream, timing and flags, then its bytes.
struct SpoolHeader {
    int32_t stream;
    int32_t flags;
    // In the time base of the encoder that made the packet; mux converts them.
    int64_t pts, dts, duration;
    int32_t size;
};

// A temporary packet queue on disk. The order is create, any number of writes, rewind, reads until
// false, remove. The destructor only closes the file; deleting it takes remove.
class Spool {
public:
    ~Spool() { close(); }
    bool create(const QString& path) {
        m_path = path;
        m_file = std::fopen(QFile::encodeName(path).constData(), "w+b");
        return m_file != nullptr;
    }
    bool write(int stream, const AVPacket& p) {
        SpoolHeader h{stream, p.flags, p.pts, p.dts, p.duration, p.size};
        // fwrite of zero bytes returns 0, which would look like an error, so an empty packet
        // writes its header only.
        return m_file && std::fwrite(&h, sizeof h, 1, m_file) == 1 &&
               (p.size == 0 || std::fwrite(p.data, size_t(p.size), 1, m_file) == 1);
    }
    // C requires a flush or a seek between writing and reading one stream, and the flush also
    // brings out write errors still held in the buffer. A write after this would land on packets
    // not yet read.
    bool rewind() { return m_file && std::fflush(m_file) == 0 && std::fseek(m_file, 0, SEEK_SET) == 0; }
    // The next packet, or false at the end.
    bool read(int& stream, AVPacket* p) {
        SpoolHeader h;
        if (!m_file || std::fread(&h, sizeof h, 1, m_file) != 1 || h.size < 0) return false;
        // av_new_packet resets the packet's fields, so the header values are copied in only after
        // it.
        if (av_new_packet(p, h.size) < 0) return false;
        if (h.size > 0 && std::fread(p->data, size_t(h.size), 1, m_file) != 1) {
            av_packet_unref(p);
            return false;
        }
        stream = h.stream;
        p->flags = h.flags;
        p->pts = h.pts;
        p->dts = h.dts;
        p->duration = h.duration;
        return true;
    }
    void close() {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
    }
    void remove() {
        close();
        if (!m_path.isEmpty()) QFile::remove(m_path);
    }

private:
    QString m_path;
    std::FILE* m_file = nullptr;
};

// The subtitle header the text encoders read their default style from.
const char kAssHeader[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
    "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
    "Encoding\r\nStyle: Default,Sans,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,"
    "0,2,10,10,10,0\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, "
    "MarginR, MarginV, Effect, Text\r\n";

// Encodes one output. After open, picture and audio arrive as the timeline plays; a picture stays
// on screen until the next one, so it is encoded only when a later time is known. Packets of both
// encoders go through drain into the spool. finish ends both streams and calls mux, the one place
// that writes the container; abandon deletes the spool and the output instead.
class AvOutput : public MediaOutput {
public:
    explicit AvOutput(const OutputSettings& s) : m_s(s) {}
    ~AvOutput() override { m_spool.remove(); }

    bool open();
    bool picture(uint32_t t, const QImage& picture) override;
    bool audio(const float* samples, size_t frames) override;
    bool finish(uint32_t endMs, const std::vector<Cue>& cues, const std::vector<Chapter>& chapters) override;
    void abandon() override {
        m_spool.remove();
        m_out.close();
        QFile::remove(m_s.path);
    }
    // Ticks count from 0 and each sends one frame, so the next tick is also the number of frames
    // sent.
    int64_t framesWritten() const override { return m_nextTick; }

private:
    bool openVideo();
    bool openAudio();
    bool emitTicks(int64_t until);
    bool sendAudioFrame(size_t frames);
    bool drain(AVCodecContext* enc, int stream);
    bool mux(uint32_t endMs, const std::vector<Cue>& cues, const std::vector<Chapter>& chapters);
    AVPacket* subtitlePacket(const Cue& c, AVCodecID codec);

    OutputSettings m_s;
    CodecContextPtr m_video, m_audio;
    FrameConverter m_converter;
    FramePtr m_current; // the picture on screen, as the encoder takes it
    int64_t m_nextTick = 0;
    std::vector<float> m_pending; // mix samples not yet in a frame
    int64_t m_audioPts = 0;
    Spool m_spool;
    OutputContext m_out;
};

bool AvOutput::open() {
    if (!openVideo()) return false;
    if (m_s.audio && !openAudio()) return false;
    if (!m_spool.create(m_s.path + ".spool")) return fail(m_s.path + ".spool: cannot be written");
    return true;
}

bool AvOutput::openVideo() {
    const char* name = m_s.container == Container::Mp4    ? "libx264"
                       : m_s.container == Container::WebM ? "libvpx-vp9"
                                                          : "ffv1";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return fail(QString("no %1 encoder in this build of the libraries").arg(name));
    m_video.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_video.get();
    AVPixelFormat format = m_s.container == Container::Mkv ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    QSize stored = storedSize(m_s.content, format);
    c->width = stored.width();
    c->height = stored.height();
    c->pix_fmt = format;
    // One time unit is one frame, so a tick number serves directly as a timestamp: at 30/1 tick 45
    // is 1.5 seconds.
    c->time_base = AVRational{m_s.fpsDen, m_s.fpsNum};
    c->framerate = AVRational{m_s.fpsNum, m_s.fpsDen};
    c->sample_aspect_ratio = AVRational{1, 1};
    // Puts the codec headers into the context's extradata, from where mux copies them to the
    // container.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int threads = m_s.threads > 0 ? m_s.threads : machineThreads();
    c->thread_count = threads;
    AVDictionary* opts = nullptr;
    if (format == AV_PIX_FMT_YUV420P) {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
    }
    if (m_s.container == Container::Mp4) {
        // Constant quality that keeps text edges; the still-image tuning spends its bits on
        // detail rather than on motion, which screen recordings hardly have. "faster" gains 2 dB
        // over "veryfast" on desktop recordings at the same speed.
        av_dict_set(&opts, "preset", m_s.preset.isEmpty() ? "faster" : m_s.preset.toUtf8().constData(), 0);
        av_dict_set(&opts, "tune", "stillimage", 0);
        av_dict_set(&opts, "crf", "18", 0);
    } else if (m_s.container == Container::WebM) {
        // Constant quality with the encoder's screen-content tools, which keep text at a fifth of
        // the time of its general-purpose mode and no more bytes.
        c->bit_rate = 0;
        // With a bit rate of 0 the crf value alone sets the quality; otherwise the rate would
        // bound it as well.
        av_dict_set(&opts, "crf", "32", 0);
        av_dict_set(&opts, "deadline", "realtime", 0);
        av_dict_set(&opts, "cpu-used", "6", 0);
        av_dict_set(&opts, "tune-content", "screen", 0);
        av_dict_set(&opts, "row-mt", "1", 0);
        // The option takes the base-two logarithm of the column count, and a column must be at
        // least 256 pixels wide. A width of 1920 passes 512 and 1024 but not 2048, so tiles is 2:
        // four columns.
        int tiles = 0;
        while (tiles < 4 && (256 << (tiles + 1)) <= c->width)
            ++tiles;
        av_dict_set_int(&opts, "tile-columns", tiles, 0);
    } else {
        // Lossless, every frame on its own (an archive is cut anywhere), with checked slices.
        c->gop_size = 1;
        av_dict_set(&opts, "level", "3", 0);
        av_dict_set(&opts, "slicecrc", "1", 0);
        // Slices are encoded in parallel, so their number follows the threads: 16 threads give 16
        // slices, 8 give 9, 4 give 4.
        av_dict_set(&opts, "slices", threads >= 12 ? "16" : threads >= 6 ? "9" : "4", 0);
    }
    int r = avcodec_open2(c, codec, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return fail(QString("the %1 encoder refuses %2 x %3: %4")
                        .arg(name)
                        .arg(c->width)
                        .arg(c->height)
                        .arg(avError(r)));
    if (!m_converter.init(m_s.source, m_s.content, stored, format, threads > 1 ? std::min(threads, 8) : 1))
        return fail("the pictures cannot be converted for the encoder");
    // The black frame fills the ticks before the first picture and makes sure emitTicks has
    // something to clone.
    m_current.reset(m_converter.black());
    if (!m_current) return fail("out of memory for a picture");
    return true;
}

bool AvOutput::openAudio() {
    const char* name = m_s.container == Container::Mp4    ? "aac"
                       : m_s.container == Container::WebM ? "libopus"
                                                          : "flac";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return fail(QString("no %1 encoder in this build of the libraries").arg(name));
    m_audio.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_audio.get();
    c->sample_rate = kMixRate;
    av_channel_layout_default(&c->ch_layout, kMixChannels);
    // The format each encoder takes. sendAudioFrame has one branch for each of the three, so a new
    // format needs a branch there.
    c->sample_fmt = m_s.container == Container::Mp4    ? AV_SAMPLE_FMT_FLTP
                    : m_s.container == Container::WebM ? AV_SAMPLE_FMT_FLT
                                                       : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, kMixRate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (m_s.container == Container::Mp4) c->bit_rate = 160000;
    if (m_s.container == Container::WebM) c->bit_rate = 128000;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return fail(QString("the %1 encoder does not open: %2").arg(name, avError(r)));
    return true;
}

// Moves the finished packets to the spool. One frame in does not mean one packet out: an encoder
// may hold frames back and deliver several packets later, hence the loop.
bool AvOutput::drain(AVCodecContext* enc, int stream) {
    PacketPtr p(av_packet_alloc());
    for (;;) {
        int r = avcodec_receive_packet(enc, p.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail("encoding failed: " + avError(r));
        bool ok = m_spool.write(stream, *p);
        av_packet_unref(p.get());
        if (!ok) return fail(m_s.path + ".spool: cannot be written (disk full?)");
    }
}

// Encodes the current picture for the ticks from m_nextTick up to but not including until: from 10
// to 13 it sends 10, 11 and 12. A value at or below m_nextTick sends nothing.
bool AvOutput::emitTicks(int64_t until) {
    for (; m_nextTick < until; ++m_nextTick) {
        // The clone shares the pixel data and has its own timestamp, so a still picture is not
        // copied for each tick.
        FramePtr f(av_frame_clone(m_current.get()));
        if (!f) return fail("out of memory for a picture");
        f->pts = m_nextTick;
        int r = avcodec_send_frame(m_video.get(), f.get());
        if (r < 0) return fail("encoding failed: " + avError(r));
        if (!drain(m_video.get(), kVideo)) return false;
    }
    return true;
}

bool AvOutput::picture(uint32_t t, const QImage& picture) {
    // The old picture must fill the ticks before t before it is replaced. Two pictures that fall
    // between the same ticks leave only the later one in the video.
    if (!emitTicks(ticksBefore(t, m_s.fpsNum, m_s.fpsDen))) return false;
    FramePtr f(m_converter.convert(picture));
    if (!f) return fail("a picture cannot be converted for the encoder");
    m_current = std::move(f);
    return true;
}

// Sends the first frames sample times of m_pending as one encoder frame; the caller makes sure
// that many are there.
bool AvOutput::sendAudioFrame(size_t frames) {
    AVCodecContext* c = m_audio.get();
    FramePtr f(av_frame_alloc());
    f->nb_samples = int(frames);
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(f.get(), 0) < 0) return fail("out of memory for the sound");
    const float* s = m_pending.data();
    if (c->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        // Splits left, right, left, right into one plane per channel; this branch is written for
        // two channels.
        auto* l = reinterpret_cast<float*>(f->data[0]);
        auto* r = reinterpret_cast<float*>(f->data[1]);
        for (size_t i = 0; i < frames; ++i) {
            l[i] = s[2 * i];
            r[i] = s[2 * i + 1];
        }
    } else if (c->sample_fmt == AV_SAMPLE_FMT_FLT) {
        std::memcpy(f->data[0], s, frames * kMixChannels * sizeof(float));
    } else {
        auto* o = reinterpret_cast<int16_t*>(f->data[0]);
        // Clamping comes before scaling because 1.5 would become 49151, which does not fit 16
        // signed bits; 0.5 becomes 16384.
        for (size_t i = 0; i < frames * kMixChannels; ++i)
            o[i] = int16_t(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f));
    }
    f->pts = m_audioPts;
    m_audioPts += int64_t(frames);
    m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(frames * kMixChannels));
    int r = avcodec_send_frame(c, f.get());
    if (r < 0) return fail("sound encoding failed: " + avError(r));
    return drain(c, kAudio);
}

bool AvOutput::audio(const float* samples, size_t frames) {
    if (!m_audio) return true;
    m_pending.insert(m_pending.end(), samples, samples + frames * kMixChannels);
    // frame_size is 0 for an encoder that takes blocks of any length. With 1024, 1500 waiting
    // sample times send one frame and leave 476 for the next call or for finish.
    size_t frameSize = m_audio->frame_size > 0 ? size_t(m_audio->frame_size) : 1024;
    while (m_pending.size() >= frameSize * kMixChannels)
        if (!sendAudioFrame(frameSize)) return false;
    return true;
}

// Builds the packet with times in milliseconds; the caller owns it and must free it. Returns null
// when memory runs out.
AVPacket* AvOutput::subtitlePacket(const Cue& c, AVCodecID codec) {
    QByteArray text = c.text.toUtf8();
    QByteArray data;
    if (codec == AV_CODEC_ID_MOV_TEXT) {
        // A 3GPP text sample: the length of the text, then the text.
        text.truncate(65000);
        // The length takes two bytes, high byte first, so the text must stay under 65536 bytes;
        // 300 bytes give 1 and 44.
        data.append(char(text.size() >> 8)).append(char(text.size() & 0xFF)).append(text);
    } else {
        QString t = c.text;
        // The ampersand goes first; replaced later, it would also change the ampersands that the
        // other two replacements bring in.
        t.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
        data = t.toUtf8();
    }
    AVPacket* p = av_packet_alloc();
    if (!p || av_new_packet(p, int(data.size())) < 0) {
        av_packet_free(&p);
        return nullptr;
    }
    std::memcpy(p->data, data.constData(), size_t(data.size()));
    p->pts = p->dts = c.start;
    p->duration = c.end - c.start;
    p->flags = AV_PKT_FLAG_KEY;
    return p;
}

// The order matters: hold the last picture to the end, flush both encoders, and only then rewind
// the spool and write the container from it.
bool AvOutput::finish(uint32_t endMs, const std::vector<Cue>& cues, const std::vector<Chapter>& chapters) {
    // At least one frame is encoded, so that a timeline of length 0 still has a picture in it.
    int64_t ticks = std::max<int64_t>(1, ticksBefore(endMs, m_s.fpsNum, m_s.fpsDen));
    if (!emitTicks(ticks)) return false;
    // A null frame tells the encoder that no more input follows, which releases the packets it
    // held back.
    int r = avcodec_send_frame(m_video.get(), nullptr);
    if (r < 0 || !drain(m_video.get(), kVideo)) return fail("encoding failed: " + avError(r));
    if (m_audio) {
        // The mix ends with the timeline; a last short block is filled with silence when the
        // encoder takes whole frames only.
        size_t left = m_pending.size() / kMixChannels;
        if (left > 0) {
            bool small = m_audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
            // Without a fixed frame size the rest counts as a whole frame and needs no silence.
            // With 1024, a rest of 476 gets 548 sample times of silence.
            size_t frameSize = m_audio->frame_size > 0 ? size_t(m_audio->frame_size) : left;
            if (!small && left < frameSize) m_pending.resize(frameSize * kMixChannels, 0.0f);
            if (!sendAudioFrame(m_pending.size() / kMixChannels)) return false;
        }
        r = avcodec_send_frame(m_audio.get(), nullptr);
        if (r < 0 || !drain(m_audio.get(), kAudio)) return fail("sound encoding failed: " + avError(r));
    }
    if (!m_spool.rewind()) return fail(m_s.path + ".spool: cannot be read back");
    bool ok = mux(endMs, cues, chapters);
    m_spool.remove();
    if (!ok) {
        m_out.close();
        QFile::remove(m_s.path);
    }
    return ok;
}

// Streams, chapters and metadata have to be in place before the header is written; packets follow,
// then the trailer.
bool AvOutput::mux(uint32_t endMs, const std::vector<Cue>& cues, const std::vector<Chapter>& chapters) {
    const char* format = m_s.container == Container::Mp4    ? "mp4"
                         : m_s.container == Container::WebM ? "webm"
                                                            : "matroska";
    QString error;
    if (!m_out.open(format, m_s.path, &error)) return fail(error);
    AVFormatContext* oc = m_out.get();
    AVCodecContext* encoders[2] = {m_video.get(), m_audio.get()};
    AVStream* streams[3] = {};
    for (int i = 0; i < 2; ++i) {
        if (!encoders[i]) continue;
        streams[i] = avformat_new_stream(oc, nullptr);
        if (!streams[i] || avcodec_parameters_from_context(streams[i]->codecpar, encoders[i]) < 0)
            return fail("out of memory for the container");
        // A wish only: the muxer may choose another time base when it writes the header, so
        // packets are rescaled to the stream's value later.
        streams[i]->time_base = encoders[i]->time_base;
    }
    streams[kVideo]->avg_frame_rate = AVRational{m_s.fpsNum, m_s.fpsDen};
    // The caption texts as a subtitle stream.
    AVCodecID subtitleCodec = m_s.container == Container::Mp4 ? AV_CODEC_ID_MOV_TEXT : AV_CODEC_ID_WEBVTT;
    if (!cues.empty()) {
        AVStream* st = avformat_new_stream(oc, nullptr);
        if (!st) return fail("out of memory for the container");
        st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        st->codecpar->codec_id = subtitleCodec;
        st->time_base = AVRational{1, 1000};
        if (subtitleCodec == AV_CODEC_ID_MOV_TEXT) {
            // The text sample description (default style, font table) as the encoder makes it.
            const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
            CodecContextPtr enc(codec ? avcodec_alloc_context3(codec) : nullptr);
            if (!enc) return fail("no 3GPP text encoder in this build of the libraries");
            enc->time_base = AVRational{1, 1000};
            // Copied with av_strdup because the codec context frees its header with FFmpeg's own
            // allocator.
            enc->subtitle_header = reinterpret_cast<uint8_t*>(av_strdup(kAssHeader));
            enc->subtitle_header_size = int(std::strlen(kAssHeader));
            int r = avcodec_open2(enc.get(), codec, nullptr);
            if (r < 0 || avcodec_parameters_from_context(st->codecpar, enc.get()) < 0)
                return fail("the 3GPP text encoder does not open: " + avError(r));
            st->time_base = AVRational{1, 1000};
        }
        av_dict_set(&st->metadata, "language", "und", 0);
        av_dict_set(&st->metadata, "title", "Captions", 0);
        streams[2] = st;
    }
    // Chapters, from the first at 0 to the end.
    std::vector<ChapterSpan> spans = chapterSpans(chapters, endMs);
    if (!spans.empty()) {
        // Allocated with FFmpeg's functions because the format context frees the array and its
        // entries itself.
        oc->chapters = static_cast<AVChapter**>(av_calloc(spans.size(), sizeof(AVChapter*)));
        if (!oc->chapters) return fail("out of memory for the chapters");
        for (const ChapterSpan& s : spans) {
            auto* ch = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!ch) return fail("out of memory for the chapters");
            ch->id = int64_t(oc->nb_chapters) + 1;
            ch->time_base = AVRational{1, 1000};
            ch->start = s.start;
            ch->end = s.end;
            av_dict_set(&ch->metadata, "title", s.title.toUtf8().constData(), 0);
            // The count grows with each stored entry, so after a failure it covers just the
            // entries that exist.
            oc->chapters[oc->nb_chapters++] = ch;
        }
    }
    if (!m_s.title.isEmpty()) av_dict_set(&oc->metadata, "title", m_s.title.toUtf8().constData(), 0);
    AVDictionary* opts = nullptr;
    // Moves the index to the front of the file when the trailer is written, so that playback can
    // start before the whole file has arrived.
    if (m_s.container == Container::Mp4) av_dict_set(&opts, "movflags", "+faststart", 0);
    // The encoders' timestamps stand: the sound's priming is written as the formats say.
    int r = avformat_write_header(oc, &opts);
    av_dict_free(&opts);
    if (r < 0) return fail("the container cannot be written: " + avError(r));

    AVRational encoderBase[2] = {m_video->time_base, m_audio ? m_audio->time_base : AVRational{1, 1}};
    // The queue owns its packets. Only its front is looked at, so the cues must come sorted by
    // start time.
    std::deque<AVPacket*> subtitles;
    for (const Cue& c : cues) {
        AVPacket* p = subtitlePacket(c, subtitleCodec);
        if (!p) return fail("out of memory for the captions");
        subtitles.push_back(p);
    }
    auto writeSubtitlesUpTo = [&](int64_t ms) {
        while (!subtitles.empty() && subtitles.front()->pts <= ms) {
            AVPacket* p = subtitles.front();
            subtitles.pop_front();
            p->stream_index = streams[2]->index;
            av_packet_rescale_ts(p, AVRational{1, 1000}, streams[2]->time_base);
            int w = av_interleaved_write_frame(oc, p);
            av_packet_free(&p);
            if (w < 0) return false;
        }
        return true;
    };
    PacketPtr p(av_packet_alloc());
    int stream = 0;
    bool ok = true;
    while (ok && m_spool.read(stream, p.get())) {
        if (stream < 0 || stream > 1 || !streams[stream]) {
            av_packet_unref(p.get());
            continue;
        }
        // Packets are interleaved by decoding time, so dts is the clock here; pts stands in when
        // it is missing. A video dts of 45 at 30 frames a second is 1500 ms, and captions starting
        // by then are written first.
        int64_t at = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        int64_t ms = at == AV_NOPTS_VALUE ? 0 : av_rescale_q(at, encoderBase[stream], AVRational{1, 1000});
        ok = writeSubtitlesUpTo(ms);
        p->stream_index = streams[stream]->index;
        av_packet_rescale_ts(p.get(), encoderBase[stream], streams[stream]->time_base);
        if (ok && av_interleaved_write_frame(oc, p.get()) < 0) ok = false;
        av_packet_unref(p.get());
    }
    // Writes the captions that start after the last spooled packet.
    if (ok) ok = writeSubtitlesUpTo(INT64_MAX);
    for (AVPacket* left : subtitles)
        av_packet_free(&left);
    if (!ok) return fail("the container cannot be written (disk full?)");
    r = av_write_trailer(oc);
    if (r < 0) return fail("the container cannot be finished: " + avError(r));
    m_out.close();
    return true;
}

} // namespace

// Returns null on failure with the reason in error, which must point to a string. The message is
// taken from the object before it is abandoned and destroyed.
std::unique_ptr<MediaOutput> makeAvOutput(const OutputSettings& settings, QString* error) {
    auto out = std::make_unique<AvOutput>(settings);
    if (!out->open()) {
        *error = out->error();
        out->abandon();
        return nullptr;
    }
    return out;
}

} // namespace zp::exporter
