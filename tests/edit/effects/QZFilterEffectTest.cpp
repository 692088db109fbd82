/*
 * Drives a track's filter effects end to end: templates are built as JSON, written to folders,
 * loaded through the track and drawn, then pixels or engine state are compared. The templates are
 * solid layers on a square canvas that is stretched over the track, so expected colours can be
 * worked out by hand. The fixture supplies a green track, and a pixel check follows a draw, since
 * a changed setting or template shows only in a newly drawn frame. Other tests follow how long a
 * loaded composition lives, which templates are refused, and how an effect is copied, written and
 * read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "edit/effects/QZFilterManager.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Core::RenderManager;
using Orvane::Core::Vec3;
using Orvane::Test::Rgba8;
using Orvane::Test::writeTemplateFolder;

namespace {

// One solid layer of a filter template: `colour` "#AARRGGBB" of w x h at
// (x, y), shown in frames [from, from + frames).
struct Solid {
    // Written into the template as the asset's name, which is how a solid carries its colour
    // there.
    std::string colour;
    int x, y, w, h;
    // The defaults cover the whole of a 30 frame template; a solid in a longer one needs its own
    // count.
    int from = 0;
    int frames = 30;
};

// A filter template of `size` x `size` at 30 fps, `frames` long, whose
// main composition shows the solids, the first lowest.
std::string filterConfig(int size, int frames, const std::vector<Solid>& solids) {
    // Used for both the template and its main composition, so the two sizes cannot differ.
    const std::string s = "[" + std::to_string(size) + "," + std::to_string(size) + "]";
    std::string layers;
    std::string assets;
    for (size_t i = 0; i < solids.size(); ++i) {
        const Solid& solid = solids[i];
        // Ties a layer to its asset: the layer's source and the asset's key must be the same
        // string.
        const std::string key = "s" + std::to_string(i);
        // Listed top first.
        layers = R"({"type":1,"uuid":")" + key + R"(","source":")" + key + R"(","range":[)" +
                 std::to_string(solid.from) + "," + std::to_string(solid.from) + "," + std::to_string(solid.frames) +
                 R"(],"transform":{"p":[)" + std::to_string(solid.x) + "," + std::to_string(solid.y) + "]}}" +
                 (layers.empty() ? "" : ",") + layers;
        // Assets are found by key, so they are appended in plain order, while layers are
        // prepended. Two solids give layers s1, s0 and assets s0, s1.
        assets += std::string(assets.empty() ? "" : ",") + R"({"key":")" + key + R"(","type":4,"name":")" +
                  solid.colour + R"(","size":[)" + std::to_string(solid.w) + "," + std::to_string(solid.h) + "]}";
    }
    // With no solids both lists come out as empty arrays, which still loads as a template that
    // draws nothing.
    return R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":)" + s + R"(,"comps":[{"name":"main","size":)" + s +
           R"(,"duration":)" + std::to_string(frames) + R"(,"layers":[)" + layers + R"(]}],"assets":[)" + assets +
           "]}";
}

::testing::AssertionResult near(Rgba8 p, int r, int g, int b) {
    // The slack of 3 per channel absorbs rounding: alpha 0x80 is 128/255, slightly over a half, so
    // green under it ends at 127 where the tests say 128. The pixel's own alpha is not compared.
    if (std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << int(p.r) << "," << int(p.g) << "," << int(p.b)
                                         << ") expected (" << r << "," << g << "," << b << ")";
}

} // namespace

// A green 64 x 64 track of 10 s.
class QZFilterEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;
    // Numbers the template folders so that two templates in one test never share a folder and
    // overwrite each other's files.
    int folders = 0;

    void SetUp() override {
        EditPixelFixture::SetUp();
        // Opaque pure green makes a filter's share readable: red or blue can only come from a
        // template, and the green that is left shows how much of the track still comes through.
        track = place(solid("green.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0);
        ASSERT_NE(track, nullptr);
    }
    QZJWResource filter(const std::string& config) {
        return QZJWResource(QZJWResourceTypeFilter,
                            writeTemplateFolder(dir, "f" + std::to_string(folders++), config));
    }
    // Adds through the track, as a host would; index -1 appends. The result is null when the add
    // fails, and the error check here does not stop the test, so callers assert on the pointer
    // before using it.
    QZFilterEffectImpl* add(const std::string& config, double duration = 10.0, int index = -1) {
        // Starts as a failure so that the check below passes only if addFilter really writes its
        // result.
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        auto* made = dynamic_cast<QZFilterEffectImpl*>(track->addFilter(filter(config), duration, index, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        return made;
    }
};

// Red at 128/255 over green gives about (128, 127, 0). The filter's alpha multiplies that: 0.5 x
// 0.502 is 0.251, so red is 64 and green 191. Points near two opposite corners show that the 32 x
// 32 template reaches across the 64 x 64 track.
TEST_F(QZFilterEffectTest, AHalfOpaqueSolidTintsTheTrackAtTheFilterStrength) {
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {{"#80FF0000", 0, 0, 32, 32}}));
    ASSERT_NE(f, nullptr);
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(5, 5), 128, 128, 0));
    EXPECT_TRUE(near(pixel(60, 60), 128, 128, 0));
    f->setAlpha(0.5f);
    drawAt(0.6);
    EXPECT_TRUE(near(pixel(32, 32), 64, 191, 0));
}

TEST_F(QZFilterEffectTest, TheLayerCentresTheTemplateOnTheTrackAndStretchesIt) {
    QZMediaTrackImpl* big = place(solid("big.png", 1080, 1920, Rgba8(0, 0, 0, 255)), 10.0, 1);
    ASSERT_NE(big, nullptr);
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    auto* f = dynamic_cast<QZFilterEffectImpl*>(big->addFilter(filter(filterConfig(720, 30, {})), 10.0, -1, &error));
    // The template's own size: 720 x 1280.
    ASSERT_NE(f, nullptr);
    // The layer's transform is read only after a draw at a time the filter covers.
    drawAt(0.5);
    ASSERT_NE(f->getRenderLayer(), nullptr);
    auto& t = f->getRenderLayer()->transformManager();
    EXPECT_EQ(t.anchor(0), Vec3(360.0f, 360.0f, 0.0f));
    EXPECT_EQ(t.position(0), Vec3(540.0f, 960.0f, 0.0f));
    EXPECT_EQ(t.scale(0), Vec3(1.5f, 1920.0f / 720.0f, 1.0f));
}

// The solid's 16 of 32 columns become 32 of 64 on the track, so x = 31 is the last red column and
// x = 33 lies just past the edge. The differing y values show that it spans the full height.
TEST_F(QZFilterEffectTest, ASolidOnTheTemplatesLeftHalfTintsTheLeftHalfOnly) {
    ASSERT_NE(add(filterConfig(32, 30, {{"#FFFF0000", 0, 0, 16, 32}})), nullptr);
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(2, 10), 255, 0, 0));
    EXPECT_TRUE(near(pixel(31, 60), 255, 0, 0));
    EXPECT_TRUE(near(pixel(33, 10), 0, 255, 0));
    EXPECT_TRUE(near(pixel(62, 60), 0, 255, 0));
}

TEST_F(QZFilterEffectTest, AtAlphaZeroTheStageHandsOnItsInputAndMakesNoInputLayer) {
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {{"#FFFF0000", 0, 0, 32, 32}}));
    ASSERT_NE(f, nullptr);
    f->setAlpha(0.0f);
    EXPECT_FALSE(f->visibleAtTime(0.5));
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(32, 32), 0, 255, 0));
    // Looked up after the draw, as that is when an input layer would have been made. The pixel
    // alone would not tell a skipped stage from one that ran with no visible effect.
    for (const auto& entry : track->manager()->allSources()) {
        EXPECT_EQ(entry.first.find("filter_manager_input_"), std::string::npos) << entry.first;
    }
    // Duration 0 is never drawn either.
    f->setAlpha(1.0f);
    // Alpha is back at 1 here, so only the zero duration can keep the red out.
    f->setDuration(0.0);
    drawAt(0.6);
    EXPECT_TRUE(near(pixel(32, 32), 0, 255, 0));
}

// Each filter works on the result of the one before it. Red then half blue mixes on the left to
// (128, 0, 128); half blue then opaque red leaves pure red there. The right half has no red, so it
// stays (0, 128, 128) in both orders.
TEST_F(QZFilterEffectTest, FiltersActInListOrder) {
    const std::string leftRed = filterConfig(32, 30, {{"#FFFF0000", 0, 0, 16, 32}});
    const std::string halfBlue = filterConfig(32, 30, {{"#800000FF", 0, 0, 32, 32}});
    QZFilterEffectImpl* red = add(leftRed);
    ASSERT_NE(add(halfBlue), nullptr);
    ASSERT_NE(red, nullptr);
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(10, 32), 128, 0, 128));
    EXPECT_TRUE(near(pixel(50, 32), 0, 128, 128));

    // Removing red and adding it again at the end swaps the order, leaving half blue first.
    EXPECT_TRUE(track->removeFilter(red->uuid()));
    ASSERT_NE(add(leftRed), nullptr);
    drawAt(0.6);
    EXPECT_TRUE(near(pixel(10, 32), 255, 0, 0));
    EXPECT_TRUE(near(pixel(50, 32), 0, 128, 128));
}

TEST_F(QZFilterEffectTest, TemplateTimeFollowsTheExtendType) {
    // A 1 s template, red in its frames 0 to 14; the filter covers 0 to 2 s.
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {{"#FFFF0000", 0, 0, 32, 32, 0, 15}}), 2.0);
    ASSERT_NE(f, nullptr);
    const struct {
        QZJWEffectTimeExtendType extend;
        float speed;
        double at;
        bool red;
    } cases[] = {
        {QZJWEffectTimeExtendTypeStretch, 1.0f, 0.9, true},     {QZJWEffectTimeExtendTypeStretch, 1.0f, 1.1, false},
        {QZJWEffectTimeExtendTypeLoop, 1.0f, 0.6, false},       {QZJWEffectTimeExtendTypeLoop, 1.0f, 1.2, true},
        {QZJWEffectTimeExtendTypeLoopBySpeed, 2.0f, 0.2, true}, {QZJWEffectTimeExtendTypeLoopBySpeed, 2.0f, 0.3, false},
        {QZJWEffectTimeExtendTypeLoopBySpeed, 2.0f, 0.6, true}, {QZJWEffectTimeExtendTypeOnce, 1.0f, 1.5, false},
        {QZJWEffectTimeExtendTypeOnce, 1.0f, 0.1, true},
    };
    // One effect serves all the cases, so extend type and speed are both set each time and nothing
    // carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.extend) + " at " + std::to_string(c.at));
        f->setEffectExtendType(c.extend);
        f->setSpeed(c.speed);
        drawAt(c.at);
        EXPECT_TRUE(c.red ? near(pixel(32, 32), 255, 0, 0) : near(pixel(32, 32), 0, 255, 0));
    }
}

TEST_F(QZFilterEffectTest, OnlyTheLastOfTwoLoadsBeforeADrawStays) {
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {{"#FFFF0000", 0, 0, 32, 32}}));
    ASSERT_NE(f, nullptr);
    drawAt(0.5);
    RenderManager* manager = track->manager();
    // Names are kept as strings because the compositions are looked up by name after their renders
    // have been replaced.
    const std::string first = f->getCurrentRender()->name();
    ASSERT_TRUE(f->setResource(filter(filterConfig(32, 30, {{"#FF0000FF", 0, 0, 32, 32}})), nullptr));
    const std::string second = f->getCurrentRender()->name();
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    ASSERT_TRUE(f->setResource(filter(filterConfig(32, 30, {{"#FFFFFFFF", 0, 0, 32, 32}})), &error));
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    const std::string third = f->getCurrentRender()->name();
    // The second was never drawn and is gone at once; the first draws on.
    EXPECT_EQ(manager->comp(second), nullptr);
    // The drawn composition has to outlive the swap until the next draw puts the third in its
    // place; only then is it released.
    EXPECT_NE(manager->comp(first), nullptr);
    // The manager finds compositions by name, so a reused name would make the lookups below
    // meaningless.
    EXPECT_NE(first, third);
    drawAt(0.6);
    EXPECT_EQ(manager->comp(first), nullptr);
    EXPECT_NE(manager->comp(third), nullptr);
    EXPECT_TRUE(near(pixel(32, 32), 255, 255, 255));

    // Removed: out of the list at once, deleted (its template with it) at the next draw.
    EXPECT_TRUE(track->removeFilter(f->uuid()));
    // The effect is deleted only by the next draw, so its uuid can still be read here. After
    // drawAt(0.7) the pointer must not be used. A second removal finds nothing and returns false.
    EXPECT_FALSE(track->removeFilter(f->uuid()));
    EXPECT_EQ(track->getFilter(f->uuid()), nullptr);
    EXPECT_NE(manager->comp(third), nullptr);
    drawAt(0.7);
    EXPECT_EQ(manager->comp(third), nullptr);
    EXPECT_TRUE(near(pixel(32, 32), 0, 255, 0));
}

// Refusals must leave the effect as it was: same resource path and same composition, with the
// error code telling why. The budget case is 16384 x 16384 = 268435456 pixels against 16777216
// allowed, and its log line is checked too.
TEST_F(QZFilterEffectTest, ATemplateThatCannotBeBuiltIsRefusedAndThePreviousOneStays) {
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {{"#FFFF0000", 0, 0, 32, 32}}));
    ASSERT_NE(f, nullptr);
    const std::string path = f->resource()->resourcePath();
    const std::string main = f->getCurrentRender()->name();
    // With no solids the composition's is the only "name" in the text, so replacing those 13
    // characters leaves "main" pointing at a composition that does not exist.
    const std::string noMain = filterConfig(32, 30, {});
    const struct {
        const char* name;
        std::string config;
        QZJWResourceType type;
        QZJW_ERROR_CODE code;
        // The line that names the refusal, where one is asked for.
        const char* logged;
    } cases[] = {
        {"no comps", R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[32,32]})",
         QZJWResourceTypeFilter, QZJW_ERROR_INVALID_RESOURCE, nullptr},
        {"comps not an array", R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[32,32],"comps":{}})",
         QZJWResourceTypeFilter, QZJW_ERROR_INVALID_RESOURCE, nullptr},
        {"no main composition",
         noMain.substr(0, noMain.find("\"name\":\"main\"")) + "\"name\":\"other\"" +
             noMain.substr(noMain.find("\"name\":\"main\"") + 13),
         QZJWResourceTypeFilter, QZJW_ERROR_INVALID_RESOURCE, nullptr},
        {"animation type", R"({"type":1,"mod_type":4,"main":"main","fps":30,"size":[32,32],"comps":[]})",
         QZJWResourceTypeAnimation, QZJW_ERROR_WRONG_RESOURCE_TYPE, nullptr},
        // Its main composition would draw at 16384 x 16384 for a 64 x 64 edit.
        {"past the edit's budget", filterConfig(16384, 30, {}), QZJWResourceTypeFilter,
         QZJW_ERROR_INVALID_RESOURCE,
         "main composition 16384x16384 refused, 268435456 pixels is past the budget of 16777216 for a 64x64 "
         "output"},
        // Last: it loads.
        {"wrong settings", filterConfig(32, 30, {}).insert(1, R"("settings":"x",)"), QZJWResourceTypeFilter,
         QZJW_ERROR_NONE, nullptr},
    };
    // All cases run on the same effect. The one that loads replaces its path and composition, so
    // any refusal placed after it would be compared with stale values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = writeTemplateFolder(dir, "bad" + std::to_string(folders++), c.config);
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        bool set = false;
        std::string logged;
        {
            // The capture spans a single setResource call, so a matched line belongs to this case;
            // the text is copied out before the capture ends.
            Orvane::Test::LogCapture log;
            set = f->setResource(QZJWResource(c.type, folder), &error);
            logged = log.stop();
        }
        if (c.logged != nullptr) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        }
        EXPECT_EQ(set, c.code == QZJW_ERROR_NONE);
        EXPECT_EQ(error, c.code);
        if (c.code != QZJW_ERROR_NONE) {
            EXPECT_EQ(f->resource()->resourcePath(), path);
            EXPECT_EQ(f->getCurrentRender()->name(), main);
        }
    }
    // A default resource is refused as well, and a caller that wants no error code may pass null.
    EXPECT_EQ(f->setResource(QZJWResource(), nullptr), false);
}

TEST_F(QZFilterEffectTest, AlphaIsHeldToZeroToOneAndMustBeFinite) {
    // Built directly on the track with no template loaded, which shows that alpha does not depend
    // on one.
    QZFilterEffectImpl f(track);
    const struct {
        float in;
        float out;
    } cases[] = {{-0.5f, 0.0f}, {3.0f, 1.0f}, {0.25f, 0.25f}, {NAN, 0.25f}, {INFINITY, 0.25f}};
    // Order matters: NAN and INFINITY are ignored rather than clamped, so they read back the 0.25
    // set just before them.
    for (const auto& c : cases) {
        f.setAlpha(c.in);
        EXPECT_EQ(f.getAlpha(), c.out) << c.in;
    }
}

TEST_F(QZFilterEffectTest, ACopyHasANewIdTheSameSettingsAndATemplateOfItsOwn) {
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {}), 4.0);
    ASSERT_NE(f, nullptr);
    // Alpha moves off its default of 1 so that a copy which merely started afresh would be
    // noticed.
    f->setAlpha(0.5f);
    f->setStartTime(1.0);
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    auto* copy = dynamic_cast<QZFilterEffectImpl*>(track->addFilterByCopy(f, -1, &error));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->uuid(), f->uuid());
    EXPECT_EQ(copy->getAlpha(), 0.5f);
    EXPECT_DOUBLE_EQ(copy->startTime(), 1.0);
    EXPECT_DOUBLE_EQ(copy->duration(), 4.0);
    // Both effects read the same folder, yet each has a composition of its own.
    EXPECT_NE(copy->getCurrentRender(), f->getCurrentRender());
    EXPECT_EQ(copy->resource()->resourcePath(), f->resource()->resourcePath());
}

TEST_F(QZFilterEffectTest, JsonRoundTripsAndBadEntriesAreSkipped) {
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {{"#80FF0000", 0, 0, 32, 32}}));
    ASSERT_NE(f, nullptr);
    f->setAlpha(0.5f);
    const std::string text = QZEdit::Test::jsonOf(*track->filterManager());
    rapidjson::Document written = QZEdit::Test::parse(text);
    ASSERT_TRUE(written["filters"].IsArray());
    ASSERT_EQ(written["filters"].Size(), 1u);
    // 0.5 is exact in binary, so the float survives the trip through JSON text and can be compared
    // for equality.
    EXPECT_EQ(written["filters"][0]["filter"]["alpha"].GetDouble(), 0.5);
    EXPECT_TRUE(written["filters"][0]["filter"]["pack"].IsObject());

    QZMediaTrackImpl* other = place(solid("green2.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0, 1);
    ASSERT_NE(other, nullptr);
    other->filterManager()->loadFromJson(written);
    ASSERT_EQ(other->numFilters(), 1u);
    std::vector<QZJWFilterEffect*> loaded;
    other->getFilters(loaded);
    auto* read = dynamic_cast<QZFilterEffectImpl*>(loaded[0]);
    EXPECT_EQ(read->getAlpha(), 0.5f);
    // Valid here means that the template was loaded again from the pack, not just the settings.
    EXPECT_TRUE(read->isValid());

    // Bad entries: a string alpha keeps 1, non-objects are skipped, a pack of
    // another kind is kept and written back as it was read.
    const std::string pack = R"({"type":11,"w":32,"h":32,"path":")" + f->resource()->resourcePath() + R"(","ext":{}})";
    // Of the four entries only the third stays. The last is an object but has no pack, so it is
    // skipped too.
    const std::string odd = R"({"filters":[3,"x",{"base":{},"filter":{"alpha":"0.5","pack":)" + pack +
                            R"(}},{"base":{},"filter":{"alpha":0.25}}]})";
    // A second manager on the same track starts with an empty list of its own, so the filter
    // loaded above is not counted.
    QZFilterManager manager(other);
    {
        Orvane::Test::LogCapture log;
        manager.loadFromJson(QZEdit::Test::parse(odd));
        manager.loadFromJson(QZEdit::Test::parse(R"({"filters":{}})"));
        manager.loadFromJson(QZEdit::Test::parse("[]"));
    }
    // Still 1 after the two later loads: "filters" as an object, or an array as the whole
    // document, neither adds to the list nor clears it.
    ASSERT_EQ(manager.numFilters(), 1u);
    rapidjson::Document back = QZEdit::Test::parse(QZEdit::Test::jsonOf(manager));
    // An alpha of 1 also identifies the survivor, since the entry without a pack asked for 0.25.
    EXPECT_EQ(back["filters"][0]["filter"]["alpha"].GetDouble(), 1.0);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    back["filters"][0]["filter"]["pack"].Accept(writer);
    // Compared as text, so member order counts too. The writer puts out no spaces, which is why
    // the pack above is spelled without them.
    EXPECT_EQ(std::string(buffer.GetString()), pack);
}
