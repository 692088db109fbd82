// Writes a range of drawn frames as PNG files or an MP4, for any frame
// source (a template's render context or an edit).
#pragma once

#include "PlayerOptions.h"
#include "composition/tree/Mp4Exporter.h"

namespace OrvanePlayer {

// Frames first..last of `source` at width x height into options.output
// (.mp4, or .png with --frame or a frame-number field). Progress on
// standard error. 0 or an exit code with one line said.
int writeFrames(Orvane::Core::ExportFrameSource& source, const Options& options, long long first, long long last,
                int width, int height);

} // namespace OrvanePlayer
