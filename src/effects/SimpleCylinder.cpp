/*
 * Builds a tube mesh from animated parameters, textures it with another layer and blends it into
 * the current target. prepareForFrame reads the frame's values through readFrame, then drawSelf
 * picks the texture, computes mMvp and calls buildGeometry before drawing. An empty mVertices is
 * the shared sign that the shape is stale: readFrame and setLayerSize clear it, and buildGeometry
 * then calls generateTorso. The vertices are kept between draws, while the triangle order depends
 * on mMvp and is redone for each draw, so the matrix has to be set before the geometry is built.
 */
#include "effects/SimpleCylinder.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderCameraLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "effects/LayerPicture.h"
#include "effects/ShapeView.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// One full turn in radians; readFrame multiplies start and end by it, so 0.25 becomes about
// 1.5708.
constexpr float kTurn = 6.2831855f;

// The 1.0 - input_uv.y undoes the 1.0 - v stored by generateTorso, so uv.y is 0 on the top ring
// and 1 on the bottom ring.
const char* const kSimpleCylinderVertexSource = "attribute vec3 position;\n"
                                                "attribute vec2 input_uv;\n"
                                                "uniform highp mat4 mvp;\n"
                                                "varying highp vec2 uv;\n"
                                                "void main() {\n"
                                                "    uv = vec2(input_uv.x, 1.0 - input_uv.y);\n"
                                                "    gl_Position = mvp * vec4(position, 1.0);\n"
                                                "}\n";

// fract makes the picture repeat: with uvScale.x = 2 and no offset, uv.x = 0.75 gives 1.5 and
// reads at 0.5. The mix picks the vertical direction, using fract(t.y) for a flipped texture (flip
// = 1) and 1.0 - fract(t.y) otherwise.
const char* const kSimpleCylinderFragmentSource =
    "varying highp vec2 uv;\n"
    "uniform sampler2D videoTexture;\n"
    "uniform highp float flip;\n"
    "uniform highp vec2 uvScale;\n"
    "uniform highp vec2 uvOffset;\n"
    "void main() {\n"
    "    highp vec2 t = uv * uvScale + uvOffset;\n"
    "    gl_FragColor = texture2D(videoTexture, vec2(fract(t.x), mix(1.0 - fract(t.y), fract(t.y), flip)));\n"
    "}\n";

// Rounds to the nearest count and holds it in range: 2.5 gives 3, 0.4 gives 0 and 600 gives 512.
int segments(float value) {
    const float rounded = std::round(value);
    // Written as a negated comparison so that NaN also ends up as 0; `rounded <= 0.0f` would let
    // it through to the cast.
    if (!(rounded > 0.0f)) {
        return 0;
    }
    // The limit is tested while the value is still a float, because converting a float too large
    // for int is undefined.
    return rounded >= static_cast<float>(SimpleCylinder::kMaxSegments) ? SimpleCylinder::kMaxSegments
                                                                       : static_cast<int>(rounded);
}

// Stores `value` in `target`; true when it changed.
template <typename T> bool store(T& target, T value) {
    if (target == value) {
        return false;
    }
    target = value;
    return true;
}

} // namespace

// Zero segments mean no mesh until readFrame supplies counts. A null layer is accepted here, and
// the camera then gets a null composition.
SimpleCylinder::SimpleCylinder(RenderLayer* layer)
    : GeneralEffectBase(layer), mTopRadius(0.0f), mBottomRadius(0.0f), mSegmentsAround(0), mSegmentsAlong(0),
      mStart(0.0f), mSweep(0.0f), mUvScale(1.0f, 1.0f), mScale(1.0f, 1.0f, 1.0f), mMeshBuilds(0),
      mShader(new GLShader(kSimpleCylinderVertexSource, kSimpleCylinderFragmentSource)),
      mCamera(new RenderCameraLayer(layer != nullptr ? layer->parentComp() : nullptr)) {
    // Locations 0 and 1 are the ones drawSelf uses for its attribute pointers, so both places must
    // change together.
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("input_uv", 1);
    mCamera->setNearFar(1.0f, 200000.0f, true);
    loadParams();
}

// The parameter pointers are looked up again rather than copied, since each object's base owns its
// own parameters. The mesh, the buffers and the values read from a frame are not taken over, so
// the copy needs its own prepareForFrame.
SimpleCylinder::SimpleCylinder(const SimpleCylinder& other)
    : GeneralEffectBase(other), mTopRadius(0.0f), mBottomRadius(0.0f), mSegmentsAround(0), mSegmentsAlong(0),
      mStart(0.0f), mSweep(0.0f), mUvScale(1.0f, 1.0f), mScale(1.0f, 1.0f, 1.0f), mMeshBuilds(0),
      mShader(new GLShader(kSimpleCylinderVertexSource, kSimpleCylinderFragmentSource)),
      mCamera(std::make_unique<RenderCameraLayer>(*other.mCamera)) {
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("input_uv", 1);
    loadParams();
}

SimpleCylinder::~SimpleCylinder() = default;

// The pointers are fetched again after the base has read the object, so that they match the
// parameters it holds from then on.
void SimpleCylinder::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    loadParams();
}

// The bound must equal the length of mParamRefs. Slot i holds parameter index i, which is why
// readFrame can address the slots by index.
void SimpleCylinder::loadParams() {
    for (int i = 0; i < 28; ++i) {
        mParamRefs[i] = paramForIndex(i);
    }
}

void SimpleCylinder::readFrame(long long n) {
    GeneralEffectParam1* const* p = mParamRefs;
    LoadParamValueForFrame(p[1], n, &mLayerName);
    // Shape values go through locals first, so they can be compared with the stored ones. The
    // radii and counts start from the held values, so a read that leaves its target alone counts
    // as no change.
    float top = mTopRadius;
    float bottom = mBottomRadius;
    float around = static_cast<float>(mSegmentsAround);
    float along = static_cast<float>(mSegmentsAlong);
    float start = 0.0f;
    float end = 0.0f;
    LoadParamValueForFrame(p[2], n, &top, false);
    LoadParamValueForFrame(p[3], n, &bottom, false);
    LoadParamValueForFrame(p[4], n, &around, false);
    LoadParamValueForFrame(p[5], n, &along, false);
    LoadParamValueForFrame(p[6], n, &start, true);
    LoadParamValueForFrame(p[7], n, &end, true);
    // Start and end are fractions of a turn, and the mesh wants a start angle plus a signed sweep.
    // Start 0.25 and end 0.75 give about 1.57 and 3.14; an end below the start gives a negative
    // sweep, which runs the other way round.
    const float startAngle = start * kTurn;
    const float sweep = end * kTurn - startAngle;
    bool changed = store(mTopRadius, top);
    // store stands on the left of || so that it runs each time; with `changed` first,
    // short-circuiting would skip the remaining assignments after the first change.
    changed = store(mBottomRadius, bottom) || changed;
    changed = store(mSegmentsAround, segments(around)) || changed;
    changed = store(mSegmentsAlong, segments(along)) || changed;
    changed = store(mStart, startAngle) || changed;
    changed = store(mSweep, sweep) || changed;
    // The values read below do not touch the mesh: the UV values go out as uniforms and the
    // placement goes into the model matrix, so animating them costs no rebuild.
    if (changed) {
        mVertices.clear();
    }
    LoadParamValueForFrame(p[9], n, &mUvOffset.x, true);
    LoadParamValueForFrame(p[10], n, &mUvOffset.y, true);
    LoadParamValueForFrame(p[11], n, &mUvScale.x, true);
    LoadParamValueForFrame(p[12], n, &mUvScale.y, true);
    LoadParamValueForFrame(p[15], n, &mPosition.x, false);
    LoadParamValueForFrame(p[16], n, &mPosition.y, false);
    LoadParamValueForFrame(p[17], n, &mPosition.z, false);
    LoadParamValueForFrame(p[20], n, &mRotation.x, false);
    LoadParamValueForFrame(p[21], n, &mRotation.y, false);
    LoadParamValueForFrame(p[22], n, &mRotation.z, false);
    LoadParamValueForFrame(p[25], n, &mScale.x, true);
    LoadParamValueForFrame(p[26], n, &mScale.y, true);
    LoadParamValueForFrame(p[27], n, &mScale.z, true);
}

void SimpleCylinder::setLayerSize(const Vec2i& size) {
    if (size != mLayerSize) {
        mLayerSize = size;
        mVertices.clear();
    }
}

void SimpleCylinder::prepareForFrame(const TimeUnit& time) {
    // The values must be read before drawSelf, which uses the stored members and reads no numeric
    // parameters itself.
    readFrame(time.frame());
    if (RenderLayer* layer = parentLayer()) {
        willExtendLayerSize(layer->layerSizeExtendData(), time.frame());
    }
    RenderEffect::prepareForFrame(time);
}

// Resets the record from an extended size to the source size. The step offset becomes the negated
// old offset, so (10, 20) yields (-10, -20) with the offset back at zero. Collapsed and adjustment
// layers return false with the record untouched.
bool SimpleCylinder::willExtendLayerSize(LayerSizeExtendData& record, long long) {
    RenderLayer* layer = parentLayer();
    if (layer != nullptr && (layer->isCollapse() || layer->isAdjustmentLayer())) {
        return false;
    }
    if (record.mSize != record.mSourceSize) {
        record.mStepOffset = Vec2() - record.mOffset;
        record.mOffset = Vec2();
        // The old size has to be saved before the next line overwrites it.
        record.mLastSize = record.mSize;
        record.mSize = record.mSourceSize;
    }
    return true;
}

void SimpleCylinder::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    // Reads the name for the requested time into a local, so asking about another time does not
    // disturb the mLayerName that drawSelf uses.
    std::string name = mLayerName;
    LoadParamValueForFrame(mParamRefs[1], time.frame(), &name);
    LayerPicture::forwardSourceTime(*this, getLayerFromParam(name, time), time, times);
}

// Lays out a grid of (around + 1) by (along + 1) points and joins each cell with two triangles.
// Four segments around and one along give 10 vertices and 24 indices.
void SimpleCylinder::generateTorso() {
    const int rs = mSegmentsAround;
    const int hs = mSegmentsAlong;
    const float height = static_cast<float>(mLayerSize.y);
    mVertices.clear();
    mIndices.clear();
    ++mMeshBuilds;
    // Without segments both lists stay empty, which drawSelf detects and draws nothing. This also
    // keeps the divisions below away from zero.
    if (rs <= 0 || hs <= 0) {
        return;
    }
    mVertices.reserve(static_cast<size_t>((rs + 1) * (hs + 1)));
    mIndices.reserve(static_cast<size_t>(rs * hs * 6));
    // Vertices lie row by row, so with rs = 4 the point at row 1, column 0 has index 5.
    auto grid = [rs](int y, int x) { return static_cast<uint32_t>(y * (rs + 1) + x); };
    for (int y = 0; y <= hs; ++y) {
        const float v = static_cast<float>(y) / static_cast<float>(hs);
        // The radius runs linearly from top to bottom; unequal radii give a cone, and a radius of
        // 0 closes that end to a point.
        const float r = v * (mBottomRadius - mTopRadius) + mTopRadius;
        // The last column is a separate vertex even when a full sweep puts it on top of the first,
        // because it needs u = 1 where the first has u = 0.
        for (int x = 0; x <= rs; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(rs);
            const float theta = u * mSweep + mStart;
            // The tube is centred on the origin with its axis along y: at height 100, v = 0.25
            // lies at y = 25. Angle 0 points along +z.
            mVertices.push_back(
                PointData{r * std::sin(theta), -v * height + height / 2.0f, r * std::cos(theta), u, 1.0f - v});
        }
    }
    for (int x = 0; x < rs; ++x) {
        for (int y = 0; y < hs; ++y) {
            const uint32_t a = grid(y, x);
            const uint32_t b = grid(y + 1, x);
            const uint32_t c = grid(y + 1, x + 1);
            const uint32_t d = grid(y, x + 1);
            // The two triangles share the diagonal b-d. With rs = 4 the first cell gives 0, 5, 1
            // and 5, 6, 1.
            mIndices.insert(mIndices.end(), {a, b, d, b, c, d});
        }
    }
}

// Orders whole triangles by the projected depth of their centroid, largest first, and writes the
// index list back in that order. Vertices do not move, so the indices stay valid and the list can
// be sorted again for the next view. Triangles of equal depth may come out in either order.
void SimpleCylinder::sortTriangles() {
    std::vector<Face> faces;
    faces.reserve(mIndices.size() / 3);
    for (size_t t = 0; t * 3 + 2 < mIndices.size(); ++t) {
        Face face{0.0f, {mIndices[3 * t], mIndices[3 * t + 1], mIndices[3 * t + 2]}};
        Vec3 centroid;
        for (uint32_t index : face.mIndices) {
            const PointData& p = mVertices[index];
            centroid = centroid + Vec3(p.x, p.y, p.z) * (1.0f / 3.0f);
        }
        face.mDepth = mMvp.multAndProject(centroid).z;
        faces.push_back(face);
    }
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.mDepth > b.mDepth; });
    mIndices.clear();
    for (const Face& face : faces) {
        mIndices.insert(mIndices.end(), face.mIndices, face.mIndices + 3);
    }
}

// Needs mMvp for the current draw. It leaves both buffers bound, and drawSelf relies on that for
// its attribute offsets and for glDrawElements.
void SimpleCylinder::buildGeometry() {
    if (mVertices.empty()) {
        generateTorso();
    }
    sortTriangles();
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertices.size() * sizeof(PointData)),
                     mVertices.data(), GL_STATIC_DRAW);
    // The indices are uploaded for each draw because the sort may have changed their order even
    // when the shape is the same.
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer.get());
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mIndices.size() * sizeof(uint32_t)),
                     mIndices.data(), GL_STATIC_DRAW);
}

void SimpleCylinder::drawSelf(GLTexture input, const TimeUnit& time) {
    if (input.id == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    if (!mIndexBuffer) {
        mIndexBuffer = OwnedBuffer::generate();
    }
    const Vec2i view = ShapeView::viewportSize(*this);
    // The transparent texture stands in when there is no usable wrapped layer, so the draw still
    // has something to sample.
    GLTexture texture = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    RenderLayer* wrapped = isIndependent() ? nullptr : getLayerFromParam(mLayerName, time);
    if (LayerPicture::avLayer(wrapped) != nullptr) {
        texture = LayerPicture::texture(*this, wrapped, input, time, texture);
        // Must come before buildGeometry, since the source height sets the height of the tube and
        // a new size forces a rebuild.
        setLayerSize(wrapped->layerSizeExtendData().mSourceSize);
    }
    RenderLayer* layer = parentLayer();
    RenderComp* comp = layer != nullptr ? layer->parentComp() : nullptr;
    // A define version of 1, within 1e-6, projects with the composition's size; other versions, or
    // a layer without a composition, use the viewport size.
    const bool compFilm = std::fabs(defineVersion() - 1.0f) <= 1e-6f && comp != nullptr;
    const int filmWidth = compFilm ? comp->width(false) : view.x;
    const int filmHeight = compFilm ? comp->height(false) : view.y;
    mModel = ShapeView::model(mPosition, mRotation, mScale);
    mMvp = ShapeView::modelViewProjection(layer, *mCamera, filmWidth, filmHeight, mModel);
    buildGeometry();
    if (mIndices.empty()) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return;
    }

    gl->glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.75, where
    // GL_SRC_ALPHA for both would give 0.5.
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Visibility comes from the sorted order instead of a depth buffer, and culling is off so that
    // the inner side of an open or see-through shell is drawn too.
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    mShader->useProgram();
    // The stride of 20 bytes is the five floats of PointData, and the UV pair starts at byte 12,
    // after x, y and z. A change to that struct must be repeated here.
    mShader->setAttribute3fv(0, reinterpret_cast<const float*>(0), 20);
    mShader->setAttribute2fv(1, reinterpret_cast<const float*>(12), 20);
    mShader->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(texture.id), 0);
    mShader->setUniform1f("flip", texture.flipped ? 1.0f : 0.0f);
    mShader->setUniform2f("uvScale", mUvScale);
    mShader->setUniform2f("uvOffset", mUvOffset);
    mShader->setUniformMatrix4f("mvp", mMvp, 1);
    gl->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mIndices.size()), GL_UNSIGNED_INT, nullptr);
    mShader->disableVertexAttributeArray(0);
    mShader->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl->glDisable(GL_BLEND);
}

} // namespace Core
} // namespace Orvane
