/*
 * Copies the input image to the output and then draws stored landmark points over it with a small
 * point-sprite program. A host supplies the points through updateLandmark, and they stay in use
 * for each draw until replaced. GL helpers other than the program are made on the first draw that
 * needs them, and the projection is kept until the output size changes.
 */
#include "effects/FaceLandmarkDisplay.h"

#include <algorithm>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLShader.h"
#include "template/RenderSettings.h"

namespace Orvane {
namespace Core {

namespace {

// Moves a point from pixels with y down to centred coordinates with y up, then projects it. In a
// 200 by 100 view port with no offset, (0, 0) becomes (-100, 50) and (200, 100) becomes (100,
// -50).
const char* const kPointVertexSource =
    "attribute vec2 position;\n"
    "uniform float pointSize;\n"
    "uniform vec2 offset;\n"
    "uniform vec2 viewPort;\n"
    "uniform float flip;\n"
    "uniform mat4 projection;\n"
    "void main() {\n"
    "    vec2 vertex = vec2(position.x - viewPort.x * 0.5 + offset.x, viewPort.y * 0.5 - position.y + offset.y);\n"
    "    vec4 result = projection * vec4(vertex, 0.0, 1.0);\n"
    "    result.y = result.y * flip;\n"
    "    gl_Position = result;\n"
    "    gl_PointSize = pointSize;\n"
    "}\n";

const char* const kPointFragmentSource = "void main() {\n"
                                         "    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
                                         "}\n";

// Location 0 must match the index drawSelf uses to set and disable the attribute.
GLShader* makePointProgram() {
    auto* program = new GLShader(kPointVertexSource, kPointFragmentSource);
    program->addAttributeBinding("position", 0);
    return program;
}

} // namespace

FaceLandmarkDisplay::FaceLandmarkDisplay(RenderLayer* layer)
    : RenderEffect(layer), mProgram(makePointProgram()) {}

// The vertex buffer and the cached view port with its projection are not copied either; the copy
// builds them while drawing.
FaceLandmarkDisplay::FaceLandmarkDisplay(const FaceLandmarkDisplay& other)
    : RenderEffect(other), mProgram(makePointProgram()), mLandmarks(other.mLandmarks),
      mPointSize(other.mPointSize) {}

// Defined here, where the classes held by unique_ptr are complete; the header only declares them.
FaceLandmarkDisplay::~FaceLandmarkDisplay() = default;

std::string FaceLandmarkDisplay::matchName() const {
    return "JW_Face_Landmark_Display";
}

// `count` is the number of floats, two per point, so 68 points need 136. `points` must not point
// into the stored landmarks themselves, as vector::assign does not allow that.
void FaceLandmarkDisplay::updateLandmark(const float* points, int count) {
    if (points == nullptr || count <= 0) {
        mLandmarks.clear();
        return;
    }
    mLandmarks.assign(points, points + count);
}

void FaceLandmarkDisplay::drawSelf(GLTexture input, const TimeUnit& time) {
    if (input.id == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_BLEND);
    if (mCopyPass == nullptr) {
        mCopyPass = std::make_unique<FullScreenRenderPass>(mParent, false, 0, -1);
        mCopyPass->setJustCopy(true);
    }
    // The copy writes the image upright.
    mCopyPass->drawSelf(input, time);
    // The halving drops an odd trailing float, and points past kMaxPoints are not drawn: 141
    // floats give 70 pairs, cut to 68.
    const int points = std::min(static_cast<int>(mLandmarks.size() / 2), kMaxPoints);
    if (points == 0) {
        return;
    }
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(2 * points * sizeof(float)), mLandmarks.data(),
                     GL_STATIC_DRAW);
    mProgram->useProgram();
    // With a buffer bound, the pointer is a byte offset into it; the stride of 8 is two floats.
    mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 8);

    int width = 0;
    int height = 0;
    outputSize(width, height);
    Vec2 offset;
    if (RenderLayer* layer = parentLayer()) {
        offset = layer->layerSizeExtendData().mOffset;
        if (mManager != nullptr) {
            offset = mManager->getRenderSettings().convertByResolutionRatio(offset);
        }
    }
    // The projection depends on the output size alone, so it is rebuilt just when that changes.
    if (mViewPort.x != width || mViewPort.y != height) {
        mProjection.setOrtho(-0.5f * width, 0.5f * width, 0.5f * height, -0.5f * height, -1.0f, 100.0f);
        mViewPort.set(width, height);
    }
    mProgram->setUniform1f("pointSize", mPointSize);
    // The offset is in y-down pixels while the shader adds it after turning y up, hence the
    // negated y.
    mProgram->setUniform2f("offset", offset.x, -offset.y);
    mProgram->setUniform2f("viewPort", static_cast<float>(width), static_cast<float>(height));
    // The copy above is upright whatever the input's orientation, so the
    // points are never mirrored.
    mProgram->setUniform1f("flip", 1.0f);
    mProgram->setUniformMatrix4f("projection", mProjection, 1);
    gl->glDrawArrays(GL_POINTS, 0, points);
    mProgram->disableVertexAttributeArray(0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace Core
} // namespace Orvane
