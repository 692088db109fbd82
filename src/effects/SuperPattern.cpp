/*
 * Covers the output with a grid of cells, each showing a drawn figure or another layer's picture,
 * and moves, turns, scales and fades them cell by cell. prepareForFrame reads the parameters and
 * notes whether the shader must change. drawSelf then builds the shader if needed, finds the
 * picture, lays out the grid and draws all cells in one call. The fragment shader is put together
 * from a common part and four chosen functions, and a wipe or a random dissolve decides how
 * strongly each cell is affected. When no shader exists for the settings, the input is copied
 * instead.
 */
#include "effects/SuperPattern.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "effects/GeneratedShaderSupport.h"
#include "effects/SuperMosaic.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Positions are pixels with the origin at the top left, and y is turned over for clip space. In a
// 200 by 100 viewport, (50, 25) becomes (-0.5, 0.5). The quads stay at their grid places: movement
// happens in the fragment shader, so a shifted or enlarged figure is cut off at its own quad.
const char* const kSuperPatternVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 input_grid;\n"
    "attribute vec2 input_origin;\n"
    "uniform vec2 viewPort;\n"
    "varying vec2 grid;\n"
    "varying vec2 origin;\n"
    "void main() {\n"
    "    grid = input_grid;\n"
    "    origin = input_origin;\n"
    "    vec2 h = viewPort * 0.5;\n"
    "    gl_Position = vec4((position.x - h.x) / h.x, (h.y - position.y) / h.y, 0.0, 1.0);\n"
    "}\n";

// Works backwards from the pixel. It undoes the cell's offset, scale and rotation about its centre
// to find the point P of the untouched cell, then asks the appended functions for coordinates and
// colour. F, the result of affect, multiplies all changes, so a cell with F of 0 stays as it was.
// A scale of 1 means an added 100 percent, twice the size. Random numbers are hashes of column,
// row and seed, so they do not flicker between frames. Rotation and scale hash the same point, so
// equal seeds give them equal random numbers.
const char* const kSuperPatternCommonSource =
    "uniform sampler2D videoTexture;\n"
    "uniform float flip;\n"
    "uniform vec2 viewPort;\n"
    "uniform vec4 contentColor;\n"
    "uniform vec2 textureSize;\n"
    "uniform float edgeSize;\n"
    "uniform vec2 shapeSize;\n"
    "uniform vec2 gridSpace;\n"
    "uniform vec2 mirror;\n"
    "uniform float dissolveTransitionPercent;\n"
    "uniform float dissolveFeather;\n"
    "uniform float linearTransitionAngle;\n"
    "uniform vec2 linearTransitionStartPoint;\n"
    "uniform vec4 linearTransitionCorner;\n"
    "uniform float affectRandomSeed;\n"
    "uniform vec2 offsetTrans;\n"
    "uniform float offsetRandom;\n"
    "uniform float offsetDirection;\n"
    "uniform float offsetRandomSeed;\n"
    "uniform float opacity;\n"
    "uniform float opacityRandom;\n"
    "uniform float opacityRandomSeed;\n"
    "uniform float scale;\n"
    "uniform float scaleRandom;\n"
    "uniform float scaleRandomSeed;\n"
    "uniform float rotation;\n"
    "uniform float rotationRandom;\n"
    "uniform float rotationRandomSeed;\n"
    "varying vec2 grid;\n"
    "varying vec2 origin;\n"
    "const float SQRT_2 = 1.4142135623730951;\n"
    "float nrand(vec2 n) {\n"
    "    return fract(sin(dot(n, vec2(12.9898, 78.233))) * 43758.5453);\n"
    "}\n"
    "float affectRand(vec2 v) {\n"
    "    return nrand(v + 0.07 * fract(0.12 * affectRandomSeed));\n"
    "}\n"
    "float srand(vec2 v, float s) {\n"
    "    return nrand(v + 0.07 * fract(3.1415 * s));\n"
    "}\n"
    "vec2 R(float t, vec2 p) {\n"
    "    return vec2(p.x * cos(t) + p.y * sin(t), -p.x * sin(t) + p.y * cos(t));\n"
    "}\n"
    "float lineDistance(vec2 p, vec2 start, vec2 on) {\n"
    "    vec2 v = p - start;\n"
    "    return abs(on.x * v.y - on.y * v.x) / length(on);\n"
    "}\n"
    "float inside(vec2 v) {\n"
    "    return step(0.0, v.x) * step(0.0, v.y) * (1.0 - step(1.0, v.x)) * (1.0 - step(1.0, v.y));\n"
    "}\n"
    "vec2 mirrored(vec2 p, vec2 o, vec2 g) {\n"
    "    vec2 w = mirror * mod(g, 2.0);\n"
    "    return mix(p, (o + shapeSize) - (p - o), w);\n"
    "}\n"
    "float affect(vec2 c);\n"
    "vec2 figureCoords(vec2 P, vec2 o, vec2 g);\n"
    "vec4 figure(vec2 u, float e);\n"
    "vec4 cellColor(vec2 u, vec2 P, vec2 o, vec2 g, float A);\n"
    "void main() {\n"
    "    vec2 q = vec2(gl_FragCoord.x, viewPort.y - gl_FragCoord.y);\n"
    "    vec2 g = floor(grid + 0.5);\n"
    "    vec2 o = origin;\n"
    "    vec2 S = shapeSize;\n"
    "    vec2 C = o + S * 0.5;\n"
    "    float F = affect(C);\n"
    "    vec2 t = F * offsetTrans;\n"
    "    t = t - t * (offsetRandom * srand(g, offsetRandomSeed));\n"
    "    t.x *= srand(g * 0.298, offsetRandomSeed) < 0.5 ? 1.0 : offsetDirection;\n"
    "    t.y *= srand(g * 0.531, offsetRandomSeed) < 0.5 ? 1.0 : offsetDirection;\n"
    "    float r = F * rotation;\n"
    "    r = r - r * rotationRandom * srand(g * 3.0, rotationRandomSeed);\n"
    "    float s = F * scale;\n"
    "    s = s - s * scaleRandom * srand(g * 3.0, scaleRandomSeed);\n"
    "    s = s + 1.0;\n"
    "    vec2 P = R(r, (q - (C + t)) / s) + C;\n"
    "    float e = edgeSize * abs(1.0 / s);\n"
    "    float A = F * opacity;\n"
    "    A = A - A * opacityRandom * srand(g * 2.0, opacityRandomSeed);\n"
    "    vec2 u = figureCoords(P, o, g);\n"
    "    gl_FragColor = cellColor(u, P, o, g, A);\n"
    "}\n";

// Supplies the coordinate function for the fit modes that need no inserted text. fragmentSource
// builds modes 1 and 2 itself and does not call this for them.
const char* fitSource(int fitMode) {
    switch (fitMode) {
    case 1:
    case 2:
        return nullptr; // built below with min or max
    case 3:
        // Stretches the picture to the cell: the cell's own corners become 0 and 1 on both axes.
        return "vec2 figureCoords(vec2 P, vec2 o, vec2 g) {\n"
               "    return (mirrored(P, o, g) - o) / shapeSize;\n"
               "}\n";
    case 4:
        // Spreads one picture over the whole output, each cell showing its part. The spacing is
        // taken out first, so the gaps do not swallow any of the picture: with a spacing of 10,
        // column 2 is read 20 pixels further left.
        return "vec2 figureCoords(vec2 P, vec2 o, vec2 g) {\n"
               "    vec2 shift = g * gridSpace;\n"
               "    return mirrored(P - shift, o - shift, g) / viewPort;\n"
               "}\n";
    default:
        return nullptr;
    }
}

// Builds a regular polygon. The angle is snapped to the nearest side's direction and the distance
// from the centre is measured along it, so comparing it with the threshold gives straight sides.
// The sector is a full turn divided by the number of sides, and the offset is half a sector.
std::string polygonFigure(const char* offset, const char* sector, const char* threshold) {
    return std::string("vec4 figure(vec2 u, float e) {\n"
                       "    vec2 v = vec2(0.5) - u;\n"
                       "    float a = atan(v.x, v.y) + ") +
           offset + ";\n    float d = cos(floor(0.5 + a / " + sector + ") * " + sector +
           " - a) * length(v);\n"
           "    return vec4(contentColor.rgb, 1.0 - smoothstep(-e, 0.0, d - " +
           threshold + "));\n}\n";
}

// Returns the colour function for a shape in coordinates from 0 to 1 across the figure, with (0.5,
// 0.5) as the centre. The drawn shapes take their colour from contentColor and put the outline in
// alpha, softened over a width of e. An unknown shape gives an empty string, which fragmentSource
// passes on as having no shader.
std::string figureSource(int shape) {
    const std::string head = "vec4 figure(vec2 u, float e) {\n    vec2 v = vec2(0.5) - u;\n";
    switch (shape) {
    case 1:
        return head + "    return vec4(contentColor.rgb, 1.0 - smoothstep(0.5 - e, 0.5, length(u - vec2(0.5))));\n}\n";
    case 2:
        // A ring: the distance must be below 0.5 and above 0.3, expressed as the larger of the two
        // signed distances.
        return head + "    return vec4(contentColor.rgb, 1.0 - smoothstep(-e, 0.0, max(length(v) - 0.5, "
                      "-(length(v) - 0.3))));\n}\n";
    case 3:
        return head + "    vec2 st = vec2(1.0) - 2.0 * u;\n"
                      "    float k = 1.0 + 0.47572011286185856 * sin(11.30958 + 0.5 * st.y) * 0.09071795328941251;\n"
                      "    st = st * (vec2(0.5, 1.5) + k * vec2(0.5, -0.5)) * 0.6;\n"
                      "    st.y = -0.1 - 1.2 * st.y + abs(st.x) * (1.0 - abs(st.x));\n"
                      "    return vec4(contentColor.rgb, smoothstep(-e, 0.0, 0.5 - length(st)));\n}\n";
    case 4:
        // A cross turned by 45 degrees. The larger of |x - 0.3| and |x + 0.3| equals |x| + 0.3, so
        // the limit of 0.4 leaves arms 0.1 wide to either side of the axis and 0.4 long.
        return head + "    float x = (v.x - v.y) * SQRT_2 / 2.0;\n"
                      "    float y = (v.x + v.y) * SQRT_2 / 2.0;\n"
                      "    float d = max(min(max(abs(x - 0.3), abs(x + 0.3)), max(abs(y - 0.3), abs(y + 0.3))), "
                      "max(abs(x), abs(y))) - 0.4;\n"
                      "    return vec4(contentColor.rgb, 1.0 - smoothstep(-e, 0.0, d));\n}\n";
    case 5:
        // Three sides: the sector is a third of a turn.
        return polygonFigure("1.0471975511965976", "2.0943951023931953", "0.25");
    case 6:
        return head + "    vec2 d = max(-u, u - vec2(1.0));\n"
                      "    float l = length(max(vec2(0.0), d)) + min(0.0, max(d.x, d.y));\n"
                      "    return vec4(contentColor.rgb, 1.0 - smoothstep(-e, 0.0, l));\n}\n";
    case 7:
        // Six sides with a sector of 60 degrees; shape 8 below has eight with 45.
        return polygonFigure("0.5235987755982988", "1.0471975511965976", "0.4");
    case 8:
        return polygonFigure("0.39269908169872414", "0.7853981633974483", "0.4");
    case 9:
        // A bar with a stem at right angles. The bar covers 0.6 to 0.8 of the height, and the stem
        // is 0.2 wide and runs from 0.2 down to 0.8.
        return head + "    float x = -v.y;\n"
                      "    float y = v.x;\n"
                      "    float d = max(min(max(abs(x - 0.2 + 0.2), abs(x - 0.2 - 0.2)), max(abs(y - 0.2), "
                      "abs(y + 0.2))), max(abs(x), abs(y))) - 0.3;\n"
                      "    return vec4(contentColor.rgb, 1.0 - smoothstep(-e, 0.0, d));\n}\n";
    case 10:
        // A square turned by 45 degrees with one quarter removed: the second square, centred at
        // (0.3, 0.3), is subtracted by taking its negated distance.
        return head + "    float x = (v.x - v.y) / SQRT_2;\n"
                      "    float y = (v.x + v.y) / SQRT_2;\n"
                      "    float d = max(max(abs(x), abs(y)) - 0.3, -(max(abs(x - 0.3), abs(y - 0.3)) - 0.3));\n"
                      "    return vec4(contentColor.rgb, 1.0 - smoothstep(-e, 0.0, d));\n}\n";
    case 11:
        // The texture's rows may run either way. With flip at 1 the row read is 1 - u.y; with flip
        // at -1 the sign and the added 1 make it u.y.
        return "vec4 figure(vec2 u, float e) {\n"
               "    return texture2D(videoTexture, vec2(u.x, (1.0 - u.y) * sign(flip) + step(flip, 0.0)));\n"
               "}\n";
    default:
        return std::string();
    }
}

// The wipe's soft edge is the feather's width; without a feather the edge
// is hard.
const char* const kWipeSource =
    "float affect(vec2 c) {\n"
    "    vec2 on = R(-linearTransitionAngle, vec2(0.0, 1.0));\n"
    "    float D = lineDistance(linearTransitionCorner.xy, vec2(0.0), on) +\n"
    "              lineDistance(linearTransitionCorner.zw, vec2(0.0), on);\n"
    "    float a = lineDistance(c, linearTransitionStartPoint, on) / (D + dissolveFeather);\n"
    "    if (dissolveFeather <= 0.0) {\n"
    "        return 1.0 - step(dissolveTransitionPercent, a);\n"
    "    }\n"
    "    float edge = dissolveFeather / (D + dissolveFeather);\n"
    "    return 1.0 - smoothstep(dissolveTransitionPercent - edge, dissolveTransitionPercent, a);\n"
    "}\n";

// Each cell gets a hash of its centre from 0 up to but not including 1 and is affected when that
// lies below the transition share. A share of 0 therefore touches no cell and a share of 1 touches
// all, with nothing in between for a single cell.
const char* const kDissolveSource = "float affect(vec2 c) {\n"
                                    "    return 1.0 - step(dissolveTransitionPercent, affectRand(c));\n"
                                    "}\n";

// Shows the figure once and cuts it twice: at the edge of the picture, which can be smaller than
// the cell, and at the edge of the cell, which the picture can exceed. A grows as the cell fades
// out, hence the factor 1 - A.
const char* const kClipSource = "vec4 cellColor(vec2 u, vec2 P, vec2 o, vec2 g, float A) {\n"
                                "    vec4 c = figure(u, edgeSize);\n"
                                "    c.a *= inside(u) * inside((mirrored(P, o, g) - o) / shapeSize) * (1.0 - A);\n"
                                "    return c;\n"
                                "}\n";

// Wraps the coordinates instead of cutting them, so a moved or shrunken cell is filled with
// repeats of the picture. prepareForFrame allows this for fit mode 4 and uses clipping for the
// others.
const char* const kRepeatSource = "vec4 cellColor(vec2 u, vec2 P, vec2 o, vec2 g, float A) {\n"
                                  "    u = fract(u);\n"
                                  "    vec4 c = figure(u, edgeSize);\n"
                                  "    c.a *= inside(u) * (1.0 - A);\n"
                                  "    return c;\n"
                                  "}\n";

} // namespace

SuperPattern::SuperPattern(RenderLayer* layer) : GeneralEffectBase(layer) {
    loadParams();
}

// The parameter entries are looked up again through this object's own base rather than taken over
// from the other effect.
SuperPattern::SuperPattern(const SuperPattern& other) : GeneralEffectBase(other) {
    loadParams();
}

SuperPattern::~SuperPattern() = default;

void SuperPattern::loadParams() {
    for (int i = 0; i < 47; ++i) {
        mParams[i] = paramForIndex(i);
    }
}

// The base has to load first, because loadParams picks up the entries as they stand at that
// moment.
void SuperPattern::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    loadParams();
}

// Reads the parameters for the frame, limits those that would break the arithmetic and converts
// lengths to the render scale. It must run before drawSelf, which relies on at least one column
// and row and on the dirty mark set here.
void SuperPattern::prepareForFrame(const TimeUnit& time) {
    const long long f = time.frame();
    auto integer = [&](int index, int& target) { LoadParamValueForFrame(mParams[index], f, &target, false); };
    auto number = [&](int index, float& target) { LoadParamValueForFrame(mParams[index], f, &target, false); };
    auto flag = [&](int index, bool& target) { LoadParamValueForFrame(mParams[index], f, &target); };
    // The four old values are kept before they are overwritten, for the comparison further down.
    const int shape = mShape;
    const int fit = mFitMode;
    const int transition = mTransitionMode;
    const bool clip = mClip;
    integer(1, mColumns);
    integer(2, mRows);
    // Fewer than one column or row would divide by zero.
    mColumns = std::max(1, mColumns);
    mRows = std::max(1, mRows);
    integer(3, mShape);
    LoadParamValueForFrame(mParams[4], f, &mShapeColor);
    LoadParamValueForFrame(mParams[5], f, &mPictureLayer);
    integer(6, mFitMode);
    integer(8, mMirrorMode);
    // A missing mirror mode would give a weight of -1 that garbles odd
    // columns; outside 1 to 4 nothing is mirrored.
    if (mMirrorMode < 1 || mMirrorMode > 4) {
        mMirrorMode = 1;
    }
    // Without a value for parameter 7 the cells are clipped. The flag has an effect in fit mode 4
    // alone.
    bool clipToCell = true;
    flag(7, clipToCell);
    mClip = mFitMode == 4 ? clipToCell : true;
    integer(10, mTransitionMode);
    number(11, mAngle);
    // Keeps the angle within one turn, so -30 becomes 330. A value that is not finite becomes 0,
    // which means the corner calculation in drawSelf does not reject it.
    mAngle = std::isfinite(mAngle) ? std::fmod(mAngle, 360.0f) : 0.0f;
    if (mAngle < 0.0f) {
        mAngle += 360.0f;
    }
    number(12, mAmount);
    number(13, mFeather);
    integer(14, mTransitionSeed);
    number(16, mOffset.x);
    number(17, mOffset.y);
    number(18, mOffsetRandom);
    flag(19, mReverseOffsets);
    integer(20, mOffsetSeed);
    number(23, mRotation);
    number(24, mRotationRandom);
    integer(25, mRotationSeed);
    number(28, mScale);
    number(29, mScaleRandom);
    integer(30, mScaleSeed);
    number(33, mFade);
    number(34, mFadeRandom);
    integer(35, mFadeSeed);
    integer(39, mStaggerDirection);
    number(40, mStaggerAmount);
    integer(43, mColumnOrder);
    integer(44, mRowOrder);
    number(45, mSpacing.x);
    number(46, mSpacing.y);
    // These four values select pieces of shader text. The rest reach the shader as uniforms or
    // vertices and need no rebuild.
    if (shape != mShape || fit != mFitMode || transition != mTransitionMode || clip != mClip) {
        mShaderDirty = true;
    }
    mOffset = WarpEffectSupport::scaled(*this, mOffset);
    mStaggerAmount = WarpEffectSupport::scaled(*this, mStaggerAmount);
    mSpacing = WarpEffectSupport::scaled(*this, mSpacing);
    RenderEffect::prepareForFrame(time);
}

// Passes the request for source times on to the layer whose picture is shown. The name is read
// into a local copy, so asking about another time does not disturb the value held for drawing. The
// effect's own layer, a missing one and one whose input is cut add nothing.
void SuperPattern::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    std::string name = mPictureLayer;
    LoadParamValueForFrame(mParams[5], time.frame(), &name);
    RenderLayer* picture = getLayerFromParam(name, time);
    RenderLayer* own = parentLayer();
    if (picture == nullptr || (own != nullptr && picture->layerID() == own->layerID()) || inputCut(picture)) {
        return;
    }
    if (auto* av = dynamic_cast<RenderAVLayer*>(picture)) {
        av->generateSourceTime(time, times);
    }
}

// Two triangles of six floats per vertex: position, column and row, then the cell's corner. The
// last four are the same at all six vertices, so they stay constant across the quad and tell the
// fragment shader which cell it is in.
void SuperPattern::InitRectData(RectData& rect, const Vec2& corner, float w, float h, int column, int row) {
    const float points[6][2] = {{corner.x, corner.y},         {corner.x, corner.y + h},
                                {corner.x + w, corner.y + h}, {corner.x + w, corner.y + h},
                                {corner.x + w, corner.y},     {corner.x, corner.y}};
    for (int i = 0; i < 6; ++i) {
        float* v = &rect.vertices[i * 6];
        v[0] = points[i][0];
        v[1] = points[i][1];
        v[2] = static_cast<float>(column);
        v[3] = static_cast<float>(row);
        v[4] = corner.x;
        v[5] = corner.y;
    }
}

// Appends one cell. Odd rows are shifted by the stagger's x and odd columns by its y.
void SuperPattern::CreateRectData(std::vector<RectData>& list, Vec2 position, const Vec2& stagger, const Vec2& area,
                                  const Vec2& spacing, float w, float h, int column, int row) {
    static_cast<void>(spacing);
    position.x += stagger.x * std::fmod(static_cast<float>(row), 2.0f);
    position.y += stagger.y * std::fmod(static_cast<float>(column), 2.0f);
    // A cell wholly outside the area comes back in from the other side: at x 450 in an area 400
    // wide it lands at 50. One that merely crosses the edge is kept where it is and is not
    // repeated on the far side, so the list holds one entry per cell.
    if (position.x >= area.x || position.y >= area.y || position.x + w <= 0.0f || position.y + h <= 0.0f) {
        auto wrap = [](float value, float side) {
            if (!(side > 0.0f)) {
                return value;
            }
            float r = std::fmod(value, side);
            return r < 0.0f ? r + side : r;
        };
        position = Vec2(wrap(position.x, area.x), wrap(position.y, area.y));
    }
    RectData rect;
    InitRectData(rect, position, w, h, column, row);
    list.push_back(rect);
}

// Divides the output evenly and adds the spacing between cells without shrinking them. With a
// width of 300, three columns and a spacing of 10, the cells are 100 wide at 0, 110 and 220, and
// the area used for wrapping is 330.
void SuperPattern::buildGrid(const Vec2& size) {
    const Vec2 stagger = mStaggerDirection == 1 ? Vec2(mStaggerAmount, 0.0f) : Vec2(0.0f, mStaggerAmount);
    const int columns = std::max(1, mColumns);
    const int rows = std::max(1, mRows);
    mRects.clear();
    const float w = size.x / static_cast<float>(columns);
    const float h = size.y / static_cast<float>(rows);
    const Vec2 area(size.x + mSpacing.x * columns, size.y + mSpacing.y * rows);
    for (int i = 0; i < rows; ++i) {
        // The order settings change just the sequence of drawing. Blending is off, so where cells
        // overlap the later one replaces the earlier. Each cell keeps its true row and column
        // number, so its random values and mirroring do not depend on the order.
        const int r = mRowOrder == 1 ? rows - 1 - i : i;
        for (int j = 0; j < columns; ++j) {
            const int c = mColumnOrder == 1 ? columns - 1 - j : j;
            CreateRectData(mRects, Vec2(c * w + mSpacing.x * c, r * h + mSpacing.y * r), stagger, area, mSpacing, w,
                           h, c, r);
        }
    }
}

// Joins the shader text. The common part declares the four functions its main calls, so the
// definitions can follow it. An unknown shape or a fit mode outside 1 to 4 gives an empty string.
std::string SuperPattern::fragmentSource(int shape, int fitMode, int transitionMode, bool clip) {
    const std::string figure = figureSource(shape);
    if (figure.empty() || fitMode < 1 || fitMode > 4) {
        return std::string();
    }
    std::string s = kSuperPatternCommonSource;
    // Both modes keep the picture's proportions and centre it. A picture of 200 by 100 in a cell
    // of 100 by 100 becomes 100 by 50 with min, leaving 25 free above and below, and stays 200 by
    // 100 with max, losing 50 on the left and right.
    if (fitMode == 1 || fitMode == 2) {
        s += std::string("vec2 figureCoords(vec2 P, vec2 o, vec2 g) {\n"
                         "    float k = ") +
             (fitMode == 1 ? "min" : "max") +
             "(shapeSize.x / textureSize.x, shapeSize.y / textureSize.y);\n"
             "    vec2 Z = textureSize * k;\n"
             "    return (mirrored(P, o, g) - (o + (shapeSize - Z) * 0.5)) / Z;\n"
             "}\n";
    } else {
        s += fitSource(fitMode);
    }
    s += figure;
    s += transitionMode == 1 ? kWipeSource : kDissolveSource;
    s += clip ? kClipSource : kRepeatSource;
    return s;
}

// Keeps the program until prepareForFrame marks it dirty. While no program exists, each draw tries
// again. The attribute names are listed in the order of the indices 0, 1 and 2 that drawSelf uses.
void SuperPattern::buildShader() {
    if (mProgram != nullptr && !mShaderDirty) {
        return;
    }
    mProgram.reset();
    mShaderDirty = false;
    mProgram = GeneratedShaderSupport::makeProgramOrCopy(
        kSuperPatternVertexSource, fragmentSource(mShape, mFitMode, mTransitionMode, mClip),
        {"position", "input_grid", "input_origin"}, mCopying, mNoProgramWarned, [this] {
            JWLogWarn("JW_Super_Pattern: no pattern for shape %d and fit mode %d; the layer is drawn unchanged.",
                      mShape, mFitMode);
        });
}

void SuperPattern::drawSelf(GLTexture input, const TimeUnit& time) {
    if (input.id == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    // Has to come before the test of mCopying, since building the program settles whether there is
    // one for these settings.
    buildShader();
    if (mCopying) {
        makeEffectQuadBuffer(mQuadBuffer);
        if (beginEffectQuad(mProgram.get(), mQuadBuffer.get(), input)) {
            drawEffectQuad(mProgram.get());
        }
        return;
    }

    GLTexture picture = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    // This size also serves the drawn figures, which therefore count as square in fit modes 1 and
    // 2.
    Vec2 pictureSize(100.0f, 100.0f);
    if (!mPictureLayer.empty() && mShape == 11 && !mIndependent) {
        // Only an audio-visual layer with a source has a picture to show.
        auto* layer = dynamic_cast<RenderAVLayer*>(getLayerFromParam(mPictureLayer, time));
        AVSource* source = layer != nullptr && !inputCut(layer) ? layer->layerSource() : nullptr;
        if (source != nullptr) {
            pictureSize = Vec2(static_cast<float>(source->width(true)), static_cast<float>(source->height(true)));
            RenderLayer* own = parentLayer();
            // An adjustment layer that names itself shows what has arrived at this effect, so the
            // input serves as the picture.
            if (own != nullptr && layer->layerID() == own->layerID() && layer->isAdjustmentLayer()) {
                picture = input;
            } else {
                // The other layer is brought to this time before its texture is taken, so that the
                // picture belongs to the frame being drawn.
                layer->prepareForFrame(time);
                picture = layer->getPureSourceTexture();
            }
        }
    }

    // Without a picture the cells of shape 11 show nothing (an unbound
    // texture would read opaque black).
    if (mShape == 11 && picture.id == 0) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    buildGrid(Vec2(W, H));
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    // The grid is uploaded on each draw, as columns, spacing and stagger can change from frame to
    // frame.
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mRects.size() * sizeof(RectData)),
                     mRects.data(), GL_DYNAMIC_DRAW);
    gl->glDisable(GL_BLEND);
    mProgram->useProgram();
    // Offsets and stride are in bytes and follow InitRectData: six floats make 24, with pairs
    // starting at 0, 8 and 16. A change to one layout must be made in the other.
    mProgram->setAttribute2fv(0, reinterpret_cast<const float*>(0), 24);
    mProgram->setAttribute2fv(1, reinterpret_cast<const float*>(8), 24);
    mProgram->setAttribute2fv(2, reinterpret_cast<const float*>(16), 24);

    const int cellW = width / mColumns;
    const int cellH = height / mRows;
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(picture.id), 0);
    mProgram->setUniform1f("flip", picture.flipped ? -1.0f : 1.0f);
    mProgram->setUniform2f("viewPort", W, H);
    mProgram->setUniform4f("contentColor", mShapeColor);
    mProgram->setUniform2f("textureSize", pictureSize);
    // The soft edge is one pixel in figure coordinates, 0.02 for a cell 50 pixels across. In fit
    // mode 4 a figure spans the whole output, so its shorter side counts. With more columns than
    // pixels a cell's whole-number width is 0, and the edge falls back to 1.
    const int edgeBase = mFitMode == 4 ? std::min(width, height) : std::min(cellW, cellH);
    mProgram->setUniform1f("edgeSize", edgeBase > 0 ? 1.0f / static_cast<float>(edgeBase) : 1.0f);
    mProgram->setUniform2f("shapeSize", static_cast<float>(cellW), static_cast<float>(cellH));
    mProgram->setUniform2f("gridSpace", mSpacing);
    // Mode 1 gives (0, 0), mode 2 (1, 0), mode 3 (0, 1) and mode 4 (1, 1). The shader multiplies
    // this by the column and row modulo 2, so mode 2 mirrors odd columns, mode 3 odd rows and mode
    // 4 both.
    mProgram->setUniform2f("mirror", static_cast<float>((mMirrorMode - 1) % 2), mMirrorMode < 3 ? 0.0f : 1.0f);
    // The wipe divides by the sweep length plus the feather so that 100 percent finishes it. With
    // a length of 200 and a feather of 50, the farthest point lies at 0.8 and the soft edge is 0.2
    // wide, so at a share of 1 that point is just fully affected.
    mProgram->setUniform1f("dissolveTransitionPercent", mAmount / 100.0f);
    mProgram->setUniform1f("dissolveFeather", mFeather);
    mProgram->setUniform1f("linearTransitionAngle", mAngle * 0.017453292f);
    Vec2 start;
    Vec4 corner;
    if (SuperMosaic::CalculateLineTransitionCorner(mAngle, Vec2(W, H), start, corner)) {
        mProgram->setUniform2f("linearTransitionStartPoint", start);
        mProgram->setUniform4f("linearTransitionCorner", corner);
    }
    mProgram->setUniform1f("affectRandomSeed", static_cast<float>(mTransitionSeed));
    mProgram->setUniform2f("offsetTrans", mOffset);
    mProgram->setUniform1f("offsetRandom", mOffsetRandom / 100.0f);
    // The shader applies this sign to each axis separately for cells whose hash is 0.5 or more, so
    // about half of them move the opposite way.
    mProgram->setUniform1f("offsetDirection", mReverseOffsets ? -1.0f : 1.0f);
    mProgram->setUniform1f("offsetRandomSeed", static_cast<float>(mOffsetSeed));
    mProgram->setUniform1f("opacity", mFade / 100.0f);
    mProgram->setUniform1f("opacityRandom", mFadeRandom / 100.0f);
    mProgram->setUniform1f("opacityRandomSeed", static_cast<float>(mFadeSeed));
    mProgram->setUniform1f("scale", mScale / 100.0f);
    mProgram->setUniform1f("scaleRandom", mScaleRandom / 100.0f);
    mProgram->setUniform1f("scaleRandomSeed", static_cast<float>(mScaleSeed));
    mProgram->setUniform1f("rotation", mRotation * 0.017453292f);
    mProgram->setUniform1f("rotationRandom", mRotationRandom / 100.0f);
    mProgram->setUniform1f("rotationRandomSeed", static_cast<float>(mRotationSeed));
    // Six vertices for each cell, in the order in which buildGrid listed them.
    gl->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mRects.size() * 6));
    // The attribute arrays and the buffer are global GL state. Left active, they would still point
    // at this grid when the next pass draws.
    mProgram->unuseProgram();
    mProgram->disableVertexAttributeArray(0);
    mProgram->disableVertexAttributeArray(1);
    mProgram->disableVertexAttributeArray(2);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace Core
} // namespace Orvane
