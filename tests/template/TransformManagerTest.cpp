// Per-frame transform tables: reading, lookup and interpolation, matrices in
// composition and GL coordinates, and their caches.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <rapidjson/document.h>

#include "TemplateTestUtil.h"
#include "template/TransformManager.h"

using namespace Orvane::Core;

namespace {

// A rapidjson Document cannot be copied; returning the local one by value moves it out together
// with the memory its values live in.
rapidjson::Document json(const char* text) {
    rapidjson::Document d;
    d.Parse(text);
    return d;
}

void expectVec(const Vec3& actual, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

void expectMat(const Mat4& a, const Mat4& b, float tolerance = 1e-3f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// Reference AE matrix for a 2D entry: translate, rotate about z, scale, minus anchor.
Vec3 reference(const Vec3& p, const Vec3& anchor, const Vec3& position, float sx, float sy, float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    // The anchor is taken off before scaling, so scale and rotation turn about it and the anchor
    // itself always lands on the position.
    const float x = (p.x - anchor.x) * sx;
    const float y = (p.y - anchor.y) * sy;
    return Vec3(position.x + x * std::cos(r) - y * std::sin(r),
                position.y + x * std::sin(r) + y * std::cos(r), 0.0f);
}

} // namespace

TEST(TransformManagerTest, EmptyTableGivesDefaults) {
    TransformManager table;
    expectVec(table.anchor(3), 0, 0, 0);
    expectVec(table.position(3), 0, 0, 0);
    expectVec(table.scale(3), 1, 1, 1);
    expectVec(table.rotation(3), 0, 0, 0);
    EXPECT_FLOAT_EQ(table.alpha(3), 1.0f);
    // Mat4(true) is the identity. Without entries all four matrix forms have to return it,
    // whatever the index and the frame size.
    expectMat(table.aetransform(3, false), Mat4(true));
    expectMat(table.transform(3, 1920, 1080, false), Mat4(true));
    expectMat(table.transformWithAnchorOffset(3, 10, 10, true), Mat4(true));
    expectMat(table.aetransformWithAnchorOffset(3, true), Mat4(true));
}

TEST(TransformManagerTest, ReadsEntriesAndIgnoresMalformedMembers) {
    TransformManager table;
    // A single object is read as a table with one entry at index 0. Two-element vectors are
    // completed with z = 0, for the scale with z = 1, and a plain number for "r" is the angle
    // about z in degrees.
    table.load(json(R"({"a":[1,2],"p":[3,4,5],"s":[2,3],"r":90,"t":0.5,"x":[9]})"), nullptr);
    ASSERT_EQ(table.transforms().size(), 1u);
    TransformManager::TransformData* entry = table.transforms().at(0).get();
    expectVec(entry->anchor(), 1, 2, 0);
    expectVec(entry->position(), 3, 4, 5);
    expectVec(entry->scale(), 2, 3, 1);
    expectVec(entry->rotation(), 0, 0, 90, 1e-3f);
    // A quaternion holds the sine of half the angle: 90 degrees about z gives sin(45 degrees),
    // about 0.7071.
    EXPECT_NEAR(entry->quaternion().z, std::sin(3.14159265f / 4.0f), 1e-5f);
    EXPECT_FLOAT_EQ(table.alpha(0), 0.5f);

    // A malformed member falls back to its default without spoiling the rest of its entry. Lengths
    // are judged differently for each member: four numbers are too many for "a", whereas "r" takes
    // the first three of four and refuses two.
    table.load(json(R"([{"a":[1,2,3,4],"s":[5],"p":"x","r":[10,20],"t":"1"},
                        {"p":[1,"2"],"r":[10,20,30,40],"s":[1,2],"s":[4,5,6]},
                        7])"),
               nullptr);
    ASSERT_EQ(table.transforms().size(), 3u);
    expectVec(table.anchor(0), 0, 0, 0);
    expectVec(table.scale(0), 1, 1, 1);
    expectVec(table.rotation(0), 0, 0, 0);
    EXPECT_FLOAT_EQ(table.alpha(0), 1.0f);
    expectVec(table.position(1), 0, 0, 0);
    expectVec(table.rotation(1), 10, 20, 30, 1e-3f);
    expectVec(table.scale(1), 4, 5, 6); // a later duplicate member wins
    expectVec(table.scale(2), 1, 1, 1); // a non-object element gives a default entry

    // Unlike a bad element within an array, a value that is neither an array nor an object leaves
    // the table empty.
    table.load(json("\"nothing\""), nullptr);
    EXPECT_TRUE(table.transforms().empty());
}

TEST(TransformManagerTest, LooksUpInterpolatesAndClamps) {
    TransformManager table;
    table.setAnchorAtTime(Vec3(0, 0, 0), 0);
    table.setAnchorAtTime(Vec3(10, 20, 30), 10);
    table.setPositionAtTime(Vec3(100, 0, 0), 10);
    table.setRotationAtTime(Vec3(0, 0, 90), 10);
    table.setAlphaAtTime(0.0f, 10);
    table.setScaleAtTime(Vec3(3, 3, 1), 10);
    // Only indices 0 and 10 exist, so index 5 lies halfway. Where index 0 was given no value its
    // default takes part: scale goes from 1 to 3 and gives 2, alpha from 1 to 0 and gives 0.5.
    expectVec(table.anchor(5), 5, 10, 15);
    expectVec(table.position(5), 50, 0, 0);
    expectVec(table.rotation(5), 0, 0, 45, 1e-3f);
    expectVec(table.scale(5), 2, 2, 1);
    EXPECT_FLOAT_EQ(table.alpha(5), 0.5f);
    expectVec(table.anchor(-3), 0, 0, 0);
    expectVec(table.anchor(12), 10, 20, 30);

    // The interpolated matrix composes the interpolated values (rotation 45 degrees).
    const Mat4 m = table.aetransform(5, true);
    // The point lies 10 to the right of the interpolated anchor. Scaled by 2 that is 20, turned by
    // 45 degrees (14.14, 14.14), and with the position added about (64.14, 14.14).
    const Vec3 point = m * Vec3(15, 10, 0);
    const Vec3 expected = reference(Vec3(15, 10, 0), Vec3(5, 10, 0), Vec3(50, 0, 0), 2, 2, 45);
    expectVec(point, expected.x, expected.y, 0, 1e-2f);

    // Lookups subtract the start index, so 105 now reads what 5 read before, and 50, lying before
    // the start, is clamped to the first entry.
    table.setStartIndex(100);
    expectVec(table.anchor(105), 5, 10, 15);
    expectVec(table.anchor(110), 10, 20, 30);
    expectVec(table.anchor(50), 0, 0, 0);
    table.clear();
    EXPECT_EQ(table.startIndex(), 0);
    EXPECT_TRUE(table.transforms().empty());
}

TEST(TransformManagerTest, ComposesAnchorPositionAndScale) {
    TransformManager table;
    table.load(json(R"({"a":[50,50],"p":[100,100],"s":[2,2]})"), nullptr);
    const Mat4 ae = table.aetransform(0, false);
    expectVec(ae * Vec3(50, 50, 0), 100, 100, 0);
    // Ten units right of the anchor become 20 at scale 2, so x is 100 + 20.
    expectVec(ae * Vec3(60, 50, 0), 120, 100, 0);
    expectMat(table.aetransform(0, true), ae);

    // The GL matrix moves the centred GL point of a composition point.
    const float w = 200, h = 100;
    const Mat4 gl = table.transform(0, w, h, false);
    // GL coordinates have their origin in the middle of the frame and y pointing up. In the 200 x
    // 100 frame (60, 50) is (-40, 0), and its image (120, 100) is (20, -50).
    const Vec3 in(60 - w / 2, h / 2 - 50, 0);
    expectVec(gl * in, 120 - w / 2, h / 2 - 100, 0);

    Mat4 any(true);
    // The rotation axis is tilted and no component is trivial, so a conversion that is wrong in
    // any column or sign would not cancel out unnoticed.
    any.compose(Vec3(3, 4, 5), Vec3(7, -2, 1), Quaternion(Vec3(0.3f, 0.5f, 0.8f), 0.7f), Vec3(1.5f, 0.5f, 2));
    expectMat(TransformManager::ConvertCoordinateFrom3DTo2D(
                  TransformManager::ConvertCoordinateFrom2DTo3D(any, w, h), w, h),
              any);
    expectMat(TransformManager::ConvertCoordinateFrom2DTo3D(
                  TransformManager::ConvertCoordinateFrom3DTo2D(any, w, h), w, h),
              any);
}

TEST(TransformManagerTest, TwoDimensionalFormIgnoresDepthAndTilt) {
    TransformManager table;
    table.load(json(R"({"a":[1,2,30],"p":[10,20,40],"s":[2,3,4],"r":[30,40,90]})"), nullptr);
    // From the anchor the point is (3, 4), scaled (6, 12), turned by 90 degrees (-12, 6), and
    // moved to (-2, 26). The depths and the 30 and 40 degree tilts have no part in it.
    const Vec3 p = table.aetransform(0, true) * Vec3(4, 6, 0);
    const Vec3 expected = reference(Vec3(4, 6, 0), Vec3(1, 2, 0), Vec3(10, 20, 0), 2, 3, 90);
    expectVec(p, expected.x, expected.y, 0, 1e-3f);
}

TEST(TransformManagerTest, AnchorOffsetRoundTrip) {
    TransformManager table;
    table.load(json(R"([{"a":[50,40],"p":[10,10],"r":30},{"a":[20,40],"p":[70,10]}])"), nullptr);
    // Both matrices are taken before the anchors change, to serve as the reference.
    const Mat4 before = table.aetransform(1, false);
    const Mat4 beforeGL = table.transform(1, 320, 240, false);
    table.setAnchorOffset(Vec3(10, 0, 0));
    // This rewrites the stored anchors, 20 becoming 10, while the offset set above is what the
    // WithAnchorOffset forms use to make up for it. Both calls need the same vector for the
    // matrices to stay equal.
    table.removeAnchorOffsetFrameData(Vec3(10, 0, 0));
    expectVec(table.anchor(1), 10, 40, 0);
    expectMat(table.aetransformWithAnchorOffset(1, false), before);
    expectMat(table.transformWithAnchorOffset(1, 320, 240, false), beforeGL);
    table.clear();
    table.load(json(R"({"a":[5,5]})"), nullptr);
    expectMat(
        table.aetransformWithAnchorOffset(0, true), table.aetransform(0, true) * [] {
            // Standing on the right of the product, this translation acts on a point first, before
            // the entry's own transform.
            Mat4 t(true);
            t.setTranslate(-10, 0, 0);
            return t;
        }()); // clear() keeps the offset

    // A zero offset changes nothing, cached matrices included.
    TransformManager plain;
    plain.load(json(R"({"a":[5,5]})"), nullptr);
    const Mat4 cached = plain.aetransform(0, false);
    plain.removeAnchorOffsetFrameData(Vec3(0, 0, 0));
    expectVec(plain.anchor(0), 5, 5, 0);
    expectMat(plain.aetransform(0, false), cached);
}

TEST(TransformManagerTest, GLCacheFollowsTheFrameSize) {
    TransformManager table;
    table.load(json(R"({"a":[10,20],"p":[300,200],"r":[10,20,30]})"), nullptr);
    const Mat4 ae = table.aetransform(0, false);
    // Two sizes and both forms take turns, and the second round returns to the first size. A
    // cached matrix looked up by index alone would then be handed out for the wrong frame size.
    for (int round = 0; round < 2; ++round) {
        expectMat(table.transform(0, 1920, 1080, false),
                  TransformManager::ConvertCoordinateFrom2DTo3D(ae, 1920, 1080));
        expectMat(table.transform(0, 1280, 720, false),
                  TransformManager::ConvertCoordinateFrom2DTo3D(ae, 1280, 720));
        expectMat(table.transform(0, 1280, 720, true),
                  TransformManager::ConvertCoordinateFrom2DTo3D(table.aetransform(0, true), 1280, 720));
    }
    // A setter drops the caches; copies keep their own.
    TransformManager copy(table);
    table.createDataAtTime(0)->setPosition(Vec3(0, 0, 0));
    // Index 0 already exists, so createDataAtTime gives that entry with its anchor kept. The
    // anchor point must therefore land on the new position, which a stale cached matrix would not
    // show.
    expectVec(table.aetransform(0, false) * Vec3(10, 20, 0), 0, 0, 0);
    expectMat(copy.aetransform(0, false), ae);
    table.unprepare();
    // After unprepare() matrices can still be asked for; they are computed anew from the entries.
    expectMat(table.transform(0, 64, 64, false),
              TransformManager::ConvertCoordinateFrom2DTo3D(table.aetransform(0, false), 64, 64));
}

TEST(TransformManagerTest, NewDataAndDataFiles) {
    TransformManager table;
    table.load(json(R"([{"t":0.1},{"t":0.2},{"t":0.3}])"), nullptr);
    table.setStartIndex(10);
    // New data is placed by absolute index: with the start at 10, index 11 overwrites the second
    // and third entries.
    table.loadNewData(json(R"([{"t":0.7},{"t":0.8}])"), 11);
    table.loadNewData(json(R"({"t":0.9})"), 15);
    EXPECT_FLOAT_EQ(table.alpha(10), 0.1f);
    EXPECT_FLOAT_EQ(table.alpha(11), 0.7f);
    EXPECT_FLOAT_EQ(table.alpha(12), 0.8f);
    EXPECT_FLOAT_EQ(table.alpha(15), 0.9f);
    // Index 15 adds one entry to the three, and the gap at 13 and 14 is not filled.
    EXPECT_EQ(table.transforms().size(), 4u);

    TemplateTest::TempDir dir;
    TemplateTest::writeFile(dir.file("t.json"), R"([{"p":[1,2]},{"p":[3,4]}])");
    TemplateTest::writeFile(dir.file("packed.json"),
                            TemplateTest::scrambledPack(R"([{"p":[5,6]}])", 1, 2, 127));
    TemplateTest::writeFile(dir.file("object.json"), R"({"p":[9,9]})");
    TemplateTest::writeFile(dir.file("broken.json"), R"([{"p":[1,2])");
    TransformManager fromFile;
    fromFile.load(dir.file("t.json"), nullptr);
    expectVec(fromFile.position(1), 3, 4, 0);
    // A file that is missing, broken or not an array leaves the loaded table as it was. A single
    // object is thus accepted as a parsed value but not from a file.
    for (const char* unchanged : {"object.json", "broken.json", "missing.json"}) {
        fromFile.load(dir.file(unchanged), nullptr);
        expectVec(fromFile.position(1), 3, 4, 0);
    }
    fromFile.load(dir.file("packed.json"), nullptr);
    expectVec(fromFile.position(0), 5, 6, 0);
    // Loading replaces the table instead of merging: the two entries of t.json are gone.
    EXPECT_EQ(fromFile.transforms().size(), 1u);
}
