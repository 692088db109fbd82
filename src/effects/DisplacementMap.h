#pragma once

#include <map>
#include <memory>
#include <string>

#include "effects/GeneralEffectBase.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class GLShader;

// Moves every pixel of the layer by an amount read from a grey map: a
// pattern of soft random cells generated in the shader, or a channel of
// another layer. The amount drives an offset, a rotation and a scale of the
// sampling position around a centre, optionally split per colour channel.
// The layer's area never changes.
class DisplacementMap : public GeneralEffectBase {
public:
    enum Mode { kModePattern = 0, kModeLayer = 1 };

    struct PatternData {
        int mColumns = 30;
        int mRows = 30;
        Vec2 mOffset;
        float mRotation = 0.0f;
        float mBlur = 0.0f;
        Vec2 mRandomness;
        int mSeed = 0;
        int mColorSeed = 0;
    };

    struct DisplacementData {
        bool mReflect = true;
        Vec2 mOffset;
        Vec2 mCenter;
        Vec2 mScale;
        float mRotation = 0.0f;
        float mAlpha = 0.0f;
        int mEdgeType = 0;
        float mChromaticAberration = 0.0f;
    };

    explicit DisplacementMap(RenderLayer* layer);
    // The parameters; values back at their defaults, no GL objects.
    DisplacementMap(const DisplacementMap& other);
    ~DisplacementMap() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    // Reads the values of `frame` into the fields.
    void readFrame(long long frame);

    int mode() const { return mMode; }
    const PatternData& pattern() const { return mPattern; }
    const DisplacementData& displacement() const { return mDisplacement; }
    const std::string& mapLayerName() const { return mMapLayerName; }
    int mapChannel() const { return mMapChannel; }

private:
    void loadParams();
    void copyInput(GLTexture input);
    // The program for the frame's mode and settings, made on first use.
    GLShader* shaderForFrame();

    int mMode;
    PatternData mPattern;
    std::string mMapLayerName;
    int mMapChannel;
    float mMapGamma;
    bool mInvertMap;
    bool mShowMap;
    DisplacementData mDisplacement;
    OwnedBuffer mVertexBuffer;
    // Programs by mode and settings (owned).
    std::map<std::string, std::unique_ptr<GLShader>> mShaders;
    std::unique_ptr<GLShader> mCopyShader;
    bool mBadModeLogged;

    // Parameter objects by role (owned by the base).
    GeneralEffectParam1* mModeParam;
    GeneralEffectParam1* mPatternParams[10];
    GeneralEffectParam1* mMapLayerParam;
    GeneralEffectParam1* mMapChannelParam;
    GeneralEffectParam1* mCommonParams[14];
};

} // namespace Core
} // namespace Orvane
