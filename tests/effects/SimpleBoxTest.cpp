/*
 * Checks a box folded from six faces, each showing another layer, first as a mesh and then as a
 * drawn picture. The mesh tests call readFrame to take in the parameters of a frame and then
 * generateBox to build the vertices, whose corners are compared with hand-computed positions. The
 * scene test loads a composition with one solid colour per face, projects the face centres through
 * the effect's own matrix and looks up the colours found there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/LayerSceneFixture.h"
#include "effects/ParamJson.h"
#include "effects/SimpleBox.h"
#include "effects/WarpEffectFixture.h"

using namespace Orvane::Core;
using EffectTest::Param;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;

namespace {

// The caller owns the box; the mesh tests wrap it in a unique_ptr and never add it to the layer.
SimpleBox* boxWith(RenderLayer* layer, const std::vector<Param>& params) {
    auto* box = new SimpleBox(layer);
    box->loadFromJson(EffectTest::parseJson(EffectTest::effectJson("JW_Simple_Box", params)), nullptr);
    return box;
}

// Every face shown with layer "f<i>" and the given fold percentage.
std::vector<Param> faces(const std::vector<int>& folded) {
    // Each face takes three entries in a row, so entry k of face i sits at params[3 * i + k],
    // which later tests use to replace one. Face 1 has the indices 8, 9 and 10. The list passed in
    // must hold six values.
    std::vector<Param> params;
    for (int i = 0; i < 6; ++i) {
        params.push_back({5 * i + 3, 5, "1"});
        params.push_back({5 * i + 4, 9, "\"f" + std::to_string(i) + "\""});
        params.push_back({5 * i + 5, 5, std::to_string(folded[static_cast<size_t>(i)])});
    }
    return params;
}

// Vertices come in groups of four per face in the order of generation, not of face number: face 1
// is generated fourth and starts at vertex 12.
Vec3 vertex(const SimpleBox& box, size_t i) {
    const SimpleBox::PointData& p = box.vertices()[i];
    return Vec3(p.x, p.y, p.z);
}

void expectNear(const Vec3& a, const Vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

} // namespace

class SimpleBoxMesh : public EffectTest::WarpEffectFixture {};

TEST_F(SimpleBoxMesh, EdgeFoldsAndNet) {
    RenderLayer* l = layer(100, 60);
    std::unique_ptr<SimpleBox> box(boxWith(l, faces({100, 100, 100, 100, 100, 100})));
    box->readFrame(0);
    // The edge is half the shorter side of the layer: min(100, 60) / 2 = 30.
    EXPECT_EQ(box->edge(), 30);
    box->generateBox();
    // Six faces of four corners, and two triangles of three indices for each face.
    ASSERT_EQ(box->vertices().size(), 24u);
    ASSERT_EQ(box->indices().size(), 36u);
    // Closed, every corner lies half an edge from the centre on each axis, so the check needs no
    // order of corners.
    for (size_t i = 0; i < 24; ++i) {
        const Vec3 v = vertex(*box, i);
        EXPECT_NEAR(std::fabs(v.x), 15.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(v.y), 15.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(v.z), 15.0f, 1e-4f);
    }

    // Face 1 (z = -h, generated fourth) half open: 45 degrees about
    // (0, -h, -h); the lid (fifth) follows it.
    std::unique_ptr<SimpleBox> half(boxWith(l, faces({100, 50, 100, 100, 100, 100})));
    half->readFrame(0);
    half->generateBox();
    const float h = 15.0f;
    // The height and the outward reach of a 30 long face tilted by 45 degrees, about 21.2. The top
    // corner thus lands at y = 6.2, z = -36.2.
    const float s = 30.0f * std::sqrt(0.5f);
    // Face 1's top corner (-h, h, -h) swings outwards to z = -h - s.
    expectNear(vertex(*half, 12), Vec3(-h, -h + s, -h - s), "face 1 top corner");
    // A corner on the hinge does not move, whatever the fold.
    expectNear(vertex(*half, 15), Vec3(-h, -h, -h), "face 1 hinge corner");
    // The lid's hinge corner rides on face 1's top edge.
    expectNear(vertex(*half, 16), Vec3(-h, -h + s, -h - s), "lid hinge corner");

    // All folds 0: the cross net lies in y = -h.
    std::unique_ptr<SimpleBox> flat(boxWith(l, faces({0, 0, 0, 0, 0, 0})));
    flat->readFrame(0);
    flat->generateBox();
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_NEAR(vertex(*flat, i).y, -h, 1e-3f) << i;
    }
    // The lid lies beyond face 1: z from -3h to -5h.
    for (size_t i = 16; i < 20; ++i) {
        // Face 1 covers z from -15 to -45 when flat, and the lid continues from there to -75.
        EXPECT_LE(vertex(*flat, i).z, -3 * h + 1e-3f) << i;
    }
}

TEST_F(SimpleBoxMesh, FoldOfAFaceWithoutLayerKeepsTheMesh) {
    RenderLayer* l = layer(100, 60);
    std::vector<Param> params = faces({100, 100, 100, 100, 100, 100});
    params[3 * 1 + 0] = {8, 5, "0"};                  // face 1 shows no layer
    params[3 * 1 + 2] = {10, 5, "[100, 40, 10]", 3};  // and folds over time
    std::unique_ptr<SimpleBox> box(boxWith(l, params));
    box->readFrame(0);
    box->generateBox();
    // Taken after the first build, so the later comparison shows whether reading frames 1 and 2,
    // with folds of 40 and 10, caused another.
    const int builds = box->meshBuilds();
    box->readFrame(1);
    box->readFrame(2);
    EXPECT_FALSE(box->vertices().empty());
    EXPECT_EQ(box->meshBuilds(), builds);
    // A shown face's fold change empties it.
    std::vector<Param> shown = faces({100, 100, 100, 100, 100, 100});
    shown[3 * 1 + 2] = {10, 5, "[100, 40]", 2};
    std::unique_ptr<SimpleBox> other(boxWith(l, shown));
    other->readFrame(0);
    other->generateBox();
    other->readFrame(1);
    // Reading the new fold is enough to drop the vertices; generateBox has not been called again
    // at this point.
    EXPECT_TRUE(other->vertices().empty());
}

class SimpleBoxScene : public EffectTest::LayerSceneFixture {};

TEST_F(SimpleBoxScene, VisibleFacesShowTheirLayers) {
    // Alpha comes first in these texts: "#FFFF0000" is opaque red, matching Rgba8(255, 0, 0, 255).
    const char* colours[6] = {"#FFFF0000", "#FF00FF00", "#FF0000FF", "#FFFFFF00", "#FFFF00FF", "#FF00FFFF"};
    const Rgba8 expected[6] = {Rgba8(255, 0, 0, 255),   Rgba8(0, 255, 0, 255),   Rgba8(0, 0, 255, 255),
                               Rgba8(255, 255, 0, 255), Rgba8(255, 0, 255, 255), Rgba8(0, 255, 255, 255)};
    std::vector<Param> params = faces({100, 100, 100, 100, 100, 100});
    params.push_back({45, 5, "25"});
    params.push_back({46, 5, "35"});
    std::string layers = "[" + layer("box", "clear", "[" + EffectTest::effectJson("JW_Simple_Box", params) + "]");
    std::string assets = "[" + solid("clear", "#00000000", 200, 200);
    for (int i = 0; i < 6; ++i) {
        // The names f0 to f5 must match those written by faces(), since a face finds its layer by
        // name.
        layers += "," + layer("f" + std::to_string(i), "c" + std::to_string(i));
        assets += "," + solid("c" + std::to_string(i), colours[i], 32, 32);
    }
    ASSERT_TRUE(load(200, 200, layers + "]", assets + "]"));
    const Image out = effectOutput("box");
    ASSERT_EQ(out.width(), 200);
    auto* box = static_cast<SimpleBox*>(mPlayer->layer("box")->getEffectByIndex(0));
    // Face centres by face number, and the opposite face of each.
    const float h = 50.0f;
    // The layer is 200 x 200, so the edge is 100 and each face centre lies 50 from the middle.
    const Vec3 centres[6] = {{0, 0, h}, {0, 0, -h}, {0, h, 0}, {0, -h, 0}, {-h, 0, 0}, {h, 0, 0}};
    const int opposite[6] = {1, 0, 3, 2, 5, 4};
    int checked = 0;
    for (int f = 0; f < 6; ++f) {
        const Vec3 c = box->mvp().multAndProject(centres[f]);
        const Vec3 o = box->mvp().multAndProject(centres[opposite[f]]);
        // Smaller projected depth is nearer, so of two opposite faces the one in front is the one
        // to test.
        if (c.z >= o.z) {
            continue; // facing away
        }
        const int x = static_cast<int>((c.x + 1.0f) * 0.5f * 200.0f);
        // Projected y points up while image rows count down, hence the flip: y = 0.5 becomes row
        // 50 of 200.
        const int y = static_cast<int>((1.0f - c.y) * 0.5f * 200.0f);
        ASSERT_TRUE(x >= 0 && x < 200 && y >= 0 && y < 200) << f << " " << c.x << "," << c.y << "," << c.z;
        EXPECT_LE(out.at(x, y).maxDifference(expected[f]), 3) << "face " << f << " at " << x << "," << y;
        ++checked;
    }
    // Three opposite pairs give one nearer face each; fewer would mean that a pair ties in depth.
    EXPECT_EQ(checked, 3);
}

TEST_F(SimpleBoxMesh, CloneOutlivesTheOriginal) {
    RenderLayer* l = layer(40, 40);
    std::unique_ptr<SimpleBox> original(boxWith(l, faces({100, 50, 100, 100, 100, 100})));
    std::unique_ptr<SimpleBox> copy(new SimpleBox(*original));
    // The copy reads its first frame after the original is gone, so it must hold its own
    // parameters.
    original.reset();
    copy->readFrame(0);
    copy->generateBox();
    EXPECT_EQ(copy->edge(), 20);
    // The fold is stored as a fraction: 50 % becomes 0.5.
    EXPECT_FLOAT_EQ(copy->face(1).mFold, 0.5f);
}
