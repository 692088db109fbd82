/*
 * Draws the layer's image into a free quad, one set of four corners per frame, with perspective in
 * the sampling. willExtendLayerSize picks the corners, has computeVertex turn them into points and
 * projective texture coordinates in mPinData, and fits the layer's size record to the quad's
 * bounding box. drawSelf reads that record for its view size and offset, then draws the quad and
 * its edge ring as one triangle strip. The vertex data is kept between draws and rebuilt when
 * mDirty is set, so a frame must be prepared before it is drawn.
 */
#include "effects/CornerPinEffect.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/JsonRead.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "gpu/PolygonEdgeBuilder.h"

namespace Orvane {
namespace Core {

// Positions arrive in layer pixels with y down and leave centred on the view with y up. The flip
// adds inCoords.z instead of 1 because the coordinate is divided by z later: (z - y) / z equals 1
// - y / z.
const char* const CornerPinEffect::kVertexSource =
    "attribute vec2 position;\n"
    "attribute vec4 inCoords;\n"
    "uniform highp vec2 offset;\n"
    "uniform highp vec2 viewPort;\n"
    "uniform mat4 projection;\n"
    "uniform lowp float flip;\n"
    "varying highp vec4 textureCoords;\n"
    "void main() {\n"
    "    vec2 vertex = vec2(position.x - viewPort.x * 0.5 + offset.x, viewPort.y * 0.5 - position.y + offset.y);\n"
    "    gl_Position = projection * vec4(vertex, 0.0, 1.0);\n"
    "    textureCoords = vec4(inCoords.x, inCoords.y * sign(flip) + step(flip, 0.0) * inCoords.z, inCoords.z,\n"
    "                         inCoords.w);\n"
    "}\n";

namespace {

// The projective lookup divides x and y by z per pixel, which gives the perspective. The weight in
// w scales colour and alpha together; it is 1 at the corners of the body.
const char* const kCornerPinFragmentSource =
    "uniform sampler2D texture;\n"
    "varying highp vec4 textureCoords;\n"
    "void main() {\n"
    "    gl_FragColor = texture2DProj(texture, textureCoords.xyz) * textureCoords.w;\n"
    "}\n";

GLShader* makeCornerPinProgram() {
    GLShader* program = new GLShader(CornerPinEffect::kVertexSource, kCornerPinFragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

// One frame of corners in the stored order (lower-left, lower-right,
// upper-right, upper-left) from [ulx, uly, urx, ury, llx, lly, lrx, lry].
bool readCorners(const rapidjson::Value& array, std::vector<Vec2>& corners) {
    float v[8];
    if (!WarpEffectSupport::readNumbers(array, 8, v)) {
        return false;
    }
    corners = {Vec2(v[4], v[5]), Vec2(v[6], v[7]), Vec2(v[2], v[3]), Vec2(v[0], v[1])};
    return true;
}

void appendCornerPinVertex(std::vector<float>& out, const Vec2& p, const Vec3& t, float weight) {
    out.insert(out.end(), {p.x, p.y, t.x, t.y, t.z, weight});
}

} // namespace

CornerPinEffect::CornerPinData::CornerPinData(const Vec2& bl, const Vec2& br, const Vec2& tr, const Vec2& tl)
    : mPoints{bl, br, tr, tl},
      mCoords{Vec3(0.0f, 0.0f, 1.0f), Vec3(1.0f, 0.0f, 1.0f), Vec3(1.0f, 1.0f, 1.0f), Vec3(0.0f, 1.0f, 1.0f)} {
    updateQuad();
}

CornerPinEffect::CornerPinData::CornerPinData(const Vec2& bl, const Vec3& tbl, const Vec2& br, const Vec3& tbr,
                                              const Vec2& tr, const Vec3& ttr, const Vec2& tl, const Vec3& ttl)
    : mPoints{bl, br, tr, tl}, mCoords{tbl, tbr, ttr, ttl} {
    updateQuad();
}

void CornerPinEffect::CornerPinData::updateQuad() {
    // The coordinates are both input and output here. This works because UpdateQuadPack takes its
    // inputs by value, so writing one corner cannot disturb the next.
    UpdateQuadPack(mPoints[3], mPoints[2], mPoints[1], mPoints[0], mCoords[3], mCoords[2], mCoords[1],
                   mCoords[0], mCoords[3], mCoords[2], mCoords[1], mCoords[0]);
}

void CornerPinEffect::UpdateQuadPack(Vec2 tl, Vec2 tr, Vec2 br, Vec2 bl, Vec3 ttl, Vec3 ttr, Vec3 tbr, Vec3 tbl,
                                     Vec3& otl, Vec3& otr, Vec3& obr, Vec3& obl) {
    const Vec2 a = br - tl;
    const Vec2 b = bl - tr;
    const Vec2 c = tl - tr;
    const float d = a.x * b.y - a.y * b.x;
    // The diagonals are parallel or one has no length, so they have no single crossing. The output
    // coordinates keep what they held, which for updateQuad means the unscaled ones.
    if (d == 0.0f) {
        return;
    }
    // Where the diagonals cross: u along tr -> bl, v along tl -> br.
    const float u = (a.x * c.y - a.y * c.x) / d;
    const float v = (b.x * c.y - b.y * c.x) / d;
    // A crossing outside either diagonal means the quad is not convex, and the factors below would
    // be negative or infinite. The negated test also catches NaN.
    if (!(u > 0.0f && u < 1.0f && v > 0.0f && v < 1.0f)) {
        return;
    }
    // Each corner's factor is the whole diagonal divided by the part beyond the crossing. A
    // rectangle has u and v of 0.5 and gets 2 everywhere, which cancels in the division. For a top
    // edge from (1,0) to (3,0) and a bottom edge from (0,3) to (4,3), u and v are 1/3, so the top
    // corners get 1.5 and the bottom ones 3.
    const float q[4] = {1.0f / (1.0f - v), 1.0f / (1.0f - u), 1.0f / v, 1.0f / u};
    otl = Vec3(ttl.x * q[0], ttl.y * q[0], q[0]);
    otr = Vec3(ttr.x * q[1], ttr.y * q[1], q[1]);
    obr = Vec3(tbr.x * q[2], tbr.y * q[2], q[2]);
    obl = Vec3(tbl.x * q[3], tbl.y * q[3], q[3]);
}

CornerPinEffect::CornerPinEffect(RenderLayer* layer)
    : RenderEffect(layer), mDirty(true), mProgram(makeCornerPinProgram()), mCurrent(nullptr),
      mTooLargeLogged(false) {}

// mCurrent starts null because the other effect's pointer refers to an entry of its own list, not
// of this copy.
CornerPinEffect::CornerPinEffect(const CornerPinEffect& other)
    : RenderEffect(other), mDirty(true), mProgram(makeCornerPinProgram()), mCurrent(nullptr),
      mFrames(other.mFrames), mTooLargeLogged(false) {}

CornerPinEffect::~CornerPinEffect() = default;

std::string CornerPinEffect::matchName() const {
    return "JW_Corner_Pin";
}

bool CornerPinEffect::hasAnimation() const {
    return mFrames.size() > 1;
}

void CornerPinEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (!object.IsObject()) {
        return;
    }
    auto data = object.FindMember("data");
    if (data == object.MemberEnd()) {
        return;
    }
    std::vector<Vec2> corners;
    // An array in place is a single frame; several frames come from a data file named by a string.
    if (data->value.IsArray()) {
        if (readCorners(data->value, corners)) {
            mFrames.push_back(corners);
        }
        return;
    }
    if (!data->value.IsString()) {
        return;
    }
    rapidjson::Document document;
    const std::string name(data->value.GetString(), data->value.GetStringLength());
    // The first entry decides for the whole file: if it is not a valid set of corners, no frame is
    // added, even when later entries are valid.
    if (!EffectDataFile::read(config, name, document) || !document.IsArray() || document.Empty() ||
        !readCorners(document[0], corners)) {
        return;
    }
    for (const rapidjson::Value& element : document.GetArray()) {
        // Entries of another length are skipped rather than read short.
        if (readCorners(element, corners)) {
            mFrames.push_back(corners);
        }
    }
}

void CornerPinEffect::prepareForFrame(const TimeUnit& time) {
    // Called for its side effects, the choice of mCurrent and the filling of mPinData that
    // drawSelf depends on; the result is not needed here.
    if (RenderLayer* layer = parentLayer()) {
        willExtendLayerSize(layer->layerSizeExtendData(), time.frame());
    }
    RenderEffect::prepareForFrame(time);
}

void CornerPinEffect::unprepare() {
    RenderPass::unprepare();
    mPinData.reset();
    // With no current entry, the next pick counts as a change and sets mDirty. The program is
    // kept.
    mCurrent = nullptr;
    mVertexBuffer.reset();
}

void CornerPinEffect::computeVertex(const LayerSizeExtendData& record) {
    if (mCurrent == nullptr) {
        return;
    }
    const float w = static_cast<float>(record.mLastSize.x);
    const float h = static_cast<float>(record.mLastSize.y);
    const float sw = static_cast<float>(record.mSourceSize.x);
    const float sh = static_cast<float>(record.mSourceSize.y);
    const float ox = record.mOffset.x;
    const float oy = record.mOffset.y;
    // The pin takes the source's rectangle inside the incoming image.
    const std::vector<Vec2>& c = *mCurrent;
    // Texture v runs upwards while the offset is measured from the top, hence the 1 - terms. A 100
    // by 50 source at offset (20,10) in a 200 by 100 image spans u from 0.1 to 0.6 and v from 0.4
    // to 0.9. The constructor then applies the perspective factors.
    const CornerPinData data(c[0], Vec3(ox / w, 1.0f - (oy + sh) / h, 1.0f), c[1],
                             Vec3((ox + sw) / w, 1.0f - (oy + sh) / h, 1.0f), c[2],
                             Vec3((ox + sw) / w, 1.0f - oy / h, 1.0f), c[3], Vec3(ox / w, 1.0f - oy / h, 1.0f));
    if (mPinData) {
        *mPinData = data;
    } else {
        mPinData = std::make_unique<CornerPinData>(data);
    }
}

bool CornerPinEffect::willExtendLayerSize(LayerSizeExtendData& record, long long frame) {
    if (mFrames.empty()) {
        return false;
    }
    const size_t index = frame < 0 ? 0 : frameListIndex(frame, mFrames.size());
    // Entries are compared by address, so mCurrent is valid only while mFrames does not grow;
    // loading belongs before the first prepared frame.
    if (mCurrent != &mFrames[index]) {
        mCurrent = &mFrames[index];
        mDirty = true;
    }
    // Recomputed even for an unchanged entry, since the sizes and the offset in the record also
    // enter the coordinates.
    computeVertex(record);
    // mPinData is already filled at this point, so a layer that keeps its size can still be drawn
    // pinned.
    if (!mPinData || WarpEffectSupport::keepsLayerSize(parentLayer())) {
        return false;
    }
    const Vec2 corners[4] = {mPinData->tl(), mPinData->tr(), mPinData->br(), mPinData->bl()};
    float minX = corners[0].x;
    float minY = corners[0].y;
    float maxX = corners[0].x;
    float maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The box matches the incoming image exactly, so the record is left alone.
    if (minX == 0.0f && minY == 0.0f && maxX == static_cast<float>(record.mLastSize.x) &&
        maxY == static_cast<float>(record.mLastSize.y)) {
        return false;
    }
    // Corners are absolute layer coordinates: the offset is replaced.
    record.mStepOffset = Vec2(-minX - record.mOffset.x, -minY - record.mOffset.y);
    // Corners spanning x from -10 to 110 and y from 5 to 95 give offset (10,-5) and size 120 by
    // 90. The step offset is the difference from the old offset, here (-10,-15) if that was
    // (20,10), so it has to be computed before this line overwrites it.
    record.mOffset = Vec2(-minX, -minY);
    record.mSize = Vec2i(Json::saturatedInteger<int>(std::fabs(maxX - minX)),
                         Json::saturatedInteger<int>(std::fabs(maxY - minY)));
    return true;
}

void CornerPinEffect::rebuildVertexData() {
    // The points go through the same scaling as the view size and the offset in drawSelf, so all
    // of them stay in one unit. Points and coordinates must keep the same corner order, because
    // the builder receives them as parallel lists.
    std::vector<Vec2> outline = {WarpEffectSupport::scaled(*this, mPinData->tl()),
                                 WarpEffectSupport::scaled(*this, mPinData->tr()),
                                 WarpEffectSupport::scaled(*this, mPinData->br()),
                                 WarpEffectSupport::scaled(*this, mPinData->bl())};
    std::vector<Vec3> coords = {mPinData->ttl(), mPinData->ttr(), mPinData->tbr(), mPinData->tbl()};
    PolygonEdgeBuilder edges;
    edges.setEdgeWidth(WarpEffectSupport::edgeWidth(parentLayer(), true));
    edges.setVertexBuffer(&outline);
    edges.setTextureCoordsBuffer3(&coords);
    edges.build();
    // Without a ring (a layer scaled to nothing) the body is the outline.
    const std::vector<Vec2>& body = edges.innerVertices().size() == 4 ? edges.innerVertices() : outline;

    mVertexData.clear();
    // The order upper right, lower right, upper left, lower left makes two triangles that share a
    // diagonal and cover the body.
    appendCornerPinVertex(mVertexData, body[1], coords[1], 1.0f);
    appendCornerPinVertex(mVertexData, body[2], coords[2], 1.0f);
    appendCornerPinVertex(mVertexData, body[0], coords[0], 1.0f);
    appendCornerPinVertex(mVertexData, body[3], coords[3], 1.0f);
    // The ring continues the same strip, so its data must use the same six floats per vertex as
    // the body.
    mVertexData.insert(mVertexData.end(), edges.result().begin(), edges.result().end());
}

void CornerPinEffect::drawSelf(GLTexture input, const TimeUnit&) {
    RenderLayer* layer = parentLayer();
    if (input.id == 0 || mFrames.empty() || layer == nullptr || !mPinData) {
        return;
    }
    const LayerSizeExtendData& record = layer->layerSizeExtendData();
    const Vec2i view = WarpEffectSupport::scaled(*this, record.mSize);
    if (!WarpEffectSupport::fitsTexture(view.x, view.y, "JW_Corner_Pin", mTooLargeLogged)) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
        // A new buffer holds no data, so the upload below must run even if the corners have not
        // changed.
        mDirty = true;
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    if (mDirty) {
        rebuildVertexData();
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertexData.size() * sizeof(float)),
                         mVertexData.data(), GL_DYNAMIC_DRAW);
        mDirty = false;
    }
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glDisable(GL_BLEND);
    mProgram->useProgram();

    const Vec2 offset = WarpEffectSupport::scaled(*this, record.mOffset);
    // The projection depends only on the view size, so it is kept until that changes.
    if (view != mProjectionSize) {
        mProjection = WarpEffectSupport::centredProjection(view.x, view.y);
        mProjectionSize = view;
    }
    // The y offset is negated because the vertex stage adds it after turning y upwards.
    mProgram->setUniform2f("offset", offset.x, -offset.y);
    mProgram->setUniform2f("viewPort", static_cast<float>(view.x), static_cast<float>(view.y));
    mProgram->setUniform1f("flip", input.flipped ? -1.0f : 1.0f);
    mProgram->setUniformMatrix4f("projection", mProjection, 1);
    mProgram->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    // While the buffer is bound, these pointers are byte offsets into it: a vertex takes 24 bytes,
    // two floats of position and then, from byte 8, four of coordinates and weight.
    mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 24);
    mProgram->setAttribute4fv(1, reinterpret_cast<const float*>(8), 24);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(mVertexData.size() / 6));
    mProgram->disableVertexAttributeArray(0);
    mProgram->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace Core
} // namespace Orvane
