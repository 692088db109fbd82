/*
 * Bends a layer's picture by drawing it as the texture of one or more puppet meshes. The host adds
 * outlines, then pins, then commits; after that it may move pins, which only marks a mesh for
 * solving. Preparing a frame solves the marked meshes and writes their joint bounds into the
 * layer's size record, and drawSelf() reads that record to place the meshes in the enlarged view.
 * Host moves and solves share the render manager's draw lock.
 */
#include "effects/puppet/PuppetEffect.h"

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/WarpEffectSupport.h"
#include "effects/puppet/PuppetMesh.h"
#include "foundation/JsonRead.h"
#include "foundation/Rect.h"
#include "foundation/Semaphore.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "shape/Polygon.h"

namespace Orvane {
namespace Core {

// Positions stay in unscaled layer pixels; "scale" brings them to the
// resolution ratio that the offset, viewport and projection are given in.
// Texture coordinates count v down from the top of the picture, while an
// upright texture has its top row at v = 1: v is turned for it, and kept for
// one stored upside down.
const char* const PuppetEffect::kVertexSource =
    "attribute vec3 position;\n"
    "attribute vec2 inCoords;\n"
    "uniform highp vec2 offset;\n"
    "uniform highp vec2 viewPort;\n"
    "uniform highp float scale;\n"
    "uniform mat4 projection;\n"
    "uniform lowp float flip;\n"
    "varying highp vec2 textureCoords;\n"
    "void main() {\n"
    "    vec2 p = position.xy * scale;\n"
    "    vec2 vertex = vec2(p.x - viewPort.x * 0.5 + offset.x, viewPort.y * 0.5 - p.y + offset.y);\n"
    "    gl_Position = projection * vec4(vertex, 0.0, 1.0);\n"
    "    textureCoords = vec2(inCoords.x, (1.0 - inCoords.y) * sign(flip) + step(flip, 0.0));\n"
    "}\n";

const char* const PuppetEffect::kFragmentSource = "uniform sampler2D texture;\n"
                                                  "varying highp vec2 textureCoords;\n"
                                                  "void main() {\n"
                                                  "    gl_FragColor = texture2D(texture, textureCoords);\n"
                                                  "}\n";

PuppetEffect::PuppetEffect(RenderLayer* layer)
    : RenderEffect(layer), mShader(std::make_unique<GLShader>(kVertexSource, kFragmentSource)),
      mProjection(Mat4::identity()), mProjectionSize(0, 0) {
    // These slots must match the ones PuppetMesh::draw() feeds: 0 for positions, 1 for texture
    // coordinates.
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("inCoords", 1);
}

PuppetEffect::~PuppetEffect() = default;

// The texture size is read once, here, and later divides rest positions into texture coordinates.
// The mesh copies the outline's points, so the caller keeps its polygon.
unsigned long PuppetEffect::addMesh(Polygon* outline) {
    const Vec2 textureSize(static_cast<float>(width(false)), static_cast<float>(height(false)));
    mMeshes.push_back(std::make_unique<PuppetMesh>(outline, textureSize));
    return mMeshes.size() - 1;
}

void PuppetEffect::addControlPoint(unsigned long mesh, float x, float y) {
    if (PuppetMesh* m = this->mesh(mesh)) {
        m->addControlPoint(x, y);
    }
}

// Calling this again is harmless: a committed mesh ignores commit(), and the solve is skipped
// unless a pin has moved. Pins have to be added before the first call to get a vertex.
void PuppetEffect::commitMeshes() {
    for (const auto& mesh : mMeshes) {
        mesh->commit();
        mesh->updateDeformedMesh();
    }
}

unsigned PuppetEffect::getControlPointCount(unsigned long mesh) const {
    const PuppetMesh* m = this->mesh(mesh);
    return m != nullptr ? m->getControlPointCount() : 0;
}

// Moves the pin without solving, so several moves can share the one solve made by updateMesh() or
// the next frame. Code already inside withDrawLock() uses moveControlPoint() instead of waiting on
// the semaphore a second time.
void PuppetEffect::updateControlPoint(unsigned long mesh, unsigned point, const Vec2& position) {
    withDrawLock([&] { moveControlPoint(mesh, point, position); });
}

void PuppetEffect::moveControlPoint(unsigned long mesh, unsigned point, const Vec2& position) {
    if (PuppetMesh* m = this->mesh(mesh)) {
        m->updateControlPoint(point, position);
    }
}

Vec2 PuppetEffect::getControlPointLocation(unsigned long mesh, unsigned point) const {
    const PuppetMesh* m = this->mesh(mesh);
    return m != nullptr ? m->getControlPointLocation(point) : Vec2(0.0f, 0.0f);
}

void PuppetEffect::updateMesh(unsigned long mesh) {
    withDrawLock([&] {
        if (PuppetMesh* m = this->mesh(mesh)) {
            m->updateDeformedMesh();
        }
    });
}

// Falls back on the parent layer's manager when the effect has none of its own; null means there
// is nothing to lock against.
Semaphore* PuppetEffect::drawLock() {
    RenderManager* m = manager();
    if (m == nullptr) {
        if (RenderLayer* layer = parentLayer()) {
            m = layer->manager();
        }
    }
    return m != nullptr ? &m->drawLock() : nullptr;
}

void PuppetEffect::withDrawLock(const std::function<void()>& work) {
    // Looked up once, so that the signal goes to the same semaphore as the wait even if the work
    // changes the manager.
    Semaphore* lock = drawLock();
    if (lock != nullptr) {
        lock->wait();
    }
    work();
    if (lock != nullptr) {
        lock->signal();
    }
}

std::string PuppetEffect::matchName() const {
    return "ADBE ARAP";
}

void PuppetEffect::loadFromJson(const rapidjson::Value&, Config*) {}

bool PuppetEffect::hasAnimation() const {
    return true;
}

void PuppetEffect::prepareForFrame(const TimeUnit& time) {
    if (RenderLayer* layer = parentLayer()) {
        // Runs before the base class so that the meshes are solved and the size record is updated
        // first. The return value is not needed here.
        willExtendLayerSize(layer->layerSizeExtendData(), time.frame());
    }
    RenderEffect::prepareForFrame(time);
}

bool PuppetEffect::willExtendLayerSize(LayerSizeExtendData& record, long long) {
    // Solving comes before the early returns because drawSelf() needs the bent vertices even when
    // the layer keeps its size.
    for (const auto& mesh : mMeshes) {
        mesh->updateDeformedMesh();
    }
    if (mMeshes.empty() || WarpEffectSupport::keepsLayerSize(parentLayer())) {
        return false;
    }
    // Meshes without vertices (no contour, refused pins) add no area.
    bool any = false;
    Rect box;
    for (const auto& mesh : mMeshes) {
        if (mesh->mesh().GetNumVertices() == 0) {
            continue;
        }
        // The first box replaces the initial one instead of joining it, since a default Rect is no
        // real area and could stretch the result.
        box = any ? box.unite(mesh->getBoundingBox()) : mesh->getBoundingBox();
        any = true;
    }
    if (!any) {
        return false;
    }
    // A Rect holds its width in z and its height in w. Bounds that exactly cover the last size
    // leave the record untouched.
    const float left = box.x;
    const float top = box.y;
    const float right = box.x + box.z;
    const float bottom = box.y + box.w;
    if (left == 0.0f && top == 0.0f && right == static_cast<float>(record.mLastSize.x) &&
        bottom == static_cast<float>(record.mLastSize.y)) {
        return false;
    }
    // The step is the change from the previous offset, so it must be computed before mOffset is
    // overwritten. A box from (-20, -10) to (120, 90) gives offset (20, 10) and size 140 x 100; if
    // the old offset was (5, 0), the step is (15, 10).
    record.mStepOffset = Vec2(-left - record.mOffset.x, -top - record.mOffset.y);
    record.mOffset = Vec2(-left, -top);
    record.mSize = Vec2i(Json::saturatedInteger<int>(right - left), Json::saturatedInteger<int>(bottom - top));
    return true;
}

void PuppetEffect::drawSelf(GLTexture input, const TimeUnit&) {
    OpenGLSuite* gl = Driver::GL();
    // Clearing precedes the layer check, so the target is transparent even when nothing is drawn.
    // With blending and depth testing off, later triangles and meshes simply overwrite earlier
    // ones.
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    RenderLayer* layer = parentLayer();
    if (layer == nullptr) {
        return;
    }
    const LayerSizeExtendData& record = layer->layerSizeExtendData();
    const Vec2i view = WarpEffectSupport::scaled(*this, record.mSize);
    const Vec2 offset = WarpEffectSupport::scaled(*this, record.mOffset);
    mShader->useProgram();
    // The shader's y axis points up while the offset counts down, hence the minus. With a 140 x
    // 100 view, offset (20, 10) and scale 1, the vertex (-20, -10) lands on (-70, 50), the top
    // left corner.
    mShader->setUniform2f("offset", offset.x, -offset.y);
    // The projection depends on the view size alone, so it is rebuilt only when that changes.
    if (view != mProjectionSize) {
        mProjection = WarpEffectSupport::centredProjection(view.x, view.y);
        mProjectionSize = view;
    }
    mShader->setUniformMatrix4f("projection", mProjection, 1);
    mShader->setUniform2f("viewPort", static_cast<float>(view.x), static_cast<float>(view.y));
    mShader->setUniform1f("scale", WarpEffectSupport::scaled(*this, 1.0f));
    // In the shader, 1 gives (1 - v) + 0, which turns v, and -1 gives -(1 - v) + 1, which is v
    // again.
    mShader->setUniform1f("flip", input.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    for (const auto& mesh : mMeshes) {
        mesh->draw(mShader.get());
    }
    gl->glUseProgram(0);
}

} // namespace Core
} // namespace Orvane
