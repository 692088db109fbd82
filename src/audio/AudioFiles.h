#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Audio {

// Paths of sounds come from templates and projects: only regular files are
// opened, and never in a way that can block (a FIFO or device at the path is
// refused before anything is read). A read-only, close-on-exec descriptor,
// or -1; the caller closes it.
int openRegularAudioFile(const std::string& path);

// True when the path is a regular file that can be opened for reading.
bool FileExist(const std::string& path);

// The key of a file's waveform data: h = h × 101 + byte, each byte taken as
// a signed 8-bit value, in wrapping 64-bit arithmetic; 0 for "".
int64_t HashCode(const std::string& text);

} // namespace Audio
} // namespace Orvane
