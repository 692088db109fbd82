#pragma once

#include <memory>
#include <string>

#include "effects/GeneralEffectBase.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Skin smoothing and toning: pixels whose hue lies near the skin hue take a
// bilateral blur of their neighbourhood, then the whole picture is whitened,
// reddened and pinked by curves that grow with luminance. The program is
// generated for the kernel size and the stages in use and rebuilt only when
// one of those changes; strengths, hue and range are uniforms.
class FaceTouch : public GeneralEffectBase {
public:
    explicit FaceTouch(RenderLayer* layer);
    FaceTouch(RenderManager* manager, bool useNewDestination);
    // Values, stages and parameters; no GL objects.
    FaceTouch(const FaceTouch& other);
    ~FaceTouch() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    // [0, 30]; its integer part is the kernel size.
    void setBlurAmount(float value);
    // [0, 100]; a stage is in the program while its value is at least 1.
    void setWhiten(float value);
    void setRedden(float value);
    void setPinking(float value);
    // [0, 100], percent of half the hue circle.
    void setSkinColorRange(float value);
    // [0, 1] on the hue circle.
    void setSkinHue(float value);

    float getBlurAmount() const { return mBlurAmount; }
    float getSkinColorRange() const { return mSkinColorRange; }
    float getWhiten() const { return mWhiten; }
    float getRedden() const { return mRedden; }
    float getPinking() const { return mPinking; }
    float getSkinHue() const { return mSkinHue; }
    bool programChanged() const { return mRebuild; }

    static float normpdf(float x, float sigma);
    // Regenerates the program when a setting that shapes it changed.
    void buildShader();
    // The fragment source for the current settings.
    std::string fragmentSource() const;

private:
    void init();
    void resolveParams();
    void setStage(float value, float& stored, bool& stage);

    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    float mBlurAmount = 9.0f;
    float mSkinColorRange = 10.0f;
    float mWhiten = 30.0f;
    float mRedden = 0.0f;
    float mPinking = 0.0f;
    bool mWhitenOn = true;
    bool mReddenOn = false;
    bool mPinkingOn = false;
    bool mRebuild = true;
    float mSkinHue = 0.05f;
    GeneralEffectParam1* mBlurParam = nullptr;
    GeneralEffectParam1* mRangeParam = nullptr;
    GeneralEffectParam1* mWhitenParam = nullptr;
    GeneralEffectParam1* mReddenParam = nullptr;
    GeneralEffectParam1* mPinkingParam = nullptr;
};

} // namespace Core
} // namespace Orvane
