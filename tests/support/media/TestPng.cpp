/*
 * Assembles PNG pieces as byte strings that a test joins in whatever order it wants.
 * pngHeaderChunk builds its data and passes it to pngChunk, which adds the length and checksum;
 * storedZlib makes the payload for image data without a compressor. Values are not checked, so
 * invalid headers are possible.
 */
#include "support/media/TestPng.h"

#include <algorithm>

namespace Orvane {
namespace Test {

namespace {

uint32_t pngCrc(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void appendBigEndian(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
    }
}

} // namespace

std::string pngSignature() {
    return std::string("\x89PNG\r\n\x1a\n", 8);
}

std::string pngChunk(const char* type, const std::string& data) {
    std::string out;
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    // The checksum covers type and data but not the length. `type` must have at least four
    // readable characters.
    const std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian(out, pngCrc(body));
    return out;
}

std::string pngHeaderChunk(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced) {
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.push_back(static_cast<char>(bitDepth));
    header.push_back(static_cast<char>(colourType));
    header += std::string(2, '\0');
    header.push_back(interlaced ? 1 : 0);
    return pngChunk("IHDR", header);
}

std::string storedZlib(const std::string& raw) {
    std::string out("\x78\x01", 2);
    size_t at = 0;
    // The loop runs at least once, so empty input still gets a final block. A stored block holds
    // at most 65535 bytes: 70000 bytes become one of 65535 with flag 0 and one of 4465 with flag
    // 1.
    do {
        const size_t length = std::min<size_t>(raw.size() - at, 65535);
        out.push_back(at + length == raw.size() ? 1 : 0);
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        // The length is repeated with its bits inverted, as the format requires for stored blocks.
        out.push_back(static_cast<char>(~length & 0xff));
        out.push_back(static_cast<char>((~length >> 8) & 0xff));
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : raw) {
        // The Adler-32 sums over the uncompressed bytes: the single byte 97 gives a = 98 and b =
        // 98, written as 00 62 00 62.
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(out, (b << 16) | a);
    return out;
}

} // namespace Test
} // namespace Orvane
