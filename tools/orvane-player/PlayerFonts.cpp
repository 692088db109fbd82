#include "PlayerFonts.h"

#include "template/RenderSettings.h"
#include "text/TextFontFallback.h"

using Orvane::Core::RenderSettings;
using Orvane::Core::TextFontFallback;

namespace OrvanePlayer {

void registerFonts(const std::vector<std::string>& folders) {
    // The engine's own registration, which every command that draws text
    // would make at its first text anyway: first, so that the folders' fonts
    // never become the default.
    TextFontFallback::registerSystemFonts();
    for (const std::string& folder : folders) {
        RenderSettings::loadFontFromFolder(folder);
    }
}

} // namespace OrvanePlayer
