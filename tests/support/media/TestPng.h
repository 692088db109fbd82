#pragma once

// The parts of a PNG file, written byte by byte, so that a test can make
// any colour type, bit depth, layout or declared size, valid or not.

#include <cstdint>
#include <string>

namespace Orvane {
namespace Test {

// The 8 bytes every PNG file starts with.
std::string pngSignature();
// A chunk: length, type, data and the CRC of type and data.
std::string pngChunk(const char* type, const std::string& data);
// The IHDR chunk (compression, filter method 0).
std::string pngHeaderChunk(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);
// A zlib stream holding `raw` in stored (uncompressed) deflate blocks.
std::string storedZlib(const std::string& raw);

} // namespace Test
} // namespace Orvane
