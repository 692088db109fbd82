#pragma once

#include <functional>
#include <memory>
#include <string>

#include "effects/GeneralEffectBase.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLFrameBufferManager;
class GLRenderDestination;
class GLShader;

// Keys one colour out by its chroma (Cb, Cr of limited-range BT.709): pixels
// near the key become transparent, a band beyond it fades in and spill near
// the key turns grey. The matte can then be eroded (edge thin) and its alpha
// blurred (edge feather), each in a pass of its own.
class ChromaKeyEffect : public GeneralEffectBase {
public:
    // Erodes the alpha by the smallest alpha on a circle of the edge width.
    class EdgeRender {
    public:
        EdgeRender();
        ~EdgeRender();
        EdgeRender(const EdgeRender&) = delete;
        EdgeRender& operator=(const EdgeRender&) = delete;

        // Draws `texture` (upright) into `destination`, or into the current
        // destination when it is null.
        void draw(unsigned int vertexBuffer, int width, int height, float edgeWidth, GLTexture texture,
                  GLRenderDestination* destination, GLFrameBufferManager* frameBuffers);

    private:
        std::unique_ptr<GLShader> mProgram;
    };

    // Separable Gaussian blur of the alpha only; the colour stays unblurred.
    class GaussianBlurRender {
    public:
        GaussianBlurRender();
        ~GaussianBlurRender();
        GaussianBlurRender(const GaussianBlurRender&) = delete;
        GaussianBlurRender& operator=(const GaussianBlurRender&) = delete;

        // Nothing when the rounded size is the current one.
        void setBlurScale(float size);
        void calculateSampleRadiusAndSigmaFromPixel(float size);
        std::string getVertexFunction() const;
        std::string getFragmentFunction() const;
        // Blurs `texture` (upright) into the current destination.
        void draw(unsigned int vertexBuffer, int width, int height, GLTexture texture,
                  GLFrameBufferManager* frameBuffers);
        void unprepare();

        int sampleRadius() const { return mSampleRadius; }
        float sigma() const { return mSigma; }
        float blurSize() const { return mBlurSize; }

    private:
        std::unique_ptr<GLShader> mProgram;
        std::unique_ptr<GLRenderDestination> mDestination;
        int mSampleRadius;
        float mSigma;
        float mBlurSize;
        bool mDirty;
    };

    // The passes after keying and their targets, kept between frames; both
    // key effects draw through one.
    class MatteStages {
    public:
        MatteStages();
        ~MatteStages();
        MatteStages(const MatteStages&) = delete;
        MatteStages& operator=(const MatteStages&) = delete;

        // Keys through `keyPass` (which draws the standard quad into the
        // current destination), then thins and feathers when asked. Edge
        // thin and feather are in render pixels.
        void draw(unsigned int vertexBuffer, int width, int height, float edgeThin, float edgeFeather,
                  GLFrameBufferManager* frameBuffers, const std::function<void()>& keyPass);
        void unprepare();

        GLRenderDestination* firstDestination() const { return mFirst.get(); }
        GLRenderDestination* secondDestination() const { return mSecond.get(); }
        GaussianBlurRender* blurRender() const { return mBlur.get(); }

    private:
        std::unique_ptr<EdgeRender> mEdge;
        std::unique_ptr<GaussianBlurRender> mBlur;
        std::unique_ptr<GLRenderDestination> mFirst;
        std::unique_ptr<GLRenderDestination> mSecond;
    };

    explicit ChromaKeyEffect(RenderLayer* layer);
    ChromaKeyEffect(RenderManager* manager, bool useNewDestination);
    // Values and parameters; its per-frame reading follows its own copies.
    ChromaKeyEffect(const ChromaKeyEffect& other);
    ~ChromaKeyEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    // Frees the intermediate targets and the blur program.
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    // Caches the parameters 1 to 6 (a parameter of the wrong type is left
    // out).
    void loadParams();

    void setKeyColor(const Color& color);
    // Thousandths, clamped to [1, 1000].
    void setSimilarity(float value);
    void setSmoothness(float value);
    void setSpillReduce(float value);
    // Pixels at full resolution, clamped to [0, 10].
    void setEdgeThin(float value);
    void setEdgeFeather(int value);

    const Color& keyColor() const { return mKeyColor; }
    const Vec2& chromaKey() const { return mChromaKey; }
    float similarity() const { return mSimilarity; }
    float smoothness() const { return mSmoothness; }
    float spillReduce() const { return mSpillReduce; }
    float edgeThin() const { return mEdgeThin; }
    float edgeFeather() const { return mEdgeFeather; }
    const MatteStages& stages() const { return mStages; }

    // A program of the standard quad whose fragment source is `mainSource`
    // after the chroma matrix and keyColor().
    static std::unique_ptr<GLShader> makeKeyProgram(const char* mainSource);
    // (Cb, Cr) of an opaque colour.
    static Vec2 chromaOf(const Color& color);

private:
    void init();

    std::unique_ptr<GLShader> mKeyProgram;
    OwnedBuffer mVertexBuffer;
    MatteStages mStages;
    Vec2 mChromaKey;
    Color mKeyColor{0.0f, 1.0f, 0.0f, 1.0f};
    float mSimilarity = 150.0f;
    float mSmoothness = 70.0f;
    float mSpillReduce = 300.0f;
    float mEdgeThin = 0.0f;
    float mEdgeFeather = 0.0f;
    GeneralEffectParam1* mKeyColorParam = nullptr;
    GeneralEffectParam1* mSimilarityParam = nullptr;
    GeneralEffectParam1* mSmoothnessParam = nullptr;
    GeneralEffectParam1* mSpillParam = nullptr;
    GeneralEffectParam1* mEdgeThinParam = nullptr;
    GeneralEffectParam1* mEdgeFeatherParam = nullptr;
};

} // namespace Core
} // namespace Orvane
