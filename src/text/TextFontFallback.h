#pragma once

#include <cstddef>
#include <string>

namespace Orvane {
namespace Core {

class TextFontFace;

// Faces for the characters a text's chosen face lacks. fontconfig is asked,
// among the system's fonts and the font registry's, for a face that has the
// character, preferring faces like the chosen one's family.
class TextFontFallback {
public:
    // The face that draws the UTF-8 character at `text` (`length` bytes):
    // `chosen` when it has the character, when the bytes are no character
    // or the character draws nothing anyway (controls, joiners); else a face
    // that has it, or `chosen` (its missing-glyph box) when no face has it.
    // A face found belongs to the calling thread and lasts until that
    // thread's next call.
    static const TextFontFace& faceFor(const TextFontFace& chosen, const char* text, size_t length);

    // The path of a font file fontconfig lists (the system's fonts and the
    // registered ones) whose file name is `fileName`; empty when none is,
    // or when `fileName` holds a folder part.
    static std::string fontFileNamed(const std::string& fileName);

    // Registers the system's fonts in the font registry, once per process
    // and again after the registry has been emptied: fontconfig's match for
    // "sans-serif" first (the default font while none has been chosen and
    // nothing else is registered), then every font file fontconfig lists.
    // Whatever draws text calls this before it looks a font up, so that
    // every way of drawing finds the same fonts and the same default.
    static void registerSystemFonts();
};

} // namespace Core
} // namespace Orvane
