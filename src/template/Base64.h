#pragma once

// Base64 with the RFC 4648 alphabet and '=' padding.

namespace Orvane {
namespace Core {
namespace Crypto {

// Writes the encoding of length bytes and a terminating zero into out (room
// for 4 x ceil(length / 3) + 1 characters); returns the characters written
// without the zero.
unsigned int base64_encode(const unsigned char* in, unsigned int length, char* out);

// Decodes length characters up to the first '=' or the end into out (room
// for length / 4 x 3 + 1 bytes), writes a terminating zero and returns the
// byte count. Returns 0 when length is not a multiple of 4 or a character
// before the first '=' is outside the alphabet.
unsigned int base64_decode(const char* in, unsigned int length, unsigned char* out);

} // namespace Crypto
} // namespace Core
} // namespace Orvane
