/*
 * Covers video effects on a track: how they chain, how size-adapt fits the picture, what a
 * template's settings change, which resources are refused, when replaced templates are deleted,
 * and copies and JSON. Each effect takes the picture of the stage before it, puts it into its
 * template's placeholder and hands the result on; an effect that isn't drawn passes its input
 * through. Most checks read pixels of a track that is half red and half blue, so a shift, a band
 * or a missing stage shows at a few points. Others read the layers' transforms and the render
 * manager's compositions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "VideoEffectTemplate.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZVideoEffectImpl.h"
#include "edit/effects/QZVideoEffectManager.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Core::AVSource;
using Orvane::Core::RenderComp;
using Orvane::Core::RenderManager;
using Orvane::Core::Vec3;
using Orvane::Test::Rgba8;
using QZEdit::Test::TemplateSolid;
using QZEdit::Test::videoEffectConfig;

namespace {

// Moves the picture 16 px to the right.
const std::string kShift = videoEffectConfig(64, 16);
// How a picture of 16384 x 16384 is refused in a 64 x 64 edit.
const char* const kPastTheBudget =
    "refused, 268435456 pixels is past the budget of 16777216 for a 64x64 output";
// A white band over the picture's 16 left columns.
const std::string kBand = videoEffectConfig(64, 0, {{"#FFFFFFFF", 0, 0, 16, 64}});

::testing::AssertionResult near(Rgba8 p, int r, int g, int b) {
    // Allows 3 steps per channel for rounding in the blends. Alpha is not compared.
    if (std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << int(p.r) << "," << int(p.g) << "," << int(p.b)
                                         << ") expected (" << r << "," << g << "," << b << ")";
}

void expectVec(const Vec3& got, float x, float y, float z) {
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, y);
    EXPECT_FLOAT_EQ(got.z, z);
}

} // namespace

// A 64 x 64 track of 10 s, red on its left half and blue on its right.
class QZVideoEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;
    // Numbers the template folders, so that two resources of one test have different paths and a
    // template in use isn't overwritten.
    int folders = 0;

    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(image("halves.png", 64, 64,
                            [](int x, int) { return x < 32 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255); }),
                      10.0);
        ASSERT_NE(track, nullptr);
    }
    QZJWResource resource(const std::string& config) {
        return QZEdit::Test::videoEffectResource(dir, "v" + std::to_string(folders++), config);
    }
    QZVideoEffectImpl* add(QZRenderTrackImpl* on, const std::string& config, double duration = 10.0,
                           int index = -1) {
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        // `error` starts as a failure, so the check below shows that a successful call sets it to
        // NONE. An index of -1 puts the effect at the end of the chain.
        auto* made = dynamic_cast<QZVideoEffectImpl*>(on->addVideoEffect(resource(config), duration, index, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        return made;
    }
    QZVideoEffectImpl* add(const std::string& config, double duration = 10.0, int index = -1) {
        return add(track, config, duration, index);
    }
};

TEST_F(QZVideoEffectTest, EffectsChainInListOrder) {
    QZVideoEffectImpl* shift = add(kShift);
    QZVideoEffectImpl* band = add(kBand);
    ASSERT_TRUE(shift != nullptr && band != nullptr);
    // The shift runs first and moves red to columns 16 to 47; the band is then laid over columns 0
    // to 15 of the moved picture.
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(8, 32), 255, 255, 255));
    EXPECT_TRUE(near(pixel(24, 32), 255, 0, 0));
    EXPECT_TRUE(near(pixel(56, 32), 0, 0, 255));

    // Reversed: the band moves with the picture and nothing covers the left.
    ASSERT_TRUE(track->removeVideoEffect(shift->uuid()));
    // Adding the shift again at the end reverses the order. The band now covers the picture's own
    // left and moves to columns 16 to 31, which leaves columns 0 to 15 empty.
    ASSERT_NE(add(kShift), nullptr);
    drawAt(0.6);
    EXPECT_TRUE(near(pixel(8, 32), 0, 0, 0));
    EXPECT_TRUE(near(pixel(24, 32), 255, 255, 255));
    EXPECT_TRUE(near(pixel(56, 32), 0, 0, 255));
}

TEST_F(QZVideoEffectTest, OnlyVisibleEffectsWithALengthDraw) {
    QZVideoEffectImpl* band = add(kBand, 1.0);
    ASSERT_NE(band, nullptr);
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(8, 32), 255, 255, 255));
    // Past its end the stage hands its input on.
    drawAt(1.5);
    EXPECT_TRUE(near(pixel(8, 32), 255, 0, 0));
    // A length of 0 hides the effect even at a time it covered before.
    band->setDuration(0.0);
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(8, 32), 255, 0, 0));
    EXPECT_TRUE(near(pixel(56, 32), 0, 0, 255));
}

// Follows the numbers of a 1080 × 1920 picture in a 720 × 720 template. The fit uses the smaller
// ratio, 720 / 1920 = 0.375, which makes the picture 405 × 720 inside the template. The effect
// layer then enlarges by 1920 / 720, the inverse, so the picture comes out at its own 1080 × 1920
// again and the template's side margins fall outside the track.
TEST_F(QZVideoEffectTest, SizeAdaptFitsTheTrackPictureIntoThePlaceholder) {
    QZMediaTrackImpl* big = place(solid("big.png", 1080, 1920, Rgba8(0, 0, 0, 255)), 10.0, 1);
    ASSERT_NE(big, nullptr);
    QZVideoEffectImpl* effect = add(big, videoEffectConfig(720, 0, {}, R"({"asset":"ph","size_adapt":1})"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->sizeAdapt(), 1);
    drawAt(0.5);

    // The picture, at the track's size, fitted into a still 720 x 720 composition.
    AVSource* texture = effect->getTextureSource();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(false), 1080);
    EXPECT_EQ(texture->height(false), 1920);
    ASSERT_EQ(texture->passesUseThisSource().size(), 1u);
    // The single layer that shows the texture leads to the fitting composition, which the effect
    // doesn't expose itself.
    Orvane::Core::RenderAVLayer* inner = *texture->passesUseThisSource().begin();
    RenderComp* fit = inner->parentComp();
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->width(false), 720);
    EXPECT_EQ(fit->height(false), 720);
    // One frame at 1 fps: the fit doesn't change over time, only the picture in it does.
    EXPECT_EQ(fit->durationFrame(), 1u);
    EXPECT_DOUBLE_EQ(fit->frameRate(), 1.0);
    expectVec(inner->transformManager().scale(0), 0.375f, 0.375f, 1.0f);
    // Anchor and position are the two centres, the picture's (540, 960) and the composition's
    // (360, 360), so the picture sits in the middle.
    expectVec(inner->transformManager().anchor(0), 540.0f, 960.0f, 0.0f);
    expectVec(inner->transformManager().position(0), 360.0f, 360.0f, 0.0f);

    // The effect layer scales the template back up uniformly.
    ASSERT_NE(effect->getRenderLayer(), nullptr);
    auto& layer = effect->getRenderLayer()->transformManager();
    expectVec(layer.scale(0), 1920.0f / 720.0f, 1920.0f / 720.0f, 1.0f);
    expectVec(layer.anchor(0), 360.0f, 360.0f, 0.0f);
    expectVec(layer.position(0), 540.0f, 960.0f, 0.0f);

    // After a track change the layer is stretched, as without size-adapt.
    big->videoEffectManager()->markTrackContentChanged();
    drawAt(0.6);
    // Each axis now has its own ratio, 1080 / 720 = 1.5 and 1920 / 720, so the template is
    // stretched onto the track without its margins.
    expectVec(effect->getRenderLayer()->transformManager().scale(0), 1.5f, 1920.0f / 720.0f, 1.0f);
}

// A 64 × 64 track and a 720 × 720 template are both square, so there are no margins to fit around.
// The texture goes directly into the template's main composition at the placeholder's size, with
// no fitting composition between.
TEST_F(QZVideoEffectTest, SizeAdaptAtTheTemplatesAspectTakesThePlainPath) {
    QZVideoEffectImpl* effect = add(videoEffectConfig(720, 0, {}, R"({"asset":"ph","size_adapt":1})"));
    ASSERT_NE(effect, nullptr);
    drawAt(0.5);
    AVSource* texture = effect->getTextureSource();
    ASSERT_NE(texture, nullptr);
    // The placeholder's own size, inside the template's main composition.
    EXPECT_EQ(texture->width(false), 720);
    EXPECT_EQ(texture->height(false), 720);
    ASSERT_EQ(texture->passesUseThisSource().size(), 1u);
    EXPECT_EQ((*texture->passesUseThisSource().begin())->parentComp(), effect->getCurrentRender());
    expectVec(effect->getRenderLayer()->transformManager().scale(0), 64.0f / 720.0f, 64.0f / 720.0f, 1.0f);
    EXPECT_TRUE(near(pixel(8, 32), 255, 0, 0));
    EXPECT_TRUE(near(pixel(56, 32), 0, 0, 255));
}

// A green 32 x 64 track on a 64 x 64 template with a white band on its 16
// left columns: fitted, the picture sits between the template's margins and
// the band falls outside the track; stretched, the band covers the track's
// left.
TEST_F(QZVideoEffectTest, AFittedPictureKeepsItsPlaceAndTheMarginsFallOutside) {
    // Takes the red and blue track out of the picture, so that columns beside the narrow track
    // read black.
    track->setEnable(false);
    QZMediaTrackImpl* narrow = place(solid("narrow.png", 32, 64, Rgba8(0, 255, 0, 255)), 10.0, 1);
    ASSERT_NE(narrow, nullptr);
    const std::vector<TemplateSolid> band = {{"#FFFFFFFF", 0, 0, 16, 64}};
    QZVideoEffectImpl* fitted = add(narrow, videoEffectConfig(64, 0, band, R"({"asset":"ph","size_adapt":1})"));
    ASSERT_NE(fitted, nullptr);
    // The 32 × 64 picture fits at scale 1 and takes the template's columns 16 to 47. The band at 0
    // to 15 lies in the margin that the track cuts off.
    drawAt(0.5);
    // The track covers the canvas's columns 16 to 47.
    EXPECT_TRUE(near(pixel(20, 32), 0, 255, 0));
    EXPECT_TRUE(near(pixel(44, 32), 0, 255, 0));
    EXPECT_TRUE(near(pixel(8, 32), 0, 0, 0));

    narrow->videoEffectManager()->markTrackContentChanged();
    // Stretched, the template's 64 columns shrink to the track's 32. The band becomes 8 columns
    // wide and lands on canvas columns 16 to 23, so the point at 20 turns white.
    drawAt(0.6);
    EXPECT_TRUE(near(pixel(20, 32), 255, 255, 255));

    ASSERT_TRUE(narrow->removeVideoEffect(fitted->uuid()));
    ASSERT_NE(add(narrow, videoEffectConfig(64, 0, band)), nullptr);
    drawAt(0.7);
    // The same picture as after the track change, now from a template that doesn't ask for
    // size-adapt.
    EXPECT_TRUE(near(pixel(20, 32), 255, 255, 255));
    EXPECT_TRUE(near(pixel(44, 32), 0, 255, 0));
}

// A setting of the wrong type is not converted: the string "1" leaves size-adapt at 0 and the
// extend type at stretch, with a warning. A "videoeff" that is a plain string has no settings to
// read and gives the same values without a warning.
TEST_F(QZVideoEffectTest, TheTemplatesSettingsReplaceTheEffects) {
    const struct {
        const char* videoeff;
        int sizeAdapt;
        QZJWEffectTimeExtendType extend;
        bool warned;
    } cases[] = {
        {R"({"asset":"ph","time_extend":1})", 0, QZJWEffectTimeExtendTypeLoop, false},
        {R"({"asset":"ph","time_extend":3,"size_adapt":1})", 1, QZJWEffectTimeExtendTypeOnce, false},
        {R"({"asset":"ph","time_extend":"1","size_adapt":"1"})", 0, QZJWEffectTimeExtendTypeStretch, true},
        {R"("ph")", 0, QZJWEffectTimeExtendTypeStretch, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.videoeff);
        // Belongs to the test and is not in the track's list, so each case starts from a new
        // effect's defaults.
        QZVideoEffectImpl effect(track);
        Orvane::Test::LogCapture log;
        const bool set = effect.setResource(resource(videoEffectConfig(64, 0, {}, c.videoeff)), nullptr);
        // Capture ends here, ahead of the ASSERT, so that the log is read whether or not the
        // resource was taken.
        const bool warned = log.stop().find("size_adapt") != std::string::npos;
        ASSERT_TRUE(set);
        EXPECT_EQ(effect.sizeAdapt(), c.sizeAdapt);
        EXPECT_EQ(effect.extendType(), c.extend);
        EXPECT_EQ(warned, c.warned);
    }
}

// A placeholder that names no asset, or one whose picture would be drawn
// (and fitted) at a size past the edit's budget, leaves the template playing
// without the picture.
TEST_F(QZVideoEffectTest, APlaceholderThatCannotTakeThePictureLeavesTheTemplatePlaying) {
    std::string huge = videoEffectConfig(64, 0, {{"#FFFFFFFF", 0, 0, 16, 64}});
    const std::string size = R"("name":"#FF00FF00","size":[64,64])";
    // Changes the placeholder's size and leaves the 64 × 64 main composition alone. If the config
    // no longer held exactly this text, find() would return npos and replace() would throw, so the
    // case can't pass on an unchanged config.
    huge.replace(huge.find(size), size.size(), R"("name":"#FF00FF00","size":[16384,16384])");
    const struct {
        std::string config, logged;
    } cases[] = {
        {videoEffectConfig(64, 0, {{"#FFFFFFFF", 0, 0, 16, 64}}, R"({"asset":"nothing"})"), "names no asset"},
        {huge, std::string(": placeholder 16384x16384 ") + kPastTheBudget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // The template itself is accepted in both cases. The placeholder is refused when the
        // effect is drawn, which is why the capture starts after the add.
        QZVideoEffectImpl* effect = add(c.config);
        ASSERT_NE(effect, nullptr);
        Orvane::Test::LogCapture log;
        drawAt(0.5);
        const std::string logged = log.stop();
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        EXPECT_EQ(effect->getTextureSource(), nullptr);
        // The template draws without the picture: its band over its green solid.
        EXPECT_TRUE(near(pixel(8, 32), 255, 255, 255));
        EXPECT_TRUE(near(pixel(40, 32), 0, 255, 0));
        // Clears the chain, so that the next case isn't drawn on top of this one's template.
        ASSERT_TRUE(track->removeVideoEffect(effect->uuid()));
    }
}

TEST_F(QZVideoEffectTest, RefusedResourcesKeepThePreviousTemplate) {
    QZVideoEffectImpl* effect = add(kBand);
    ASSERT_NE(effect, nullptr);
    drawAt(0.5);
    const std::string path = effect->resource()->resourcePath();
    const std::string main = effect->getCurrentRender()->name();
    const std::string good = videoEffectConfig(64, 0);
    // Turns the video effect config into a filter module by exchanging one digit; 12 is the length
    // of the text "mod_type":3 with its quotes. Both filter cases below use it: passed as a video
    // effect it is an invalid resource, passed as a filter it has the wrong type.
    const std::string filter =
        good.substr(0, good.find("\"mod_type\":3")) + "\"mod_type\":2" + good.substr(good.find("\"mod_type\":3") + 12);
    const struct {
        const char* name;
        std::string config;
        QZJWResourceType type;
        QZJW_ERROR_CODE code;
        // The line that names the refusal, where one is asked for.
        const char* logged;
    } cases[] = {
        {"no comps", R"({"type":1,"mod_type":3,"main":"main","fps":30,"size":[64,64]})",
         QZJWResourceTypeVideoEffect, QZJW_ERROR_INVALID_RESOURCE, nullptr},
        {"no main composition",
         R"({"type":1,"mod_type":3,"main":"main","fps":30,"size":[64,64],"comps":[)"
         R"({"name":"other","size":[64,64],"duration":30,"layers":[]}]})",
         QZJWResourceTypeVideoEffect, QZJW_ERROR_INVALID_RESOURCE, nullptr},
        {"filter module", filter, QZJWResourceTypeVideoEffect, QZJW_ERROR_INVALID_RESOURCE, nullptr},
        {"filter", filter, QZJWResourceTypeFilter, QZJW_ERROR_WRONG_RESOURCE_TYPE, nullptr},
        // Its main composition would draw at 16384 x 16384 for a 64 x 64 edit.
        {"past the edit's budget", videoEffectConfig(16384, 0), QZJWResourceTypeVideoEffect,
         QZJW_ERROR_INVALID_RESOURCE, "video effect template error: main composition 16384x16384 %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QZJWResource bad(c.type, Orvane::Test::writeTemplateFolder(dir, "bad" + std::to_string(folders++), c.config));
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        bool set = true;
        std::string logged;
        {
            Orvane::Test::LogCapture log;
            // The result is carried out of the block and checked after the capture has ended.
            set = effect->setResource(bad, &error);
            logged = log.stop();
        }
        if (c.logged != nullptr) {
            std::string line = c.logged;
            // Fills the %s with the budget text shared with the placeholder test, so the wording
            // is kept in one place.
            line.replace(line.find("%s"), 2, kPastTheBudget);
            EXPECT_NE(logged.find(line), std::string::npos) << logged;
        }
        EXPECT_FALSE(set);
        EXPECT_EQ(error, c.code);
        // Path and composition name both have to stay: the path alone wouldn't show that the old
        // template had been rebuilt.
        EXPECT_EQ(effect->resource()->resourcePath(), path);
        EXPECT_EQ(effect->getCurrentRender()->name(), main);
    }
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    EXPECT_FALSE(effect->setResource(QZJWResource(), &error));
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    drawAt(0.6);
    EXPECT_TRUE(near(pixel(8, 32), 255, 255, 255));
}

// Setting a resource makes the new composition at once, but the old ones stay registered until
// drawing removes them. Two replacements without a draw between them leave three compositions, and
// both outdated ones have to go, including the second, which was never drawn.
TEST_F(QZVideoEffectTest, AReplacedTemplateGoesAtTheNextDrawOnTheRenderThread) {
    QZVideoEffectImpl* effect = add(kBand);
    ASSERT_NE(effect, nullptr);
    drawAt(0.5);
    RenderManager* manager = track->manager();
    // Names are kept because the compositions behind them are deleted during the test.
    const std::string first = effect->getCurrentRender()->name();
    ASSERT_TRUE(effect->setResource(resource(kShift), nullptr));
    const std::string second = effect->getCurrentRender()->name();
    ASSERT_TRUE(effect->setResource(resource(videoEffectConfig(64, 0, {{"#FF00FF00", 0, 0, 64, 64}})), nullptr));
    const std::string third = effect->getCurrentRender()->name();
    // Nothing is deleted before the next draw; the first draws until then.
    EXPECT_NE(manager->comp(first), nullptr);
    EXPECT_NE(manager->comp(second), nullptr);
    drawAt(0.6);
    drawAt(0.7);
    EXPECT_EQ(manager->comp(first), nullptr);
    EXPECT_EQ(manager->comp(second), nullptr);
    EXPECT_NE(manager->comp(third), nullptr);
    EXPECT_TRUE(near(pixel(32, 32), 0, 255, 0));

    EXPECT_TRUE(track->removeVideoEffect(effect->uuid()));
    // The id is still read from the effect after its removal, so this relies on the object
    // outliving its place in the list until the next draw.
    EXPECT_FALSE(track->removeVideoEffect(effect->uuid()));
    EXPECT_EQ(track->getVideoEffect(effect->uuid()), nullptr);
    // Removal follows the same rule as replacement: the composition is there until the draw below.
    EXPECT_NE(manager->comp(third), nullptr);
    drawAt(0.8);
    EXPECT_EQ(manager->comp(third), nullptr);
    EXPECT_TRUE(near(pixel(8, 32), 255, 0, 0));
}

TEST_F(QZVideoEffectTest, ACopyHasANewIdTheSameSettingsAndATemplateOfItsOwn) {
    QZVideoEffectImpl* effect = add(kBand, 4.0);
    ASSERT_NE(effect, nullptr);
    effect->setStartTime(1.0);
    // The copy's template reads size-adapt 0; the copy takes the other's mode after it.
    effect->loadFromJson(QZEdit::Test::parse(R"({"v_eff":{"s_adapt":1}})"));
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    auto* copy = dynamic_cast<QZVideoEffectImpl*>(track->addVideoEffectByCopy(effect, -1, &error));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    EXPECT_NE(copy->uuid(), effect->uuid());
    EXPECT_EQ(copy->sizeAdapt(), 1);
    EXPECT_DOUBLE_EQ(copy->startTime(), 1.0);
    EXPECT_DOUBLE_EQ(copy->duration(), 4.0);
    // The path is shared but the composition is not, so removing one effect leaves the other's
    // template in place.
    EXPECT_NE(copy->getCurrentRender(), effect->getCurrentRender());
    EXPECT_EQ(copy->resource()->resourcePath(), effect->resource()->resourcePath());
    // A copy of an effect without template makes none.
    QZVideoEffectImpl empty(track);
    // `error` is passed but not checked here; the null result is what counts.
    EXPECT_EQ(track->addVideoEffectByCopy(&empty, -1, &error), nullptr);
}

TEST_F(QZVideoEffectTest, JsonRoundTripsAndKeepsWhatItCannotUse) {
    QZVideoEffectImpl bare(track);
    // Size-adapt is written even for an effect without a template, and "pack" is left out.
    EXPECT_EQ(QZEdit::Test::parse(QZEdit::Test::jsonOf(bare))["v_eff"], QZEdit::Test::parse(R"({"s_adapt":0})"));

    QZVideoEffectImpl* effect = add(videoEffectConfig(64, 0, {}, R"({"asset":"ph","size_adapt":1})"), 3.0);
    ASSERT_NE(effect, nullptr);
    rapidjson::Document written = QZEdit::Test::parse(QZEdit::Test::jsonOf(*track->videoEffectManager()));
    ASSERT_EQ(written["v_effs"].Size(), 1u);
    EXPECT_EQ(written["v_effs"][0]["v_eff"]["s_adapt"].GetInt(), 1);
    EXPECT_TRUE(written["v_effs"][0]["v_eff"]["pack"].IsObject());

    QZMediaTrackImpl* other = place(solid("other.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0, 1);
    ASSERT_NE(other, nullptr);
    // Loading on another track builds the effect again from the pack's path, with the size-adapt
    // mode and the length that were written.
    other->videoEffectManager()->loadFromJson(written);
    ASSERT_EQ(other->numVideoEffects(), 1u);
    std::vector<QZJWVideoEffect*> loaded;
    other->getVideoEffects(loaded);
    auto* read = dynamic_cast<QZVideoEffectImpl*>(loaded[0]);
    EXPECT_TRUE(read->isValid());
    EXPECT_EQ(read->sizeAdapt(), 1);
    EXPECT_DOUBLE_EQ(read->duration(), 3.0);

    // Non-objects are skipped; a pack of another kind stays, undrawn, and is
    // written back as it was read; an effect without pack is dropped.
    const std::string pack =
        R"({"type":11,"w":64,"h":64,"path":")" + effect->resource()->resourcePath() + R"(","ext":{}})";
    // Four entries, of which one is kept: the number and the string are no objects, and the last
    // has no pack. Its "s_adapt" is the string "1", which is read as 0 and written back that way.
    const std::string odd = R"({"v_effs":[3,"x",{"base":{"dur":5.0},"v_eff":{"s_adapt":"1","pack":)" + pack +
                            R"(}},{"base":{},"v_eff":{"s_adapt":0}}]})";
    QZVideoEffectManager& manager = *track->videoEffectManager();
    {
        Orvane::Test::LogCapture log;
        manager.loadFromJson(QZEdit::Test::parse(odd));
        // An object in place of the array, and then a document that is no object, change nothing.
        manager.loadFromJson(QZEdit::Test::parse(R"({"v_effs":{}})"));
        manager.loadFromJson(QZEdit::Test::parse("[]"));
    }
    // Loading adds to the list: the effect from before plus the one kept entry.
    ASSERT_EQ(manager.numVideoEffects(), 2u);
    rapidjson::Document back = QZEdit::Test::parse(QZEdit::Test::jsonOf(manager));
    EXPECT_EQ(back["v_effs"][1]["v_eff"]["s_adapt"].GetInt(), 0);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    back["v_effs"][1]["v_eff"]["pack"].Accept(writer);
    // Compared as text, so even the order of the pack's members has to be the one that was read.
    EXPECT_EQ(std::string(buffer.GetString()), pack);
    // The kept effect is skipped: the stage's input passes.
    other->setEnable(false);
    // The first effect draws the picture unchanged at 64 × 64, so red and blue at their own places
    // show that the kept effect after it let the picture through.
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(8, 32), 255, 0, 0));
    EXPECT_TRUE(near(pixel(56, 32), 0, 0, 255));
}
