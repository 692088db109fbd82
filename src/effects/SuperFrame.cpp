/*
 * Draws up to two pictures over the layer's area: a frame cut into nine slices and a content
 * picture placed in the frame's opening. Settings come from a plain array or from per-frame lists,
 * and prepareForFrame copies the current frame's values into mCurrent, which the geometry
 * functions read. drawSelf fetches both pictures, turns each into a triangle strip in unscaled
 * area pixels with y down, and draws the two in the order mCurrent asks for. drawPicture scales
 * the strip to render pixels just before upload, so the geometry code never deals with the
 * resolution ratio. The mBusy flag is shared by drawSelf and generateSourceTime to stop mutual
 * recursion.
 */
#include "effects/SuperFrame.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectDataFile.h"
#include "effects/LayerPicture.h"
#include "foundation/JsonRead.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Positions arrive in render pixels from the top-left corner, y down, and are moved to a centred
// origin with y up before the projection. A flip of 1 leaves v alone; a flip of -1 gives -v + 1,
// turning the picture upside down.
const char* const kSuperFrameVertexSource =
    "attribute vec3 position;\n"
    "attribute vec3 input_uv;\n"
    "uniform highp vec2 viewPort;\n"
    "uniform highp float flip;\n"
    "uniform highp mat4 uxform;\n"
    "varying highp vec2 uv;\n"
    "void main() {\n"
    "    highp vec2 vertex = vec2(position.x - viewPort.x * 0.5, viewPort.y * 0.5 - position.y);\n"
    "    uv = vec2(input_uv.x, input_uv.y * sign(flip) + step(flip, 0.0));\n"
    "    gl_Position = uxform * vec4(vertex, 0.0, 1.0);\n"
    "}\n";

// Multiplies colour by alpha on output, because drawSelf blends with GL_ONE and
// GL_ONE_MINUS_SRC_ALPHA, which expects premultiplied colour.
const char* const kSuperFrameFragmentSource = "varying highp vec2 uv;\n"
                                              "uniform sampler2D tex;\n"
                                              "void main() {\n"
                                              "    highp vec4 c = texture2D(tex, uv);\n"
                                              "    gl_FragColor = vec4(c.rgb, 1.0) * c.a;\n"
                                              "}\n";

// Position in area pixels and texture coordinate of one corner. Throughout this code v is 1 at the
// top of a picture and 0 at its bottom.
struct Corner {
    float x, y, u, v;
};

// Appends a quad as a strip piece (top-left, bottom-left, top-right,
// bottom-right), joined to the strip so far by two repeated vertices.
void appendQuad(std::vector<float>& strip, const Corner& tl, const Corner& tr, const Corner& bl, const Corner& br) {
    // Six floats per vertex, matching the stride of 24 bytes and the texture offset of 12 bytes
    // set in drawPicture.
    auto put = [&strip](const Corner& c) {
        strip.insert(strip.end(), {c.x, c.y, 1.0f, c.u, c.v, 1.0f});
    };
    // Repeating the last vertex and the first new one makes triangles of no area, so nothing shows
    // between two separate quads. The first quad adds 4 vertices and each later one 6.
    if (!strip.empty()) {
        // Copied out first: inserting a vector's own range into itself is not allowed, since
        // growth may move the storage.
        const std::vector<float> last(strip.end() - 6, strip.end());
        strip.insert(strip.end(), last.begin(), last.end());
        put(tl);
    }
    put(tl);
    put(bl);
    put(tr);
    put(br);
}

// (u0, v0) belongs to the top-left corner and (u1, v1) to the bottom-right one, so v0 is normally
// the larger v.
void appendRect(std::vector<float>& strip, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                float v1) {
    appendQuad(strip, {x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1});
}

// A margin and an inset together; any 32-bit pair adds without overflow.
float edge(int32_t margin, int32_t inset) {
    // Widened before the addition, since a saturated margin of 2147483647 plus an inset of 1 would
    // overflow in 32 bits.
    return static_cast<float>(static_cast<int64_t>(margin) + inset);
}

// A repeat count whose fraction is below 0.001 is whole.
float wholeWhenClose(float count) {
    // calculateVertexAndTextureCoords rounds the count up, so a rounding error such as 3.0004
    // would add a sliver of a fourth piece; here it becomes 3. A count just below, such as 2.9996,
    // is left alone because rounding up already gives 3.
    const float whole = std::trunc(count);
    return count - whole < 0.001f ? whole : count;
}

// The list of the member `name` when that is an object, read afresh: its
// start frame (any number, held to 32 bits) and its values, `read` deciding
// for each element.
template <typename T, typename Read>
void readList(const rapidjson::Value& root, const char* name, SuperFrame::FrameList<T>& list, Read read) {
    // A missing member, or one that is no object, leaves the list untouched, so a new effect keeps
    // the single default its constructor put there.
    const rapidjson::Value* object = Json::member(root, name);
    if (object == nullptr || !object->IsObject()) {
        return;
    }
    list = SuperFrame::FrameList<T>();
    list.parse(*object, BakedIndex::saturated, read);
}

// Every element is a value: one that is not a number counts as 0.
bool readIntOrZero(const rapidjson::Value& element, const int32_t*, int32_t& out) {
    out = 0;
    Json::saturatedInt(element, out);
    return true;
}

// [a, b, c, d] of integers, missing or non-number ones 0; other elements are
// skipped.
bool readIntQuad(const rapidjson::Value& element, const Vec4*, Vec4& out) {
    // Returning false tells the parser to skip the element, unlike readIntOrZero, which takes
    // every element.
    if (!element.IsArray()) {
        return false;
    }
    int32_t v[4] = {0, 0, 0, 0};
    for (rapidjson::SizeType i = 0; i < 4 && i < element.Size(); ++i) {
        Json::saturatedInt(element[i], v[i]);
    }
    // The quad travels as floats, which hold integers exactly only up to 2^24; setMargin and
    // setInset turn them back into 32-bit integers.
    out = Vec4(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
               static_cast<float>(v[3]));
    return true;
}

std::unique_ptr<GLShader> makeSuperFrameShader() {
    auto shader = std::make_unique<GLShader>(kSuperFrameVertexSource, kSuperFrameFragmentSource);
    // Slots 0 and 1 must agree with the setAttribute3fv and disableVertexAttributeArray calls in
    // drawPicture.
    shader->addAttributeBinding("position", 0);
    shader->addAttributeBinding("input_uv", 1);
    return shader;
}

} // namespace

// Each list starts with one default entry, but prepareForFrame looks at the lists only once a data
// file has set mAnimated. The scale entry of 1 differs from the 3 in StretchInfo, yet both mean
// stretching to calculateVertexAndTextureCoords.
SuperFrame::SuperFrame(RenderLayer* layer)
    : RenderEffect(layer), mAnimated(false), mShader(makeSuperFrameShader()), mVertexBuffer(), mBusy(false) {
    mFrameScaleList.append(1);
    mContentScaleList.append(1);
    mContentOrderList.append(1);
    mMarginList.append(Vec4());
    mInsetList.append(Vec4());
}

// GL objects are not shared: the copy makes its own shader, and its vertex buffer is generated at
// its first draw. The projection and its size are not copied either. mBusy starts false, so a copy
// made while the other effect is busy is not blocked.
SuperFrame::SuperFrame(const SuperFrame& other)
    : RenderEffect(other), mFrameLayerId(other.mFrameLayerId), mContentLayerId(other.mContentLayerId),
      mAnimated(other.mAnimated), mFrameScaleList(other.mFrameScaleList),
      mContentScaleList(other.mContentScaleList), mContentOrderList(other.mContentOrderList),
      mMarginList(other.mMarginList), mInsetList(other.mInsetList), mCurrent(other.mCurrent),
      mShader(makeSuperFrameShader()), mVertexBuffer(), mBusy(false) {}

// Defined here, where GLShader is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
SuperFrame::~SuperFrame() = default;

// x, y, z, w are top, bottom, left, right, the order that frameRect, contentVertices and the
// nine-slice code index by. Values outside 32 bits are held to the nearest limit.
void SuperFrame::setMargin(const Vec4& margin) {
    mCurrent.mMargin[0] = Json::saturatedInteger<int32_t>(margin.x);
    mCurrent.mMargin[1] = Json::saturatedInteger<int32_t>(margin.y);
    mCurrent.mMargin[2] = Json::saturatedInteger<int32_t>(margin.z);
    mCurrent.mMargin[3] = Json::saturatedInteger<int32_t>(margin.w);
}

// Same side order as setMargin. Insets add to the margins when the content is placed, but do not
// change where the frame picture is sliced.
void SuperFrame::setInset(const Vec4& inset) {
    mCurrent.mInset[0] = Json::saturatedInteger<int32_t>(inset.x);
    mCurrent.mInset[1] = Json::saturatedInteger<int32_t>(inset.y);
    mCurrent.mInset[2] = Json::saturatedInteger<int32_t>(inset.z);
    mCurrent.mInset[3] = Json::saturatedInteger<int32_t>(inset.w);
}

void SuperFrame::loadFromJson(const rapidjson::Value& object, Config* config) {
    // Cleared first, so that each early return below leaves the effect static with the values it
    // already had.
    mAnimated = false;
    const rapidjson::Value* data = Json::member(object, "data");
    if (data == nullptr) {
        return;
    }
    if (data->IsArray()) {
        const rapidjson::Value& a = *data;
        // The array counts as a whole or not at all: with fewer than 13 entries nothing is taken
        // from it. The order is frame scale mode, frame id, content id, four margins, content
        // scale mode, four insets, content order.
        if (a.Size() < 13) {
            return;
        }
        int32_t n[13] = {};
        for (rapidjson::SizeType i = 0; i < 13; ++i) {
            // Entries 1 and 2 are the layer ids and are read as strings below; their slots in n go
            // unused.
            Json::saturatedInt(a[i], n[i]);
        }
        mCurrent.mFrameScaleMode = n[0];
        Json::string(a[1], mFrameLayerId);
        Json::string(a[2], mContentLayerId);
        std::copy(n + 3, n + 7, mCurrent.mMargin);
        mCurrent.mContentScaleMode = n[7];
        std::copy(n + 8, n + 12, mCurrent.mInset);
        mCurrent.mContentOrder = n[12];
        return;
    }
    rapidjson::Document document;
    if (!EffectDataFile::readObject(*data, config, document)) {
        return;
    }
    // Set only after the data was read, so a failed read does not make prepareForFrame use the
    // lists.
    mAnimated = true;
    Json::stringMember(document, "frame_id", mFrameLayerId);
    Json::stringMember(document, "content_id", mContentLayerId);
    readList(document, "f_scale_t", mFrameScaleList, readIntOrZero);
    readList(document, "c_scale_t", mContentScaleList, readIntOrZero);
    readList(document, "c_order", mContentOrderList, readIntOrZero);
    readList(document, "margin", mMarginList, readIntQuad);
    readList(document, "c_inset", mInsetList, readIntQuad);
}

// Must run before drawSelf, which sees only mCurrent. The three modes are written straight into
// it, while margins and insets pass through a Vec4 and change only if the list yields a value for
// this frame; otherwise the previous ones stay.
void SuperFrame::prepareForFrame(const TimeUnit& time) {
    if (mAnimated) {
        const long long f = time.frame(false);
        mFrameScaleList.valueAt(f, mCurrent.mFrameScaleMode);
        mContentScaleList.valueAt(f, mCurrent.mContentScaleMode);
        mContentOrderList.valueAt(f, mCurrent.mContentOrder);
        Vec4 v;
        if (mMarginList.valueAt(f, v)) {
            setMargin(v);
        }
        if (mInsetList.valueAt(f, v)) {
            setInset(v);
        }
    }
    RenderEffect::prepareForFrame(time);
}

// One of the two layers is enough, as drawSelf skips a missing picture and still draws the other.
bool SuperFrame::isValid() {
    RenderLayer* own = parentLayer();
    RenderComp* comp = own != nullptr ? own->parentComp() : nullptr;
    if (comp == nullptr) {
        return false;
    }
    return (!mContentLayerId.empty() && comp->layer(mContentLayerId) != nullptr) ||
           (!mFrameLayerId.empty() && comp->layer(mFrameLayerId) != nullptr);
}

std::vector<RenderLayer*> SuperFrame::inputLayers() const {
    RenderLayer* own = parentLayer();
    RenderComp* comp = own != nullptr ? own->parentComp() : nullptr;
    std::vector<RenderLayer*> found;
    for (const std::string* id : {&mFrameLayerId, &mContentLayerId}) {
        RenderLayer* layer = comp != nullptr && !id->empty() ? comp->layer(*id) : nullptr;
        // A layer named by both ids is listed once. Comparing with the front is enough, because at
        // most one layer has been found before.
        if (layer != nullptr && (found.empty() || found.front() != layer)) {
            found.push_back(layer);
        }
    }
    return found;
}

void SuperFrame::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    RenderLayer* own = parentLayer();
    RenderComp* comp = own != nullptr ? own->parentComp() : nullptr;
    // A nested call arriving while mBusy is set adds no times and returns, which ends the loop
    // between frames that refer to each other.
    if (comp == nullptr || mBusy) {
        return;
    }
    // No return may be placed between here and the reset below: with mBusy left on, drawSelf would
    // draw nothing from then on.
    mBusy = true;
    for (const std::string* id : {&mFrameLayerId, &mContentLayerId}) {
        RenderLayer* layer = id->empty() ? nullptr : comp->layer(*id);
        // Layers hidden at this time are left out, so no source time is requested for them.
        if (layer != nullptr && layer->visibleAt(time) && (layer->layerType() & 1) != 0) {
            LayerPicture::forwardSourceTime(*this, layer, time, times);
        }
    }
    mBusy = false;
}

void SuperFrame::layerPicture(const std::string& id, GLTexture input, const TimeUnit& time, const Vec2& area,
                              GLTexture& texture, Vec2& size) {
    // The result is set to "no picture" first, so the early returns need no clean-up. The size of
    // (0, 0) is what makes drawSelf skip it, even if the transparent texture has a valid id.
    texture = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    size = Vec2();
    RenderLayer* own = parentLayer();
    RenderComp* comp = own != nullptr ? own->parentComp() : nullptr;
    RenderLayer* layer = comp != nullptr && !id.empty() ? comp->layer(id) : nullptr;
    if (layer == nullptr || isIndependent() || inputCut(layer)) {
        return;
    }
    // The effect's own layer is not prepared again from inside its own drawing; the incoming
    // picture stands in, taken to cover the whole area.
    if (LayerPicture::isOwnLayer(*this, layer)) {
        texture = input;
        size = area;
        return;
    }
    RenderAVLayer* source = LayerPicture::avLayer(layer);
    if (source == nullptr) {
        return;
    }
    // Preparing is limited to visible layers, but the texture is asked for either way, after the
    // preparation so that it belongs to this time.
    if (layer->visibleAt(time)) {
        source->prepareForFrame(time);
    }
    texture = source->getPureSourceTexture();
    size = Vec2(static_cast<float>(layer->width(false)), static_cast<float>(layer->height(false)));
}

// In fit mode the frame shrinks around the fitted content. For an area of 1000 x 800, margins of
// 50, no insets and content of 400 x 200, the opening is 900 x 700 and k is min(2.25, 3.5) = 2.25.
// The content becomes 900 x 450 and the frame (0, 125, 1000, 550). The other modes, and content
// without a size, use the whole area, which also avoids dividing by zero.
Rect SuperFrame::frameRect(const Vec2& size, const Vec2& contentSize) const {
    if (mCurrent.mContentScaleMode != 2 || contentSize.x <= 0.0f || contentSize.y <= 0.0f) {
        return Rect(0.0f, 0.0f, size.x, size.y);
    }
    const int32_t* m = mCurrent.mMargin;
    const int32_t* i = mCurrent.mInset;
    const float l = edge(m[2], i[2]);
    const float r = edge(m[3], i[3]);
    const float t = edge(m[0], i[0]);
    const float b = edge(m[1], i[1]);
    const float aw = size.x - l - r;
    const float ah = size.y - t - b;
    const float k = std::min(aw / contentSize.x, ah / contentSize.y);
    const float cw = contentSize.x * k;
    const float ch = contentSize.y * k;
    return Rect((aw - cw) / 2.0f, (ah - ch) / 2.0f, cw + l + r, ch + t + b);
}

// Places the content in the area left by margins and insets: mode 1 fills it and crops, 2 fits
// inside, 3 stretches. The content size must be above zero, which drawSelf checks before calling.
std::vector<float> SuperFrame::contentVertices(const Vec2& size, const Vec2& contentSize) const {
    const int32_t* m = mCurrent.mMargin;
    const int32_t* i = mCurrent.mInset;
    const float x = edge(m[2], i[2]);
    const float y = edge(m[0], i[0]);
    const float width = size.x - x - edge(m[3], i[3]);
    const float height = size.y - y - edge(m[1], i[1]);
    const float cw = contentSize.x;
    const float ch = contentSize.y;
    std::vector<float> strip;
    auto put = [&strip](float px, float py, float u, float v) {
        strip.insert(strip.end(), {px, py, 1.0f, u, v, 1.0f});
    };
    auto rect = [&put](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        put(x0, y0, u0, v0);
        put(x1, y0, u1, v0);
        put(x0, y1, u0, v1);
        put(x1, y1, u1, v1);
    };
    switch (mCurrent.mContentScaleMode) {
    case 3:
        rect(x, y, x + width, y + height, 0.0f, 1.0f, 1.0f, 0.0f);
        break;
    case 1: {
        // The larger scale covers the opening, and the overhang is cut equally from both sides
        // through the texture coordinates. With an opening of 900 x 700 and content of 400 x 200,
        // k is 3.5, the scaled width 1400, and cu = (1 - 900/1400) / 2, about 0.179; cv is 0.
        const float k = std::max(width / cw, height / ch);
        const float cu = (1.0f - width / (cw * k)) / 2.0f;
        const float cv = (1.0f - height / (ch * k)) / 2.0f;
        rect(x, y, x + width, y + height, cu, 1.0f - cv, 1.0f - cu, cv);
        break;
    }
    case 2: {
        // Must use the same scale as frameRect, or the frame would no longer hug the content. In
        // the example there, top is 50 + (700 - 450) / 2 = 175, the frame's y of 125 plus its top
        // margin.
        const float k = std::min(width / cw, height / ch);
        const float w = cw * k;
        const float h = ch * k;
        const float left = x + (width - w) / 2.0f;
        const float top = y + (height - h) / 2.0f;
        rect(left, top, left + w, top + h, 0.0f, 1.0f, 1.0f, 0.0f);
        break;
    }
    default:
        // An unknown mode gives four vertices at one point, which cover no pixels.
        strip.assign(24, 0.0f);
        break;
    }
    return strip;
}

// Builds lists of grid lines for the middle part (xs, ys) and the texture coordinate at which each
// column and row ends, then emits centre, edges and corners from them. Modes up to 3 stretch, 4
// repeats columns only, 5 repeats rows only, and higher ones repeat both. fw and fh must not be
// zero; drawSelf ensures this.
std::vector<float> SuperFrame::calculateVertexAndTextureCoords(const Rect& frame, float fw, float fh,
                                                               const int32_t margin[4], int32_t mode) {
    const float mT = static_cast<float>(margin[0]);
    const float mB = static_cast<float>(margin[1]);
    const float mL = static_cast<float>(margin[2]);
    const float mR = static_cast<float>(margin[3]);
    // Margins are used both as sizes on the area and as sizes in the texture, so corners keep
    // their pixel size however large the frame is.
    const float x0 = frame.x;
    const float x1 = frame.x + mL;
    const float x2 = frame.x + frame.z - mR;
    const float x3 = frame.x + frame.z;
    const float y0 = frame.y;
    const float y1 = frame.y + mT;
    const float y2 = frame.y + frame.w - mB;
    const float y3 = frame.y + frame.w;
    const float uL = mL / fw;
    const float uR = 1.0f - mR / fw;
    const float vT = 1.0f - mT / fh;
    const float vB = mB / fh;
    float cw = fw - mL - mR;
    float ch = fh - mT - mB;
    // Counts grid lines, which is one more than the tiles. A 1000 wide frame with margins of 50
    // and a 300 wide texture has tiles of 200, so nx = 900 / 200 + 1 = 5.5.
    float nx = cw > 0.0f ? wholeWhenClose((frame.z - mL - mR) / cw + 1.0f) : 2.0f;
    float ny = ch > 0.0f ? wholeWhenClose((frame.w - mT - mB) / ch + 1.0f) : 2.0f;

    // A frame narrower or lower than its margins cannot hold tiles: stretch.
    const bool stretch = mode <= 3 || (std::fabs(cw) < 1e-6f && std::fabs(ch) < 1e-6f) || x2 < x1 || y2 < y1;
    std::vector<float> xs;
    std::vector<float> ys;
    std::vector<float> uEnds; // end u of each column
    std::vector<float> vEnds; // end v of each row
    if (stretch) {
        xs = {x1, x2};
        ys = {y1, y2};
        uEnds = {uR};
        vEnds = {vB};
    } else {
        if (mode == 4) {
            ny = 2.0f;
            // No room between the margins would give a single line and so no column; two lines a
            // hair apart keep one.
            if (nx <= 1.0f) {
                nx = 2.0f;
                cw = 0.0001f;
            }
        } else if (mode == 5) {
            nx = 2.0f;
            if (ny <= 1.0f) {
                ny = 2.0f;
                ch = 0.0001f;
            }
        }
        const int cx = static_cast<int>(std::ceil(nx));
        const int cy = static_cast<int>(std::ceil(ny));
        for (int k = 0; k < cx; ++k) {
            // A partial last tile ends at x2 instead of a full step: with nx = 5.5 the lines are
            // 50, 250, 450, 650, 850 and 950. Mode 5 needs its own test because its nx is exactly
            // 2, which leaves 1 at k = 1 and does not count as partial.
            const bool last = (mode == 5 && k == 1) || nx - static_cast<float>(k) < 1.0f;
            xs.push_back(last ? x2 : x1 + static_cast<float>(k) * cw);
        }
        for (int i = 0; i < cy; ++i) {
            const bool last = (mode == 4 && i == 1) || ny - static_cast<float>(i) < 1.0f;
            ys.push_back(last ? y2 : y1 + static_cast<float>(i) * ch);
        }
        for (int k = 0; k + 1 < cx; ++k) {
            // A partial tile is cropped, not squeezed. In the example the fifth column has rest =
            // 0.5, so its u ends halfway between uL and uR.
            const float rest = nx - 1.0f - static_cast<float>(k);
            uEnds.push_back(rest < 1.0f && mode != 5 ? uL + rest * (uR - uL) : uR);
        }
        for (int i = 0; i + 1 < cy; ++i) {
            // Rows work the same way, except that v falls from vT towards vB.
            const float rest = ny - 1.0f - static_cast<float>(i);
            vEnds.push_back(rest < 1.0f && mode != 4 ? vT - rest * (vT - vB) : vB);
        }
    }

    std::vector<float> strip;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            appendRect(strip, xs[k], ys[i], xs[k + 1], ys[i + 1], uL, vT, uEnds[k], vEnds[i]);
        }
    }
    // Bottom and top edges reuse the centre's columns, and the sides below reuse its rows, so the
    // repeats line up across the seams.
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        appendRect(strip, xs[k], y2, xs[k + 1], y3, uL, vB, uEnds[k], 0.0f);
        appendRect(strip, xs[k], y0, xs[k + 1], y1, uL, 1.0f, uEnds[k], vT);
    }
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        appendRect(strip, x2, ys[i], x3, ys[i + 1], uR, vT, 1.0f, vEnds[i]);
        appendRect(strip, x0, ys[i], x1, ys[i + 1], 0.0f, vT, uL, vEnds[i]);
    }
    // The four corners are single quads in every mode.
    appendRect(strip, x0, y0, x1, y1, 0.0f, 1.0f, uL, vT);
    appendRect(strip, x2, y0, x3, y1, uR, 1.0f, 1.0f, vT);
    appendRect(strip, x0, y2, x1, y3, 0.0f, vB, uL, 0.0f);
    appendRect(strip, x2, y2, x3, y3, uR, vB, 1.0f, 0.0f);
    return strip;
}

// Takes the vertices by value because it scales them in place. `area` must already be in render
// pixels, like the positions after scaling, or the shader would centre them wrongly.
void SuperFrame::drawPicture(std::vector<float> vertices, GLTexture texture, const Vec2& area) {
    if (vertices.empty()) {
        return;
    }
    // Only x and y of each six floats are scaled; the texture coordinates do not depend on the
    // resolution.
    for (size_t n = 0; n + 1 < vertices.size(); n += 6) {
        if (mManager != nullptr) {
            vertices[n] = mManager->getRenderSettings().convertByResolutionRatio(vertices[n]);
            vertices[n + 1] = mManager->getRenderSettings().convertByResolutionRatio(vertices[n + 1]);
        }
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STATIC_DRAW);
    mShader->useProgram();
    // The pointers are byte offsets into the buffer bound above, so that bind has to come first.
    mShader->setAttribute3fv(0, reinterpret_cast<const float*>(0), 24);
    mShader->setAttribute3fv(1, reinterpret_cast<const float*>(12), 24);
    mShader->setUniform1f("flip", texture.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("tex", GL_TEXTURE_2D, static_cast<int>(texture.id), 0);
    mShader->setUniform2f("viewPort", area);
    mShader->setUniformMatrix4f("uxform", mProjection, 1);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices.size() / 6));
    mShader->disableVertexAttributeArray(0);
    mShader->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void SuperFrame::drawSelf(GLTexture input, const TimeUnit& time) {
    RenderLayer* own = parentLayer();
    if (own == nullptr || mBusy) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    const Vec2i record = own->layerSizeExtendData().mSize;
    const Vec2 area(static_cast<float>(record.x), static_cast<float>(record.y));
    const Vec2 scaledArea = mManager != nullptr ? mManager->getRenderSettings().convertByResolutionRatio(area) : area;

    GLTexture frameTexture;
    GLTexture contentTexture;
    Vec2 frameSize;
    Vec2 contentSize;
    // Both pictures are fetched before blending is switched on or anything is drawn here. mBusy
    // covers just this stretch, where other layers may be prepared.
    mBusy = true;
    layerPicture(mFrameLayerId, input, time, area, frameTexture, frameSize);
    layerPicture(mContentLayerId, input, time, area, contentTexture, contentSize);
    mBusy = false;

    const Vec2i projectionSize(static_cast<int>(scaledArea.x), static_cast<int>(scaledArea.y));
    // The projection is kept between frames and computed again only when the whole-pixel size of
    // the scaled area changes.
    if (projectionSize != mProjectionSize) {
        mProjection.setOrtho(-scaledArea.x / 2.0f, scaledArea.x / 2.0f, scaledArea.y / 2.0f, -scaledArea.y / 2.0f,
                             -1.0f, 100.0f);
        mProjectionSize = projectionSize;
    }

    // A picture without a texture or of no size is skipped.
    const bool hasFrame = frameTexture.id != 0 && frameSize.x > 0.0f && frameSize.y > 0.0f;
    const bool hasContent = contentTexture.id != 0 && contentSize.x > 0.0f && contentSize.y > 0.0f;
    auto drawFrame = [&]() {
        if (hasFrame) {
            // frameRect gets the content size even when no content will be drawn; a size of (0, 0)
            // then makes the frame take the whole area.
            drawPicture(calculateVertexAndTextureCoords(frameRect(area, contentSize), frameSize.x, frameSize.y,
                                                        mCurrent.mMargin, mCurrent.mFrameScaleMode),
                        frameTexture, scaledArea);
        }
    };
    auto drawContent = [&]() {
        if (hasContent) {
            drawPicture(contentVertices(area, contentSize), contentTexture, scaledArea);
        }
    };
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The picture drawn second lies on top: 1 puts the content over the frame, 2 the frame over
    // the content. Any other value draws neither.
    if (mCurrent.mContentOrder == 1) {
        drawFrame();
        drawContent();
    } else if (mCurrent.mContentOrder == 2) {
        drawContent();
        drawFrame();
    }
    // Later passes expect to find blending off.
    gl->glDisable(GL_BLEND);
}

} // namespace Core
} // namespace Orvane
