/*
 * Blurs by generating a fragment shader whose window size is written into its text. A size reaches
 * setBlurScale from the frame list or from a caller, which merely marks the effect as changed. The
 * next drawSelf scales and limits that size, and builds a new program if the half window differs
 * from the one in mProgramWindow. The remaining work is an ordinary full-quad draw.
 */
#include "effects/BilateralBlurEffect.h"

#include <cmath>
#include <cstdio>

#include <rapidjson/document.h>

#include "effects/EffectDataFile.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Spatial falloff in pixels. It is the same for every program, which is why the half window alone
// can tell whether a program still fits.
const float kSigma = 10.0f;

// Gaussian density; 0.39894 approximates 1 / sqrt(2 pi). Constant factors cancel later, when the
// shader divides by the sum of weights.
double normpdf(double x, double sigma) {
    return 0.39894 * std::exp(-0.5 * x * x / (sigma * sigma)) / sigma;
}

// The # flag keeps the decimal point, so 10 is written as 10.0000. GLSL ES does not convert
// integer literals to float, and a bare 10 would fail to compile.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%#.6g", value);
    return text;
}

} // namespace

BilateralBlurEffect::BilateralBlurEffect(RenderLayer* layer)
    : RenderEffect(layer), mProgram(nullptr), mBlurSize(0.0f), mChanged(true), mSizeWarned(false) {}

BilateralBlurEffect::BilateralBlurEffect(const BilateralBlurEffect& other)
    : RenderEffect(other), mProgram(nullptr), mBlurSizes(other.mBlurSizes), mBlurSize(0.0f), mChanged(true),
      mSizeWarned(false) {}

BilateralBlurEffect::~BilateralBlurEffect() = default;

std::string BilateralBlurEffect::matchName() const {
    return "JW_Bilateral_Blur";
}

bool BilateralBlurEffect::hasAnimation() const {
    return mBlurSizes.size() > 1;
}

void BilateralBlurEffect::setBlurScale(float size) {
    if (size != mBlurSize) {
        mBlurSize = size;
        mChanged = true;
    }
}

void BilateralBlurEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (!object.IsObject()) {
        return;
    }
    auto data = object.FindMember("data");
    if (data == object.MemberEnd()) {
        return;
    }
    if (data->value.IsNumber()) {
        mBlurSizes.push_back(data->value.GetFloat());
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
        if (element.IsNumber()) {
            mBlurSizes.push_back(element.GetFloat());
        }
    }
}

// Without a list, the size last given to setBlurScale stays in force.
void BilateralBlurEffect::prepareForFrame(const TimeUnit& time) {
    if (!mBlurSizes.empty()) {
        setBlurScale(mBlurSizes[frameListIndex(time.frame(), mBlurSizes.size())]);
    }
    RenderEffect::prepareForFrame(time);
}

// Integer division makes neighbouring sizes share a window: 5 and 6 both give 2, 41 gives 20. It
// must stay in step with k in fragmentSource, or drawSelf would keep a program whose text no
// longer fits.
int BilateralBlurEffect::sourceWindow(int size) {
    return size <= 0 ? -1 : (size - 1) / 2;
}

std::string BilateralBlurEffect::fragmentSource(int size, float sigma) {
    const int k = (size - 1) / 2;
    std::string s;
    s += "precision highp float;\n";
    s += "uniform sampler2D texture;\n";
    s += "uniform vec2 viewSize;\n";
    s += "varying vec2 textureCoords;\n";
    if (size <= 0) {
        s += "void main() {\n    gl_FragColor = texture2D(texture, textureCoords);\n}\n";
        return s;
    }
    // The colour falloff is the inverse of sigma: 0.1 for a sigma of 10, on channels running from
    // 0 to 1. bZ scales the colour weight to 1 for equal colours; a colour distance of 0.1 gives
    // about 0.61.
    const double bsigma = 1.0 / sigma;
    const double bZ = 1.0 / normpdf(0.0, bsigma);
    s += "const int kSize = " + std::to_string(k) + ";\n";
    s += "float normpdf3(vec3 v, float sigma) {\n";
    s += "    return 0.39894 * exp(-0.5 * dot(v, v) / (sigma * sigma)) / sigma;\n";
    s += "}\n";
    s += "void main() {\n";
    s += "    float kernel[" + std::to_string(2 * k + 1) + "];\n";
    for (int i = 0; i <= k; ++i) {
        const std::string value = number(normpdf(i, sigma));
        s += "    kernel[" + std::to_string(k + i) + "] = " + value + ";\n";
        // The kernel is symmetric around slot k, so each value is written on both sides and the
        // centre once. For size 5, slot 2 is the centre, then 3 and 1, then 4 and 0.
        if (i > 0) {
            s += "    kernel[" + std::to_string(k - i) + "] = " + value + ";\n";
        }
    }
    s += "    vec4 c0 = texture2D(texture, textureCoords);\n";
    s += "    vec3 sum = vec3(0.0);\n";
    s += "    float z = 0.0;\n";
    s += "    for (int i = -kSize; i <= kSize; ++i) {\n";
    s += "        for (int j = -kSize; j <= kSize; ++j) {\n";
    s += "            vec3 cc = texture2D(texture, (textureCoords * viewSize + vec2(float(i), float(j))) / "
         "viewSize).rgb;\n";
    s += "            float factor = normpdf3(cc - c0.rgb, " + number(bsigma) + ") * " + number(bZ) +
         " * kernel[kSize + j] * kernel[kSize + i];\n";
    s += "            z += factor;\n";
    s += "            sum += factor * cc;\n";
    s += "        }\n";
    s += "    }\n";
    // The centre sample has a positive weight, so z cannot be 0. Alpha comes from the centre pixel
    // and is not blurred.
    s += "    gl_FragColor = vec4(sum / z, c0.a);\n";
    s += "}\n";
    return s;
}

void BilateralBlurEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    if (mChanged || mProgram == nullptr) {
        // The window follows the resolution ratio like every pixel measure,
        // so previews match exports.
        const float scaled = WarpEffectSupport::scaled(*this, mBlurSize);
        // The value is limited before the cast, since converting an out-of-range float to int is
        // undefined. Infinite or NaN sizes become 0, which selects the plain copy.
        int size = std::isfinite(scaled) ? static_cast<int>(std::fmax(-1000.0f, std::fmin(scaled, 1000.0f))) : 0;
        if (size < 0 || size > kMaxSize) {
            const int held = size < 0 ? 0 : kMaxSize;
            if (!mSizeWarned) {
                JWLogWarn("JW_Bilateral_Blur: size %g held to %d.", static_cast<double>(mBlurSize), held);
                mSizeWarned = true;
            }
            size = held;
        }
        // A size animated within one whole-pixel window keeps its program:
        // building one costs far more than drawing with it.
        const int window = sourceWindow(size);
        // At a ratio of 1, going from 5.0 to 6.9 keeps half window 2 and the existing program; 7
        // gives 3 and builds another.
        if (mProgram == nullptr || window != mProgramWindow) {
            mProgram = std::make_unique<GLShader>(kStandardVertexSource, fragmentSource(size, kSigma));
            mProgram->addAttributeBinding("position", 0);
            mProgram->addAttributeBinding("inCoords", 1);
            mProgramWindow = window;
        }
        mChanged = false;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    mProgram->setUniform2f("viewSize", static_cast<float>(width), static_cast<float>(height));
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
