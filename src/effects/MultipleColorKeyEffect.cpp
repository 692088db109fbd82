/*
 * Keys out up to three colours by measuring each pixel's chroma distance to the nearest key.
 * setKeyColor turns colours into chroma points ahead of time, and the other setters clamp and
 * store their values. drawSelf hands the key pass to mStages as a callback, along with the edge
 * settings.
 */
#include "effects/MultipleColorKeyEffect.h"

#include <algorithm>

#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The key of ChromaKeyEffect on the nearest of three chroma keys, from the
// pixel's own colour only.
const char* const kMultiKeyFragmentSource =
    "varying vec2 textureCoords;\n"
    "uniform sampler2D texture;\n"
    "uniform vec2 chroma_key[3];\n"
    "void main() {\n"
    "    vec4 c = texture2D(texture, textureCoords);\n"
    "    vec2 chroma = (vec4(c.rgb, 1.0) * kChromaMatrix).yz;\n"
    "    float d = min(distance(chroma, chroma_key[0]),\n"
    "                  min(distance(chroma, chroma_key[1]), distance(chroma, chroma_key[2])));\n"
    "    gl_FragColor = keyColor(c, d);\n"
    "}\n";

} // namespace

MultipleColorKeyEffect::MultipleColorKeyEffect(RenderLayer* layer) : RenderEffect(layer) {
    init();
}

MultipleColorKeyEffect::MultipleColorKeyEffect(RenderManager* manager, bool useNewDestination)
    : RenderEffect(manager, useNewDestination) {
    init();
}

MultipleColorKeyEffect::MultipleColorKeyEffect(const MultipleColorKeyEffect& other)
    : RenderEffect(other), mKeyColors(other.mKeyColors), mSimilarity(other.mSimilarity),
      mSmoothness(other.mSmoothness), mSpillReduce(other.mSpillReduce), mEdgeThin(other.mEdgeThin),
      mEdgeFeather(other.mEdgeFeather) {
    // The chroma points are copied as they stand. init is not called here because it would replace
    // the copied keys with the default green.
    std::copy(other.mChromaKeys, other.mChromaKeys + kMaxKeys, mChromaKeys);
    mKeyProgram = ChromaKeyEffect::makeKeyProgram(kMultiKeyFragmentSource);
}

void MultipleColorKeyEffect::init() {
    mKeyProgram = ChromaKeyEffect::makeKeyProgram(kMultiKeyFragmentSource);
    setKeyColor({Color(0.0f, 1.0f, 0.0f, 1.0f)});
}

MultipleColorKeyEffect::~MultipleColorKeyEffect() = default;

std::string MultipleColorKeyEffect::matchName() const {
    return "JW_MULTIPLE_COLOR_KEY";
}

// All slots are emptied first, so a shorter list leaves no old key behind. The shader takes the
// minimum over all three slots, and an empty one is too far away to win. A fourth colour is
// dropped; an empty list leaves no key at all.
void MultipleColorKeyEffect::setKeyColor(const std::vector<Color>& colors) {
    for (Vec2& slot : mChromaKeys) {
        slot.set(kEmptySlot, kEmptySlot);
    }
    const size_t kept = std::min(colors.size(), static_cast<size_t>(kMaxKeys));
    mKeyColors.assign(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(kept));
    for (size_t i = 0; i < kept; ++i) {
        mChromaKeys[i] = ChromaKeyEffect::chromaOf(mKeyColors[i]);
    }
}

void MultipleColorKeyEffect::setSimilarity(float value) {
    // Stored from 1 to 1000 and divided by 1000 for the shader, so the default 150 is sent as 0.15
    // and the value never reaches 0.
    mSimilarity = std::clamp(value, 1.0f, 1000.0f);
}

void MultipleColorKeyEffect::setSmoothness(float value) {
    mSmoothness = std::clamp(value, 1.0f, 1000.0f);
}

void MultipleColorKeyEffect::setSpillReduce(float value) {
    mSpillReduce = std::clamp(value, 1.0f, 1000.0f);
}

void MultipleColorKeyEffect::setEdgeThin(float value) {
    mEdgeThin = std::clamp(value, 0.0f, 10.0f);
}

void MultipleColorKeyEffect::setEdgeFeather(int value) {
    mEdgeFeather = std::clamp(static_cast<float>(value), 0.0f, 10.0f);
}

void MultipleColorKeyEffect::prepareForFrame(const TimeUnit& time) {
    RenderEffect::prepareForFrame(time);
}

void MultipleColorKeyEffect::unprepare() {
    mStages.unprepare();
    RenderPass::unprepare();
}

void MultipleColorKeyEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    // With blending off, the keyed colour and alpha replace what is in the target instead of
    // mixing with it.
    Driver::GL()->glDisable(GL_BLEND);
    int width = 0;
    int height = 0;
    outputSize(width, height);
    // Packs the points as x, y pairs, so slot 1 takes elements 2 and 3, the layout of a vec2 array
    // uniform.
    float keys[2 * kMaxKeys];
    for (int i = 0; i < kMaxKeys; ++i) {
        keys[2 * i] = mChromaKeys[i].x;
        keys[2 * i + 1] = mChromaKeys[i].y;
    }
    // Without a parent the stages receive a null frame buffer manager.
    GLFrameBufferManager* frameBuffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    // The callback captures local variables by reference, so it must run before drawSelf returns.
    mStages.draw(mVertexBuffer.get(), width, height, mEdgeThin, mEdgeFeather, frameBuffers, [&]() {
        if (!beginEffectQuad(mKeyProgram.get(), mVertexBuffer.get(), input)) {
            return;
        }
        mKeyProgram->setUniform2fv("chroma_key", keys, kMaxKeys);
        mKeyProgram->setUniform1f("similarity", mSimilarity / 1000.0f);
        mKeyProgram->setUniform1f("smoothness", mSmoothness / 1000.0f);
        mKeyProgram->setUniform1f("spill", mSpillReduce / 1000.0f);
        drawEffectQuad(mKeyProgram.get());
    });
}

} // namespace Core
} // namespace Orvane
