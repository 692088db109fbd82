/*
 * Warps the input image around up to kMaxFaces faces, working backwards: for an output pixel the
 * shader computes which input pixel to read. Landmarks arrive through addFace, and the strengths
 * decide which steps act. A draw divides the output into tiles, finds on the CPU which faces can
 * affect each tile, and draws the tiles grouped by that set of faces with a program built for the
 * set; untouched tiles are merely copied. The CPU reaches and the shader steps describe the same
 * geometry, so a radius, factor or landmark index changed in one must be changed in the other.
 */
#include "effects/FaceReshapeEffect.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectVertexShaders.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Output coordinates stay unflipped: the landmarks are in the upright
// image, so the flip is applied only where the input is read.
const char* const kCopyFragmentSource = "varying vec2 textureCoords;\n"
                                        "uniform sampler2D texture;\n"
                                        "void main() {\n"
                                        "    gl_FragColor = texture2D(texture, textureCoords);\n"
                                        "}\n";

// Building blocks; c is a pixel coordinate (y down). A step whose radius is
// not positive leaves c alone.
const char* const kReshapeFunctions = R"(
varying vec2 textureCoords;
uniform sampler2D texture;
uniform float flip;
uniform vec2 viewPort;
uniform int numFaces;
uniform float faceShaveStrength;
uniform float faceSlimStrength;
uniform float chinChangeStrength;
uniform float eyeEnlargeStrength;
uniform float mouthAdjustStrength;
uniform float noseLengthStrength;
uniform float noseWidthStrength;
uniform float foreHeadEnlargeStrength;

const float PI = 3.1415927;
const float HALF_PI = 1.5707963;

vec2 curveWarp(vec2 c, vec2 origin, vec2 target, float radius) {
    if (radius <= 0.0) {
        return c;
    }
    return c - (target - origin) * clamp(1.0 - length(c - origin) / radius, 0.0, 1.0);
}

vec2 moveTowards(vec2 c, vec2 p, vec2 q, float s, float radius) {
    return curveWarp(c, p, p + (q - p) * s, radius);
}

vec2 scaleAbout(vec2 c, vec2 centre, float w, float s) {
    float a = 0.12 * abs(s);
    w = clamp(1.0 - a * (1.0 - w * w), 0.0, 1.0);
    if (s >= 0.0) {
        return centre + (c - centre) * w;
    }
    // At a full shrink the centre itself stays.
    return w > 0.0 ? centre + (c - centre) / w : c;
}

vec2 enlargeEye(vec2 c, vec2 centre, float radius, float s) {
    if (radius <= 0.0) {
        return c;
    }
    return scaleAbout(c, centre, length(c - centre) / radius, s);
}

vec2 rotateRound(vec2 p, float angle, vec2 centre) {
    vec2 d = p - centre;
    float cs = cos(-angle);
    float sn = sin(-angle);
    return vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs) + centre;
}

// Signed distance ratio to an ellipse: positive inside, 0 on it, negative
// outside.
float sdEllipse(vec2 p, vec2 ab, vec2 center) {
    p = abs(p - center);
    if (p.x > p.y) {
        p = p.yx;
        ab = ab.yx;
    }
    float l = ab.y * ab.y - ab.x * ab.x;
    // A circle would divide by zero.
    if (abs(l) < 1.0e-4) {
        ab.y += 0.01;
        l = ab.y * ab.y - ab.x * ab.x;
    }
    float m = ab.x * p.x / l;
    float m2 = m * m;
    float n = ab.y * p.y / l;
    float n2 = n * n;
    float c = (m2 + n2 - 1.0) / 3.0;
    float c3 = c * c * c;
    float q = c3 + m2 * n2 * 2.0;
    float d = c3 + m2 * n2;
    float g = m + m * n2;
    float co;
    if (d < 0.0) {
        float h = acos(q / c3) / 3.0;
        float s = cos(h);
        float t = sin(h) * sqrt(3.0);
        float rx = sqrt(-c * (s + t + 2.0) + m2);
        float ry = sqrt(-c * (s - t + 2.0) + m2);
        co = (ry + sign(l) * rx + abs(g) / (rx * ry) - m) / 2.0;
    } else {
        float h = 2.0 * m * n * sqrt(d);
        float s = sign(q + h) * pow(abs(q + h), 1.0 / 3.0);
        float u = sign(q - h) * pow(abs(q - h), 1.0 / 3.0);
        float rx = -s - u - c * 4.0 + 2.0 * m2;
        float ry = (s - u) * sqrt(3.0);
        float rm = sqrt(rx * rx + ry * ry);
        co = (ry / sqrt(rm - rx) + 2.0 * g / rm - m) / 2.0;
    }
    vec2 r = ab * vec2(co, sqrt(1.0 - co * co));
    return length(r - p) / length(r) * sign(r.y - p.y);
}

vec2 mouthAdjust(vec2 c, vec2 l48, vec2 l51, vec2 l54, vec2 l57, float s) {
    vec2 centre = vec2((l48.x + l54.x) * 0.5, (l51.y + l57.y) * 0.5);
    vec2 ab = vec2(0.6 * length(centre - l54), length(centre - l51));
    // Twice the larger semi-axis away the ellipse value is at most -1, which
    // leaves c where it is: the costly distance is not needed there.
    if (s == 0.0 || ab.x <= 0.0 || ab.y <= 0.0 || length(c - centre) >= 2.0 * max(ab.x, ab.y)) {
        return c;
    }
    return scaleAbout(c, centre, clamp(sdEllipse(c, ab, centre), -2.0, 2.0), s);
}

vec2 foreheadLift(vec2 c, vec2 l0, vec2 l16, vec2 l19, vec2 l24, float e, float s) {
    vec2 b = (l19 + l24) * 0.5;
    vec2 topCenter = rotateRound(b + 0.8 * (l19 - b), -HALF_PI, b);
    vec2 topLeft = l19 + 0.8 * length(b - l19) * -normalize(b - l19);
    topLeft = rotateRound(mix(topLeft, b, 0.6), HALF_PI, topLeft);
    vec2 topRight = l24 + 0.8 * length(b - l24) * -normalize(b - l24);
    topRight = rotateRound(mix(topRight, b, 0.6), -HALF_PI, topRight);
    float scale = 0.05 * s;
    c = moveTowards(c, l0, b, scale, e);
    c = moveTowards(c, l16, b, scale, e);
    c = moveTowards(c, topLeft, topCenter, scale, e);
    return moveTowards(c, topRight, topCenter, scale, e);
}

float angleOf(vec2 l, vec2 r) {
    return -atan(r.y - l.y, r.x - l.x);
}

float fixAngle(float a) {
    return a < 0.0 ? a + 2.0 * PI : a;
}

vec2 foreHeadEnlarge(vec2 c, vec2 l0, vec2 l16, vec2 l19, vec2 l24, float s) {
    vec2 b = (l19 + l24) * 0.5;
    vec2 o = rotateRound(b + 0.3 * (l19 - b), -HALF_PI, b);
    float radius = 0.6 * length(l0 - l16);
    // Beyond the radius the enlargement moves nothing.
    if (s == 0.0 || length(c - o) >= radius) {
        return c;
    }
    float leftA = fixAngle(angleOf(b, l19));
    float rightA = angleOf(b, l24);
    float pa = angleOf(o, c);
    float fpa = fixAngle(pa);
    float midA = fixAngle(angleOf(b, o));
    float leftS = 1.0 - smoothstep(leftA - 0.7, leftA, fpa);
    float rightS = smoothstep(rightA, rightA + 0.7, pa);
    float strength = (fpa < midA || (pa >= -HALF_PI && pa < HALF_PI)) ? rightS : leftS;
    return enlargeEye(c, o, radius, s * strength);
}
)";

// The steps for one face; "@" stands for the face's number.
const char* const kFaceSteps = R"(
uniform vec2 leftEyeCenter@;
uniform vec2 rightEyeCenter@;
uniform vec2 landmarks@[68];
uniform float eyeDistance@;

vec2 reshapeFace@(vec2 c) {
    float e = eyeDistance@;
    c = mouthAdjust(c, landmarks@[48], landmarks@[51], landmarks@[54], landmarks@[57], mouthAdjustStrength);

    float noseScale = 0.12 * noseWidthStrength;
    vec2 noseCentre = (landmarks@[30] + landmarks@[33]) * 0.5;
    float noseRadius = 0.8 * length(landmarks@[31] - landmarks@[35]);
    c = moveTowards(c, landmarks@[31], noseCentre, noseScale, noseRadius);
    c = moveTowards(c, landmarks@[35], noseCentre, noseScale, noseRadius);

    float lengthRadius = 1.2 * max(length(landmarks@[29] - landmarks@[31]),
                                   length(landmarks@[29] - landmarks@[33]));
    c = moveTowards(c, landmarks@[30], landmarks@[29], 0.2 * noseLengthStrength, lengthRadius);

    float lift = 0.05 * faceSlimStrength;
    c = moveTowards(c, landmarks@[2], landmarks@[28], lift, e);
    c = moveTowards(c, landmarks@[14], landmarks@[28], lift, e);
    c = moveTowards(c, landmarks@[5], landmarks@[30], 0.6 * lift, 0.8 * e);
    c = moveTowards(c, landmarks@[11], landmarks@[30], 0.6 * lift, 0.8 * e);

    vec2 shaveCentre = (landmarks@[8] + landmarks@[57]) * 0.5;
    c = moveTowards(c, landmarks@[6], shaveCentre, 0.12 * faceShaveStrength, e);
    c = moveTowards(c, landmarks@[10], shaveCentre, 0.12 * faceShaveStrength, e);

    c = moveTowards(c, landmarks@[8], landmarks@[30], 0.08 * chinChangeStrength, 1.25 * e);

    vec2 l = leftEyeCenter@;
    vec2 r = rightEyeCenter@;
    c = enlargeEye(c, l + (r - l) * 0.05, e * 0.33, eyeEnlargeStrength);
    c = enlargeEye(c, r + (l - r) * 0.05, e * 0.33, eyeEnlargeStrength);
    return FOREHEAD;
}
)";

// FACE1..FACE3 say which faces' steps the program runs: a pixel outside
// every reach of a face is left alone by its steps, and the software
// rasteriser pays for every step it is given, taken or not.
const char* const kReshapeMain = R"(
void main() {
    vec2 c = vec2(textureCoords.x, 1.0 - textureCoords.y) * viewPort;
#if FACE1
    if (numFaces >= 1) {
        c = reshapeFace1(c);
    }
#endif
#if FACE2
    if (numFaces >= 2) {
        c = reshapeFace2(c);
    }
#endif
#if FACE3
    if (numFaces >= 3) {
        c = reshapeFace3(c);
    }
#endif
    vec2 uv = vec2(c.x, viewPort.y - c.y) / viewPort;
    gl_FragColor = texture2D(texture, vec2(uv.x, uv.y * sign(flip) + step(flip, 0.0)));
}
)";

// The search resumes after the inserted text, so a replacement that contains `from` does not loop.
// `from` must not be empty: it would match at each position and never end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Locations 0 and 1 are the ones drawSelf disables after drawing its tiles.
std::unique_ptr<GLShader> makeProgram(const char* vertex, const std::string& fragment) {
    auto program = std::make_unique<GLShader>(vertex, fragment);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

// Tiles of the output, in its pixels, each drawn by the program of the faces
// whose reaches touch it.
const int kTileSize = 32;

// A disc outside which a step leaves every point where it is.
struct Reach {
    // Centre and radius are in landmark pixels, y down; buildTiles converts them to output pixels.
    double x;
    double y;
    double radius;
};

struct Point {
    double x;
    double y;
};

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double s) {
    return {a.x * s, a.y * s};
}
double lengthOf(Point a) {
    return std::hypot(a.x, a.y);
}

// Must turn the same way as rotateRound in the shader. With y down, a positive angle turns towards
// the top of the image: a point at centre + (1, 0) turned by half of pi lands at centre + (0, -1).
Point rotateRound(Point p, double angle, Point centre) {
    const Point d = p - centre;
    const double cs = std::cos(-angle);
    const double sn = std::sin(-angle);
    return Point{d.x * cs - d.y * sn, d.x * sn + d.y * cs} + centre;
}

// The reaches of one face's steps with a non-zero strength, as the reshape
// program computes them (moveTowards and enlargeEye act within their radius,
// the mouth within twice its larger semi-axis, the forehead lift within the
// eye distance and the forehead enlargement within its radius).
struct Strengths {
    // buildTiles fills this by position, so the order here must match its initialiser list; all
    // are floats, and a swap would compile silently.
    float shave, eye, chin, slim, mouth, noseLength, noseWidth, forehead;
};

// Within one face, a pixel outside all of these discs passes through the steps unmoved, so the
// steps' order does not matter here. A disc smaller than the shader's radius would cut the warp
// off along tile edges. `first` selects the forehead variant, matching the choice in
// reshapeFragmentSource.
void addFaceReaches(const FaceReshapeEffect::FaceInfo& face, bool first, const Strengths& s,
                    std::vector<Reach>& reaches) {
    const auto L = [&face](int i) {
        const Vec2 v = face.getLandmark(i);
        return Point{v.x, v.y};
    };
    // The shader's steps return c unchanged for a radius of 0 or less, so such a disc need not
    // claim tiles.
    const auto add = [&reaches](Point centre, double radius) {
        if (radius > 0.0) {
            reaches.push_back({centre.x, centre.y, radius});
        }
    };
    const double e = face.eyeDistance;
    // With corners 48 and 54 at (100, 200) and (160, 200), and 51 and 57 at (130, 180) and (130,
    // 220), the centre is (130, 200), a is 0.6 * 30 = 18, b is 20 and the reach is 40. The shader
    // skips the mouth when either semi-axis is 0, and so does this.
    if (s.mouth != 0.0f) {
        const Point centre = {(L(48).x + L(54).x) * 0.5, (L(51).y + L(57).y) * 0.5};
        const double a = 0.6 * lengthOf(centre - L(54));
        const double b = lengthOf(centre - L(51));
        if (a > 0.0 && b > 0.0) {
            add(centre, 2.0 * std::max(a, b));
        }
    }
    // curveWarp measures distance from the point being moved, not from its target, so the discs
    // sit on landmarks 31 and 35 rather than on the nose centre.
    if (s.noseWidth != 0.0f) {
        const double radius = 0.8 * lengthOf(L(31) - L(35));
        add(L(31), radius);
        add(L(35), radius);
    }
    if (s.noseLength != 0.0f) {
        add(L(30), 1.2 * std::max(lengthOf(L(29) - L(31)), lengthOf(L(29) - L(33))));
    }
    // The upper pair reaches the full eye distance and the lower pair 0.8 of it, as in
    // reshapeFace.
    if (s.slim != 0.0f) {
        add(L(2), e);
        add(L(14), e);
        add(L(5), 0.8 * e);
        add(L(11), 0.8 * e);
    }
    if (s.shave != 0.0f) {
        add(L(6), e);
        add(L(10), e);
    }
    if (s.chin != 0.0f) {
        add(L(8), 1.25 * e);
    }
    // The centres lie 5% of the way towards the other eye. With eyes at x = 100 and 200 on one
    // line they are 105 and 195, with radius 33.
    if (s.eye != 0.0f) {
        const Point l = {face.leftEyeCenter.x, face.leftEyeCenter.y};
        const Point r = {face.rightEyeCenter.x, face.rightEyeCenter.y};
        add(l + (r - l) * 0.05, 0.33 * e);
        add(r + (l - r) * 0.05, 0.33 * e);
    }
    if (s.forehead != 0.0f) {
        const double halfPi = 1.5707963;
        const Point b = (L(19) + L(24)) * 0.5;
        if (first) {
            // Extends the line from b through the brow by 0.8 of its length to `start`, then turns
            // the point 60% of the way back to b around `start`. With b = (150, 100) and brow =
            // (100, 100), start is (60, 100), the point is (114, 100), and a turn of half of pi
            // lifts it to (60, 46). If brow and b coincide, the division gives NaN coordinates,
            // which buildTiles answers by marking all tiles.
            const auto top = [&b](Point brow, double turn) {
                const Point away = (b - brow) * (-1.0 / lengthOf(b - brow));
                const Point start = brow + away * (0.8 * lengthOf(b - brow));
                return rotateRound(start + (b - start) * 0.6, turn, start);
            };
            add(L(0), e);
            add(L(16), e);
            add(top(L(19), halfPi), e);
            add(top(L(24), -halfPi), e);
        } else {
            // The centre lies above the brows' midpoint: with b = (150, 100) and landmark 19 at
            // (100, 100) it is (150, 85). The radius depends on the distance between landmarks 0
            // and 16, not on the eye distance.
            add(rotateRound(b + (L(19) - b) * 0.3, -halfPi, b), 0.6 * lengthOf(L(0) - L(16)));
        }
    }
}

} // namespace

// ---- FaceInfo ----

void FaceReshapeEffect::FaceInfo::updateLandmark(const float* points, int count) {
    // Null or empty input keeps the old landmarks, unlike FaceLandmarkDisplay::updateLandmark,
    // which clears them.
    if (points == nullptr || count <= 0) {
        return;
    }
    landmarks.assign(points, points + count);
    // The eye values are derived just from a full set. With any other count the new landmarks are
    // stored, but the eye centres and distance keep their earlier values.
    if (count != 2 * kLandmarkCount) {
        return;
    }
    leftEyeCenter = (getLandmark(36) + getLandmark(39)) * 0.5f;
    rightEyeCenter = (getLandmark(42) + getLandmark(45)) * 0.5f;
    const Vec2 d = rightEyeCenter - leftEyeCenter;
    eyeDistance = std::sqrt(d.x * d.x + d.y * d.y);
}

// Point i occupies elements 2i and 2i + 1. An index past the end gives a default Vec2, and so does
// a small negative one, since the cast turns it into a huge position.
Vec2 FaceReshapeEffect::FaceInfo::getLandmark(int i) const {
    const size_t at = static_cast<size_t>(2 * i);
    return at + 1 < landmarks.size() ? Vec2(landmarks[at], landmarks[at + 1]) : Vec2();
}

// The uniform upload reads kLandmarkCount pairs whatever was stored, so a short list is filled
// with zeros and a long one is cut.
std::vector<float> FaceReshapeEffect::FaceInfo::paddedLandmarks() const {
    std::vector<float> values(landmarks);
    values.resize(2 * kLandmarkCount, 0.0f);
    return values;
}

// ---- FaceReshapeEffect ----

FaceReshapeEffect::FaceReshapeEffect(RenderLayer* layer) : RenderEffect(layer) {}

// Strengths are copied but faces are not, so the copy passes its input through until addFace is
// called on it. Programs and buffers are left out too and are made when the copy draws.
FaceReshapeEffect::FaceReshapeEffect(const FaceReshapeEffect& other)
    : RenderEffect(other), mFaceShave(other.mFaceShave), mEyeEnlarge(other.mEyeEnlarge),
      mChinChange(other.mChinChange), mFaceSlim(other.mFaceSlim), mMouthAdjust(other.mMouthAdjust),
      mNoseLength(other.mNoseLength), mNoseWidth(other.mNoseWidth), mForehead(other.mForehead) {}

FaceReshapeEffect::~FaceReshapeEffect() = default;

// Must be spelled exactly as in the registry row, including the capital S.
std::string FaceReshapeEffect::matchName() const {
    return "JW_Face_ReShape";
}

// `count` is in floats. Order matters: the first face gets the forehead lift and later ones the
// enlargement. More than kMaxFaces may be added, but the surplus is not drawn.
void FaceReshapeEffect::addFace(const float* points, int count) {
    if (points == nullptr || count <= 0) {
        return;
    }
    auto face = std::make_unique<FaceInfo>();
    face->updateLandmark(points, count);
    mFaces.push_back(std::move(face));
}

void FaceReshapeEffect::clearFaces() {
    mFaces.clear();
}

// Bit 0 of `faceSet` stands for face 1, so 5 (binary 101) defines FACE1 and FACE3 as 1 and FACE2
// as 0. The functions and uniforms of all faces are emitted in any case; the defines switch just
// the calls in main.
std::string FaceReshapeEffect::reshapeFragmentSource(int faceSet) {
    std::string s;
    for (int face = 0; face < kMaxFaces; ++face) {
        s += "#define FACE" + std::to_string(face + 1) + ((faceSet >> face) & 1 ? " 1\n" : " 0\n");
    }
    s += kReshapeFunctions;
    for (int face = 1; face <= kMaxFaces; ++face) {
        // The first face lifts the forehead; the others enlarge it.
        const std::string forehead =
            face == 1 ? "foreheadLift(c, landmarks@[0], landmarks@[16], landmarks@[19], landmarks@[24], e, "
                        "foreHeadEnlargeStrength)"
                      : "foreHeadEnlarge(c, landmarks@[0], landmarks@[16], landmarks@[19], landmarks@[24], "
                        "foreHeadEnlargeStrength)";
        // FOREHEAD has to be filled in first, because its replacement contains "@" marks that the
        // outer pass then turns into the face number.
        s += replaceAll(replaceAll(kFaceSteps, "FOREHEAD", forehead), "@", std::to_string(face));
    }
    s += kReshapeMain;
    return s;
}

void FaceReshapeEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_DEPTH_TEST);
    makeEffectQuadBuffer(mVertexBuffer);
    // Without faces there is nothing to divide into tiles, so one quad copies the whole image.
    if (mFaces.empty()) {
        if (beginEffectQuad(copyProgram(), mVertexBuffer.get(), input)) {
            drawEffectQuad(mCopyProgram.get());
        }
        return;
    }
    if (!mTileBuffer) {
        mTileBuffer = OwnedBuffer::generate();
    }
    // The landmarks are in the incoming image's unscaled pixels.
    Vec2 viewPort(static_cast<float>(width(false)), static_cast<float>(height(false)));
    // A non-zero size recorded for the layer takes precedence over the effect's own size, as the
    // landmarks refer to that image.
    if (RenderLayer* layer = parentLayer()) {
        const Vec2i& size = layer->layerSizeExtendData().mSize;
        if (!size.isZero()) {
            viewPort.set(static_cast<float>(size.x), static_cast<float>(size.y));
        }
    }
    // Tiles are laid out in pixels of the current GL view port, which may be scaled against the
    // landmark space; buildTiles needs both sizes.
    GLint view[4] = {0, 0, 0, 0};
    gl->glGetIntegerv(GL_VIEWPORT, view);
    const int faces = std::min(static_cast<int>(mFaces.size()), kMaxFaces);
    buildTiles(view[2], view[3], viewPort, faces);
    gl->glBindBuffer(GL_ARRAY_BUFFER, mTileBuffer.get());
    // The vertices depend on landmarks and strengths, so they are rebuilt and uploaded at each
    // draw with faces.
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mTileVertices.size() * sizeof(float)),
                     mTileVertices.data(), GL_STREAM_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // One draw call per face set in use. Set 0 holds the tiles no face reaches and uses the cheap
    // copy program.
    for (int set = 0; set < kFaceSets; ++set) {
        if (mTileCounts[set] == 0) {
            continue;
        }
        GLShader* p = set == 0 ? copyProgram() : reshapeProgram(set);
        if (!beginEffectQuad(p, mTileBuffer.get(), input)) {
            return;
        }
        if (set != 0) {
            setReshapeUniforms(*p, viewPort, faces);
        }
        gl->glDrawArrays(GL_TRIANGLES, mTileFirsts[set], mTileCounts[set]);
        p->disableVertexAttributeArray(0);
        p->disableVertexAttributeArray(1);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

// The copy fragment source applies no flip, so orientation is left to the vertex source. The
// reshape programs take the pass-through vertex source instead, because their fragment source
// flips at the read and a second flip would undo it.
GLShader* FaceReshapeEffect::copyProgram() {
    if (mCopyProgram == nullptr) {
        mCopyProgram = makeProgram(kStandardVertexSource, kCopyFragmentSource);
    }
    return mCopyProgram.get();
}

// Built on first use and then kept, so a set that does not occur costs no compilation. `set` must
// be below kFaceSets; drawSelf sends 0 to copyProgram.
GLShader* FaceReshapeEffect::reshapeProgram(int set) {
    std::unique_ptr<GLShader>& program = mReshapePrograms[set];
    if (program == nullptr) {
        program = makeProgram(kPassThroughVertexSource, reshapeFragmentSource(set));
    }
    return program.get();
}

// Works in two passes: first it marks in each tile the faces whose discs touch it, then it writes
// the tiles' vertices grouped by the resulting set. Afterwards mTileFirsts and mTileCounts give
// each set's range in mTileVertices, counted in vertices.
void FaceReshapeEffect::buildTiles(int width, int height, const Vec2& viewPort, int faces) {
    // Rounds up so that a partial tile covers the rest: a width of 100 gives (100 + 31) / 32 = 4
    // columns, the last just 4 pixels wide.
    const int columns = (std::max(width, 0) + kTileSize - 1) / kTileSize;
    const int rows = (std::max(height, 0) + kTileSize - 1) / kTileSize;
    // One bit per face, so a byte has room for eight faces. Tiles left at 0 are copied.
    std::vector<unsigned char> sets(static_cast<size_t>(columns) * rows, 0);
    const Strengths strengths = {mFaceShave, mEyeEnlarge, mChinChange, mFaceSlim,
                                 mMouthAdjust, mNoseLength, mNoseWidth, mForehead};
    // Output pixels per landmark pixel: an output 540 wide for a 1080 wide image gives 0.5. The
    // axes are scaled separately, so a disc may become an ellipse.
    const double sx = viewPort.x > 0.0f ? width / static_cast<double>(viewPort.x) : 0.0;
    const double sy = viewPort.y > 0.0f ? height / static_cast<double>(viewPort.y) : 0.0;
    std::vector<Reach> reaches;
    for (int face = 0; face < faces; ++face) {
        reaches.clear();
        addFaceReaches(*mFaces[static_cast<size_t>(face)], face == 0, strengths, reaches);
        const unsigned char bit = static_cast<unsigned char>(1 << face);
        for (const Reach& r : reaches) {
            // In output pixels (y up), with a margin for rounding.
            const double cx = r.x * sx;
            // With height 960 and sy 0.5, a landmark at y = 400 from the top lies at 960 - 200 =
            // 760 from the bottom.
            const double cy = height - r.y * sy;
            const double rx = r.radius * sx + 2.0;
            const double ry = r.radius * sy + 2.0;
            // Has to come before the conversions to int below, which are undefined for NaN and
            // infinity.
            if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry)) {
                // Nothing can be said of where it acts: every tile.
                for (unsigned char& tile : sets) {
                    tile |= bit;
                }
                continue;
            }
            // The tiles of the ellipse's bounding box, cut to the grid: cx = 100 and rx = 42 give
            // columns 1 to 4. Floor matters left of the image: a right edge at -10 gives column -1
            // and an empty loop, where plain truncation would give column 0.
            const int c0 = std::max(0, static_cast<int>(std::floor((cx - rx) / kTileSize)));
            const int c1 = std::min(columns - 1, static_cast<int>(std::floor((cx + rx) / kTileSize)));
            const int r0 = std::max(0, static_cast<int>(std::floor((cy - ry) / kTileSize)));
            const int r1 = std::min(rows - 1, static_cast<int>(std::floor((cy + ry) / kTileSize)));
            for (int row = r0; row <= r1; ++row) {
                for (int column = c0; column <= c1; ++column) {
                    // The nearest point of the tile, in units of the radii.
                    const double nx = std::clamp(cx, column * static_cast<double>(kTileSize),
                                                 (column + 1) * static_cast<double>(kTileSize));
                    const double ny = std::clamp(cy, row * static_cast<double>(kTileSize),
                                                 (row + 1) * static_cast<double>(kTileSize));
                    // The tile is touched when its nearest point lies in the ellipse. For cx =
                    // 100, rx = 42 and the column from 32 to 64, nx is 64 and dx about -0.86; with
                    // dy = 0.6 the sum is about 1.09, so this corner tile of the box stays
                    // unmarked.
                    const double dx = (nx - cx) / rx;
                    const double dy = (ny - cy) / ry;
                    if (dx * dx + dy * dy <= 1.0) {
                        sets[static_cast<size_t>(row) * columns + column] |= bit;
                    }
                }
            }
        }
    }
    // Vertices grouped by face set: (x, y) in clip space, (u, v) upright.
    mTileVertices.clear();
    for (int set = 0; set < kFaceSets; ++set) {
        // Four floats make one vertex, so this is a vertex index, as glDrawArrays expects.
        mTileFirsts[set] = static_cast<int>(mTileVertices.size() / 4);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // An exact match, not a bit test: a tile touched by faces 1 and 2 belongs to set 3
                // alone and is not drawn again for sets 1 and 2.
                if (sets[static_cast<size_t>(row) * columns + column] != set) {
                    continue;
                }
                const float u0 = static_cast<float>(column * kTileSize) / static_cast<float>(width);
                // Clipped to the output, so in a width of 100 the last column runs from 96 to 100
                // and u1 is 1. A tile's right edge comes from the same division as its neighbour's
                // left edge, so the two meet without a gap.
                const float u1 = static_cast<float>(std::min((column + 1) * kTileSize, width)) / static_cast<float>(width);
                const float v0 = static_cast<float>(row * kTileSize) / static_cast<float>(height);
                const float v1 = static_cast<float>(std::min((row + 1) * kTileSize, height)) / static_cast<float>(height);
                // Two triangles sharing the diagonal from (u0, v0) to (u1, v1), six vertices per
                // tile.
                const float corners[6][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v0}, {u1, v1}, {u0, v1}};
                for (const auto& corner : corners) {
                    // Maps 0..1 to clip space -1..1, so u = 0.25 becomes -0.5.
                    mTileVertices.push_back(corner[0] * 2.0f - 1.0f);
                    mTileVertices.push_back(corner[1] * 2.0f - 1.0f);
                    mTileVertices.push_back(corner[0]);
                    mTileVertices.push_back(corner[1]);
                }
            }
        }
        mTileCounts[set] = static_cast<int>(mTileVertices.size() / 4) - mTileFirsts[set];
    }
}

void FaceReshapeEffect::setReshapeUniforms(GLShader& program, const Vec2& viewPort, int faces) {
    GLShader* p = &program;
    p->setUniform2f("viewPort", viewPort);
    p->setUniform1f("faceShaveStrength", mFaceShave);
    p->setUniform1f("faceSlimStrength", mFaceSlim);
    p->setUniform1f("chinChangeStrength", mChinChange);
    p->setUniform1f("eyeEnlargeStrength", mEyeEnlarge);
    p->setUniform1f("mouthAdjustStrength", mMouthAdjust);
    p->setUniform1f("noseLengthStrength", mNoseLength);
    p->setUniform1f("noseWidthStrength", mNoseWidth);
    p->setUniform1f("foreHeadEnlargeStrength", mForehead);
    // The suffix i + 1 matches the number that replaced "@" in the source, so face 0 fills
    // landmarks1 and eyeDistance1.
    for (int i = 0; i < faces; ++i) {
        const FaceInfo& face = *mFaces[static_cast<size_t>(i)];
        const std::string n = std::to_string(i + 1);
        p->setUniform2f("leftEyeCenter" + n, face.leftEyeCenter);
        p->setUniform2f("rightEyeCenter" + n, face.rightEyeCenter);
        // The padded vector is a temporary that lives until the end of this statement, long enough
        // for the call. kLandmarkCount must agree with the array length declared in kFaceSteps.
        p->setUniform2fv("landmarks" + n, face.paddedLandmarks().data(), kLandmarkCount);
        p->setUniform1f("eyeDistance" + n, face.eyeDistance);
    }
    // buildTiles marks just faces below `faces`, so the shader's numFaces test holds for those
    // compiled into this program.
    p->setUniform1i("numFaces", faces);
}

} // namespace Core
} // namespace Orvane
