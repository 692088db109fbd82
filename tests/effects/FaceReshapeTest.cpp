/*
 * Draws a smooth sine pattern through a face reshaping effect and compares the output pixels with
 * a CPU model of the same warps. The model works backwards: for an output pixel it computes the
 * input point that should show there, and waveAt gives the colour at that point. syntheticFace
 * supplies the landmarks for both sides, which the effect takes through addFace and the model
 * through Face. mapped models one step alone, while chained feeds each result into the next step
 * and then into the next face. A change to a radius, a factor or the step order in the effect
 * therefore needs the same change here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "effects/FaceReshapeEffect.h"
#include "effects/LayerEffectFixture.h"

using namespace Orvane::Core;
using EffectTest::to255;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// Landmarks, pattern and output share this size, so a landmark coordinate is a pixel position and
// needs no scaling.
const int kFaceSize = 256;
const double kPi = 3.14159265358979;

struct P {
    double x = 0.0;
    double y = 0.0;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(P a, double s) { return {a.x * s, a.y * s}; }
double len(P a) { return std::hypot(a.x, a.y); }

// A face of the 68-point layout, in a 256 x 256 image, moved by (dx, dy).
std::vector<float> syntheticFace(double dx = 0.0, double dy = 0.0) {
    std::vector<P> p(68);
    // The angle runs from pi down to 0, so point 0 is (48, 120), point 8 is the chin at (128, 210)
    // and point 16 is (208, 120).
    for (int i = 0; i <= 16; ++i) { // jaw, temple to temple through the chin
        const double t = kPi - i * kPi / 16.0;
        p[i] = {128.0 + 80.0 * std::cos(t), 120.0 + 90.0 * std::sin(t)};
    }
    // The middle point of each brow is raised by 4: points 19 and 24 land on (92, 84) and (164,
    // 84), and the forehead steps are built from those two.
    for (int i = 0; i < 5; ++i) { // brows
        p[17 + i] = {70.0 + 11.0 * i, 88.0 - (i == 2 ? 4.0 : 0.0)};
        p[22 + i] = {142.0 + 11.0 * i, 88.0 - (i == 2 ? 4.0 : 0.0)};
    }
    for (int i = 0; i < 4; ++i) { // bridge, 30 the tip
        p[27 + i] = {128.0, 98.0 + 12.0 * i};
    }
    const double nostrils[5] = {113.0, 120.0, 128.0, 136.0, 143.0};
    for (int i = 0; i < 5; ++i) {
        p[31 + i] = {nostrils[i], 145.0};
    }
    // The corners are first and first + 3, at equal distance from cx, so their midpoint is exactly
    // (cx, 105). With the two calls below the eyes are 70 px apart.
    auto eye = [&p](int first, double cx) {
        p[first] = {cx - 15.0, 105.0};
        p[first + 1] = {cx - 5.0, 100.0};
        p[first + 2] = {cx + 5.0, 100.0};
        p[first + 3] = {cx + 15.0, 105.0};
        p[first + 4] = {cx + 5.0, 109.0};
        p[first + 5] = {cx - 5.0, 109.0};
    };
    eye(36, 93.0);
    eye(42, 163.0);
    // The sine is subtracted because y grows downwards: i = 3 gives point 51 at (128, 165) and i =
    // 9 gives point 57 at (128, 187).
    for (int i = 0; i < 12; ++i) { // outer lip: 48 and 54 corners, 51 top, 57 bottom
        const double t = kPi - i * kPi / 6.0;
        p[48 + i] = {128.0 + 25.0 * std::cos(t), 176.0 - (std::sin(t) > 0 ? 11.0 : 11.0) * std::sin(t)};
    }
    for (int i = 0; i < 8; ++i) {
        const double t = kPi - i * kPi / 4.0;
        p[60 + i] = {128.0 + 15.0 * std::cos(t), 176.0 - 4.0 * std::sin(t)};
    }
    // Flattened as x, y pairs: landmark k sits at 2k and 2k + 1, which makes 136 floats. The shift
    // is added last, so distances between points are the same for every shifted face.
    std::vector<float> values;
    for (const P& q : p) {
        values.push_back(static_cast<float>(q.x + dx));
        values.push_back(static_cast<float>(q.y + dy));
    }
    return values;
}

// ---- The inverse maps, written out from their definitions ----

struct Face {
    // Reads 136 values without checking the count, so it must be given a complete face. Each eye
    // centre is the midpoint of that eye's corners, and E, the distance between the centres, sets
    // the radius of several steps; it is 70 for syntheticFace.
    explicit Face(const std::vector<float>& values) {
        for (int i = 0; i < 68; ++i) {
            L[i] = {values[2 * i], values[2 * i + 1]};
        }
        left = (L[36] + L[39]) * 0.5;
        right = (L[42] + L[45]) * 0.5;
        E = len(right - left);
    }
    P L[68];
    P left, right;
    double E;
};

// Inverse of a local push from origin to target. The pull is full at origin, falls off linearly
// and is 0 from radius outwards, where c comes back unchanged. The offset is subtracted because
// the result is the point to read: to make content move right, a pixel must read further left. The
// radius must be above 0.
P curveWarp(P c, P origin, P target, double radius) {
    const double f = std::clamp(1.0 - len(c - origin) / radius, 0.0, 1.0);
    return c - (target - origin) * f;
}

// The target lies the fraction s of the way from p to q. For the chin at strength 1, point 8 at
// (128, 210) is pulled 0.08 of the 76 px towards (128, 134), so the pixel there reads (128,
// 216.08).
P moveTowards(P c, P p, P q, double s, double radius) {
    return curveWarp(c, p, p + (q - p) * s, radius);
}

// w is a relative distance: the change is strongest at w = 0 and gone at |w| = 1 and beyond, where
// the clamp holds the factor at 1. At s = 1 and w = 0 the factor is 0.88, so the pixel reads
// nearer the centre and the content looks larger. A negative s divides by the same factor, reads
// further out and shrinks it.
P scaleAbout(P c, P centre, double w, double s) {
    const double a = 0.12 * std::fabs(s);
    w = std::clamp(1.0 - a * (1.0 - w * w), 0.0, 1.0);
    return s >= 0.0 ? centre + (c - centre) * w : centre + (c - centre) * (1.0 / w);
}

P enlargeEye(P c, P centre, double radius, double s) {
    return scaleAbout(c, centre, len(c - centre) / radius, s);
}

// With y pointing down, a positive angle turns anticlockwise on screen: the offset (1, 0) turned
// by pi / 2 becomes (0, -1), which is up.
P rotateRound(P p, double angle, P centre) {
    const P d = p - centre;
    return P{d.x * std::cos(-angle) - d.y * std::sin(-angle), d.x * std::sin(-angle) + d.y * std::cos(-angle)} +
           centre;
}

double sgn(double v) {
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

// Distance from p to the ellipse with half axes ab, divided by the length of the nearest outline
// point r. It is positive inside, 0 on the outline, 1 at the centre and negative outside. The half
// axes must differ, since l divides below.
double sdEllipse(P p, P ab, P center) {
    // The ellipse is symmetric, so p is folded into one quadrant. Swapping both p and ab keeps the
    // geometry the same while making sure p.x is not above p.y.
    p = {std::fabs(p.x - center.x), std::fabs(p.y - center.y)};
    if (p.x > p.y) {
        std::swap(p.x, p.y);
        std::swap(ab.x, ab.y);
    }
    const double l = ab.y * ab.y - ab.x * ab.x;
    const double m = ab.x * p.x / l;
    const double n = ab.y * p.y / l;
    const double c = (m * m + n * n - 1.0) / 3.0;
    const double q = c * c * c + 2.0 * m * m * n * n;
    const double d = c * c * c + m * m * n * n;
    const double g = m + m * n * n;
    double co = 0.0;
    // A negative d means the cubic behind the nearest point has three real roots, which are found
    // through acos. Otherwise there is one, found with cube roots. Both branches yield co, the
    // cosine that places r on the outline.
    if (d < 0.0) {
        const double h = std::acos(q / (c * c * c)) / 3.0;
        const double s = std::cos(h);
        const double t = std::sin(h) * std::sqrt(3.0);
        const double rx = std::sqrt(-c * (s + t + 2.0) + m * m);
        const double ry = std::sqrt(-c * (s - t + 2.0) + m * m);
        co = (ry + sgn(l) * rx + std::fabs(g) / (rx * ry) - m) / 2.0;
    } else {
        const double h = 2.0 * m * n * std::sqrt(d);
        const double s = sgn(q + h) * std::cbrt(std::fabs(q + h));
        const double u = sgn(q - h) * std::cbrt(std::fabs(q - h));
        const double rx = -s - u - 4.0 * c + 2.0 * m * m;
        const double ry = (s - u) * std::sqrt(3.0);
        const double rm = std::hypot(rx, ry);
        co = (ry / std::sqrt(rm - rx) + 2.0 * g / rm - m) / 2.0;
    }
    const P r = {ab.x * co, ab.y * std::sqrt(1.0 - co * co)};
    return len(r - p) / len(r) * sgn(r.y - p.y);
}

// setStrength, mapped and the case loops index by these values, and kStepNames must list its names
// in the same order. This is not the order in which steps are chained.
enum Step { kShave, kEye, kChin, kSlim, kMouth, kNoseLength, kNoseWidth, kForehead, kStepCount };
const char* const kStepNames[] = {"face shave", "eye enlarge", "chin", "face slim",
                                  "mouth",      "nose length", "nose width", "forehead"};

// Where one face's step at strength s reads for the output pixel at c.
P mapped(const Face& f, Step step, double s, P c) {
    const P* L = f.L;
    switch (step) {
    // The ellipse has half axes 15 and 11 for syntheticFace. As scaleAbout squares the distance,
    // the change peaks on the ellipse outline and fades both towards the centre and outwards.
    case kMouth: {
        const P centre = {(L[48].x + L[54].x) / 2.0, (L[51].y + L[57].y) / 2.0};
        const P ab = {0.6 * len(centre - L[54]), len(centre - L[51])};
        return scaleAbout(c, centre, std::clamp(sdEllipse(c, ab, centre), -2.0, 2.0), s);
    }
    // Both nostril ends are drawn to the point midway between 30 and 33. The second move starts
    // from the result of the first, so swapping them would change pixels within reach of both.
    case kNoseWidth: {
        const P centre = (L[30] + L[33]) * 0.5;
        const double radius = 0.8 * len(L[31] - L[35]);
        c = moveTowards(c, L[31], centre, 0.12 * s, radius);
        return moveTowards(c, L[35], centre, 0.12 * s, radius);
    }
    case kNoseLength:
        return moveTowards(c, L[30], L[29], 0.2 * s,
                           1.2 * std::max(len(L[29] - L[31]), len(L[29] - L[33])));
    // The upper jaw points are pulled towards the bridge, then the lower ones towards the nose tip
    // with 0.6 of the pull and 0.8 of the radius, which is 0.03 and 56 px here.
    case kSlim:
        c = moveTowards(c, L[2], L[28], 0.05 * s, f.E);
        c = moveTowards(c, L[14], L[28], 0.05 * s, f.E);
        c = moveTowards(c, L[5], L[30], 0.6 * 0.05 * s, 0.8 * f.E);
        return moveTowards(c, L[11], L[30], 0.6 * 0.05 * s, 0.8 * f.E);
    case kShave: {
        const P centre = (L[8] + L[57]) * 0.5;
        c = moveTowards(c, L[6], centre, 0.12 * s, f.E);
        return moveTowards(c, L[10], centre, 0.12 * s, f.E);
    }
    case kChin:
        return moveTowards(c, L[8], L[30], 0.08 * s, 1.25 * f.E);
    // Each centre is shifted inwards by 5% of the eye distance, to (96.5, 105) and (159.5, 105).
    // With a radius of 23.1 the two circles do not overlap on this face.
    case kEye:
        c = enlargeEye(c, f.left + (f.right - f.left) * 0.05, 0.33 * f.E, s);
        return enlargeEye(c, f.right + (f.left - f.right) * 0.05, 0.33 * f.E, s);
    // The scalp points are not landmarks, so they are derived from the brows. With b at (128, 84),
    // topCenter is (128, 55.2), while topLeft and topRight are (63.2, 45.12) and (192.8, 45.12).
    // The temples move towards b first, then the two upper points towards topCenter.
    case kForehead: {
        const P b = (L[19] + L[24]) * 0.5;
        const P topCenter = rotateRound(b + (L[19] - b) * 0.8, -kPi / 2, b);
        auto top = [&b](P brow, double turn) {
            const P away = (b - brow) * (-1.0 / len(b - brow));
            const P start = brow + away * (0.8 * len(b - brow));
            return rotateRound(start + (b - start) * 0.6, turn, start);
        };
        const P topLeft = top(L[19], kPi / 2);
        const P topRight = top(L[24], -kPi / 2);
        c = moveTowards(c, L[0], b, 0.05 * s, f.E);
        c = moveTowards(c, L[16], b, 0.05 * s, f.E);
        c = moveTowards(c, topLeft, topCenter, 0.05 * s, f.E);
        return moveTowards(c, topRight, topCenter, 0.05 * s, f.E);
    }
    default:
        return c;
    }
}

// Same curve as GLSL's smoothstep: 0 up to e0, 1 from e1 on and flat at both ends. e0 must be
// below e1.
double smoothStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The forehead of the second and third face: enlarged about a point above
// the brows, weighted by the side the point lies on.
P foreheadEnlarged(const Face& f, double s, P c) {
    const P* L = f.L;
    // For an unshifted syntheticFace b is (128, 84), o is (128, 73.2) and the radius is 96.
    const P b = (L[19] + L[24]) * 0.5;
    const P o = rotateRound(b + (L[19] - b) * 0.3, -kPi / 2, b);
    const double radius = 0.6 * len(L[0] - L[16]);
    if (s == 0.0 || len(c - o) >= radius) {
        return c;
    }
    // The minus turns y-down coordinates into angles that grow anticlockwise on screen. fix moves
    // them from -pi..pi to 0..2 pi, so the left side can be compared without the jump at pi.
    const auto angleOf = [](P l, P r) { return -std::atan2(r.y - l.y, r.x - l.x); };
    const auto fix = [](double a) { return a < 0.0 ? a + 2.0 * kPi : a; };
    const double leftA = fix(angleOf(b, L[19]));
    const double rightA = angleOf(b, L[24]);
    const double pa = angleOf(o, c);
    const double fpa = fix(pa);
    const double midA = fix(angleOf(b, o));
    // On a level face leftA is pi, midA is pi / 2 and rightA is 0. The strength is full straight
    // above o, fades over the last 0.7 radians towards either brow line, and is 0 below it.
    const double leftS = 1.0 - smoothStep(leftA - 0.7, leftA, fpa);
    const double rightS = smoothStep(rightA, rightA + 0.7, pa);
    const double strength = (fpa < midA || (pa >= -kPi / 2 && pa < kPi / 2)) ? rightS : leftS;
    return enlargeEye(c, o, radius, s * strength);
}

// Every step of every face in the program's order, the faces one after
// another.
P chained(const std::vector<Face>& faces, double s, P c) {
    // The steps do not commute where their reaches overlap, so this order is part of what is
    // tested. The forehead comes last for each face and is handled after the loop.
    const Step order[] = {kMouth, kNoseWidth, kNoseLength, kSlim, kShave, kChin, kEye};
    for (size_t i = 0; i < faces.size(); ++i) {
        for (Step step : order) {
            c = mapped(faces[i], step, s, c);
        }
        c = i == 0 ? mapped(faces[i], kForehead, s, c) : foreheadEnlarged(faces[i], s, c);
    }
    return c;
}

// A smooth pattern steep enough that a fraction of a pixel shows: a sine of
// period 64 px in x (red) and in y (green).
double wave(double at) {
    // The steepest slope is about 12.5 levels per pixel, so a tolerance of 2 levels corresponds to
    // roughly 0.16 px there.
    return 0.5 + 0.5 * std::sin(2.0 * kPi * at / 64.0);
}

// The pattern read at a point of the image; reads beyond it take its edge.
Rgba8 waveAt(P at) {
    // Texel centres lie at half pixels, so at a pixel's centre this gives the same colour as
    // wavePattern. The clamp stops at the centres of the edge texels.
    const double u = std::clamp(at.x, 0.5, kFaceSize - 0.5);
    const double v = std::clamp(at.y, 0.5, kFaceSize - 0.5);
    return Rgba8(to255(wave(u - 0.5)), to255(wave(v - 0.5)), 128, 255);
}

// Red depends on x alone and green on y alone, so a wrong shift along either axis shows in its own
// channel. Pixels are stored row by row, at y * kFaceSize + x.
std::vector<Rgba8> wavePattern() {
    std::vector<Rgba8> pixels;
    for (int y = 0; y < kFaceSize; ++y) {
        for (int x = 0; x < kFaceSize; ++x) {
            pixels.emplace_back(to255(wave(x)), to255(wave(y)), 128, 255);
        }
    }
    return pixels;
}

class FaceReshape : public EffectTest::LayerEffectFixture {
protected:
    FaceReshape() : LayerEffectFixture(16, 16) {}

    FaceReshapeEffect* addReshape(RenderLayer* l) {
        auto* reshape = new FaceReshapeEffect(l);
        l->addEffect(reshape);
        return reshape;
    }

    // The default branch is the forehead, so the case loops can pass any value below kStepCount.
    static void setStrength(FaceReshapeEffect& e, Step step, float s) {
        switch (step) {
        case kShave: e.updateFaceShaveStrength(s); break;
        case kEye: e.updateEyeEnlargeStrength(s); break;
        case kChin: e.updateChinChangeStrength(s); break;
        case kSlim: e.updateFaceSlimStrength(s); break;
        case kMouth: e.updateMouthAdjustStrength(s); break;
        case kNoseLength: e.updateNoseAdjustStrength(s); break;
        case kNoseWidth: e.updateNoseWidthStrength(s); break;
        default: e.updateForeHeadStrength(s); break;
        }
    }
};

} // namespace

TEST(FaceReshapeFaces, LandmarksAndEyes) {
    FaceReshapeEffect reshape(static_cast<RenderLayer*>(nullptr));
    EXPECT_EQ(reshape.matchName(), "JW_Face_ReShape");
    const std::vector<float> face = syntheticFace();
    // The count is in floats, not points: 68 points make 136. The null pointer and the counts 0
    // and -4 that follow must add no face.
    reshape.addFace(face.data(), 136);
    reshape.addFace(nullptr, 136);
    reshape.addFace(face.data(), 0);
    reshape.addFace(face.data(), -4);
    ASSERT_EQ(reshape.faces().size(), 1u);
    const FaceReshapeEffect::FaceInfo& info = *reshape.faces()[0];
    EXPECT_EQ(info.leftEyeCenter, Vec2(93.0f, 105.0f));
    EXPECT_EQ(info.rightEyeCenter, Vec2(163.0f, 105.0f));
    EXPECT_FLOAT_EQ(info.eyeDistance, 70.0f);
    EXPECT_EQ(info.getLandmark(8), Vec2(face[16], face[17]));

    // Mend: another count keeps no eyes and pads the points with zeros.
    reshape.addFace(face.data(), 7);
    const FaceReshapeEffect::FaceInfo& partial = *reshape.faces()[1];
    EXPECT_FLOAT_EQ(partial.eyeDistance, 0.0f);
    const std::vector<float> padded = partial.paddedLandmarks();
    ASSERT_EQ(padded.size(), 136u);
    // Seven floats are three points and a lone x: the x at 6 is kept, and its missing y at 7 is
    // filled with zero.
    EXPECT_EQ(padded[6], face[6]);
    EXPECT_EQ(padded[7], 0.0f);
    EXPECT_EQ(padded[135], 0.0f);

    reshape.clearFaces();
    EXPECT_TRUE(reshape.faces().empty());
}

// Strength 0: an exact copy, with no face, one face and three.
TEST_F(FaceReshape, ZeroStrengthsCopyExactly) {
    const std::vector<Rgba8> pixels = wavePattern();
    TestTexture input(kFaceSize, kFaceSize, pixels);
    // No strength is set here, so this also checks that a new effect starts out changing nothing,
    // however many faces it has.
    for (int faces : {0, 1, 3}) {
        RenderLayer* l = layer(kFaceSize, kFaceSize);
        FaceReshapeEffect* reshape = addReshape(l);
        for (int i = 0; i < faces; ++i) {
            const std::vector<float> face = syntheticFace(i * 10.0, 0.0);
            reshape->addFace(face.data(), 136);
        }
        const Image out = drawLayer(l, input.glTexture());
        int differing = 0;
        for (int y = 0; y < kFaceSize; ++y) {
            for (int x = 0; x < kFaceSize; ++x) {
                differing += out.at(x, y) == pixels[y * kFaceSize + x] ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0) << faces << " faces";
    }
}

// Each step alone against its inverse map, upright and flipped input; the
// eye also shrinking.
TEST_F(FaceReshape, EachStepMatchesItsMap) {
    const std::vector<Rgba8> pixels = wavePattern();
    const std::vector<float> landmarks = syntheticFace();
    const Face face(landmarks);
    struct Case {
        Step step;
        float strength;
    };
    std::vector<Case> cases;
    for (int s = 0; s < kStepCount; ++s) {
        cases.push_back({static_cast<Step>(s), 1.0f});
    }
    cases.push_back({kEye, -1.0f});
    // One effect for every case: its program is built once.
    RenderLayer* l = layer(kFaceSize, kFaceSize);
    FaceReshapeEffect* reshape = addReshape(l);
    reshape->addFace(landmarks.data(), 136);
    for (const Case& c : cases) {
        // The effect is reused, so every strength is written for each case; otherwise the previous
        // case's step would still be active.
        for (int s = 0; s < kStepCount; ++s) {
            setStrength(*reshape, static_cast<Step>(s), s == c.step ? c.strength : 0.0f);
        }
        for (bool flipped : {false, true}) {
            TestTexture input(kFaceSize, kFaceSize, pixels, flipped);
            const Image out = drawLayer(l, input.glTexture());
            const std::string where = std::string(kStepNames[c.step]) + " at " + std::to_string(c.strength) +
                                      (flipped ? " flipped" : "");
            int worst = 0;
            int moved = 0;
            for (int y = 0; y < kFaceSize; ++y) {
                for (int x = 0; x < kFaceSize; ++x) {
                    // The model is asked about pixel centres, hence the added halves; without them
                    // every comparison would be half a pixel off.
                    const P at = mapped(face, c.step, c.strength, P{x + 0.5, y + 0.5});
                    const Rgba8 expected = waveAt(at);
                    const Rgba8 actual = out.at(x, y);
                    worst = std::max(worst, actual.maxDifference(expected));
                    moved = std::max(moved, actual.maxDifference(pixels[y * kFaceSize + x]));
                }
            }
            EXPECT_LE(worst, 2) << where;
            // Guards against a step too weak to show in this pattern, for which the comparison
            // above would prove little.
            EXPECT_GE(moved, 8) << where << ": the step changes the picture";
        }
    }
}

// Two faces, every step at once: where their reaches overlap the second
// works on what the first moved (and enlarges its forehead instead of lifting
// it), and pixels beyond every reach stay.
TEST_F(FaceReshape, TwoFacesChainEveryStep) {
    const std::vector<Rgba8> pixels = wavePattern();
    const double shifts[2][2] = {{-40.0, -10.0}, {30.0, 40.0}};
    std::vector<Face> faces;
    RenderLayer* l = layer(kFaceSize, kFaceSize);
    FaceReshapeEffect* reshape = addReshape(l);
    for (const auto& shift : shifts) {
        // The model's faces are collected in the order of the addFace calls, because chained
        // treats index 0 differently from the rest.
        const std::vector<float> landmarks = syntheticFace(shift[0], shift[1]);
        reshape->addFace(landmarks.data(), 136);
        faces.emplace_back(landmarks);
    }
    for (int s = 0; s < kStepCount; ++s) {
        setStrength(*reshape, static_cast<Step>(s), 1.0f);
    }
    for (bool flipped : {false, true}) {
        TestTexture input(kFaceSize, kFaceSize, pixels, flipped);
        const Image out = drawLayer(l, input.glTexture());
        int off = 0;
        int moved = 0;
        int kept = 0;
        for (int y = 0; y < kFaceSize; ++y) {
            for (int x = 0; x < kFaceSize; ++x) {
                const P at = chained(faces, 1.0, P{x + 0.5, y + 0.5});
                off += out.at(x, y).maxDifference(waveAt(at)) > 2 ? 1 : 0;
                // A pixel counts as still when the whole chain moves it by less than a thousandth
                // of a pixel; those are also checked for an exact copy of the input.
                const bool still = len(at - P{x + 0.5, y + 0.5}) < 1e-3;
                moved += still ? 0 : 1;
                kept += still && out.at(x, y) == pixels[y * kFaceSize + x] ? 1 : 0;
            }
        }
        // A few pixels on the forehead's angle seams may round either way.
        EXPECT_LE(off, 20) << (flipped ? "flipped" : "upright");
        EXPECT_GT(moved, kFaceSize * kFaceSize / 4);
        EXPECT_GT(kept, 1000);
    }
}

// Only three faces are drawn: a fourth far from them changes nothing.
TEST_F(FaceReshape, FourthFaceIsIgnored) {
    const std::vector<Rgba8> pixels = wavePattern();
    TestTexture input(kFaceSize, kFaceSize, pixels);
    Image outputs[2];
    for (int faces = 3; faces <= 4; ++faces) {
        RenderLayer* l = layer(kFaceSize, kFaceSize);
        FaceReshapeEffect* reshape = addReshape(l);
        reshape->updateChinChangeStrength(1.0f);
        reshape->updateEyeEnlargeStrength(1.0f);
        for (int i = 0; i < faces; ++i) {
            // The first three faces lie 2 px apart and the fourth 60 px higher. Its eyes, at y =
            // 45, are out of reach of the others' eye and chin steps, so drawing it would show.
            const std::vector<float> face = syntheticFace(0.0, i == 3 ? -60.0 : i * 2.0);
            reshape->addFace(face.data(), 136);
        }
        outputs[faces - 3] = drawLayer(l, input.glTexture());
    }
    for (int y = 0; y < kFaceSize; ++y) {
        for (int x = 0; x < kFaceSize; ++x) {
            ASSERT_EQ(outputs[0].at(x, y), outputs[1].at(x, y)) << x << "," << y;
        }
    }
}

// Mend: a face of other than 68 points has no eye distance and zeros for the
// missing points; steps whose radius comes out as 0 are skipped instead of
// dividing 0 by 0, so the picture stays whole.
TEST_F(FaceReshape, PartialFaceLeavesThePicture) {
    const std::vector<Rgba8> pixels = wavePattern();
    TestTexture input(kFaceSize, kFaceSize, pixels);
    RenderLayer* l = layer(kFaceSize, kFaceSize);
    FaceReshapeEffect* reshape = addReshape(l);
    for (int s = 0; s < kStepCount; ++s) {
        setStrength(*reshape, static_cast<Step>(s), 1.0f);
    }
    const std::vector<float> face = syntheticFace();
    // Nine floats are four points and a lone x. Nose and mouth landmarks are then zeros, and so
    // are the radii taken from them or from the eye distance.
    reshape->addFace(face.data(), 9);
    const Image out = drawLayer(l, input.glTexture());
    for (int y = 0; y < kFaceSize; y += 3) {
        for (int x = 0; x < kFaceSize; x += 3) {
            ASSERT_EQ(out.at(x, y), pixels[y * kFaceSize + x]) << x << "," << y;
        }
    }
}
