/*
 * Tessellates a patch bounded by four Bezier curves into textured triangles and draws the layer's
 * image through it. Loading fills mFrames; prepareForFrame then goes through willExtendLayerSize,
 * which points mCurrent at the frame's patch, has updateBuffer compute grid, box, cells and
 * outline, and reports the box as the layer's new size and offset. drawSelf works from that same
 * record and those buffers, so a frame has to be prepared before it is drawn. Because mCurrent
 * points into mFrames, the list must not grow once a patch is selected.
 */
#include "effects/BezierWarpEffect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "effects/CornerPinEffect.h"
#include "effects/EffectDataFile.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/JsonRead.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "gpu/PolygonEdgeBuilder.h"

namespace Orvane {
namespace Core {

namespace {

// Only alpha takes the edge weight.
const char* const kFragmentSource = "uniform sampler2D texture;\n"
                                    "varying highp vec4 textureCoords;\n"
                                    "void main() {\n"
                                    "    vec4 c = texture2DProj(texture, textureCoords.xyz);\n"
                                    "    gl_FragColor = vec4(c.rgb, c.a * textureCoords.w);\n"
                                    "}\n";

// The bindings fix the attribute slots that drawSelf feeds: 0 for the position, 1 for the four
// texture values. The varying textureCoords must keep one type in both sources, or the program
// does not link.
GLShader* makeProgram() {
    GLShader* program = new GLShader(CornerPinEffect::kVertexSource, kFragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

Vec2 curvePoint(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float t) {
    return Vec2(bezierPoint(a.x, b.x, c.x, d.x, t), bezierPoint(a.y, b.y, c.y, d.y, t));
}

// Six floats make a vertex: position, three projective texture values and the edge weight. The
// weight is 1 here so that cells keep the image's full alpha.
void appendVertex(std::vector<float>& out, const Vec2& p, const Vec3& t) {
    out.insert(out.end(), {p.x, p.y, t.x, t.y, t.z, 1.0f});
}

} // namespace

// Turns the control values into polynomial coefficients and evaluates them by Horner's rule. For
// 0, 4, 4, 0 at t = 0.5: cx = 12, bx = -12, ax = 0, so the result is (-12 * 0.5 + 12) * 0.5 = 3.
// At t = 0 it is exactly a.
float bezierPoint(float a, float b, float c, float d, float t) {
    const float cx = 3.0f * (b - a);
    const float bx = 3.0f * (c - b) - cx;
    const float ax = d - a - cx - bx;
    return ((ax * t + bx) * t + cx) * t + a;
}

BezierWarpEffect::BezierWarpData::BezierWarpData(const rapidjson::Value& array) {
    float v[24];
    if (!WarpEffectSupport::readNumbers(array, 24, v)) {
        return;
    }
    // Array order: tl, c0, c1, tr, c2, c3, br, c4, c5, bl, c6, c7.
    for (int side = 0; side < 4; ++side) {
        // Each side owns six floats: its starting corner, then two controls. Side 1 starts at v[6]
        // and yields the top-right corner with controls 2 and 3.
        const float* s = v + 6 * side;
        mCorners[side] = Vec2(s[0], s[1]);
        mControls[2 * side] = Vec2(s[2], s[3]);
        mControls[2 * side + 1] = Vec2(s[4], s[5]);
    }
    mValid = true;
}

// 20 cells need 21 grid points each way. The outline has 80 slots, one for each grid point on the
// border; no corner is stored twice. updateBuffer writes by index, so these sizes must match its
// loops.
BezierWarpEffect::BezierWarpEffect(RenderLayer* layer)
    : RenderEffect(layer), mDirty(true), mProgram(makeProgram()), mCurrent(nullptr),
      mGrid(kColumns + 1, std::vector<Vec2>(kRows + 1)), mOutline(2 * kColumns + 2 * kRows),
      mOutlineCoords(2 * kColumns + 2 * kRows), mTooLargeLogged(false) {}

// mCurrent is not taken over, since it would point into the other effect's frame list. The copy
// selects its own patch when its first frame is prepared.
BezierWarpEffect::BezierWarpEffect(const BezierWarpEffect& other)
    : RenderEffect(other), mDirty(true), mProgram(makeProgram()), mCurrent(nullptr), mFrames(other.mFrames),
      mGrid(kColumns + 1, std::vector<Vec2>(kRows + 1)), mOutline(2 * kColumns + 2 * kRows),
      mOutlineCoords(2 * kColumns + 2 * kRows), mTooLargeLogged(false) {}

BezierWarpEffect::~BezierWarpEffect() = default;

std::string BezierWarpEffect::matchName() const {
    return "JW_Bezier_Warp";
}

bool BezierWarpEffect::hasAnimation() const {
    return mFrames.size() > 1;
}

void BezierWarpEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (!object.IsObject()) {
        return;
    }
    auto data = object.FindMember("data");
    if (data == object.MemberEnd() || !data->value.IsObject()) {
        return;
    }
    auto corner = data->value.FindMember("corner");
    if (corner == data->value.MemberEnd()) {
        return;
    }
    if (corner->value.IsArray()) {
        BezierWarpData patch(corner->value);
        // A single inline patch that is malformed is dropped, leaving the effect without frames.
        // Malformed arrays in a data file are stored instead, because their position in the list
        // is what ties later patches to their frames.
        if (patch.isValid()) {
            mFrames.push_back(patch);
        }
        return;
    }
    if (!corner->value.IsString()) {
        return;
    }
    rapidjson::Document document;
    const std::string name(corner->value.GetString(), corner->value.GetStringLength());
    if (!EffectDataFile::read(config, name, document) || !document.IsArray()) {
        return;
    }
    // Entries of another length keep their frame but draw nothing.
    for (const rapidjson::Value& element : document.GetArray()) {
        if (element.IsArray()) {
            mFrames.emplace_back(element);
        }
    }
}

// The returned flag is not needed: the call is made to select the patch and to write the layer's
// record, both of which drawSelf depends on.
void BezierWarpEffect::prepareForFrame(const TimeUnit& time) {
    if (RenderLayer* layer = parentLayer()) {
        willExtendLayerSize(layer->layerSizeExtendData(), time.frame());
    }
    RenderEffect::prepareForFrame(time);
}

void BezierWarpEffect::updateBuffer() {
    if (mCurrent == nullptr || !mDirty) {
        return;
    }
    // The flag is cleared before the validity test, so a malformed patch is looked at once. It
    // leaves no cells, while grid and box still hold the previous patch; callers therefore test
    // isValid before using them.
    mDirty = false;
    mCellData.clear();
    if (!mCurrent->isValid()) {
        return;
    }
    const BezierWarpData& p = *mCurrent;
    const float n = static_cast<float>(kColumns);
    const float m = static_cast<float>(kRows);
    Vec2 minimum(FLT_MAX, FLT_MAX);
    Vec2 maximum(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i <= kColumns; ++i) {
        for (int j = 0; j <= kRows; ++j) {
            const float u = static_cast<float>(i) / n;
            const float v = static_cast<float>(j) / m;
            const float h = 1.0f - v;
            // Sides are stored clockwise, so the left one runs upwards from the bottom-left
            // corner. Taking control 7 before 6 walks it downwards, in step with the right side at
            // the same v.
            const Vec2 left = curvePoint(p.tl(), p.control(7), p.control(6), p.bl(), v);
            const Vec2 right = curvePoint(p.tr(), p.control(2), p.control(3), p.br(), v);
            // Row 0 takes the top side's controls, the last row the bottom's.
            const Vec2 k1 = (p.control(0) - p.control(5)) * h + p.control(5);
            // The bottom side is stored from right to left, so top control 1 pairs with bottom
            // control 4, and 0 with 5. At v = 0.25, h is 0.75 and k2 is three quarters of control
            // 1 plus one quarter of control 4.
            const Vec2 k2 = (p.control(1) - p.control(4)) * h + p.control(4);
            const Vec2 point = curvePoint(left, k1, k2, right, u);
            // The box is gathered from the unscaled points, since the layer's size is kept in
            // layer pixels, while the grid is stored in render pixels for drawing. It encloses the
            // sampled points, not the exact extremes of the curves.
            minimum = Vec2(std::min(minimum.x, point.x), std::min(minimum.y, point.y));
            maximum = Vec2(std::max(maximum.x, point.x), std::max(maximum.y, point.y));
            mGrid[i][j] = WarpEffectSupport::scaled(*this, point);
        }
    }
    mBounds = Rect(minimum, maximum - minimum);

    for (int k = 0; k < kColumns; ++k) {
        for (int l = 0; l < kRows; ++l) {
            const Vec2& p00 = mGrid[k][l];
            const Vec2& p10 = mGrid[k + 1][l];
            const Vec2& p11 = mGrid[k + 1][l + 1];
            const Vec2& p01 = mGrid[k][l + 1];
            const float u0 = static_cast<float>(k) / n;
            const float u1 = static_cast<float>(k + 1) / n;
            // Texture v falls as rows go down: row 0 spans 1.0 to 0.95, the last row 0.05 to 0.
            const float v0 = 1.0f - static_cast<float>(l) / m;
            const float v1 = 1.0f - static_cast<float>(l + 1) / m;
            Vec3 t00(u0, v0, 1.0f);
            Vec3 t10(u1, v0, 1.0f);
            Vec3 t11(u1, v1, 1.0f);
            Vec3 t01(u0, v1, 1.0f);
            // The third value is the divisor texture2DProj applies. It starts at 1, which divides
            // nothing; the coordinates stored below are the ones this call leaves in t00 to t01,
            // so it must come before the vertices and the outline.
            CornerPinEffect::UpdateQuadPack(p00, p10, p11, p01, t00, t10, t11, t01, t00, t10, t11, t01);
            // Two triangles share the diagonal from p00 to p11. 400 cells of six vertices with six
            // floats each give 14400 floats.
            appendVertex(mCellData, p00, t00);
            appendVertex(mCellData, p10, t10);
            appendVertex(mCellData, p11, t11);
            appendVertex(mCellData, p11, t11);
            appendVertex(mCellData, p01, t01);
            appendVertex(mCellData, p00, t00);

            // The outline, clockwise on screen from the top-left corner.
            if (l == 0) {
                mOutline[k] = p00;
                mOutlineCoords[k] = t00;
            }
            // The last column fills slots 20 to 39 down the right side, and its bottom cell puts
            // the bottom-right corner in slot 40.
            if (k == kColumns - 1) {
                mOutline[kColumns + l] = p10;
                mOutlineCoords[kColumns + l] = t10;
                if (l == kRows - 1) {
                    mOutline[kColumns + kRows] = p11;
                    mOutlineCoords[kColumns + kRows] = t11;
                }
            }
            // The bottom side runs leftwards: column 19 goes to slot 41 and column 1 to slot 59.
            // The bottom-left corner then takes slot 60.
            if (l == kRows - 1 && k >= 1) {
                mOutline[2 * kColumns + kRows - k] = p01;
                mOutlineCoords[2 * kColumns + kRows - k] = t01;
            }
            if (k == 0 && l == kRows - 1) {
                mOutline[2 * kColumns + kRows] = p01;
                mOutlineCoords[2 * kColumns + kRows] = t01;
            }
            // The left side runs upwards, row 19 in slot 61 and row 1 in slot 79. Row 0 has to be
            // left out: it would index slot 80, one past the end, and its corner is already in
            // slot 0.
            if (k == 0 && l >= 1) {
                mOutline[2 * kColumns + 2 * kRows - l] = p00;
                mOutlineCoords[2 * kColumns + 2 * kRows - l] = t00;
            }
        }
    }
}

bool BezierWarpEffect::willExtendLayerSize(LayerSizeExtendData& record, long long frame) {
    if (mFrames.empty()) {
        return false;
    }
    const BezierWarpData* selected = &mFrames[frameListIndex(frame, mFrames.size())];
    // Comparing addresses is enough to notice a new patch, and frames that share one list entry
    // keep their buffers.
    if (selected != mCurrent) {
        mCurrent = selected;
        mDirty = true;
    }
    updateBuffer();
    // Validity comes first because for a malformed patch mBounds still describes an earlier one.
    if (!mCurrent->isValid() || WarpEffectSupport::keepsLayerSize(parentLayer())) {
        return false;
    }
    // Corners past float bound no area (their extent is infinite or not a
    // number): the layer keeps its own.
    if (!std::isfinite(mBounds.x) || !std::isfinite(mBounds.y) || !std::isfinite(mBounds.z) ||
        !std::isfinite(mBounds.w)) {
        return false;
    }
    if (mBounds.x == 0.0f && mBounds.y == 0.0f && mBounds.z == static_cast<float>(record.mLastSize.x) &&
        mBounds.w == static_cast<float>(record.mLastSize.y)) {
        return false;
    }
    // The step is the change from the previous offset, so it must be computed before mOffset is
    // overwritten. With a box starting at x = -30 and an old offset of 10, the step is 20 and the
    // new offset 30.
    record.mStepOffset = Vec2(-mBounds.x - record.mOffset.x, -mBounds.y - record.mOffset.y);
    record.mOffset = Vec2(-mBounds.x, -mBounds.y);
    // A finite float can still exceed the range of int, where a plain cast would be undefined.
    record.mSize = Vec2i(Json::saturatedInteger<int>(mBounds.z), Json::saturatedInteger<int>(mBounds.w));
    return true;
}

void BezierWarpEffect::drawSelf(GLTexture input, const TimeUnit&) {
    RenderLayer* layer = parentLayer();
    if (input.id == 0 || mFrames.empty() || layer == nullptr) {
        return;
    }
    updateBuffer();
    if (mCurrent == nullptr || !mCurrent->isValid()) {
        return;
    }
    const LayerSizeExtendData& record = layer->layerSizeExtendData();
    const Vec2i view = WarpEffectSupport::scaled(*this, record.mSize);
    if (!WarpEffectSupport::fitsTexture(view.x, view.y, "JW_Bezier_Warp", mTooLargeLogged)) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    // The cells are uploaded on every draw, even when the patch is unchanged, because the border
    // further down replaces the contents of this same buffer.
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mCellData.size() * sizeof(float)),
                     mCellData.data(), GL_DYNAMIC_DRAW);

    PolygonEdgeBuilder edges;
    edges.setEdgeWidth(WarpEffectSupport::edgeWidth(layer, false));
    edges.setTextureCoordsBuffer3(&mOutlineCoords);
    edges.setVertexBuffer(&mOutline);
    edges.build();

    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // With blending off, the shader's output replaces the cleared pixels, so the border's reduced
    // alpha is stored as it is.
    gl->glDisable(GL_BLEND);
    mProgram->useProgram();
    const Vec2 offset = WarpEffectSupport::scaled(*this, record.mOffset);
    if (view != mProjectionSize) {
        mProjection = WarpEffectSupport::centredProjection(view.x, view.y);
        mProjectionSize = view;
    }
    mProgram->setUniform2f("offset", offset.x, -offset.y);
    mProgram->setUniform2f("viewPort", static_cast<float>(view.x), static_cast<float>(view.y));
    mProgram->setUniform1f("flip", input.flipped ? -1.0f : 1.0f);
    mProgram->setUniformMatrix4f("projection", mProjection, 1);
    mProgram->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    // With a buffer bound, the pointers are byte offsets: position at 0, texture values at 8, and
    // 24 bytes from one vertex to the next. The layout must match appendVertex.
    mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 24);
    mProgram->setAttribute4fv(1, reinterpret_cast<const float*>(8), 24);
    gl->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mCellData.size() / 6));
    mProgram->disableVertexAttributeArray(0);
    mProgram->disableVertexAttributeArray(1);

    // The border uses the same six-float layout but forms a triangle strip. It is drawn after the
    // cells, so it wins where the two overlap.
    const std::vector<float>& ring = edges.result();
    if (!ring.empty()) {
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ring.size() * sizeof(float)), ring.data(),
                         GL_DYNAMIC_DRAW);
        mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 24);
        mProgram->setAttribute4fv(1, reinterpret_cast<const float*>(8), 24);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(ring.size() / 6));
        mProgram->disableVertexAttributeArray(0);
        mProgram->disableVertexAttributeArray(1);
    }
    mProgram->unuseProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glActiveTexture(GL_TEXTURE0);
}

} // namespace Core
} // namespace Orvane
