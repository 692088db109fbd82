/*
 * Multiplies a layer's alpha by a factor computed from a second picture, which is read from a file
 * through the manager. The setters only record that something changed; prepareForFrame then
 * replaces the source or the program and brings the matte to the frame's time, so it has to run
 * before drawSelf. drawSelf binds both pictures and draws one quad. The source is removed through
 * the manager, not deleted here, when the file changes or the effect is destroyed.
 */
#include "effects/TrackMatteEffect.h"

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectVertexShaders.h"
#include "foundation/Unique.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The pass-through vertex stage: each texture is flipped on its own.
// The factor the layer's alpha is multiplied by, per matte type.
const char* factorExpression(int type) {
    switch (type) {
    case TrackMatteEffect::kLumaMatte:
        // Weighting by m.a makes transparent matte pixels count as black whatever their colour.
        // White at alpha 0.5 gives 0.5, and a fully transparent pixel gives 0 here and 1 in the
        // inverted type.
        return "dot(m.rgb, vec3(0.299, 0.587, 0.114)) * m.a";
    case TrackMatteEffect::kInvertedLumaMatte:
        return "1.0 - dot(m.rgb, vec3(0.299, 0.587, 0.114)) * m.a";
    case TrackMatteEffect::kAlphaMatte:
        return "m.a";
    case TrackMatteEffect::kInvertedAlphaMatte:
        return "1.0 - m.a";
    default:
        // An unknown type leaves the layer's alpha as it was.
        return "1.0";
    }
}

} // namespace

TrackMatteEffect::TrackMatteEffect(RenderLayer* layer) : RenderEffect(layer) {}

TrackMatteEffect::TrackMatteEffect(RenderManager* manager, bool useNewDestination)
    : RenderEffect(manager, useNewDestination) {}

// The two change flags keep their initial true, so the copy's first prepareForFrame builds both.
// Copying the source pointer instead would make two effects remove the same source.
TrackMatteEffect::TrackMatteEffect(const TrackMatteEffect& other)
    : RenderEffect(other), mMatteFile(other.mMatteFile), mMatteType(other.mMatteType) {}

TrackMatteEffect::~TrackMatteEffect() {
    removeMatteSource();
}

std::string TrackMatteEffect::matchName() const {
    return "JW_TrackMatte";
}

RenderAVLayer* TrackMatteEffect::parentAVLayer() const {
    return dynamic_cast<RenderAVLayer*>(parentLayer());
}

void TrackMatteEffect::removeMatteSource() {
    if (mMatteSource != nullptr && mManager != nullptr) {
        // Removing a source detaches it from every layer that uses it as its
        // own; the layer only borrows the matte, so it is let go first.
        mMatteSource->unuseThisSource(mMatteUser);
        mManager->removeSource(mMatteSource->key(), true);
    }
    // Cleared even without a manager, so that no later call goes through an old pointer.
    mMatteSource = nullptr;
    mMatteUser = nullptr;
}

void TrackMatteEffect::setMatteFile(const std::string& path) {
    // Compares with the file of the live source, not with mMatteFile: after a failed creation
    // there is no source, so giving the same path again asks for another attempt.
    if (mMatteSource != nullptr && mMatteSource->mainFile() == path) {
        return;
    }
    mMatteFile = path;
    mSourceChanged = true;
}

void TrackMatteEffect::setMatteType(int type) {
    if (type != mMatteType) {
        // The type is written into the shader text, not passed as a uniform, so a change needs a
        // new program.
        mMatteType = type;
        mProgramChanged = true;
    }
}

std::string TrackMatteEffect::fragmentSource(int type) {
    std::string s;
    s += "varying vec2 textureCoords;\n";
    s += "uniform sampler2D texture;\n";
    s += "uniform sampler2D matteTexture;\n";
    s += "uniform float flip_t;\n";
    s += "uniform float flip_m;\n";
    s += "void main() {\n";
    // A flip of 1 gives y * 1 + 0 and leaves the coordinate alone; -1 gives y * -1 + 1, so 0.25 is
    // read at 0.75. The layer and the matte can therefore be stored in opposite directions.
    s += "    vec4 m = texture2D(matteTexture, vec2(textureCoords.x, textureCoords.y * sign(flip_m) + "
         "step(flip_m, 0.0)));\n";
    s += "    vec4 c = texture2D(texture, vec2(textureCoords.x, textureCoords.y * sign(flip_t) + "
         "step(flip_t, 0.0)));\n";
    s += "    gl_FragColor = vec4(c.rgb, c.a * (" + std::string(factorExpression(type)) + "));\n";
    s += "}\n";
    return s;
}

void TrackMatteEffect::prepareForFrame(const TimeUnit& time) {
    RenderAVLayer* layer = parentAVLayer();
    // A source that cannot be made is tried again only for a new file.
    if (mSourceChanged) {
        removeMatteSource();
        if (mManager != nullptr) {
            const std::string key = mManager->createAVFileSource(mMatteFile, Unique::GenerateID(), "", 0.0);
            mMatteSource = key.empty() ? nullptr : mManager->source(key);
        }
        if (mMatteSource != nullptr) {
            mMatteSource->useThisSource(layer);
            mMatteUser = layer;
        }
        mSourceChanged = false;
    }
    // The null test also covers the first frame after unprepare, which frees the program without
    // setting the flag.
    if (mProgram == nullptr || mProgramChanged) {
        mProgram = std::make_unique<GLShader>(kPassThroughVertexSource, fragmentSource(mMatteType));
        mProgram->addAttributeBinding("position", 0);
        mProgram->addAttributeBinding("inCoords", 1);
        mProgramChanged = false;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    // Sizes the output to the layer, which may change from frame to frame.
    RenderEffect::prepareForFrame(time);
    if (mMatteSource != nullptr) {
        mMatteSource->update(layer, time, true);
    }
}

void TrackMatteEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0 || mProgram == nullptr || !mVertexBuffer) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    // Blending would mix the masked colour with the cleared output.
    gl->glDisable(GL_BLEND);
    mProgram->useProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    // Each vertex is four floats, 16 bytes: the position at byte 0 and the texture coordinates at
    // byte 8.
    mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    mProgram->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    mProgram->setUniform1f("flip_t", input.flipped ? -1.0f : 1.0f);
    mProgram->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    GLTexture matte;
    if (mMatteSource != nullptr && mMatteSource->isValid()) {
        matte = mMatteSource->glTexture();
    } else if (mManager != nullptr) {
        // Where this texture has alpha 0, the plain types give a factor of 0 and hide the layer,
        // while the inverted types give 1 and show it unchanged.
        matte = mManager->transparentTexture();
        matte.flipped = false;
    }
    mProgram->setUniform1f("flip_m", matte.flipped ? -1.0f : 1.0f);
    mProgram->setUniformTexture("matteTexture", GL_TEXTURE_2D, static_cast<int>(matte.id), 1);
    gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    mProgram->disableVertexAttributeArray(0);
    mProgram->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The matte was bound on unit 1; going back to unit 0 keeps a later bind that picks no unit
    // from landing there.
    gl->glActiveTexture(GL_TEXTURE0);
}

void TrackMatteEffect::unprepare() {
    mProgram.reset();
    mVertexBuffer.reset();
    if (mMatteSource != nullptr) {
        mMatteSource->unload(mMatteUser);
    }
    // The output destination stays for the next frame.
}

void TrackMatteEffect::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    if (mMatteSource != nullptr && mMatteSource->isValid()) {
        mMatteSource->generateSourceTime(parentAVLayer(), time, times);
    }
}

} // namespace Core
} // namespace Orvane
