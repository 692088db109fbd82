#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Smooths a layer while keeping its edges: each pixel becomes the mean of a
// square window weighted by distance and by colour difference. The window is
// baked into the shader, which is rebuilt only when its text changes (a new
// whole-pixel window), not for every new size.
class BilateralBlurEffect : public RenderEffect {
public:
    // Larger windows cost (2k + 1)^2 reads a pixel; they are held here.
    static constexpr int kMaxSize = 41;

    explicit BilateralBlurEffect(RenderLayer* layer);
    // The list of sizes; size 0 and its own program, built on first draw.
    BilateralBlurEffect(const BilateralBlurEffect& other);
    ~BilateralBlurEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": a size, or the name of a data file holding one size a frame.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    void setBlurScale(float size);
    float blurSize() const { return mBlurSize; }
    const std::vector<float>& blurSizes() const { return mBlurSizes; }

    // The fragment source for a window of `size` pixels (truncated; below 3
    // it copies).
    static std::string fragmentSource(int size, float sigma);
    // What fragmentSource's text depends on besides sigma: the half window
    // of `size` pixels (-1 for the copy). Sizes of one window share a text.
    static int sourceWindow(int size);
    // The half window the program was built for (-2 before the first).
    int programWindow() const { return mProgramWindow; }

private:
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    std::vector<float> mBlurSizes;
    float mBlurSize;
    bool mChanged;
    bool mSizeWarned;
    int mProgramWindow = -2;
};

} // namespace Core
} // namespace Orvane
