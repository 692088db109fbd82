/*
 * Draws layers that carry a PuppetEffect through the GL fixture and compares the pixels with a CPU
 * rasterisation of the same deformed mesh. puppet() builds the mesh and its pins, run() renders,
 * and compare() then reads the mesh as it stands, so it has to follow the run() whose image it is
 * given. Output positions go through the layer's recorded offset into layer pixels, where the mesh
 * lives. Other tests cover undeformed content, an effect without meshes, growth of the layer area
 * and the effect registry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "effects/WarpEffectFixture.h"
#include "effects/puppet/PuppetEffect.h"
#include "effects/puppet/PuppetMesh.h"
#include "shape/Polygon.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

Polygon rectangle(float left, float top, float right, float bottom) {
    return Polygon({Vec2(left, top), Vec2(right, top), Vec2(right, bottom), Vec2(left, bottom)});
}

// A CPU rasteriser of the mesh's current triangles: the colour the GPU must
// give a pixel centre well inside one triangle (bilinear texture at the
// barycentric texture coordinate), or whether the centre lies clear of all.
class MeshReference {
public:
    // Copies the corners out of the mesh, four floats to a vertex and two to a texture coordinate,
    // so the reference keeps the shape the mesh had at this moment.
    MeshReference(const ARAP::TriangleMesh& mesh, int textureSize) : mSize(textureSize) {
        const std::vector<float>& v = mesh.GetVertices();
        const std::vector<float>& uv = mesh.GetTextureCoords();
        const std::vector<uint32_t>& t = mesh.GetTriangles();
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            Tri tri;
            for (int k = 0; k < 3; ++k) {
                tri.p[k][0] = v[t[i + k] * 4];
                tri.p[k][1] = v[t[i + k] * 4 + 1];
                tri.uv[k][0] = uv[t[i + k] * 2];
                tri.uv[k][1] = uv[t[i + k] * 2 + 1];
            }
            mTris.push_back(tri);
        }
    }

    // 1: inside a triangle by `margin` (colour in r, g); 0: clear of every
    // triangle by `margin`; -1: near an edge, not checked.
    int classify(double x, double y, double margin, double& r, double& g) const {
        // Only remembers a close call, because a later triangle may still hold the point well
        // inside.
        bool near = false;
        for (const Tri& tri : mTris) {
            double b[3];
            double minDistance = 1e9;
            const double area = cross(tri.p[0], tri.p[1], tri.p[2]);
            // A collapsed triangle covers no pixel and would make the weights below divide by
            // about zero.
            if (std::fabs(area) < 1e-9) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const double* a = tri.p[(k + 1) % 3];
                const double* c = tri.p[(k + 2) % 3];
                const double q[2] = {x, y};
                // The weight of corner k is the share of the area facing it; dividing by the
                // signed area makes flipped triangles work too. For (0,0), (10,0), (0,10) and the
                // point (2,3) the area term is 100 and the weights are 0.5, 0.2 and 0.3.
                b[k] = cross(a, c, q) / area;
                const double len = std::hypot(c[0] - a[0], c[1] - a[1]);
                // Turns the weight back into the signed distance from the edge opposite corner k:
                // 0.2 * 100 / 10 = 2 in that example. The smallest of the three is negative
                // outside the triangle.
                minDistance = std::min(minDistance, b[k] * std::fabs(area) / len);
            }
            if (minDistance >= margin) {
                const double u = b[0] * tri.uv[0][0] + b[1] * tri.uv[1][0] + b[2] * tri.uv[2][0];
                const double v = b[0] * tri.uv[0][1] + b[1] * tri.uv[1][1] + b[2] * tri.uv[2][1];
                // Linear filtering of a linear ramp with clamped edges.
                r = std::clamp(u * mSize - 0.5, 0.0, mSize - 1.0) / (mSize - 1.0) * 255.0;
                // With 96 texels, v = 0.5 lies at texel 47.5, and 47.5 / 95 * 255 gives 127.5.
                g = std::clamp(v * mSize - 0.5, 0.0, mSize - 1.0) / (mSize - 1.0) * 255.0;
                return 1;
            }
            if (minDistance > -margin) {
                near = true;
            }
        }
        return near ? -1 : 0;
    }

private:
    struct Tri {
        double p[3][2];
        double uv[3][2];
    };
    static double cross(const double* a, const double* b, const double* c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }
    int mSize;
    std::vector<Tri> mTris;
};

// Red grows with x and green with y, each reaching 255 at the last pixel, so a colour tells where
// the texture was sampled. The size must be at least 2, as size - 1 is the divisor.
std::vector<Rgba8> gradient(int size) {
    return EffectTest::makePixels(size, size, [size](int x, int y) {
        return Rgba8(int(x * 255.0 / (size - 1) + 0.5), int(y * 255.0 / (size - 1) + 0.5), 0, 255);
    });
}

} // namespace

class PuppetEffectDraw : public EffectTest::WarpEffectFixture {
protected:
    RenderLayer* puppetLayer(int size) {
        RenderLayer* l = layer(size, size);
        l->setWidth(size);
        l->setHeight(size);
        return l;
    }

    // Pins go in before commitMeshes, since a pin added after the commit gets no vertex. addMesh
    // takes a pointer to a non-const polygon, hence the local copy.
    PuppetEffect* puppet(RenderLayer* l, const Polygon& outline, const std::vector<Vec2>& pins) {
        auto* effect = new PuppetEffect(l);
        Polygon copy(outline.points());
        const unsigned long mesh = effect->addMesh(&copy);
        for (const Vec2& p : pins) {
            effect->addControlPoint(mesh, p.x, p.y);
        }
        effect->commitMeshes();
        l->addEffect(effect);
        return effect;
    }

    // Every pixel of `out` against the reference of the effect's mesh 0;
    // returns how many were checked inside.
    // At a resolution ratio of 1/scale the output and the texture are that
    // much smaller; the reference works in layer pixels.
    int compare(const Image& out, PuppetEffect* effect, RenderLayer* l, int scale = 1, double tolerance = 2.0) {
        const LayerSizeExtendData& record = l->layerSizeExtendData();
        EXPECT_EQ(out.width(), record.mSize.x / scale);
        EXPECT_EQ(out.height(), record.mSize.y / scale);
        // Callers must use a texture of 96 / scale texels a side, as the expected colours depend
        // on that size.
        const MeshReference reference(effect->mesh(0)->mesh(), 96 / scale);
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                double r = 0;
                double g = 0;
                // Pixel centres are scaled to layer pixels and moved back by the layer's offset;
                // at scale 2, pixel 0 has its centre at 1 before the shift. The margin scales
                // along and so stays one output pixel.
                const int kind = reference.classify((x + 0.5) * scale - record.mOffset.x,
                                                    (y + 0.5) * scale - record.mOffset.y, 1.0 * scale, r, g);
                const Rgba8 p = out.at(x, y);
                if (kind == 1) {
                    ++inside;
                    EXPECT_LE(std::fabs(p.r - r), tolerance) << x << "," << y;
                    EXPECT_LE(std::fabs(p.g - g), tolerance) << x << "," << y;
                    EXPECT_EQ(p.a, 255) << x << "," << y;
                } else if (kind == 0) {
                    ++outside;
                    EXPECT_EQ(p, Rgba8(0, 0, 0, 0)) << x << "," << y;
                }
            }
        }
        // Without a single clear pixel the transparency check above would pass untested.
        EXPECT_GT(outside, 0);
        return inside;
    }
};

TEST_F(PuppetEffectDraw, MatchesCpuRasteriserUnmovedAndBent) {
    const std::vector<Rgba8> pixels = gradient(96);
    Image unmoved[2];
    for (bool flipped : {false, true}) {
        RenderLayer* l = puppetLayer(96);
        PuppetEffect* effect = puppet(l, rectangle(24, 24, 72, 72), {Vec2(40, 48), Vec2(56, 48)});
        TestTexture input(96, 96, pixels, flipped);
        unmoved[flipped] = run(l, input.glTexture());
        // The outline alone covers 48 x 48 = 2304 pixels; the limit leaves room for those skipped
        // near triangle edges.
        EXPECT_GT(compare(unmoved[flipped], effect, l), 1500) << flipped;

        effect->updateControlPoint(0, 1, Vec2(68, 48));
        EXPECT_EQ(effect->getControlPointLocation(0, 1), Vec2(68, 48));
        const Image bent = run(l, input.glTexture(), 1);
        EXPECT_GT(compare(bent, effect, l), 1500) << flipped;
    }
    // A flipped input texture must not change the picture by a single colour level.
    EXPECT_EQ(EffectTest::maxDifference(unmoved[0], unmoved[1]), 0);
}

// Mesh positions stay in layer pixels while the output is drawn at the
// resolution ratio: at 50 % the picture is the full-size one, halved.
TEST_F(PuppetEffectDraw, HalfResolutionRatio) {
    manager(50);
    RenderLayer* l = puppetLayer(96);
    PuppetEffect* effect = puppet(l, rectangle(24, 24, 72, 72), {Vec2(40, 48), Vec2(56, 48)});
    effect->updateControlPoint(0, 1, Vec2(68, 48));
    TestTexture input(48, 48, gradient(48));
    const Image out = run(l, input.glTexture());
    // A quarter of the pixels remain, 576 for the outline, hence the lower limit. Neighbouring
    // texels now differ by 255 / 47, about 5.4 levels instead of 2.7, so the same sampling error
    // costs twice the colour and the tolerance doubles.
    EXPECT_GT(compare(out, effect, l, 2, 4.0), 300);
}

// In a composition the puppet layer is drawn like any layer: with no pin
// moved its content keeps its pixels (only the grown border is added).
TEST_F(PuppetEffectDraw, UnmovedContentKeepsItsPixels) {
    RenderLayer* bent = puppetLayer(96);
    puppet(bent, rectangle(0, 0, 96, 96), {Vec2(40, 48), Vec2(56, 48)});
    TestTexture input(96, 96, gradient(96));
    const Image out = run(bent, input.glTexture());
    const LayerSizeExtendData& record = bent->layerSizeExtendData();
    const int ox = static_cast<int>(std::lround(record.mOffset.x));
    const int oy = static_cast<int>(std::lround(record.mOffset.y));
    ASSERT_GE(ox, 0);
    ASSERT_GE(oy, 0);
    const std::vector<Rgba8> pixels = gradient(96);
    // Samples one pixel in three each way, from 2 to 92, which keeps off the rim of the content.
    for (int y = 2; y < 94; y += 3) {
        for (int x = 2; x < 94; x += 3) {
            const Rgba8 expected = pixels[static_cast<size_t>(y) * 96 + x];
            const Rgba8 p = out.at(x + ox, y + oy);
            EXPECT_LE(std::abs(p.r - expected.r), 2) << x << "," << y;
            EXPECT_LE(std::abs(p.g - expected.g), 2) << x << "," << y;
            EXPECT_EQ(p.a, 255) << x << "," << y;
        }
    }
}

TEST_F(PuppetEffectDraw, WithoutMeshesDrawsTransparent) {
    RenderLayer* l = puppetLayer(32);
    auto* effect = new PuppetEffect(l);
    l->addEffect(effect);
    TestTexture input(32, 32, Rgba8(255, 0, 0, 255));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(out.at(x, y), Rgba8(0, 0, 0, 0)) << x << "," << y;
        }
    }
    // Mesh 3 does not exist: the getters answer zero and the calls after them must simply return.
    EXPECT_EQ(effect->getControlPointCount(3), 0u);
    EXPECT_EQ(effect->getControlPointLocation(3, 0), Vec2(0, 0));
    effect->updateControlPoint(3, 0, Vec2(1, 1));
    effect->addControlPoint(3, 1, 1);
    effect->updateMesh(3);
}

TEST_F(PuppetEffectDraw, ExtendsTheAreaToTheBentMeshes) {
    RenderLayer* l = puppetLayer(100);
    PuppetEffect* effect = puppet(l, rectangle(10, 10, 90, 90), {Vec2(40, 50), Vec2(60, 50)});
    const Rect box = effect->mesh(0)->getBoundingBox();

    // Both pins move by -(box.x + 50), which carries the left edge of the box to about -50 however
    // far the contour was grown. If box.x were 6, the pins would go to -16 and 4.
    effect->updateControlPoint(0, 0, Vec2(40 - box.x - 50, 50));
    effect->updateControlPoint(0, 1, Vec2(60 - box.x - 50, 50));
    effect->updateMesh(0);
    const Rect moved = effect->mesh(0)->getBoundingBox();
    ASSERT_LT(moved.x, -40.0f);

    // A union reaching left of the layer grows the area and shifts it.
    LayerSizeExtendData record;
    record.reset(Vec2i(100, 100));
    record.mOffset = Vec2(3, 4);
    ASSERT_TRUE(effect->willExtendLayerSize(record, 0));
    EXPECT_FLOAT_EQ(record.mOffset.x, -moved.x);
    EXPECT_FLOAT_EQ(record.mOffset.y, -moved.y);
    // The step offset is just what this call added to the earlier offset of (3, 4): with moved.x
    // at -50 the total becomes 50 and the step 47.
    EXPECT_FLOAT_EQ(record.mStepOffset.x, -moved.x - 3);
    EXPECT_FLOAT_EQ(record.mStepOffset.y, -moved.y - 4);
    EXPECT_EQ(record.mSize, Vec2i(int(moved.z), int(moved.w)));

    // Collapsed and adjustment layers keep their area; meshes still deform.
    l->setLayerType(kLayerTypeAV | kLayerTypeAdjustment, false);
    // No updateMesh is called after this move, yet the box width must change although the area
    // does not.
    effect->updateControlPoint(0, 1, Vec2(90, 50));
    LayerSizeExtendData kept;
    kept.reset(Vec2i(100, 100));
    EXPECT_FALSE(effect->willExtendLayerSize(kept, 0));
    EXPECT_EQ(kept.mSize, Vec2i(100, 100));
    EXPECT_NE(effect->mesh(0)->getBoundingBox().z, moved.z);
}

// createEffect returns null for both names, so the tests above construct PuppetEffect directly.
TEST(PuppetEffect, NotInTheRegistry) {
    EXPECT_EQ(RenderEffectManager::createEffect("ADBE ARAP", nullptr), nullptr);
    EXPECT_EQ(RenderEffectManager::createEffect("JW_RUBBER_EFFECT", nullptr), nullptr);
}
