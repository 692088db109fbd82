#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/GeneralEffectBase.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Fills the layer where it is opaque with a solid colour or a linear,
// radial or sweep gradient of up to 11 stops, blended with the layer's
// picture in one of six modes. The shader is generated for the fill type and
// blend mode and rebuilt when either changes.
class JWFill : public GeneralEffectBase {
public:
    static constexpr int kMaxStops = 11;

    explicit JWFill(RenderLayer* layer);
    // The base and its parameters; no stops, shader or buffer.
    JWFill(const JWFill& other);
    ~JWFill() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& object, Config* config) override;

    // Replaces the colour of a stop at exactly that position, else adds one.
    void insertColorRecord(float position, const Color& colour);

    int fillType() const { return mFillType; }
    int blendMode() const { return mBlendMode; }
    const Vec2& pointA() const { return mPointA; }
    const Vec2& pointB() const { return mPointB; }
    float radius() const { return mRadius; }
    // Stop colours and positions in ascending position order.
    void sortedStops(std::vector<Color>& colours, std::vector<float>& positions) const;

    // Empty when the type (0 solid to 3 sweep) or mode (0 normal to 5
    // replace) has no shader.
    static std::string fragmentSource(int fillType, int blendMode);

private:
    void loadParams();
    void buildShader();

    GeneralEffectParam1* mParams[11];
    GeneralEffectParam1* mStopParams[kMaxStops][3];
    int mFillType;
    int mBlendMode;
    Vec2 mPointA;
    Vec2 mPointB;
    float mRadius;
    std::map<float, size_t> mStops;
    std::vector<Color> mColours;
    std::vector<float> mPositions;
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    bool mCopying;
    bool mNoProgramWarned;
};

} // namespace Core
} // namespace Orvane
