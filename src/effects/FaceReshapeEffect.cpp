#include "effects/FaceReshapeEffect.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderLayer.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Output coordinates stay unflipped: the landmarks are in the upright
// image, so the flip is applied only where the input is read.
const char* const kReshapeVertexSource = "attribute vec2 position;\n"
                                         "attribute vec2 inCoords;\n"
                                         "varying vec2 textureCoords;\n"
                                         "void main() {\n"
                                         "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                         "    textureCoords = inCoords;\n"
                                         "}\n";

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

const char* const kReshapeMain = R"(
void main() {
    vec2 c = vec2(textureCoords.x, 1.0 - textureCoords.y) * viewPort;
    if (numFaces >= 1) {
        c = reshapeFace1(c);
    }
    if (numFaces >= 2) {
        c = reshapeFace2(c);
    }
    if (numFaces >= 3) {
        c = reshapeFace3(c);
    }
    vec2 uv = vec2(c.x, viewPort.y - c.y) / viewPort;
    gl_FragColor = texture2D(texture, vec2(uv.x, uv.y * sign(flip) + step(flip, 0.0)));
}
)";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

GLShader* makeProgram(const char* vertex, const std::string& fragment) {
    auto* program = new GLShader(vertex, fragment);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

} // namespace

// ---- FaceInfo ----

void FaceReshapeEffect::FaceInfo::updateLandmark(const float* points, int count) {
    if (points == nullptr || count <= 0) {
        return;
    }
    landmarks.assign(points, points + count);
    if (count != 2 * kLandmarkCount) {
        return;
    }
    leftEyeCenter = (getLandmark(36) + getLandmark(39)) * 0.5f;
    rightEyeCenter = (getLandmark(42) + getLandmark(45)) * 0.5f;
    const Vec2 d = rightEyeCenter - leftEyeCenter;
    eyeDistance = std::sqrt(d.x * d.x + d.y * d.y);
}

Vec2 FaceReshapeEffect::FaceInfo::getLandmark(int i) const {
    const size_t at = static_cast<size_t>(2 * i);
    return at + 1 < landmarks.size() ? Vec2(landmarks[at], landmarks[at + 1]) : Vec2();
}

std::vector<float> FaceReshapeEffect::FaceInfo::paddedLandmarks() const {
    std::vector<float> values(landmarks);
    values.resize(2 * kLandmarkCount, 0.0f);
    return values;
}

// ---- FaceReshapeEffect ----

FaceReshapeEffect::FaceReshapeEffect(RenderLayer* layer) : RenderEffect(layer) {}

FaceReshapeEffect::FaceReshapeEffect(const FaceReshapeEffect& other)
    : RenderEffect(other), mFaceShave(other.mFaceShave), mEyeEnlarge(other.mEyeEnlarge),
      mChinChange(other.mChinChange), mFaceSlim(other.mFaceSlim), mMouthAdjust(other.mMouthAdjust),
      mNoseLength(other.mNoseLength), mNoseWidth(other.mNoseWidth), mForehead(other.mForehead) {}

FaceReshapeEffect::~FaceReshapeEffect() {
    delete mReshapeProgram;
    delete mCopyProgram;
    if (mVertexBuffer != 0) {
        Driver::GL()->glDeleteBuffers(1, &mVertexBuffer);
    }
    clearFaces();
}

std::string FaceReshapeEffect::matchName() const {
    return "JW_Face_ReShape";
}

void FaceReshapeEffect::addFace(const float* points, int count) {
    if (points == nullptr || count <= 0) {
        return;
    }
    auto* face = new FaceInfo();
    face->updateLandmark(points, count);
    mFaces.push_back(face);
}

void FaceReshapeEffect::clearFaces() {
    for (FaceInfo* face : mFaces) {
        delete face;
    }
    mFaces.clear();
}

std::string FaceReshapeEffect::reshapeFragmentSource() {
    std::string s = kReshapeFunctions;
    for (int face = 1; face <= kMaxFaces; ++face) {
        // The first face lifts the forehead; the others enlarge it.
        const std::string forehead =
            face == 1 ? "foreheadLift(c, landmarks@[0], landmarks@[16], landmarks@[19], landmarks@[24], e, "
                        "foreHeadEnlargeStrength)"
                      : "foreHeadEnlarge(c, landmarks@[0], landmarks@[16], landmarks@[19], landmarks@[24], "
                        "foreHeadEnlargeStrength)";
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
    if (mFaces.empty()) {
        if (mCopyProgram == nullptr) {
            mCopyProgram = makeProgram(kStandardVertexSource, kCopyFragmentSource);
        }
        if (beginEffectQuad(mCopyProgram, mVertexBuffer, input)) {
            drawEffectQuad(mCopyProgram);
        }
        return;
    }
    if (mReshapeProgram == nullptr) {
        mReshapeProgram = makeProgram(kReshapeVertexSource, reshapeFragmentSource());
    }
    if (!beginEffectQuad(mReshapeProgram, mVertexBuffer, input)) {
        return;
    }
    // The landmarks are in the incoming image's unscaled pixels.
    Vec2 viewPort(static_cast<float>(width(false)), static_cast<float>(height(false)));
    if (RenderLayer* layer = parentLayer()) {
        const Vec2i& size = layer->layerSizeExtendData().mSize;
        if (!size.isZero()) {
            viewPort.set(static_cast<float>(size.x), static_cast<float>(size.y));
        }
    }
    GLShader* p = mReshapeProgram;
    p->setUniform2f("viewPort", viewPort);
    p->setUniform1f("faceShaveStrength", mFaceShave);
    p->setUniform1f("faceSlimStrength", mFaceSlim);
    p->setUniform1f("chinChangeStrength", mChinChange);
    p->setUniform1f("eyeEnlargeStrength", mEyeEnlarge);
    p->setUniform1f("mouthAdjustStrength", mMouthAdjust);
    p->setUniform1f("noseLengthStrength", mNoseLength);
    p->setUniform1f("noseWidthStrength", mNoseWidth);
    p->setUniform1f("foreHeadEnlargeStrength", mForehead);
    const int faces = std::min(static_cast<int>(mFaces.size()), kMaxFaces);
    for (int i = 0; i < faces; ++i) {
        const FaceInfo& face = *mFaces[static_cast<size_t>(i)];
        const std::string n = std::to_string(i + 1);
        p->setUniform2f("leftEyeCenter" + n, face.leftEyeCenter);
        p->setUniform2f("rightEyeCenter" + n, face.rightEyeCenter);
        p->setUniform2fv("landmarks" + n, face.paddedLandmarks().data(), kLandmarkCount);
        p->setUniform1f("eyeDistance" + n, face.eyeDistance);
    }
    p->setUniform1i("numFaces", faces);
    drawEffectQuad(p);
}

} // namespace Core
} // namespace Orvane
