#pragma once

#include <string>

namespace Orvane {
namespace Core {

// FFmpeg's MP4 and QuickTime reader builds an index entry for every sample a
// track's sample size box ("stsz") declares, while the file opens. When the
// box gives one size for all samples, their count is a single field, so a
// file of a few kilobytes can declare tens of millions of samples and take
// tens of seconds and gigabytes to open (FFmpeg 5.1: 23 s and 500 MB for
// 10 million). Real samples take room in the file: even audio counted in
// decoded frames holds well over one byte per 64 of them.
//
// False when an MP4 or QuickTime file declares, in any track, more than
// kMaxDeclaredSamplesPerByte samples per byte of the file. Every other file passes
// (whether it is a medium at all is for the reader to say). Only box
// headers are read, at most kMaxSampleCheckBoxes of them.
constexpr long long kMaxDeclaredSamplesPerByte = 64;
constexpr int kMaxSampleCheckBoxes = 4096;
bool declaredSamplesFitFile(const std::string& path);

} // namespace Core
} // namespace Orvane
