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
// target taken from the renderer's pool for the draw, then horizontal into
// the output): pairs of neighbouring taps are merged into one linearly
// filtered read. The weights and offsets are
// uniforms: the up to seven pairs read at coordinates the vertex stage
// computes are unrolled, wider kernels add a loop bounded by a uniform pair
// count. So a handful of programs (by pair count up to seven, then one for
// every wider kernel; per colour mode) serves every amount, and a new amount
// mostly costs only uniform uploads.
// With a colour set, the output takes that colour with the blurred alpha.
class GaussianBlurEffect : public RenderEffect, public BlurAmountEffect {
public:
    // The largest sample radius: amounts whose own radius would be smaller
    // keep it, so a larger amount never blurs less.
    static constexpr int kMaxSampleRadius = 62;
    // Tap pairs whose coordinates the vertex stage computes.
    static constexpr int kMaxVertexPairs = 7;
    // Tap pairs of the largest radius: the length of the uniform arrays.
    static constexpr int kMaxPairs = kMaxSampleRadius / 2;

    explicit GaussianBlurEffect(RenderLayer* layer);
    GaussianBlurEffect(RenderManager* manager, bool useNewDestination);
    // Amounts, colour, radius and sigma; no GL objects.
    GaussianBlurEffect(const GaussianBlurEffect& other);
    ~GaussianBlurEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    // Frees the program; the quad stays.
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
    // resolution ratio and the next draw derives the kernel again (the
    // program changes only between copy and blur).
    void setBlurScale(float amount) override;
    // Nil (the default) keeps the input colours.
    void setColor(const Color& color);
    // Tells that only the middle widthPart x heightPart of the output is
    // ever read (the layer's composition shows no more of it): the passes
    // then draw that part and what it reads, and the rest of the output stays
    // transparent. Every pixel drawn is the one a whole draw gives. 1, 1
    // (the default) draws it all.
    void setShownMiddle(float widthPart, float heightPart) override;

    const Color& color() const { return mColor; }
    int sampleRadius() const { return mSampleRadius; }
    float sigma() const { return mSigma; }
    // The kernel or colour changed since the last draw.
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
    // The blur's stages for a radius of at least 1 (a copy below that); the
    // kernel comes in through the uniforms centreWeight, taps (weight and
    // offset in texels per pair) and pairCount. Every radius above
    // 2 * kMaxVertexPairs gives the same text.
    static std::string vertexShaderSource(int radius);
    static std::string fragmentShaderSource(int radius, bool colored);
    // Draws `input` upright with its colours multiplied by its alpha into the
    // bound target: pictures hold straight alpha, and a blur must weigh each
    // colour by its alpha (what a transparent pixel holds, often white, must
    // never tint an edge) before reads between texels mix them. The program
    // and quad are made on first use.
    static void drawPremultiplied(std::unique_ptr<GLShader>& program, OwnedBuffer& quad, GLTexture input);

private:
    void drawCopy(GLTexture input);
    void drawPass(GLTexture input, float texelX, float texelY, int width, int height);
    // Limits the next passes to the middle part of `extent` texels along the
    // axis, widened by `reach`; false when that is the whole axis.
    bool shownSpan(float part, int extent, int reach, int& first, int& count) const;
    // Derives the uniform kernel data from the radius and sigma.
    void updateTaps();

    std::unique_ptr<GLShader> mProgram;
    std::unique_ptr<GLShader> mPremultiplyProgram;
    OwnedBuffer mVertexBuffer;
    std::vector<float> mAmounts;
    Color mColor;
    int mSampleRadius;
    float mSigma;
    float mCentreWeight;
    // Per pair: weight, offset; zero past the kernel's pairs.
    std::vector<float> mTaps;
    // The kernel (or colour) changed since the last draw.
    bool mChanged;
    // What mProgram was built for; -1 before the first build.
    int mProgramClass;
    bool mProgramColored;
    float mShownWidthPart = 1.0f;
    float mShownHeightPart = 1.0f;
};

} // namespace Core
} // namespace Orvane
