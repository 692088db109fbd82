#pragma once

#include <string>

#include "composition/layers/RenderLayer.h"
#include "gpu/BlendModes.h"

namespace Orvane {
namespace Core {

// The inputs that decide the text of the layer composite shader.
struct CompositeShaderOptions {
    BlendMode blendMode = BlendModeNormal;
    TrackMatteType matteType = kTrackMatteNone;
    // Only 0 to 3; callers pass a valid mode.
    LayerResampleMode resampleMode = kLayerResampleHardwareBilinear;
    bool useScreenTexture = false;
    // An OIT depth texture of the previous peel is given.
    bool depthPeeling = false;
    // A texture of what lies below is given.
    bool withPrevious = false;
    // Apply the opacity and output the blended alpha.
    bool drawAsFinal = true;
    bool is3D = false;
    bool adjustmentLayer = false;
    // Sample the OIT depth texture at medium precision.
    bool lowPrecisionDepth = false;

    bool operator==(const CompositeShaderOptions& o) const;
    bool operator!=(const CompositeShaderOptions& o) const { return !(*this == o); }
};

// Assembles the vertex and fragment texts of the layer composite shader from
// pieces, so that a shader holds only what its options need: no matte code
// without a matte, no depth test without depth peeling, no blending without a
// texture below.
class CompositeShaderSource {
public:
    static std::string vertexText(const CompositeShaderOptions& options);
    static std::string fragmentText(const CompositeShaderOptions& options);
    // GLSL `vec4 ReadTexture(sampler2D, vec2 coord, float width, float height)`
    // for the mode (with its kernel for the bicubic modes); "" for an unknown
    // mode.
    static std::string readTextureFunction(LayerResampleMode mode);
};

} // namespace Core
} // namespace Orvane
