/*
 * Makes pixels transparent when their chroma lies near a key colour, then optionally shrinks and
 * softens the resulting matte. Loading looks up the typed parameters, the per-frame step copies
 * their values into plain fields, and drawing turns those into uniforms. The key pass is handed as
 * a callback to the stage object, which decides whether it draws straight into the current target
 * or into an intermediate one that the edge and blur passes then read. The key colour and its
 * chroma are kept in step by a single setter, and the chroma is computed with the same matrix on
 * the CPU and in the shader.
 */
#include "effects/ChromaKeyEffect.h"

#include <algorithm>
#include <cmath>

#include "composition/tree/RenderManager.h"
#include "effects/GaussianBlurEffect.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "template/RenderSettings.h"

namespace Orvane {
namespace Core {

namespace {

// Upper limit the setters put on edge thin and edge feather, in full-resolution pixels.
const float kMaxEdge = 10.0f;
// Below this an edge thin draws no edge pass.
const double kMinEdgeThin = 0.1;

// Rows of the RGB to limited-range BT.709 YCbCr matrix (with offsets).
const float kChromaMatrix[3][4] = {
    {0.182586f, 0.614231f, 0.062007f, 0.062745f},
    {-0.100644f, -0.338572f, 0.439216f, 0.501961f},
    {0.439216f, -0.398942f, -0.040274f, 0.501961f},
};

// Not complete by itself: kChromaMatrix and keyColor come from the sources that makeKeyProgram
// puts in front. The distances to the key are averaged, not the colours, which softens noise in
// the matte without blurring the picture. Four neighbours at weight 2 plus the centre at 1 make up
// the divisor 9.
const char* const kKeyFragmentSource =
    "varying vec2 textureCoords;\n"
    "uniform sampler2D texture;\n"
    "uniform vec2 chroma_key;\n"
    "uniform vec2 pixel_size;\n"
    "float chromaDistance(vec3 rgb) {\n"
    "    vec4 ycc = vec4(rgb, 1.0) * kChromaMatrix;\n"
    "    return distance(chroma_key, ycc.yz);\n"
    "}\n"
    "void main() {\n"
    "    vec4 c = texture2D(texture, textureCoords);\n"
    "    vec2 h = pixel_size * 0.5;\n"
    "    vec2 p0 = vec2(pixel_size.x, h.y);\n"
    "    vec2 p1 = vec2(h.x, -pixel_size.y);\n"
    // The neighbours in four directions weigh twice the centre.
    "    float d = 2.0 * (chromaDistance(texture2D(texture, textureCoords - p0).rgb)\n"
    "                   + chromaDistance(texture2D(texture, textureCoords + p0).rgb)\n"
    "                   + chromaDistance(texture2D(texture, textureCoords - p1).rgb)\n"
    "                   + chromaDistance(texture2D(texture, textureCoords + p1).rgb));\n"
    "    d = (d + chromaDistance(c.rgb)) / 9.0;\n"
    "    gl_FragColor = keyColor(c, d);\n"
    "}\n";

const char* const kEdgeFragmentSource =
    "varying vec2 textureCoords;\n"
    "uniform sampler2D videoTexture;\n"
    "uniform vec2 viewPort;\n"
    "uniform float edgeWidth;\n"
    "void main() {\n"
    "    vec4 c = texture2D(videoTexture, textureCoords);\n"
    "    float m = c.a;\n"
    "    vec2 at = textureCoords * viewPort;\n"
    "    for (int k = 0; k < 16; ++k) {\n"
    "        float theta = float(k) * 3.14159265359 / 8.0;\n"
    "        vec2 q = clamp((at + edgeWidth * vec2(cos(theta), sin(theta))) / viewPort, 0.0, 1.0);\n"
    "        m = min(m, texture2D(videoTexture, q).a);\n"
    "    }\n"
    "    gl_FragColor = vec4(c.rgb, c.a * m);\n"
    "}\n";

// Slots 0 and 1 are the ones the edge and blur passes fill by number, so the vertex sources must
// use these two attribute names.
std::unique_ptr<GLShader> makeQuadProgram(const std::string& vertex, const std::string& fragment) {
    auto program = std::make_unique<GLShader>(vertex, fragment);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

// A destination kept only while needed and only at the working size.
void fitDestination(std::unique_ptr<GLRenderDestination>& destination, bool needed, int width, int height) {
    // After this call the destination is non-null exactly when it is needed, and MatteStages::draw
    // relies on that to choose its path. A change of size drops the old target before a new one is
    // made.
    if (destination != nullptr &&
        (!needed || destination->width() != width || destination->height() != height)) {
        destination.reset();
    }
    if (needed && destination == nullptr) {
        destination = std::make_unique<GLRenderDestination>(width, height, -1, true, -1);
    }
}

// A template value of 0 or below would divide by zero in the shader.
float positiveThousandths(float value) {
    // The fields are in thousandths: 80 becomes 0.08, while 0 or a negative value counts as 1 and
    // becomes 0.001.
    return (value > 0.0f ? value : 1.0f) / 1000.0f;
}

// (r, g, b, 1) * kChromaMatrix gives (Y, Cb, Cr, 1).
const char* const kChromaMatrixSource =
    "const mat4 kChromaMatrix = mat4(0.182586, 0.614231, 0.062007, 0.062745,\n"
    "                                -0.100644, -0.338572, 0.439216, 0.501961,\n"
    "                                0.439216, -0.398942, -0.040274, 0.501961,\n"
    "                                0.0, 0.0, 0.0, 1.0);\n";

// The alpha and spill of a pixel whose chroma lies `d` from the key.
const char* const kKeyFunctionSource =
    "uniform float similarity;\n"
    "uniform float smoothness;\n"
    "uniform float spill;\n"
    "vec4 keyColor(vec4 c, float d) {\n"
    "    float base = d - similarity;\n"
    "    float full = pow(clamp(base / smoothness, 0.0, 1.0), 1.5);\n"
    "    float spillFactor = pow(clamp(base / spill, 0.0, 1.0), 1.5);\n"
    "    float grey = clamp(dot(c.rgb, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);\n"
    "    return vec4(mix(vec3(grey), c.rgb, spillFactor), c.a * full);\n"
    "}\n";

} // namespace

// ---- EdgeRender ----

ChromaKeyEffect::EdgeRender::EdgeRender()
    : mProgram(makeQuadProgram(kStandardVertexSource, kEdgeFragmentSource)) {}

ChromaKeyEffect::EdgeRender::~EdgeRender() = default;

void ChromaKeyEffect::EdgeRender::draw(unsigned int vertexBuffer, int width, int height, float edgeWidth,
                                       GLTexture texture, GLRenderDestination* destination,
                                       GLFrameBufferManager* frameBuffers) {
    // Without a destination the pass draws into whatever target is current, so the pop at the end
    // happens only if there was a push here.
    if (destination != nullptr) {
        frameBuffers->pushDestination(destination);
    }
    OpenGLSuite* gl = Driver::GL();
    // The shader's alpha is the finished matte and has to be stored as written; blending would mix
    // it with what the target holds.
    gl->glDisable(GL_BLEND);
    mProgram->useProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // Each vertex takes 16 bytes: two floats of position, then two floats of texture coordinate at
    // byte 8.
    mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    mProgram->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    mProgram->setUniform1f("flip", 1.0f);
    mProgram->setUniform2f("viewPort", static_cast<float>(width), static_cast<float>(height));
    mProgram->setUniform1f("edgeWidth", edgeWidth);
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(texture.id), 0);
    gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    mProgram->disableVertexAttributeArray(0);
    mProgram->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (destination != nullptr) {
        frameBuffers->popDestination(false);
    }
}

// ---- GaussianBlurRender ----

ChromaKeyEffect::GaussianBlurRender::GaussianBlurRender()
    : mSampleRadius(4), mSigma(2.0f), mBlurSize(2.0f), mDirty(true) {}

ChromaKeyEffect::GaussianBlurRender::~GaussianBlurRender() = default;

void ChromaKeyEffect::GaussianBlurRender::setBlurScale(float size) {
    // Sizes are compared after rounding, because a new size means a new shader: the weights are
    // written into its source as constants. From 2, a size of 2.4 changes nothing, while 2.6
    // rounds to 3 and forces a rebuild. A first call that rounds to 2 keeps the constructor's
    // radius and sigma.
    if (std::round(size) == mBlurSize) {
        return;
    }
    calculateSampleRadiusAndSigmaFromPixel(size);
    mDirty = true;
}

void ChromaKeyEffect::GaussianBlurRender::calculateSampleRadiusAndSigmaFromPixel(float size) {
    mBlurSize = std::round(size);
    mSigma = mBlurSize;
    // The blur's radius rule, for sizes up to the largest edge feather.
    mSampleRadius = GaussianBlurEffect::sampleRadiusForSigma(mSigma);
}

std::string ChromaKeyEffect::GaussianBlurRender::getVertexFunction() const {
    std::vector<float> weights;
    std::vector<float> pairWeights;
    std::vector<float> pairOffsets;
    GaussianBlurEffect::computeKernel(mSampleRadius, mSigma, weights, pairWeights, pairOffsets);
    // Only this many pairs travel as varyings; the fragment shader computes the coordinates of the
    // rest. Both sources derive the count from the same radius and sigma, so their varying arrays
    // have equal length and the program can link.
    const int pairs = std::min(static_cast<int>(pairOffsets.size()), GaussianBlurEffect::kMaxVertexPairs);
    std::string s;
    s += "attribute vec2 position;\n";
    s += "attribute vec2 inCoords;\n";
    s += "uniform vec2 texelOffset;\n";
    s += "uniform vec2 viewSize;\n";
    s += "varying vec2 blurCoordinates[" + std::to_string(2 * pairs + 1) + "];\n";
    s += "void main() {\n";
    s += "    gl_Position = vec4(position, 0.0, 1.0);\n";
    s += "    vec2 step = texelOffset / viewSize;\n";
    s += "    blurCoordinates[0] = inCoords;\n";
    // Index 0 is the centre and pair k takes 2k+1 and 2k+2, one on either side. Two pairs
    // therefore fill indices 1 to 4 of an array of 5.
    for (int k = 0; k < pairs; ++k) {
        const std::string offset = GaussianBlurEffect::formatShaderNumber(pairOffsets[k]);
        s += "    blurCoordinates[" + std::to_string(2 * k + 1) + "] = inCoords + step * " + offset + ";\n";
        s += "    blurCoordinates[" + std::to_string(2 * k + 2) + "] = inCoords - step * " + offset + ";\n";
    }
    s += "}\n";
    return s;
}

std::string ChromaKeyEffect::GaussianBlurRender::getFragmentFunction() const {
    std::vector<float> weights;
    std::vector<float> pairWeights;
    std::vector<float> pairOffsets;
    GaussianBlurEffect::computeKernel(mSampleRadius, mSigma, weights, pairWeights, pairOffsets);
    const int pairs = static_cast<int>(pairOffsets.size());
    const int vertexPairs = std::min(pairs, GaussianBlurEffect::kMaxVertexPairs);
    // An empty kernel gives a centre weight of 1, which passes the alpha through unchanged.
    const float centre = weights.empty() ? 1.0f : weights[0];
    std::string s;
    s += "uniform sampler2D texture;\n";
    s += "uniform sampler2D srcTexture;\n";
    s += "uniform vec2 texelOffset;\n";
    s += "uniform vec2 viewSize;\n";
    s += "uniform int finalPass;\n";
    s += "varying vec2 blurCoordinates[" + std::to_string(2 * vertexPairs + 1) + "];\n";
    s += "void main() {\n";
    // Only alpha is summed. The colour is never blurred, so softening the matte does not smear the
    // picture.
    s += "    float sum = texture2D(texture, blurCoordinates[0]).a * " +
         GaussianBlurEffect::formatShaderNumber(centre) + ";\n";
    for (int k = 0; k < vertexPairs; ++k) {
        s += "    sum += (texture2D(texture, blurCoordinates[" + std::to_string(2 * k + 1) +
             "]).a + texture2D(texture, blurCoordinates[" + std::to_string(2 * k + 2) + "]).a) * " +
             GaussianBlurEffect::formatShaderNumber(pairWeights[k]) + ";\n";
    }
    // Pairs beyond the varying limit still count towards the sum; leaving them out would lose
    // their share of the weight and lower the alpha.
    if (pairs > vertexPairs) {
        s += "    vec2 step = texelOffset / viewSize;\n";
        for (int k = vertexPairs; k < pairs; ++k) {
            const std::string offset = GaussianBlurEffect::formatShaderNumber(pairOffsets[k]);
            s += "    sum += (texture2D(texture, blurCoordinates[0] + step * " + offset +
                 ").a + texture2D(texture, blurCoordinates[0] - step * " + offset + ").a) * " +
                 GaussianBlurEffect::formatShaderNumber(pairWeights[k]) + ";\n";
        }
    }
    // The first pass stores the half-blurred alpha in every channel, as the next pass reads only
    // its alpha. The final pass joins the finished alpha with the colour of the unblurred source.
    s += "    if (finalPass == 1) {\n";
    s += "        gl_FragColor = vec4(texture2D(srcTexture, blurCoordinates[0]).rgb, sum);\n";
    s += "    } else {\n";
    s += "        gl_FragColor = vec4(sum);\n";
    s += "    }\n";
    s += "}\n";
    return s;
}

void ChromaKeyEffect::GaussianBlurRender::draw(unsigned int vertexBuffer, int width, int height,
                                               GLTexture texture, GLFrameBufferManager* frameBuffers) {
    // A missing program is rebuilt as well, which covers the first draw and the one after
    // unprepare.
    if (mDirty || mProgram == nullptr) {
        mProgram = makeQuadProgram(getVertexFunction(), getFragmentFunction());
        mDirty = false;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_BLEND);
    if (mSampleRadius < 1 || frameBuffers == nullptr) {
        return;
    }
    if (mDestination != nullptr && (mDestination->width() != width || mDestination->height() != height)) {
        mDestination.reset();
    }
    if (mDestination == nullptr) {
        // This overload returns a destination that is already pushed, and mDestination takes
        // ownership of it. Both branches therefore leave exactly one push for the pop after the
        // first pass.
        mDestination.reset(frameBuffers->pushDestination(width, height));
    } else {
        frameBuffers->pushDestination(mDestination.get());
    }

    // Unit 0 carries the alpha to blur and unit 1 the original picture, which the final pass needs
    // for its colour.
    auto pass = [&](GLTexture alpha, float offsetX, float offsetY, int finalPass) {
        mProgram->useProgram();
        gl->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
        mProgram->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
        mProgram->setUniform2f("viewSize", static_cast<float>(width), static_cast<float>(height));
        mProgram->setUniform2f("texelOffset", offsetX, offsetY);
        mProgram->setUniform1i("finalPass", finalPass);
        mProgram->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(alpha.id), 0);
        mProgram->setUniformTexture("srcTexture", GL_TEXTURE_2D, static_cast<int>(texture.id), 1);
        gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    };
    // The blur is separable: one pass steps by a texel vertically into mDestination, the second
    // horizontally into the caller's target. The pop has to come between them, or the second pass
    // would read the target it draws into.
    pass(texture, 0.0f, 1.0f, 0);
    frameBuffers->popDestination(false);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    pass(mDestination->grabTextureForRead(false), 1.0f, 0.0f, 1);
    mProgram->disableVertexAttributeArray(0);
    mProgram->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The passes bind a texture on unit 1 last, so unit 0 is made current again for the code that
    // follows.
    gl->glActiveTexture(GL_TEXTURE0);
}

// The size, radius and sigma stay, so setBlurScale may return early for an unchanged size and the
// next draw still builds the right shader.
void ChromaKeyEffect::GaussianBlurRender::unprepare() {
    mProgram.reset();
    mDestination.reset();
    mDirty = true;
}

// ---- MatteStages ----

ChromaKeyEffect::MatteStages::MatteStages() = default;

ChromaKeyEffect::MatteStages::~MatteStages() = default;

void ChromaKeyEffect::MatteStages::unprepare() {
    mFirst.reset();
    mSecond.reset();
    if (mBlur != nullptr) {
        mBlur->unprepare();
    }
}

// Runs keyPass once, whatever the path. With neither edge step it draws into the caller's target.
// With one step it goes through mFirst, and that step draws into the caller's target. With both,
// the edge pass writes mSecond and the blur reads it.
void ChromaKeyEffect::MatteStages::draw(unsigned int vertexBuffer, int width, int height, float edgeThin,
                                        float edgeFeather, GLFrameBufferManager* frameBuffers,
                                        const std::function<void()>& keyPass) {
    // The comparison is made in double; 0.1 stored as a float lies slightly above 0.1, so a thin
    // of exactly 0.1 still gets its edge pass.
    const bool thin = static_cast<double>(edgeThin) >= kMinEdgeThin;
    const bool feather = edgeFeather > 0.0f;
    // Intermediate targets need a frame-buffer stack to be drawn into.
    const bool staged = frameBuffers != nullptr;
    // Called even when no stage is wanted, so targets left from a frame with edge work are
    // released once it is turned off.
    fitDestination(mFirst, staged && (thin || feather), width, height);
    fitDestination(mSecond, staged && thin && feather, width, height);

    if (mFirst == nullptr) {
        keyPass();
        return;
    }
    frameBuffers->pushDestination(mFirst.get());
    keyPass();
    frameBuffers->popDestination(false);

    GLTexture keyed = mFirst->grabTextureForRead(false);
    if (thin) {
        if (mEdge == nullptr) {
            mEdge = std::make_unique<EdgeRender>();
        }
        // mSecond is null when there is no feather. The edge pass then draws into the caller's
        // target and is the last one.
        mEdge->draw(vertexBuffer, width, height, edgeThin, keyed, mSecond.get(), frameBuffers);
        if (mSecond == nullptr) {
            return;
        }
        keyed = mSecond->grabTextureForRead(false);
    }
    if (mBlur == nullptr) {
        mBlur = std::make_unique<GaussianBlurRender>();
    }
    // Scaling to the render resolution can bring a small feather to 0.3, which would round to a
    // sigma of 0; the lower limit keeps it at 1.
    mBlur->setBlurScale(std::max(edgeFeather, 1.0f));
    mBlur->draw(vertexBuffer, width, height, keyed, frameBuffers);
}

// ---- ChromaKeyEffect ----

ChromaKeyEffect::ChromaKeyEffect(RenderLayer* layer) : GeneralEffectBase(layer) {
    init();
}

ChromaKeyEffect::ChromaKeyEffect(RenderManager* manager, bool useNewDestination)
    : GeneralEffectBase(manager, useNewDestination) {
    init();
}

void ChromaKeyEffect::init() {
    // Made by name without JSON, it still answers its registered name, so a
    // copied layer can clone it.
    mMatchName = "JW_Chroma_Key";
    mKeyProgram = makeKeyProgram(kKeyFragmentSource);
    // Derives the chroma from the default colour, so the two agree before any colour is set or
    // loaded.
    setKeyColor(mKeyColor);
}

ChromaKeyEffect::ChromaKeyEffect(const ChromaKeyEffect& other)
    : GeneralEffectBase(other), mChromaKey(other.mChromaKey), mKeyColor(other.mKeyColor),
      mSimilarity(other.mSimilarity), mSmoothness(other.mSmoothness), mSpillReduce(other.mSpillReduce),
      mEdgeThin(other.mEdgeThin), mEdgeFeather(other.mEdgeFeather) {
    mKeyProgram = makeKeyProgram(kKeyFragmentSource);
    // The parameter pointers are looked up again in this object instead of being copied, since the
    // other effect's pointers refer to its own parameters.
    loadParams();
}

ChromaKeyEffect::~ChromaKeyEffect() = default;

std::unique_ptr<GLShader> ChromaKeyEffect::makeKeyProgram(const char* mainSource) {
    // The matrix and keyColor come before the main source because GLSL needs them declared before
    // use.
    return makeQuadProgram(kStandardVertexSource,
                           std::string(kChromaMatrixSource) + kKeyFunctionSource + mainSource);
}

// Must agree with the shader's matrix, as the shader measures distances from this point. Green (0,
// 1, 0) gives about (0.163, 0.103), while white and every grey land on (0.502, 0.502), so
// brightness alone does not move a colour away from the key.
Vec2 ChromaKeyEffect::chromaOf(const Color& color) {
    const float rgb1[4] = {color.r(), color.g(), color.b(), 1.0f};
    float cb = 0.0f;
    float cr = 0.0f;
    for (int i = 0; i < 4; ++i) {
        cb += kChromaMatrix[1][i] * rgb1[i];
        cr += kChromaMatrix[2][i] * rgb1[i];
    }
    return Vec2(cb, cr);
}

void ChromaKeyEffect::setKeyColor(const Color& color) {
    mKeyColor = color;
    mChromaKey = chromaOf(color);
}

void ChromaKeyEffect::setSimilarity(float value) {
    mSimilarity = std::clamp(value, 1.0f, 1000.0f);
}

// The lower limit of 1 matters here and for the spill: the shader divides by both values.
void ChromaKeyEffect::setSmoothness(float value) {
    mSmoothness = std::clamp(value, 1.0f, 1000.0f);
}

void ChromaKeyEffect::setSpillReduce(float value) {
    mSpillReduce = std::clamp(value, 1.0f, 1000.0f);
}

void ChromaKeyEffect::setEdgeThin(float value) {
    mEdgeThin = std::clamp(value, 0.0f, kMaxEdge);
}

void ChromaKeyEffect::setEdgeFeather(int value) {
    mEdgeFeather = std::clamp(static_cast<float>(value), 0.0f, kMaxEdge);
}

void ChromaKeyEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    // The base has to load first, because loadParams looks up the parameters that this object
    // holds afterwards.
    GeneralEffectBase::loadFromJson(object, config);
    loadParams();
}

void ChromaKeyEffect::loadParams() {
    auto typed = [this](int index, JW_AEGP_StreamType type) {
        GeneralEffectParam1* param = paramForIndex(index);
        // A parameter of another type counts as absent, so a colour is not read as a number or the
        // other way round.
        return param != nullptr && param->mType == type ? param : nullptr;
    };
    mKeyColorParam = typed(1, kStreamTypeColor);
    mSimilarityParam = typed(2, kStreamType1D);
    mSmoothnessParam = typed(3, kStreamType1D);
    mSpillParam = typed(4, kStreamType1D);
    mEdgeThinParam = typed(5, kStreamType1D);
    mEdgeFeatherParam = typed(6, kStreamType1D);
}

void ChromaKeyEffect::prepareForFrame(const TimeUnit& time) {
    const long long frame = time.frame();
    LoadParamValueForFrame(mKeyColorParam, frame, &mKeyColor);
    // The parameter is loaded straight into mKeyColor, which leaves mChromaKey behind. Without
    // this call the shader would go on keying the previous colour.
    setKeyColor(mKeyColor);
    LoadParamValueForFrame(mSimilarityParam, frame, &mSimilarity, false);
    LoadParamValueForFrame(mSmoothnessParam, frame, &mSmoothness, false);
    LoadParamValueForFrame(mSpillParam, frame, &mSpillReduce, false);
    LoadParamValueForFrame(mEdgeThinParam, frame, &mEdgeThin, false);
    LoadParamValueForFrame(mEdgeFeatherParam, frame, &mEdgeFeather, false);
    RenderEffect::prepareForFrame(time);
}

void ChromaKeyEffect::unprepare() {
    mStages.unprepare();
    RenderPass::unprepare();
}

void ChromaKeyEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    Driver::GL()->glDisable(GL_BLEND);
    int width = 0;
    int height = 0;
    outputSize(width, height);
    // Stored at full resolution; scaled afresh for every frame.
    float edgeThin = mEdgeThin;
    float edgeFeather = mEdgeFeather;
    if (mManager != nullptr) {
        edgeThin = mManager->getRenderSettings().convertByResolutionRatio(edgeThin);
        edgeFeather = mManager->getRenderSettings().convertByResolutionRatio(edgeFeather);
    }
    // Without a parent there is no frame-buffer stack, and the stages then draw the key pass
    // alone, without thinning or feathering.
    GLFrameBufferManager* frameBuffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    // Capturing locals by reference works because the stages run the callback before draw returns
    // and do not keep it.
    mStages.draw(mVertexBuffer.get(), width, height, edgeThin, edgeFeather, frameBuffers, [&]() {
        if (!beginEffectQuad(mKeyProgram.get(), mVertexBuffer.get(), input)) {
            return;
        }
        mKeyProgram->setUniform2f("chroma_key", mChromaKey);
        mKeyProgram->setUniform2f("pixel_size", 1.0f / static_cast<float>(width),
                                  1.0f / static_cast<float>(height));
        // With green as key, similarity 400 becomes 0.4, and chroma closer than that gets alpha 0.
        // White lies about 0.523 away, leaving 0.123; with smoothness 80, or 0.08, that clamps to
        // 1 and it stays opaque. A distance of 0.44 leaves 0.04, half the smoothness, and an alpha
        // factor of 0.5 to the power 1.5, about 0.35.
        mKeyProgram->setUniform1f("similarity", mSimilarity / 1000.0f);
        mKeyProgram->setUniform1f("smoothness", positiveThousandths(mSmoothness));
        mKeyProgram->setUniform1f("spill", positiveThousandths(mSpillReduce));
        drawEffectQuad(mKeyProgram.get());
    });
}

} // namespace Core
} // namespace Orvane
