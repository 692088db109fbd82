#pragma once

#include <string>
#include <vector>

#include <memory>
#include <rapidjson/fwd.h>

#include "composition/effects/RenderEffect.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Blends the picture towards a colour with the distance from a centre:
// unchanged inside a start radius, the colour beyond an end radius, smooth
// between. One record per frame.
class VignetteEffect : public RenderEffect {
public:
    // One frame's values.
    struct AnimationData {
        // The centre as a fraction of the layer's source size (y down);
        // (0, 0) when not given, then taken from `center`.
        Vec2 normalizedCenter;
        // The centre in source pixels.
        Vec2 center;
        // Only red, green and blue are used.
        Color color;
        // Radii in percent of the texture.
        float start = 0.0f;
        float end = 0.0f;

        // [cx, cy, r, g, b, a, start %, end % (, ncx, ncy)]. False (nothing
        // changed) for fewer than eight numbers; the normalised centre only
        // from ten.
        bool loadFromJson(const rapidjson::Value& array);
    };

    explicit VignetteEffect(RenderLayer* layer);
    // The records; the default current record, its own program, no buffer.
    VignetteEffect(const VignetteEffect& other);
    ~VignetteEffect() override;

    // "data": one record, or a data file holding an array of records.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    const std::vector<AnimationData>& records() const { return mRecords; }
    const AnimationData& current() const { return mCurrent; }

private:
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    std::vector<AnimationData> mRecords;
    AnimationData mCurrent;
};

} // namespace Core
} // namespace Orvane
