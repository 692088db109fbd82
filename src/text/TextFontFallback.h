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
    // The face that draws the grapheme cluster at `text` (`length` bytes):
    // `chosen` when it has its characters, those that are no character or
    // draw nothing anyway (controls, joiners) aside; else a face that has
    // them all (or the base character the chosen face lacks), or `chosen`
    // (its missing-glyph box) when no face has them.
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
