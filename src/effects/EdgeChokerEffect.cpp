#include "effects/EdgeChokerEffect.h"

#include "effects/WarpEffectSupport.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// 64 samples on the circle of radius WIDTH render pixels, at k π / 32 for
// k = 1 … 64, the last at 2π; the disc inside is not sampled. The direction
// turns by a constant rotation rather than a sine and cosine per sample. Samples past the border are clamped
// to it, so the border itself does not count as transparent. The pixel's own alpha starts the minimum, which
// squares it in the output.
const char* const kEdgeChokerFragmentSource =
    "varying vec2 textureCoords;\n"
    "uniform sampler2D texture;\n"
    "uniform vec2 iResolution;\n"
    "uniform float WIDTH;\n"
    "uniform vec4 rect;\n"
    "const float PI = 3.14159265359;\n"
    "const mat2 TURN = mat2(cos(PI / 32.0), sin(PI / 32.0), -sin(PI / 32.0), cos(PI / 32.0));\n"
    "void main() {\n"
    "    vec2 tc = textureCoords;\n"
    "    vec4 colour = texture2D(texture, tc);\n"
    "    float m = colour.a;\n"
    "    if (tc.x >= rect.z && tc.x <= 1.0 - rect.w && tc.y >= rect.x && tc.y <= 1.0 - rect.y) {\n"
    "        if (WIDTH > 0.0) {\n"
    "            vec2 direction = vec2(1.0, 0.0);\n"
    "            for (int k = 0; k < 64; ++k) {\n"
    "                direction = TURN * direction;\n"
    "                vec2 offset = WIDTH * direction;\n"
    "                vec2 p = clamp((tc * iResolution + offset) / iResolution, 0.0, 1.0);\n"
    "                m = min(m, texture2D(texture, p).a);\n"
    "            }\n"
    "        }\n"
    "    } else {\n"
    "        m = 0.0;\n"
    "    }\n"
    "    gl_FragColor = vec4(colour.rgb, colour.a * m);\n"
    "}\n";

GLShader* makeEdgeChokerProgram() {
    auto* program = new GLShader(RenderEffect::kStandardVertexSource, kEdgeChokerFragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

} // namespace

EdgeChokerEffect::EdgeChokerEffect(RenderLayer* layer)
    : RenderEffect(layer), mProgram(makeEdgeChokerProgram()),
      mEdgeWidth(0.0f), mClip{0.0f, 0.0f, 0.0f, 0.0f} {}

EdgeChokerEffect::EdgeChokerEffect(const EdgeChokerEffect& other)
    : RenderEffect(other), mProgram(makeEdgeChokerProgram()),
      mEdgeWidth(other.mEdgeWidth), mClip{other.mClip[0], other.mClip[1], other.mClip[2], other.mClip[3]} {}

EdgeChokerEffect::~EdgeChokerEffect() = default;

std::string EdgeChokerEffect::matchName() const {
    return "JW_EdgeChokerEffect";
}

bool EdgeChokerEffect::hasAnimation() const {
    return true;
}

void EdgeChokerEffect::setEdgeWidth(float width) {
    mEdgeWidth = width;
}

void EdgeChokerEffect::setClip(float a, float b, float c, float d) {
    mClip[0] = a;
    mClip[1] = b;
    mClip[2] = c;
    mClip[3] = d;
}

void EdgeChokerEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    mProgram->setUniform2f("iResolution", static_cast<float>(width), static_cast<float>(height));
    mProgram->setUniform1f("WIDTH", WarpEffectSupport::scaled(*this, mEdgeWidth));
    // The clip's bottom and top margins belong to the upright picture: an
    // upside-down input has them the other way round in its own coordinates.
    const float bottom = input.flipped ? mClip[1] : mClip[0];
    const float top = input.flipped ? mClip[0] : mClip[1];
    mProgram->setUniform4f("rect", bottom, top, mClip[2], mClip[3]);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
