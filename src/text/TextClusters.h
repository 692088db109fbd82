#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvane {
namespace Core {

// Combining marks, joiners and modifiers a cluster draws after its base
// character: a stream-safe text never has more in a row, and more would
// only pile ink up out of the frame. Those past it are left out.
constexpr size_t kMaxClusterExtenders = 30;

// One grapheme cluster of UTF-8 text: a base character with the combining
// marks, joiners, variation selectors and modifiers that follow it (a
// regional-indicator pair, an emoji joined by a zero-width joiner), the unit
// text is laid out, shaped and animated by.
struct TextCluster {
    // Bytes from the cluster's start to the next cluster's.
    size_t length = 0;
    // The leading bytes that are drawn: the base and at most
    // kMaxClusterExtenders characters after it.
    size_t drawnLength = 0;
    // Characters after the base left out past kMaxClusterExtenders.
    size_t dropped = 0;
    // The base character (U+FFFD for bytes that are no character).
    uint32_t base = 0xFFFD;
};

// The cluster at `text`, of `remaining` bytes (at least one). A character
// is one to four bytes by its leading byte's one bits, never past the end;
// a control (line feed, tab) is always a cluster of its own.
TextCluster textClusterAt(const char* text, size_t remaining);

// The character at `text` and its length in bytes (1 to 4, at most
// `remaining`); U+FFFD for malformed bytes, overlong forms and surrogates.
uint32_t textCharacterAt(const char* text, size_t remaining, size_t& length);

// The UTF-8 bytes of a character (U+FFFD for surrogates and values past
// Unicode).
std::string textUtf8(uint32_t c);

} // namespace Core
} // namespace Orvane
