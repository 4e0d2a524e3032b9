#pragma once
// Sound media for the reader suites, made by the real tools at test time (sox, espeak-ng, toast,
// untoast), and small byte helpers for damaging them.
#include "platform/bytes.h"
#include "platform/paths.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

namespace zp::testmedia {

using Bytes = zp::writer::Bytes;

// A file name in the suite's own temporary folder.
inline QString scratch(const QString& name) {
    QString dir = tempFolder() + "/sound-media";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Runs a tool to its end; its standard output goes to stdoutFile when one is given. Records a
// test failure (and returns false) when the tool is missing or fails.
inline bool runTool(const QString& program, const QStringList& args, const QString& stdoutFile = QString()) {
    QProcess p;
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " could not be started (scripts/setup installs it)";
        return false;
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

inline Bytes slice(const Bytes& b, size_t from, size_t n = size_t(-1)) {
    if (from > b.size()) from = b.size();
    if (n > b.size() - from) n = b.size() - from;
    return Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(from + n));
}

inline Bytes bytesOf(const char* s) {
    return Bytes(s, s + std::char_traits<char>::length(s));
}

inline Bytes chunk(const char* id, const Bytes& body) {
    Bytes out = bytesOf(id);
    writer::appendU32(out, uint32_t(body.size()));
    writer::append(out, body);
    if (body.size() & 1) out.push_back(0);
    return out;
}

inline void patch32(Bytes& b, size_t at, uint32_t v) {
    put32(b.data() + at, v);
}
inline void patch16(Bytes& b, size_t at, uint16_t v) {
    put16(b.data() + at, v);
}

} // namespace zp::testmedia
