/*
 * Runs one fragment program over the input as a single quad, leaving the uniforms to the subclass.
 * The program is built in the constructor, while the vertex buffer is made at the first draw.
 */
#include "effects/ColorCorrectionEffect.h"

#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

std::unique_ptr<GLShader> makeShader(const std::string& vertex, const std::string& fragment) {
    auto shader = std::make_unique<GLShader>(vertex, fragment);
    shader->addAttributeBinding("position", 0);
    shader->addAttributeBinding("inCoords", 1);
    return shader;
}

} // namespace

ColorCorrectionEffect::ColorCorrectionEffect(RenderLayer* layer, const std::string& fragmentSource)
    : RenderEffect(layer), mShader(makeShader(kStandardVertexSource, fragmentSource)) {}

// The sources are read back from the other effect's shader, so a copy needs no virtual call to
// learn its fragment text.
ColorCorrectionEffect::ColorCorrectionEffect(const ColorCorrectionEffect& other)
    : RenderEffect(other),
      mShader(makeShader(other.mShader->vertexSource(), other.mShader->fragmentSource())) {}

ColorCorrectionEffect::~ColorCorrectionEffect() = default;

std::string ColorCorrectionEffect::fragmentSource(const std::string& declarations, const std::string& body) {
    return "varying vec2 textureCoords;\n"
           "uniform sampler2D texture;\n" +
           declarations +
           "void main() {\n"
           "    vec4 c = texture2D(texture, textureCoords);\n" +
           body +
           "    gl_FragColor = c;\n"
           "}\n";
}

void ColorCorrectionEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    // setUniforms writes to the program in use, so it has to stay between this call and
    // drawEffectQuad.
    if (!beginEffectQuad(mShader.get(), mVertexBuffer.get(), input)) {
        return;
    }
    setUniforms(*mShader);
    drawEffectQuad(mShader.get());
}

} // namespace Core
} // namespace Orvane
