// The whole effect table: every match name creates its class, answers its
// name, clones into an effect of its own and draws nothing from no input;
// the directly built effects are not registered, and nothing else is.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "composition/effects/RenderEffectManager.h"
#include "effects/BezierWarpEffect.h"
#include "effects/BilateralBlurEffect.h"
#include "effects/CCRadialBlur.h"
#include "effects/ChannelShift.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/ColorChannelAdjustment.h"
#include "effects/ContrastEffect.h"
#include "effects/CornerPinEffect.h"
#include "effects/DirectionalBlurEffect.h"
#include "effects/DisplacementMap.h"
#include "effects/EdgeChokerEffect.h"
#include "effects/FaceLandmarkDisplay.h"
#include "effects/FaceReshapeEffect.h"
#include "effects/FaceTouch.h"
#include "effects/GammaEffect.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/HalfTone.h"
#include "effects/HueAndSaturationEffect.h"
#include "effects/JWFill.h"
#include "effects/Lego.h"
#include "effects/LevelAdjustment.h"
#include "effects/LookUpImageEffect.h"
#include "effects/MoneyFilter.h"
#include "effects/MotionTileEffect.h"
#include "effects/MultiColorAdjustEffect.h"
#include "effects/MultipleColorKeyEffect.h"
#include "effects/Reflect.h"
#include "effects/RemoveColorMatteEffect.h"
#include "effects/ShapeEcho.h"
#include "effects/SimpleBox.h"
#include "effects/SimpleCylinder.h"
#include "effects/SuperFrame.h"
#include "effects/SuperGlitch.h"
#include "effects/SuperMosaic.h"
#include "effects/SuperPattern.h"
#include "effects/TintEffect.h"
#include "effects/TrackMatteEffect.h"
#include "effects/TransitionKit.h"
#include "effects/TritoneEffect.h"
#include "effects/VenetianBlindsEffect.h"
#include "effects/VignetteEffect.h"
#include "effects/WarpEffectFixture.h"
#include "effects/puppet/PuppetEffect.h"
#include "effects/puppet/RubberEffect.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;

namespace {

// A null effect or one of another class gives false, and a class derived from T would pass too.
// Each use instantiates a plain function, so the rows can keep its address without naming the
// class again in the tests.
template <typename T> bool isA(const RenderEffect* effect) {
    return dynamic_cast<const T*>(effect) != nullptr;
}

// The parameter-driven effects answer the "name" of their JSON.
const char* const kStoredName = nullptr;

// One registered name with what the effect made under it must answer and be. The two names differ
// for aliases: "ADBE Fast Blur" makes a GaussianBlurEffect that answers "JW_Gaussian_Blur".
struct Row {
    const char* name;
    // Compared by pointer with kStoredName, which is null; a row holding that marker expects the
    // effect to answer its own row name.
    const char* matchName;
    // A function pointer rather than a type, so that rows for unrelated classes fit in one array.
    bool (*isClass)(const RenderEffect*);
};

// In table order.
const Row kTable[] = {
    {"ADBE Corner Pin", "JW_Corner_Pin", isA<CornerPinEffect>},
    {"CC Power Pin", "JW_Corner_Pin", isA<CornerPinEffect>},
    {"JW_Corner_Pin", "JW_Corner_Pin", isA<CornerPinEffect>},
    {"ADBE BEZMESH", "JW_Bezier_Warp", isA<BezierWarpEffect>},
    {"JW_Gaussian_Blur", "JW_Gaussian_Blur", isA<GaussianBlurEffect>},
    {"ADBE Fast Blur", "JW_Gaussian_Blur", isA<GaussianBlurEffect>},
    {"ADBE Box Blur2", "JW_Gaussian_Blur", isA<GaussianBlurEffect>},
    {"ADBE Gaussian Blur 2", "JW_Gaussian_Blur", isA<GaussianBlurEffect>},
    {"ADBE Gaussian Blur", "JW_Gaussian_Blur", isA<GaussianBlurEffect>},
    {"JW_Bezier_Warp", "JW_Bezier_Warp", isA<BezierWarpEffect>},
    {"JW_Contrast", "JW_Contrast", isA<ContrastEffect>},
    {"JW_Gamma", "JW_Gamma", isA<GammaEffect>},
    {"JW_Hue_And_Saturation", "JW_Hue_And_Saturation", isA<HueAndSaturationEffect>},
    {"JW_Look_Up_Image", "JW_Look_Up_Image", isA<LookUpImageEffect>},
    {"JW_Color_Channel_Adjustment", "JW_Color_Channel_Adjustment", isA<ColorChannelAdjustment>},
    {"JW_Level_Adjustment", "JW_Level_Adjustment", isA<LevelAdjustment>},
    {"JW_Chroma_Key", kStoredName, isA<ChromaKeyEffect>},
    {"JW_Face_Landmark_Display", "JW_Face_Landmark_Display", isA<FaceLandmarkDisplay>},
    {"JW_Face_ReShape", "JW_Face_ReShape", isA<FaceReshapeEffect>},
    {"ADBE Remove Color Matting", "ADBE Remove Color Matting", isA<RemoveColorMatteEffect>},
    {"JW_Vignette", "JW_Vignette", isA<VignetteEffect>},
    {"JW_EdgeChokerEffect", "JW_EdgeChokerEffect", isA<EdgeChokerEffect>},
    {"JW_Bilateral_Blur", "JW_Bilateral_Blur", isA<BilateralBlurEffect>},
    {"ADBE Tint", "ADBE Tint", isA<TintEffect>},
    {"ADBE Tritone", "ADBE Tritone", isA<TritoneEffect>},
    {"ADBE Tile", "ADBE Tile", isA<MotionTileEffect>},
    {"JW_Channel_Shift", "JW_Channel_Shift", isA<ChannelShift>},
    {"JW_Super_Frame", "JW_Super_Frame", isA<SuperFrame>},
    {"VIDEOCOPILOT VCReflect", "VIDEOCOPILOT VCReflect", isA<Reflect>},
    {"ADBE Motion Blur", "ADBE Motion Blur", isA<DirectionalBlurEffect>},
    {"JW_Super_Mosaic", "JW_Super_Mosaic", isA<SuperMosaic>},
    {"JW_Super_Glitch", "JW_Super_Glitch", isA<SuperGlitch>},
    {"ADBE Venetian Blinds", "ADBE Venetian Blinds", isA<VenetianBlindsEffect>},
    {"CC Radial Blur", kStoredName, isA<CCRadialBlur>},
    {"JW_Face_Touch", kStoredName, isA<FaceTouch>},
    {"JW_Shape_Echo", kStoredName, isA<ShapeEcho>},
    {"JW_Half_Tone", kStoredName, isA<HalfTone>},
    {"JW_Lego", kStoredName, isA<Lego>},
    {"JW_Money_Filter", kStoredName, isA<MoneyFilter>},
    {"JW_Multi_Color_Adjust", "JW_Multi_Color_Adjust", isA<MultiColorAdjustEffect>},
    {"JW_Simple_Cylinder", kStoredName, isA<SimpleCylinder>},
    {"JW_Fill", kStoredName, isA<JWFill>},
    {"JW_Super_Pattern", kStoredName, isA<SuperPattern>},
    {"JW_Transition_Kit", kStoredName, isA<TransitionKit>},
    {"JW_Simple_Box", kStoredName, isA<SimpleBox>},
    {"JW_Displacement_Map", kStoredName, isA<DisplacementMap>},
};

// The effect object of a row: its name and, for the parameter-driven ones,
// one parameter no effect reads, so that a clone's parameters can be told
// from the original's.
std::string effectObject(const Row& row) {
    // The row name goes into the JSON text unescaped, so a name in the table must not contain a
    // quote or a backslash. The single entry in "data" is what the parameter count of 1 in the
    // tests rests on.
    return std::string(R"({"name": ")") + row.name + R"(", "data": [{"name": "unused", "start_frame": 0, )" +
           R"("type": 5, "param_index": 999, "frames": 1, "value": 1}]})";
}

class EffectRegistryTable : public EffectTest::WarpEffectFixture {};

} // namespace

// Takes each row through create, load and clone in that order. The load must come before the name
// checks because the rows marked kStoredName answer what they read from the JSON, and before the
// clone so that there is a parameter to copy.
TEST_F(EffectRegistryTable, EveryRowCreatesNamesAndClones) {
    RenderLayer* owner = layer(16, 16);
    // A second layer lets the parent check on the clone tell the layer passed to cloneEffect from
    // one merely copied out of the original.
    RenderLayer* copyOwner = layer(16, 16);
    for (const Row& row : kTable) {
        // The test owns what createEffect returns, since the effect is not added to the layer
        // here.
        std::unique_ptr<RenderEffect> effect(RenderEffectManager::createEffect(row.name, owner));
        // ASSERT leaves the whole test, not just this row, because the lines below dereference the
        // effect; the later rows then go unchecked.
        ASSERT_NE(effect, nullptr) << row.name;
        EXPECT_TRUE(row.isClass(effect.get())) << row.name;
        EXPECT_EQ(effect->parentLayer(), owner) << row.name;
        {
            // Held in a block of its own, so that it spans the load alone and not the checks after
            // it.
            EffectTest::LogCapture quiet;
            effect->loadFromJson(EffectTest::parseJson(effectObject(row)), nullptr);
        }
        // For "JW_Lego" the match name is the null marker, so the expected name is "JW_Lego"; for
        // "ADBE Box Blur2" it is "JW_Gaussian_Blur".
        const std::string name = row.matchName == kStoredName ? row.name : row.matchName;
        EXPECT_EQ(effect->matchName(), name) << row.name;

        std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(effect.get(), copyOwner));
        ASSERT_NE(clone, nullptr) << row.name;
        EXPECT_NE(clone.get(), effect.get()) << row.name;
        EXPECT_TRUE(row.isClass(clone.get())) << row.name;
        EXPECT_EQ(clone->matchName(), name) << row.name;
        EXPECT_EQ(clone->parentLayer(), copyOwner) << row.name;
        // The cast gives null for effects that do not derive from GeneralEffectBase, and those
        // skip the parameter checks.
        if (auto* general = dynamic_cast<GeneralEffectBase*>(effect.get())) {
            const auto& mine = general->params();
            // The static_cast relies on the clone having the class of the original, which the
            // isClass checks above cover for both.
            const auto& theirs = static_cast<GeneralEffectBase*>(clone.get())->params();
            // Both sizes are asserted before element 0 is read, as indexing an empty list would be
            // undefined.
            ASSERT_EQ(theirs.size(), mine.size()) << row.name;
            ASSERT_EQ(mine.size(), 1u) << row.name;
            // The elements are pointers, so this compares addresses: the clone must hold a
            // parameter object of its own, while the next check shows that its content, index 999,
            // came across.
            EXPECT_NE(theirs[0], mine[0]) << row.name;
            EXPECT_EQ(theirs[0]->mParamIndex, 999) << row.name;
        }
    }
}

// Compares the table with the registry in both directions: a registered name must be in the table,
// and a name in the table must have a copy constructor. That the names can also be created is
// covered by the test above.
TEST_F(EffectRegistryTable, OnlyTheTableIsRegistered) {
    std::set<std::string> table;
    for (const Row& row : kTable) {
        // insert reports false in second when the name is already there, so a row entered twice
        // fails here.
        EXPECT_TRUE(table.insert(row.name).second) << row.name << " twice";
    }
    // Names registered by the tests themselves start with "Test_".
    for (const auto& entry : RenderEffectManager::constructors()) {
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test: "Test_Named" is skipped, while "My_Test_X" would be checked.
        if (entry.first.rfind("Test_", 0) != 0) {
            EXPECT_EQ(table.count(entry.first), 1u) << entry.first << " is registered but not in the table";
        }
    }
    for (const std::string& name : table) {
        // Aliases need an entry of their own here as well, since the set holds the name of each
        // row and not the name its effect answers.
        EXPECT_EQ(RenderEffectManager::copyConstructors().count(name), 1u) << name;
    }

    RenderLayer* owner = layer(16, 16);
    // These names must give null even with a valid layer, so the refusal cannot come from a
    // missing owner.
    for (const char* name : {"JW_MULTIPLE_COLOR_KEY", "JW_TrackMatte", "ADBE ARAP", "JW_RUBBER_EFFECT"}) {
        EXPECT_EQ(RenderEffectManager::createEffect(name, owner), nullptr) << name;
    }
    // Built on the stack straight from their classes, since the registry cannot make them; they
    // stay owned by this test.
    MultipleColorKeyEffect keys(owner);
    TrackMatteEffect matte(owner);
    PuppetEffect puppet(owner);
    RubberEffect rubber(owner);
    // The list type is spelled out because the four addresses have different pointer types, from
    // which a bare braced list could not deduce a common one.
    for (RenderEffect* direct : std::initializer_list<RenderEffect*>{&keys, &matte, &puppet, &rubber}) {
        EXPECT_EQ(RenderEffectManager::cloneEffect(direct, owner), nullptr) << direct->matchName();
    }
}

// The transition kit draws its second layer even without an input of its
// own.
TEST_F(EffectRegistryTable, NoInputDrawsNothing) {
    for (const Row& row : kTable) {
        if (std::string(row.name) == "JW_Transition_Kit") {
            continue;
        }
        // A new layer for each row keeps the effects of earlier rows out of the chain being run.
        RenderLayer* l = layer(16, 16);
        RenderEffect* effect = RenderEffectManager::createEffect(row.name, l);
        ASSERT_NE(effect, nullptr) << row.name;
        {
            EffectTest::LogCapture quiet;
            effect->loadFromJson(EffectTest::parseJson(effectObject(row)), nullptr);
        }
        // From here the effect is part of the layer's chain, and the raw pointer is kept only to
        // query it and draw it by hand.
        l->addEffect(effect);
        Image out = run(l, GLTexture());
        // Validity is asked after the load, because an effect may still lack data that this
        // minimal JSON does not give it.
        if (!effect->isValid()) {
            // Left out of the chain without its data; drawn by hand.
            effect->draw(GLTexture(), TimeUnit(0LL, 30.0));
            // Replaces the result of run, which did not include this effect, with the effect's own
            // target.
            out = readBack(effect->getDestination());
        }
        // An empty image would let the pixel loop below pass without comparing anything.
        ASSERT_GT(out.width(), 0) << row.name;
        // Alpha has to be 0 too, so opaque black counts as drawn. The ASSERT stops at the first
        // wrong pixel instead of reporting each one.
        for (const Rgba8& p : out.glRows()) {
            ASSERT_EQ(p, Rgba8(0, 0, 0, 0)) << row.name;
        }
    }
}
