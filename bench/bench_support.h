#pragma once
// Inputs shared by the benchmarks: the common recording of the benchmark folder and recordings of
// our own, made from real screenshots under Xvfb.
#include <QString>
#include <vector>

namespace zp::bench {

// The common 1920 x 1080 recording (or the file named by ZEPHRA_BENCH_RECORDING), or empty when it
// is not there.
QString commonRecording();
// A version-3.0 movie of `frames` frames made from a desktop session recorded under Xvfb
// (scripts/record-screens), cached in the build folder. `screens` screenshots are recorded; a
// longer movie plays them forwards and backwards in turn.
QString ownRecording(int frames, int screens = 300);

} // namespace zp::bench
