#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Audio {

// True when the path is a regular file that can be opened for reading.
bool FileExist(const std::string& path);

// The key of a file's waveform data: h = h × 101 + byte, each byte taken as
// a signed 8-bit value, in wrapping 64-bit arithmetic; 0 for "".
int64_t HashCode(const std::string& text);

} // namespace Audio
} // namespace Orvane
