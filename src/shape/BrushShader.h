#pragma once

#include <string>

#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

class Brush;

// The GLSL ES 1.00 program that paints with one kind of brush. Its texts are
// assembled from a feature bit set:
//   0x1 anti-alias (coverage from the strip coordinates), 0x2 / 0x4 / 0x8
//   two-colour linear / radial / sweep, 0x10 stencil only (opaque white),
//   0x20 / 0x40 / 0x80 multi-stop linear / two-point radial / sweep,
//   0x100 solid, 0x200 "ucolors", 0x400 "paintMat", 0x800 "ucolorStops" and
//   "paintMat", 0x1000 image pattern ("tex" and "paintMat").
// Attributes: "avertex" at 0 and "atcoord" at 1. The program is built by
// GLShader at the first useProgram().
class BrushShader : public GLShader {
public:
    enum Feature {
        kAntiAlias = 0x1,
        kLinear = 0x2,
        kRadial = 0x4,
        kSweep = 0x8,
        kStencil = 0x10,
        kComplexLinear = 0x20,
        kComplexRadial = 0x40,
        kComplexSweep = 0x80,
        kSolid = 0x100,
        kColors = 0x200,
        kPaintMatrix = 0x400,
        kColorStops = 0x800,
        kImage = 0x1000,
    };

    // Size of the colour and stop arrays of the shader.
    static constexpr int kMaxColors = 21;

    // The caller owns the result.
    static BrushShader* create(int features);
    explicit BrushShader(int features);
    ~BrushShader() override = default;

    // (antiAlias ? 0x1 : 0) | by kind: 0 -> 0x300, 1 -> 0x602, 2 -> 0x604,
    // 3 -> 0x608, 4 -> 0xA20, 5 -> 0xA40, 6 -> 0xA80, 7 -> 0x1000.
    static int getBrushShaderFeatures(Brush* brush, bool antiAlias);

    int features() const { return mFeatures; }
    const std::string& vertexString() const { return mVertexString; }
    const std::string& fragmentString() const { return mFragmentString; }

    static std::string formVertexString(int features);
    static std::string formFragmentString(int features);

private:
    int mFeatures;
    std::string mVertexString;
    std::string mFragmentString;
};

} // namespace Core
} // namespace Orvane
