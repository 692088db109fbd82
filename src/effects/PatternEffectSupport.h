#pragma once

#include <string>

namespace Orvane {
namespace Core {

class GLShader;

// What the pattern effects (banknote engraving, halftone, toy bricks) share:
// one program over the standard quad. Its fragment stage is given
// "videoTexture", "flip", "viewPort" (the output size), the input coordinate
// "uv", the output coordinate "place" and toTexture(place).
class PatternEffectSupport {
public:
    PatternEffectSupport() = delete;

    // The fragment source follows the shared declarations. "position" on
    // attribute 0, "inCoords" on 1; nothing is compiled until the first use.
    static GLShader* makeProgram(const std::string& fragmentSource);
};

} // namespace Core
} // namespace Orvane
