#pragma once

#include <memory>
#include <string>

#include "effects/GeneralEffectBase.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Blurs a layer along lines through a centre (zoom, types 1 to 3) or along
// circles around it (spin, types 5 to 7); other types pass the input
// through. The shader holds only the loop of its type and is rebuilt when
// the type changes.
class CCRadialBlur : public GeneralEffectBase {
public:
    explicit CCRadialBlur(RenderLayer* layer);
    // Base, type, amount and quality; centre (0, 0) until the next frame
    // reads it; its own program.
    CCRadialBlur(const CCRadialBlur& other);
    ~CCRadialBlur() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& object, Config* config) override;

    int type() const { return mType; }
    float amount() const { return mAmount; }
    float quality() const { return mQuality; }
    const Vec2& center() const { return mCenter; }

    static std::string fragmentSource(int type);

private:
    void cacheParams();
    void buildShader();

    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    int mType;
    float mAmount;
    float mQuality;
    Vec2 mCenter;
    GeneralEffectParam1* mParams[4];
};

} // namespace Core
} // namespace Orvane
