#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/BlurAmountEffect.h"
#include "composition/effects/RenderEffect.h"
#include "foundation/Color.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLRenderDestination;
class GLShader;

// Separable Gaussian blur in two passes (vertical into an intermediate
// target, then horizontal into the output) with shaders generated for the
// current amount: pairs of neighbouring taps are merged into one linearly
// filtered read whose weights and offsets are written into the shader text.
// With a colour set, the output takes that colour with the blurred alpha.
class GaussianBlurEffect : public RenderEffect, public BlurAmountEffect {
public:
    // The largest sample radius: amounts whose own radius would be smaller
    // keep it, so a larger amount never blurs less.
    static constexpr int kMaxSampleRadius = 62;
    // Tap pairs whose coordinates the vertex stage computes.
    static constexpr int kMaxVertexPairs = 7;

    explicit GaussianBlurEffect(RenderLayer* layer);
    GaussianBlurEffect(RenderManager* manager, bool useNewDestination);
    // Amounts, colour, radius and sigma; no GL objects.
    GaussianBlurEffect(const GaussianBlurEffect& other);
    ~GaussianBlurEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    // Frees the program and the intermediate target; the quad stays.
    void unprepare() override;
    // Sizes the output, then applies the amount of the time's frame.
    void prepareForFrame(const TimeUnit& time) override;
    // "data": one amount, or a data file holding an array of amounts (frame
    // 0 first), in layer pixels before the resolution ratio.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    void addAnimation(float amount);
    // Applies a blur amount in pixels: nothing when its rounding equals the
    // current sigma; otherwise sigma and radius follow the amount at the
    // resolution ratio and the shaders are rebuilt.
    void setBlurScale(float amount) override;
    // Nil (the default) keeps the input colours.
    void setColor(const Color& color);

    const Color& color() const { return mColor; }
    int sampleRadius() const { return mSampleRadius; }
    float sigma() const { return mSigma; }
    bool shadersChanged() const { return mChanged; }
    const std::vector<float>& amounts() const { return mAmounts; }

    // Sigma for a pixel amount: rounded, halves away from zero.
    static float sigmaForAmount(float amount);
    // Even kernel radius in texels for a sigma; 0 below 1.
    static int sampleRadiusForSigma(float sigma);
    // Normalised weights w[0..radius]; then per pair of taps (2k+1, 2k+2)
    // its weight and its offset in texels.
    static void computeKernel(int radius, float sigma, std::vector<float>& weights,
                              std::vector<float>& pairWeights, std::vector<float>& pairOffsets);
    // Six significant digits without trailing zeros; exponent form below
    // 0.0001; always a float literal.
    static std::string formatShaderNumber(float value);
    static std::string vertexShaderSource(int radius, float sigma);
    static std::string fragmentShaderSource(int radius, float sigma, bool colored);

private:
    void drawCopy(GLTexture input);
    void drawPass(GLTexture input, float texelX, float texelY, int width, int height);

    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    std::vector<float> mAmounts;
    std::unique_ptr<GLRenderDestination> mPassDestination;
    Color mColor;
    int mSampleRadius;
    float mSigma;
    bool mChanged;
};

} // namespace Core
} // namespace Orvane
