/*
 * Converts bytes to base64 text and back, in buffers the caller has sized. The encoder indexes the
 * alphabet table and the decoder inverts it through valueOf().
 */
#include "template/Base64.h"

namespace Orvane {
namespace Core {
namespace Crypto {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a base64 character, or -1 outside the alphabet.
int valueOf(unsigned char c) {
    // The ranges follow kAlphabet's order: 'A' is 0, 'a' 26, '0' 52.
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

unsigned int base64_encode(const unsigned char* in, unsigned int length, char* out) {
    unsigned int written = 0;
    unsigned int i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes make 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so "TWFu".
        const unsigned int group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = kAlphabet[(group >> 6) & 0x3F];
        out[written++] = kAlphabet[group & 0x3F];
    }
    const unsigned int rest = length - i;
    if (rest > 0) {
        // Absent bytes count as zero bits and '=' fills the group: "M" alone gives "TQ==", "Ma"
        // gives "TWE=".
        unsigned int group = in[i] << 16;
        if (rest == 2) {
            group |= in[i + 1] << 8;
        }
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out[written++] = '=';
    }
    out[written] = '\0';
    return written;
}

unsigned int base64_decode(const char* in, unsigned int length, unsigned char* out) {
    if (length % 4 != 0) {
        return 0;
    }
    unsigned int written = 0;
    unsigned int bits = 0;
    unsigned int bitCount = 0;
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '=') {
            break;
        }
        const int value = valueOf(c);
        if (value < 0) {
            return 0;
        }
        // The mask drops bits already written out; at most 12 are still needed.
        bits = ((bits << 6) | static_cast<unsigned int>(value)) & 0xFFFFFF;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            // The cast keeps the low 8 bits. Bits left over at a '=' or the end are dropped.
            out[written++] = static_cast<unsigned char>(bits >> bitCount);
        }
    }
    out[written] = '\0';
    return written;
}

} // namespace Crypto
} // namespace Core
} // namespace Orvane
