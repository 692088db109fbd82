/*
 * Checks a tube or cone that wraps another layer's picture around itself. The mesh tests need no
 * layer: they call readFrame, give the size through setLayerSize and build with generateTorso,
 * then compare vertices with sines and cosines or look at whether the mesh survives a change. The
 * scene fixture writes a two-coloured picture, loads a composition around it and draws; its test
 * projects points through the effect's matrix to find the pixel to look at.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/LayerSceneFixture.h"
#include "effects/ParamJson.h"
#include "effects/SimpleCylinder.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;
using EffectTest::Param;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;

namespace {

SimpleCylinder* cylinderWith(RenderLayer* layer, const std::vector<Param>& params, const std::string& extra = "") {
    auto* cylinder = new SimpleCylinder(layer);
    std::string json = EffectTest::effectJson("JW_Simple_Cylinder", params);
    if (!extra.empty()) {
        // Position 1 is just behind the opening brace, so extra becomes the first member of the
        // effect's object. It must be a complete "name": value pair without a comma.
        json.insert(1, extra + ",");
    }
    cylinder->loadFromJson(EffectTest::parseJson(json), nullptr);
    return cylinder;
}

// The top radius is a percentage and the bottom one stays at 100, so "100" gives a tube and "0" a
// cone. The picture is taken from a layer named "pic".
std::vector<Param> tube(const std::string& top, const std::string& around, const std::string& along) {
    return {{1, 9, "\"pic\""}, {2, 5, top}, {3, 5, "100"}, {4, 5, around}, {5, 5, along}, {6, 5, "0"}, {7, 5, "100"}};
}

} // namespace

TEST(SimpleCylinder, TubeConeAndEmptyMeshes) {
    std::unique_ptr<SimpleCylinder> cylinder(cylinderWith(nullptr, tube("100", "24", "1")));
    cylinder->readFrame(0);
    cylinder->setLayerSize(Vec2i(200, 200));
    cylinder->generateTorso();
    // Two rings of 25 points: 24 segments need 25, as the point at angle 0 is repeated at the full
    // turn.
    ASSERT_EQ(cylinder->vertices().size(), 50u);
    // Each of the 24 segments is a quad of two triangles.
    EXPECT_EQ(cylinder->indices().size(), 48u * 3);
    for (size_t i = 0; i < 50; ++i) {
        const SimpleCylinder::PointData& p = cylinder->vertices()[i];
        // The index within the ring gives the angle: vertices 6 and 31 both lie a quarter turn
        // round, at x = 100, z = 0, one on the top ring and one on the bottom.
        const float theta = static_cast<float>(i % 25) / 24.0f * 6.2831855f;
        EXPECT_NEAR(p.x, 100.0f * std::sin(theta), 1e-3f) << i;
        EXPECT_NEAR(p.z, 100.0f * std::cos(theta), 1e-3f) << i;
        EXPECT_NEAR(p.y, i < 25 ? 100.0f : -100.0f, 1e-4f) << i;
    }

    std::unique_ptr<SimpleCylinder> cone(cylinderWith(nullptr, tube("0", "24", "1")));
    cone->readFrame(0);
    cone->setLayerSize(Vec2i(200, 200));
    cone->generateTorso();
    // The first 25 vertices are the top ring, which a top radius of 0 draws together on the axis.
    for (size_t i = 0; i < 25; ++i) {
        EXPECT_NEAR(cone->vertices()[i].x, 0.0f, 1e-5f);
        EXPECT_NEAR(cone->vertices()[i].z, 0.0f, 1e-5f);
    }

    // Zero or negative segments around leave nothing to draw, whatever the count along the axis.
    for (const char* around : {"0", "-3"}) {
        std::unique_ptr<SimpleCylinder> none(cylinderWith(nullptr, tube("100", around, "4")));
        none->readFrame(0);
        none->generateTorso();
        EXPECT_TRUE(none->indices().empty()) << around;
    }
    // Segment counts are held at 512.
    std::unique_ptr<SimpleCylinder> huge(cylinderWith(nullptr, tube("100", "1e9", "1")));
    huge->readFrame(0);
    huge->generateTorso();
    // 512 segments give 513 points in each of the two rings.
    EXPECT_EQ(huge->vertices().size(), 513u * 2);
}

TEST(SimpleCylinder, OnlyShapeChangesRebuild) {
    std::vector<Param> params = tube("100", "24", "1");
    // Parameters 9 and 11 change on each of the three frames yet leave the vertices as they are,
    // so the mesh must survive readFrame.
    params.push_back({9, 5, "[0, 10, 20]", 3});
    params.push_back({11, 5, "[100, 200, 50]", 3});
    std::unique_ptr<SimpleCylinder> cylinder(cylinderWith(nullptr, params));
    cylinder->readFrame(0);
    cylinder->setLayerSize(Vec2i(200, 200));
    cylinder->generateTorso();
    cylinder->readFrame(1);
    cylinder->readFrame(2);
    EXPECT_FALSE(cylinder->meshEmpty());
    // Setting the same size again keeps the mesh; only the changed height below empties it.
    cylinder->setLayerSize(Vec2i(200, 200));
    EXPECT_FALSE(cylinder->meshEmpty());
    cylinder->setLayerSize(Vec2i(200, 300));
    EXPECT_TRUE(cylinder->meshEmpty());
}

// ---- On llvmpipe ----

class SimpleCylinderScene : public EffectTest::LayerSceneFixture {
protected:
    Image wrapped(const std::string& extra, int compWidth = 200) {
        std::filesystem::create_directories(mDir.file("assets"));
        // The left half is red and the right half blue, so the colour tells which half of the turn
        // a point belongs to.
        Orvane::Test::writeTestImage(mDir.file("assets/pic.png"), Orvane::Test::TestImageFormat::PNG32, 200, 100,
                                     [](int x, int) { return x < 100 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255); });
        // Two segments along the axis put a ring at y = 0, where the radius is halfway between 60
        // and 100.
        std::vector<Param> params = tube("60", "48", "2");
        params.push_back({21, 5, "90"});
        params.push_back({25, 5, "100"});
        params.push_back({26, 5, "100"});
        params.push_back({27, 5, "100"});
        std::string effect = EffectTest::effectJson("JW_Simple_Cylinder", params);
        if (!extra.empty()) {
            effect.insert(1, extra + ",");
        }
        // EXPECT and not ASSERT, as a fatal check cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(load(compWidth, 200,
                         "[" + layer("cyl", "clear", "[" + effect + "]") + "," + layer("pic", "picture") + "]",
                         "[" + solid("clear", "#00000000", 200, 200) +
                             R"(,{"key":"picture","type":1,"name":"pic.png","size":[200,100]}])"));
        return effectOutput("cyl");
    }
};

TEST_F(SimpleCylinderScene, FrontPointShowsTheColourItsAngleWraps) {
    const Image out = wrapped("");
    ASSERT_EQ(out.width(), 200);
    auto* cylinder = static_cast<SimpleCylinder*>(mPlayer->layer("cyl")->getEffectByIndex(0));
    // The front-most point of the middle ring (radius 80, y 0).
    float bestZ = 2.0f;
    float bestTheta = 0.0f;
    Vec3 best;
    for (int i = 0; i < 96; ++i) {
        // The half step keeps samples off the seam at angle 0 and off the colour change at half a
        // turn.
        const float theta = (static_cast<float>(i) + 0.5f) / 96.0f * 6.2831855f;
        const Vec3 p = cylinder->mvp().multAndProject(Vec3(80.0f * std::sin(theta), 0.0f, 80.0f * std::cos(theta)));
        if (p.z < bestZ) {
            bestZ = p.z;
            bestTheta = theta;
            best = p;
        }
    }
    const float u = bestTheta / 6.2831855f;
    // The nearest point must be well away from the line between the colours, or a small shift
    // could flip the expected one.
    ASSERT_GT(std::fabs(u - 0.5f), 0.1f);
    // The picture wraps once around by angle: u = 0.25 falls on column 50 of 200, which is red.
    const Rgba8 colour = u < 0.5f ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255);
    const int x = static_cast<int>((best.x + 1.0f) * 0.5f * 200.0f);
    const int y = static_cast<int>((1.0f - best.y) * 0.5f * 200.0f);
    ASSERT_TRUE(x >= 0 && x < 200 && y >= 0 && y < 200) << best.x << "," << best.y;
    EXPECT_LE(out.at(x, y).maxDifference(colour), 3) << x << "," << y << " u " << u;

    // Version 1 takes the composition's size as the film size: in a
    // composition twice as wide as the layer the picture narrows by half.
    auto projectedX = [this](const std::string& extra) {
        wrapped(extra, 400);
        // Looked up again because wrapped() loads the scene anew.
        auto* c = static_cast<SimpleCylinder*>(mPlayer->layer("cyl")->getEffectByIndex(0));
        return c->mvp().multAndProject(Vec3(50.0f, 0.0f, 0.0f)).x;
    };
    const float layerFilm = projectedX("");
    const float compFilm = projectedX("\"define_version\": 1");
    // The film is 400 wide instead of 200, so the projected x is scaled by 200 / 400; 2 % of the
    // first value is allowed as error.
    EXPECT_NEAR(compFilm, layerFilm * 0.5f, std::fabs(layerFilm) * 0.02f);
}

TEST(SimpleCylinder, CloneOutlivesTheOriginal) {
    std::unique_ptr<SimpleCylinder> original(cylinderWith(nullptr, tube("100", "8", "2")));
    std::unique_ptr<SimpleCylinder> copy(new SimpleCylinder(*original));
    original.reset();
    copy->readFrame(0);
    copy->setLayerSize(Vec2i(10, 10));
    copy->generateTorso();
    // Three rings, for two segments along the axis, of nine points each.
    EXPECT_EQ(copy->vertices().size(), 27u);
}
