#include "effects/DirectionalBlurEffect.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Larger areas still draw but cost more than templates should ask for.
const int kRecommendedMaxSize = 4096;

// The longest blur read, in template pixels. The layer grows by the length
// on every side, so a longer one would make sizes no int holds; as the layer
// grows it is held again to what the largest texture takes.
const float kMaxBlurLength = 16384.0f;

const char* const kDirectionalBlurVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 inCoords;\n"
    "uniform highp vec2 offset;\n"
    "uniform highp vec2 texSize;\n"
    "uniform mat4 projection;\n"
    "varying highp vec2 textureCoords;\n"
    "void main() {\n"
    "    vec2 w = vec2(position.x - texSize.x * 0.5 + offset.x, texSize.y * 0.5 - position.y + offset.y);\n"
    "    gl_Position = projection * vec4(w, 0.0, 1.0);\n"
    "    textureCoords = inCoords;\n"
    "}\n";

// Samples outside the content count as transparent with their weight, and
// each colour by its alpha: the input is read from its premultiplied copy
// (GaussianBlurEffect::drawPremultiplied), or premultiplied here without a
// target for one ("straight" 1). The
// jitter is a hash of the fragment and the sample. Coordinates stay upright
// and are turned only at the fetch ("flipMap": scale and offset of v), so
// the hash, and with it the picture, does not depend on how the input is
// stored.
const char* const kDirectionalBlurFragmentSource =
    "uniform sampler2D texture;\n"
    "uniform highp vec2 flipMap;\n"
    "uniform highp vec2 direction;\n"
    "uniform highp float blur;\n"
    "varying highp vec2 textureCoords;\n"
    "uniform float straight;\n"
    "vec4 texel(vec2 q) {\n"
    "    bool inside = q.x >= 0.0 && q.x < 1.0 && q.y >= 0.0 && q.y < 1.0;\n"
    "    vec4 c = texture2D(texture, vec2(q.x, q.y * flipMap.x + flipMap.y));\n"
    "    return mix(c, vec4(c.rgb * c.a, c.a), straight) * float(inside);\n"
    "}\n"
    "void main() {\n"
    "    vec2 p = textureCoords;\n"
    "    vec2 seed = p + 151.7182;\n"
    "    float stepSize = blur / min(16.0, max(blur, 1.0));\n"
    "    vec4 sum = texel(p);\n"
    "    float amount = 1.0;\n"
    "    for (int k = 0; k < 16; ++k) {\n"
    "        float i = 1.0 + float(k) * stepSize;\n"
    "        if (i > blur) {\n"
    "            break;\n"
    "        }\n"
    "        vec2 q = p + vec2(i, i);\n"
    "        float random = fract(sin(dot(seed, q)) * 43758.5453 + 151.7182);\n"
    "        float percent = (i + random * stepSize) / blur - 0.5;\n"
    "        float weight = 1.0 - abs(percent);\n"
    "        sum += (texel(p + direction * percent) + texel(p - direction * percent)) * weight;\n"
    "        amount += 2.0 * weight;\n"
    "    }\n"
    "    vec4 c = sum / amount;\n"
    "    gl_FragColor = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);\n"
    "}\n";

std::unique_ptr<GLShader> makeDirectionalBlurProgram() {
    auto program = std::make_unique<GLShader>(kDirectionalBlurVertexSource, kDirectionalBlurFragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

// A (direction in degrees, length) pair: a direction that is not finite
// counts as 0, the length is held to +-kMaxBlurLength (0 when not a number).
bool readPair(const rapidjson::Value& array, std::pair<float, float>& pair) {
    float values[2];
    if (!WarpEffectSupport::readNumbers(array, 2, values)) {
        return false;
    }
    const float direction = std::isfinite(values[0]) ? values[0] : 0.0f;
    const float length = std::isnan(values[1]) ? 0.0f : std::min(std::max(values[1], -kMaxBlurLength), kMaxBlurLength);
    pair = {direction, length};
    return true;
}

} // namespace

DirectionalBlurEffect::DirectionalBlurEffect(RenderLayer* layer)
    : RenderEffect(layer), mProgram(makeDirectionalBlurProgram()), mVertexBuffer(), mDirection(0.0f),
      mLength(0.0f), mDrawnLength(0.0f), mTooLargeLogged(false), mHeldLogged(false) {}

DirectionalBlurEffect::DirectionalBlurEffect(const DirectionalBlurEffect& other)
    : RenderEffect(other), mProgram(makeDirectionalBlurProgram()), mVertexBuffer(), mDirection(0.0f),
      mLength(0.0f), mDrawnLength(0.0f), mPairs(other.mPairs), mTooLargeLogged(false), mHeldLogged(false) {}

DirectionalBlurEffect::~DirectionalBlurEffect() = default;

std::string DirectionalBlurEffect::matchName() const {
    return "ADBE Motion Blur";
}

bool DirectionalBlurEffect::hasAnimation() const {
    return mPairs.size() > 1;
}

void DirectionalBlurEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (!object.IsObject()) {
        return;
    }
    auto data = object.FindMember("data");
    if (data == object.MemberEnd()) {
        return;
    }
    std::pair<float, float> pair;
    if (data->value.IsArray()) {
        if (readPair(data->value, pair)) {
            mPairs.push_back(pair);
        }
        return;
    }
    if (!data->value.IsString()) {
        return;
    }
    rapidjson::Document document;
    const std::string name(data->value.GetString(), data->value.GetStringLength());
    if (!EffectDataFile::read(config, name, document) || !document.IsArray()) {
        return;
    }
    for (const rapidjson::Value& element : document.GetArray()) {
        if (readPair(element, pair)) {
            mPairs.push_back(pair);
        }
    }
}

void DirectionalBlurEffect::prepareForFrame(const TimeUnit& time) {
    const long long frame = time.frame();
    if (!mPairs.empty()) {
        const std::pair<float, float>& pair = mPairs[frameListIndex(frame, mPairs.size())];
        mDirection = pair.first;
        mLength = pair.second;
    }
    mDrawnLength = mLength;
    if (RenderLayer* layer = parentLayer()) {
        willExtendLayerSize(layer->layerSizeExtendData(), frame);
    }
    RenderEffect::prepareForFrame(time);
}

void DirectionalBlurEffect::unprepare() {
    RenderPass::unprepare();
}

bool DirectionalBlurEffect::willExtendLayerSize(LayerSizeExtendData& record, long long) {
    if (WarpEffectSupport::keepsLayerSize(parentLayer())) {
        return false;
    }
    // The smear runs to both sides, so a negative length is its own
    // opposite. It was held when read; a length set otherwise is held here.
    float margin = std::round(std::min(std::fabs(mLength), kMaxBlurLength));
    if (!(margin >= 1.0f)) {
        return false;
    }
    margin = fittingMargin(record.mLastSize, margin);
    if (!(margin >= 1.0f)) {
        return false;
    }
    const double grow = 2.0 * static_cast<double>(margin);
    record.mOffset += Vec2(margin, margin);
    record.mStepOffset = Vec2(margin, margin);
    record.mSize = Vec2i(Json::saturatedInteger<int>(static_cast<double>(record.mLastSize.x) + grow),
                         Json::saturatedInteger<int>(static_cast<double>(record.mLastSize.y) + grow));
    const Vec2i scaledSize = WarpEffectSupport::scaled(*this, record.mSize);
    if (scaledSize.x > kRecommendedMaxSize || scaledSize.y > kRecommendedMaxSize) {
        JWLogWarn("(%s extended size:[%d, %d], Origin Size:[%d, %d]).It is not recommended that the material "
                  "size exceed 4096.",
                  matchName().c_str(), record.mSize.x, record.mSize.y, record.mLastSize.x, record.mLastSize.y);
    }
    return true;
}

float DirectionalBlurEffect::fittingMargin(const Vec2i& content, float margin) {
    const int largest = WarpEffectSupport::largestTexture();
    auto fits = [&](float m) {
        const double grow = 2.0 * static_cast<double>(m);
        const Vec2i size = WarpEffectSupport::scaled(
            *this, Vec2i(Json::saturatedInteger<int>(static_cast<double>(content.x) + grow),
                         Json::saturatedInteger<int>(static_cast<double>(content.y) + grow)));
        return size.x <= largest && size.y <= largest;
    };
    if (largest <= 0 || fits(margin)) {
        return margin;
    }
    // The largest margin that fits, found by halving: the content's own
    // rounding at the resolution ratio leaves no closed form.
    float low = 0.0f;
    float high = margin;
    while (high - low > 1.0f) {
        const float middle = std::floor((low + high) / 2.0f);
        (fits(middle) ? low : high) = middle;
    }
    if (low < 1.0f) {
        // The content alone is too large: it is not drawn, with its own line.
        return 0.0f;
    }
    if (!mHeldLogged) {
        JWLogWarn("(%s) length %g held to %g: the layer grown by it fits the largest texture (%d)",
                  matchName().c_str(), static_cast<double>(mLength), static_cast<double>(low), largest);
        mHeldLogged = true;
    }
    mDrawnLength = low;
    return low;
}

void DirectionalBlurEffect::drawSelf(GLTexture input, const TimeUnit&) {
    RenderLayer* layer = parentLayer();
    if (input.id == 0 || layer == nullptr) {
        return;
    }
    const LayerSizeExtendData& record = layer->layerSizeExtendData();
    const Vec2i a = WarpEffectSupport::scaled(*this, record.mLastSize);
    const Vec2i b = WarpEffectSupport::scaled(*this, record.mSize);
    if (a.x <= 0 || a.y <= 0 || !WarpEffectSupport::fitsTexture(b.x, b.y, "ADBE Motion Blur", mTooLargeLogged)) {
        return;
    }
    // The input premultiplied, from a target the pool lends for the draw.
    GLFrameBufferManager* frameBuffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    std::unique_ptr<GLRenderDestination> copy =
        frameBuffers != nullptr ? frameBuffers->targetPool().take(a.x, a.y) : nullptr;
    GLTexture source = input;
    if (copy != nullptr) {
        frameBuffers->pushDestination(copy.get());
        GaussianBlurEffect::drawPremultiplied(mPremultiplyProgram, mQuadBuffer, input);
        frameBuffers->popDestination(false);
        source = copy->grabTextureForRead(false);
    }
    OpenGLSuite* gl = Driver::GL();
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    if (b != mProjectionSize) {
        mProjection = WarpEffectSupport::centredProjection(b.x, b.y);
        mProjectionSize = b;
    }

    const float drawn = std::fabs(mDrawnLength);
    const float length = WarpEffectSupport::scaled(*this, drawn);
    const float c = std::round(WarpEffectSupport::scaled(*this, drawn / 2.0f));
    const float ax = static_cast<float>(a.x);
    const float ay = static_cast<float>(a.y);
    const float d = c / ax;
    const float e = c / ay;
    // The content rectangle grown by c on every side (y down), mapped one to
    // one onto the content texture.
    const float vertices[16] = {
        ax + c, -c,     1.0f + d, 1.0f + e, //
        ax + c, ay + c, 1.0f + d, -e,       //
        -c,     -c,     -d,       1.0f + e, //
        -c,     ay + c, -d,       -e,       //
    };
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_DYNAMIC_DRAW);
    gl->glDisable(GL_BLEND);
    mProgram->useProgram();
    mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    mProgram->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);

    const Vec2 shift = WarpEffectSupport::scaled(*this, record.mStepOffset);
    const float theta = (mDirection - 270.0f) * 0.0174533f;
    mProgram->setUniform2f("offset", shift.x, -shift.y);
    mProgram->setUniformMatrix4f("projection", mProjection, 1);
    mProgram->setUniform2f("flipMap", source.flipped ? -1.0f : 1.0f, source.flipped ? 1.0f : 0.0f);
    mProgram->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(source.id), 0);
    mProgram->setUniform1f("straight", copy != nullptr ? 0.0f : 1.0f);
    mProgram->setUniform2f("texSize", static_cast<float>(b.x), static_cast<float>(b.y));
    mProgram->setUniform2f("direction", length * std::cos(theta) / ax, length * std::sin(theta) / ay);
    mProgram->setUniform1f("blur", length);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    mProgram->disableVertexAttributeArray(0);
    mProgram->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (copy != nullptr) {
        frameBuffers->targetPool().giveBack(std::move(copy));
    }
}

} // namespace Core
} // namespace Orvane
