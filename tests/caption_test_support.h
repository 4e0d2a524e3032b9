#pragma once
// Helpers of the caption suites: a text measure of fixed line heights, and caption sections
// loaded from bytes.
#include "captions/caption_layer.h"
#include "movie/movie_file.h"
#include "platform/paths.h"
#include "tests/support/caption_writer.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>

namespace captiontest {

namespace w = zp::writer;

// Every line is lineHeight high whatever its width; lines are separated by CR LF. Remembers the
// last call.
struct FixedLines : zp::TextMeasure {
    int32_t lineHeight = 16;
    mutable QByteArray lastText;
    mutable zp::RectL lastRect;
    mutable uint32_t lastFormat = 0;
    int32_t textHeight(const QByteArray& text, const zp::RectL& rect, uint32_t format) const override {
        lastText = text;
        lastRect = rect;
        lastFormat = format;
        return lineHeight * int32_t(1 + text.count("\r\n"));
    }
};

// The bytes in a file of the temporary folder, opened for reading.
struct OpenBytes {
    QString path;
    zp::MovieFile file;
    explicit OpenBytes(const w::Bytes& bytes) {
        static std::atomic<int> serial{0};
        path = zp::tempFolder() + QString("/section-%1.bin").arg(serial++);
        EXPECT_TRUE(w::writeFile(path, bytes));
        EXPECT_TRUE(file.open(path));
    }
    ~OpenBytes() {
        file.close();
        QFile::remove(path);
    }
};

inline bool loadLayout(zp::CaptionLayer& layer, zp::MovieFile& file, w::CaptionLayout layout) {
    switch (layout) {
    case w::CaptionLayout::Load: return layer.load(file);
    case w::CaptionLayout::LoadFromLinkFlag: return layer.loadFromLinkFlag(file);
    case w::CaptionLayout::LoadFromImageFlag: return layer.loadFromImageFlag(file);
    case w::CaptionLayout::LoadFromCount: return layer.loadFromCount(file);
    case w::CaptionLayout::LoadOldest: return layer.loadOldest(file);
    }
    return false;
}

// Loads the section (followed by the trailing bytes) into the layer; returns the loader's answer.
struct LoadedSection {
    OpenBytes bytes;
    zp::CaptionLayer layer;
    bool complete = false;
    int64_t sectionSize = 0;
    LoadedSection(const w::CaptionSection& section, const w::Bytes& trailing = {})
        : bytes(withTrailing(section, trailing)) {
        sectionSize = int64_t(w::captionSection(section).size());
        complete = loadLayout(layer, bytes.file, section.layout);
    }
    static w::Bytes withTrailing(const w::CaptionSection& section, const w::Bytes& trailing) {
        w::Bytes b = w::captionSection(section);
        w::append(b, trailing);
        return b;
    }
    zp::Caption& at(size_t i) { return *layer.m_captions.at(i); }
    template <class T> T& as(size_t i) { return dynamic_cast<T&>(at(i)); }
};

// One entry in a section of the layout.
inline w::CaptionSection sectionOf(std::vector<w::CaptionEntry> entries,
                                   w::CaptionLayout layout = w::CaptionLayout::Load, int32_t imagesFlag = 0) {
    w::CaptionSection s;
    s.layout = layout;
    s.imagesFlag = imagesFlag;
    s.entries = std::move(entries);
    return s;
}

} // namespace captiontest
