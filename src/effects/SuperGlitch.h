#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/BakedTrack.h"

namespace Orvane {
namespace Core {

class GLShader;

// A time-driven digital glitch: type 1 shifts random horizontal slices and
// offsets one colour channel, any other type makes a wavy line displacement
// with split channels. The randomness is a hash of the layer time times the
// speed, so one time always gives one picture.
class SuperGlitch : public RenderEffect {
public:
    explicit SuperGlitch(RenderLayer* layer);
    // Values and keyframes; its own program and buffer, made on first draw.
    SuperGlitch(const SuperGlitch& other);
    ~SuperGlitch() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": [type, speed], or a data file {"type": {"value": [{"index",
    // "value"}, ...]}, "speed": {"index", "value": [...]}}.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    int32_t type() const { return mType; }
    float speed() const { return mSpeed; }

    static std::string fragmentSource(int32_t type);

private:
    bool mAnimated;
    bool mRebuild;
    std::map<int32_t, int32_t> mTypeKeyframes;
    BakedTrack<float> mSpeeds;
    int32_t mType;
    float mSpeed;
    OwnedBuffer mVertexBuffer;
    std::unique_ptr<GLShader> mProgram;
};

} // namespace Core
} // namespace Orvane
