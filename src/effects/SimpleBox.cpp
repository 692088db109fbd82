/*
 * Draws a cube whose six faces show other layers' pictures and can fold open like a carton.
 * readFrame takes the frame's parameters and empties the vertex list when the mesh no longer fits;
 * buildGeometry refills an empty list, then sorts the triangles by depth and uploads them.
 * drawSelf ties this together: it attaches a depth buffer, fetches the face textures, computes the
 * matrix the sorting relies on, and draws triangle by triangle. The index list and the list of
 * triangle faces run in parallel and must be reordered together.
 */
#include "effects/SimpleBox.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderCameraLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/LayerPicture.h"
#include "effects/ShapeView.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const char* const kSimpleBoxVertexSource = "attribute vec3 position;\n"
                                           "attribute vec2 input_uv;\n"
                                           "uniform highp mat4 mvp;\n"
                                           "varying highp vec2 uv;\n"
                                           "void main() {\n"
                                           "    uv = input_uv;\n"
                                           "    gl_Position = mvp * vec4(position, 1.0);\n"
                                           "}\n";

// fract repeats the picture when scale or offset leads outside 0 to 1: 1.25 reads 0.25. A negative
// `flip` turns t.y into 1 - t.y before that.
const char* const kSimpleBoxFragmentSource =
    "varying highp vec2 uv;\n"
    "uniform sampler2D videoTexture;\n"
    "uniform highp float flip;\n"
    "uniform highp vec2 uvScale;\n"
    "uniform highp vec2 uvOffset;\n"
    "void main() {\n"
    "    highp vec2 t = uv * uvScale + uvOffset;\n"
    "    gl_FragColor = texture2D(videoTexture, vec2(fract(t.x), fract(t.y * sign(flip) + step(flip, 0.0))));\n"
    "}\n";

// Locations 0 and 1 are the ones drawSelf sets its vertex pointers for, so both places must agree.
GLShader* makeSimpleBoxShader() {
    GLShader* shader = new GLShader(kSimpleBoxVertexSource, kSimpleBoxFragmentSource);
    shader->addAttributeBinding("position", 0);
    shader->addAttributeBinding("input_uv", 1);
    return shader;
}

RenderCameraLayer* makeCamera(RenderLayer* layer) {
    auto* camera = new RenderCameraLayer(layer != nullptr ? layer->parentComp() : nullptr);
    camera->setNearFar(1.0f, 200000.0f, true);
    return camera;
}

} // namespace

SimpleBox::SimpleBox(RenderLayer* layer)
    : GeneralEffectBase(layer), mUvScale(1.0f, 1.0f), mScale(1.0f, 1.0f, 1.0f), mEdge(0), mMeshBuilds(0),
      mShader(makeSimpleBoxShader()), mCamera(makeCamera(layer)) {
    loadParams();
}

// Only the base and the camera are taken from `other`. Shader and mesh are made anew, and the
// placement returns to its defaults until a frame is read.
SimpleBox::SimpleBox(const SimpleBox& other)
    : GeneralEffectBase(other), mUvScale(1.0f, 1.0f), mScale(1.0f, 1.0f, 1.0f), mEdge(0), mMeshBuilds(0),
      mShader(makeSimpleBoxShader()), mCamera(std::make_unique<RenderCameraLayer>(*other.mCamera)) {
    loadParams();
}

SimpleBox::~SimpleBox() = default;

void SimpleBox::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    // The pointers are looked up again because the base has just read its parameters.
    loadParams();
}

void SimpleBox::loadParams() {
    for (int i = 0; i < 53; ++i) {
        mParamRefs[i] = paramForIndex(i);
    }
}

void SimpleBox::readFrame(long long n) {
    GeneralEffectParam1* const* p = mParamRefs;
    RenderLayer* layer = parentLayer();
    const Vec2i source = layer != nullptr ? layer->layerSizeExtendData().mSourceSize : Vec2i();
    // The cube's side is half the shorter side of the source, cut to a whole number: 1920 x 1080
    // gives 540.
    const int edge = static_cast<int>(static_cast<float>(std::min(source.x, source.y)) * 0.5f);
    if (edge != mEdge) {
        mEdge = edge;
        // An empty vertex list is the signal for buildGeometry to generate the mesh again.
        mVertices.clear();
    }
    bool rebuild = false;
    for (int i = 0; i < 6; ++i) {
        FaceParam& face = mFaces[i];
        // Each face owns three indices in steps of five: face 0 has 3, 4 and 5, face 5 has 28, 29
        // and 30.
        LoadParamValueForFrame(p[5 * i + 3], n, &face.mShow);
        LoadParamValueForFrame(p[5 * i + 4], n, &face.mLayerName);
        // Stays 1 when the parameter is absent, which gives fold 0, a closed face.
        float closed = 1.0f;
        if (p[5 * i + 5] != nullptr) {
            LoadParamValueForFrame(p[5 * i + 5], n, &closed, true);
        }
        const float fold = 1.0f - closed;
        if (std::fabs(fold - face.mFold) > 1e-6f) {
            face.mFold = fold;
            rebuild = rebuild || (face.mShow && !face.mLayerName.empty());
        }
    }
    if (rebuild) {
        mVertices.clear();
    }
    LoadParamValueForFrame(p[34], n, &mUvOffset.x, true);
    LoadParamValueForFrame(p[35], n, &mUvOffset.y, true);
    LoadParamValueForFrame(p[36], n, &mUvScale.x, true);
    LoadParamValueForFrame(p[37], n, &mUvScale.y, true);
    LoadParamValueForFrame(p[40], n, &mPosition.x, false);
    LoadParamValueForFrame(p[41], n, &mPosition.y, false);
    LoadParamValueForFrame(p[42], n, &mPosition.z, false);
    LoadParamValueForFrame(p[45], n, &mRotation.x, false);
    LoadParamValueForFrame(p[46], n, &mRotation.y, false);
    LoadParamValueForFrame(p[47], n, &mRotation.z, false);
    LoadParamValueForFrame(p[50], n, &mScale.x, true);
    LoadParamValueForFrame(p[51], n, &mScale.y, true);
    LoadParamValueForFrame(p[52], n, &mScale.z, true);
}

void SimpleBox::prepareForFrame(const TimeUnit& time) {
    readFrame(time.frame());
    RenderEffect::prepareForFrame(time);
}

void SimpleBox::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    for (int i = 0; i < 6; ++i) {
        // Works on local copies, because `time` need not be the prepared frame and the faces'
        // current values must not change here.
        bool show = mFaces[i].mShow;
        std::string name = mFaces[i].mLayerName;
        LoadParamValueForFrame(mParamRefs[5 * i + 3], time.frame(), &show);
        LoadParamValueForFrame(mParamRefs[5 * i + 4], time.frame(), &name);
        if (show) {
            LayerPicture::forwardSourceTime(*this, getLayerFromParam(name, time), time, times);
        }
    }
}

// Each row lists a face's number, its corners in the closed cube, and the edge it turns on. A fold
// of 0 leaves the face in place and 1 turns it by 90 degrees; the sign makes opposite walls turn
// in opposite directions. Rows are not in face order, so `layout.face` must be used to reach
// mFaces.
void SimpleBox::generateBox() {
    const float h = static_cast<float>(mEdge) * 0.5f;
    struct FaceLayout {
        int face;
        Vec3 corners[4];
        Vec3 point;
        int axis;
        float sign; // of the fold angle; 0 for the fixed base
    };
    const FaceLayout layouts[6] = {
        {4, {{-h, h, -h}, {-h, h, h}, {-h, -h, h}, {-h, -h, -h}}, {-h, -h, 0}, 2, 1.0f},
        {5, {{h, h, -h}, {h, h, h}, {h, -h, h}, {h, -h, -h}}, {h, -h, 0}, 2, -1.0f},
        {0, {{-h, h, h}, {h, h, h}, {h, -h, h}, {-h, -h, h}}, {0, -h, h}, 0, 1.0f},
        {1, {{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}}, {0, -h, -h}, 0, -1.0f},
        {2, {{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}}, {0, h, -h}, 0, -1.0f},
        {3, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {0, 0, 0}, 0, 0.0f},
    };
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // Row 3 holds face 1, the wall the lid (face 2) hangs on. This repeats that wall's own turn.
    const Mat4 lidCarrier = ShapeView::hinge(layouts[3].point, 0, -mFaces[1].mFold * 90.0f);
    // Four vertices per face, none shared: neighbouring faces need different texture coordinates
    // at a common corner and move apart when folded.
    mVertices.assign(24, PointData{0, 0, 0, 0, 0});
    mIndices.clear();
    mIndices.reserve(36);
    mTriangleFaces.clear();
    for (int f = 0; f < 6; ++f) {
        const FaceLayout& layout = layouts[f];
        Mat4 hinge = layout.sign != 0.0f
                         ? ShapeView::hinge(layout.point, layout.axis, layout.sign * mFaces[layout.face].mFold * 90.0f)
                         : Mat4();
        if (layout.face == 2) {
            // The lid first turns on its own edge, then moves with the wall. In the reverse order
            // its hinge would no longer lie on the wall's edge.
            hinge = lidCarrier * hinge;
        }
        for (int c = 0; c < 4; ++c) {
            const Vec3 p = hinge.mult(layout.corners[c]);
            mVertices[static_cast<size_t>(4 * f + c)] = PointData{p.x, p.y, p.z, uvs[c][0], uvs[c][1]};
        }
        const uint32_t b = static_cast<uint32_t>(4 * f);
        // Two triangles per face along one diagonal. Row 2 starts at vertex 8 and gives 8, 9, 10
        // and 10, 11, 8.
        mIndices.insert(mIndices.end(), {b, b + 1, b + 2, b + 2, b + 3, b});
        mTriangleFaces.push_back(layout.face);
        mTriangleFaces.push_back(layout.face);
    }
    ++mMeshBuilds;
}

// Orders triangles from far to near, so that translucent faces blend over what lies behind them.
// Needs mMvp for the current frame.
void SimpleBox::sortTriangles() {
    std::vector<Face> faces;
    for (size_t t = 0; t * 3 + 2 < mIndices.size(); ++t) {
        Face face{mTriangleFaces[t], 0.0f, {mIndices[3 * t], mIndices[3 * t + 1], mIndices[3 * t + 2]}};
        Vec3 centroid;
        for (uint32_t index : face.mIndices) {
            const PointData& p = mVertices[index];
            centroid = centroid + Vec3(p.x, p.y, p.z) * (1.0f / 3.0f);
        }
        // Depth is the clip-space z of the triangle's centre, before the perspective divide. One
        // value stands for the whole triangle.
        face.mDepth = mMvp.mult(Vec4(centroid.x, centroid.y, centroid.z, 1.0f)).z;
        faces.push_back(face);
    }
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.mDepth > b.mDepth; });
    mIndices.clear();
    mTriangleFaces.clear();
    for (const Face& face : faces) {
        mIndices.insert(mIndices.end(), face.mIndices, face.mIndices + 3);
        mTriangleFaces.push_back(face.mFace);
    }
}

void SimpleBox::buildGeometry() {
    if (mVertices.empty()) {
        generateBox();
    }
    // Runs at every draw, even with an unchanged mesh, because the order depends on the matrix.
    // That is why the index data is uploaded each time too.
    sortTriangles();
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertices.size() * sizeof(PointData)),
                     mVertices.data(), GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer.get());
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mIndices.size() * sizeof(uint32_t)),
                     mIndices.data(), GL_STATIC_DRAW);
}

// Takes the size from the current destination, not from the arguments. Without a destination
// nothing is attached.
void SimpleBox::attachDepth(int width, int height) {
    GLFrameBufferManager* buffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    GLRenderDestination* destination = buffers != nullptr ? buffers->currentDestination() : nullptr;
    if (destination == nullptr) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    // The depth buffer follows the output's size.
    const Vec2i size(destination->width(), destination->height());
    if (mDepthBuffer && size != mDepthSize) {
        mDepthBuffer.reset();
    }
    if (!mDepthBuffer) {
        // The previous renderbuffer binding is put back after the storage is allocated, so other
        // code's binding survives.
        GLint bound = 0;
        gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
        mDepthBuffer = OwnedRenderBuffer::generate();
        gl->glBindRenderbuffer(GL_RENDERBUFFER, mDepthBuffer.get());
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
        mDepthSize = size;
    }
    (void)width;
    (void)height;
    destination->setAttachment(GL_DEPTH_ATTACHMENT, static_cast<int>(mDepthBuffer.get()), false);
}

void SimpleBox::drawSelf(GLTexture input, const TimeUnit& time) {
    if (input.id == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    const Vec2i view = ShapeView::viewportSize(*this);
    attachDepth(view.x, view.y);
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    if (!mIndexBuffer) {
        mIndexBuffer = OwnedBuffer::generate();
    }
    // Used for the faces of an independent effect, and passed on as the substitute when fetching a
    // layer's picture.
    const GLTexture transparent = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    for (FaceParam& face : mFaces) {
        if (face.mShow && !face.mLayerName.empty()) {
            face.mTexture = isIndependent() ? transparent
                                            : LayerPicture::texture(*this, getLayerFromParam(face.mLayerName, time),
                                                                    input, time, transparent);
        }
    }
    mModel = ShapeView::model(mPosition, mRotation, mScale);
    // Must come before buildGeometry, which sorts by this matrix.
    mMvp = ShapeView::modelViewProjection(parentLayer(), *mCamera, view.x, view.y, mModel);
    buildGeometry();

    gl->glEnable(GL_DEPTH_TEST);
    // The depth buffer is kept between draws, so the previous contents would otherwise hide faces.
    gl->glClear(GL_DEPTH_BUFFER_BIT);
    gl->glEnable(GL_BLEND);
    // Colour is weighted by source alpha, but alpha itself is not: a 0.5 face over an empty target
    // gives alpha 0.5, where a single blend function would give 0.25.
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // An open box shows the inner sides of its faces, so both sides must be drawn.
    gl->glDisable(GL_CULL_FACE);
    mShader->useProgram();
    // A vertex is 20 bytes: three position floats, then two texture coordinates from byte 12. The
    // pointers are offsets into the vertex buffer buildGeometry left bound.
    mShader->setAttribute3fv(0, reinterpret_cast<const float*>(0), 20);
    mShader->setAttribute2fv(1, reinterpret_cast<const float*>(12), 20);
    mShader->setUniform2f("uvScale", mUvScale);
    mShader->setUniform2f("uvOffset", mUvOffset);
    mShader->setUniformMatrix4f("mvp", mMvp, 1);
    for (size_t t = 0; t < mTriangleFaces.size(); ++t) {
        const FaceParam& face = mFaces[mTriangleFaces[t]];
        if (!face.mShow || face.mLayerName.empty() || face.mTexture.id == 0) {
            continue;
        }
        mShader->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(face.mTexture.id), 0);
        mShader->setUniform1f("flip", face.mTexture.flipped ? -1.0f : 1.0f);
        // One call per triangle, since sorting can put triangles of different faces, and so
        // different textures, next to each other. Triangle 5 starts at byte 5 * 3 * 4 = 60 of the
        // index buffer.
        gl->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(t * 3 * sizeof(uint32_t)));
    }
    mShader->disableVertexAttributeArray(0);
    mShader->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    GLFrameBufferManager* buffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    if (GLRenderDestination* destination = buffers != nullptr ? buffers->currentDestination() : nullptr) {
        // Detached again so that later drawing into this destination does not carry the box's
        // depth buffer.
        destination->removeAttachment(GL_DEPTH_ATTACHMENT);
    }
}

} // namespace Core
} // namespace Orvane
