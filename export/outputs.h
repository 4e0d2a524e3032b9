#pragma once
// The kinds of output behind makeOutput.
#include "export/media_output.h"

namespace zp::exporter {

std::unique_ptr<MediaOutput> makeAvOutput(const OutputSettings& settings, QString* error);
std::unique_ptr<MediaOutput> makeGifOutput(const OutputSettings& settings, QString* error);
std::unique_ptr<MediaOutput> makeFramesOutput(const OutputSettings& settings, QString* error);

} // namespace zp::exporter
