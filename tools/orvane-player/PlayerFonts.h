// The fonts a played template's text can use.
#pragma once

#include <string>
#include <vector>

namespace OrvanePlayer {

// Registers the system's fonts as the engine does (fontconfig's match for
// "sans-serif" the default font), then the font files found in each of the
// folders.
void registerFonts(const std::vector<std::string>& folders);

} // namespace OrvanePlayer
