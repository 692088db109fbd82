#pragma once

#include <string>

namespace Orvane {
namespace Core {

class GLShader;

// What the pattern effects (banknote engraving, halftone, toy bricks) share:
// one program over the standard quad whose fragment reads "videoTexture" at
// the upright coordinate "uv".
class PatternEffectSupport {
public:
    PatternEffectSupport() = delete;

    // "position" on attribute 0, "inCoords" on 1; nothing is compiled until
    // the first use.
    static GLShader* makeProgram(const std::string& fragmentSource);
};

} // namespace Core
} // namespace Orvane
