/*
 * Checks how effects and layer styles are made and copied by name through their two managers.
 * Static registration objects add the test classes before the tests run, and the tests then
 * create, load and clone through the managers' static functions. Names must match exactly, and
 * cloning looks an object up by the name it answers, then also requires the registered class to
 * fit. The registry is shared by the whole program, so the names added here carry the "Test_"
 * prefix that the table test skips. The style tests also cover reading a JSON list, where order,
 * duplicates and bad entries matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "composition/effects/RenderLayerStyleManager.h"
#include "effects/EffectRegistry.h"
#include "effects/EffectTestUtil.h"
#include "effects/GaussianBlurEffect.h"

using namespace Orvane::Core;

namespace {

// Effects of the tests, registered under names of their own.
class NamedTestEffect : public RenderEffect {
public:
    // The name is a parameter so that a test can make an effect that answers a name belonging to
    // another class.
    explicit NamedTestEffect(RenderLayer* layer, std::string name = "Test_Named")
        : RenderEffect(layer), mName(std::move(name)) {}
    // Copies mName along with the base, so a clone answers the same name as its original.
    NamedTestEffect(const NamedTestEffect& other) = default;
    std::string matchName() const override { return mName; }
    std::string mName;
};

// "Test_Other" is not registered here, so an instance has no entry to be cloned through. The class
// itself is registered under "Test_Twice" in one test, which affects creation by that name only.
class OtherTestEffect : public RenderEffect {
public:
    explicit OtherTestEffect(RenderLayer* layer) : RenderEffect(layer) {}
    OtherTestEffect(const OtherTestEffect& other) = default;
    std::string matchName() const override { return "Test_Other"; }
};

// Registers during static initialisation, so the name is there for whichever test runs first.
const EffectRegistration<NamedTestEffect> kNamedRow("Test_Named");

// Layer styles of the tests: the index of each kind, the element they read.
template <unsigned Index> class TestStyle : public RenderLayerStyle {
public:
    // Hands the template argument to the base class, where getIndex finds it; loadLayerStyles
    // sorts by that number.
    explicit TestStyle(RenderAVLayer* layer) : RenderLayerStyle(layer, Index) {}
    TestStyle(const TestStyle& other) = default;
    std::string matchName() const override { return "Test_Style_" + std::to_string(Index); }
    // Expects a JSON object, as FindMember requires one. A missing or non-text tag becomes an
    // empty string.
    void loadFromJson(const rapidjson::Value& value, Config*) override {
        auto tag = value.FindMember("tag");
        mTag = tag != value.MemberEnd() && tag->value.IsString() ? tag->value.GetString() : "";
    }
    std::string mTag;
};

// The indices 2, 8 and 9 leave gaps, so the order tested below is that of the index and not of a
// position in the list.
const LayerStyleRegistration<TestStyle<2>> kOverlayRow("Test_Style_2");
const LayerStyleRegistration<TestStyle<8>> kShadowRow("Test_Style_8");
const LayerStyleRegistration<TestStyle<9>> kStrokeRow("Test_Style_9");

} // namespace

TEST(EffectRegistry, GaussianBlurRows) {
    // Aliases and own name alike must give the same class, answering the same name.
    for (const char* name : {"JW_Gaussian_Blur", "ADBE Fast Blur", "ADBE Box Blur2", "ADBE Gaussian Blur 2",
                             "ADBE Gaussian Blur"}) {
        std::unique_ptr<RenderEffect> effect(RenderEffectManager::createEffect(name, nullptr));
        ASSERT_NE(dynamic_cast<GaussianBlurEffect*>(effect.get()), nullptr) << name;
        EXPECT_EQ(effect->matchName(), "JW_Gaussian_Blur");
        EXPECT_FALSE(effect->isIndependent());
        EXPECT_EQ(effect->manager(), nullptr);

        // An alias is cloned through its class's own name.
        static_cast<GaussianBlurEffect*>(effect.get())->addAnimation(6.0f);
        // The lookup uses "JW_Gaussian_Blur", the name the effect answers, even when it was
        // created as "ADBE Fast Blur".
        std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(effect.get(), nullptr));
        auto* blur = dynamic_cast<GaussianBlurEffect*>(clone.get());
        ASSERT_NE(blur, nullptr) << name;
        EXPECT_NE(clone.get(), effect.get());
        EXPECT_EQ(blur->amounts(), std::vector<float>({6.0f}));
    }
    EXPECT_EQ(RenderEffectManager::constructors().count("JW_Gaussian_Blur"), 1u);
    EXPECT_EQ(RenderEffectManager::copyConstructors().count("ADBE Fast Blur"), 1u);
}

// Changed case, a space before or after, a trailing tab and the empty name must all miss. The last
// two names belong to effects that are built directly.
TEST(EffectRegistry, ExactNamesOnly) {
    for (const char* name : {"jw_gaussian_blur", "JW_Gaussian_Blur ", " JW_Gaussian_Blur", "ADBE Fast blur",
                             "ADBE Fast Blur\t", "", "JW_MULTIPLE_COLOR_KEY", "JW_TrackMatte"}) {
        // The quotes in the message make stray blanks in a failing name visible.
        EXPECT_EQ(RenderEffectManager::createEffect(name, nullptr), nullptr) << "'" << name << "'";
    }
}

// Goes through the ways a clone is refused, namely null, an unregistered name and a name of
// another class, with one successful clone in between to show that the refusals are not general.
TEST(EffectRegistry, CloneNeedsARegisteredNameOfTheSameClass) {
    EXPECT_EQ(RenderEffectManager::cloneEffect(nullptr, nullptr), nullptr);

    OtherTestEffect unregistered(nullptr);
    EXPECT_EQ(RenderEffectManager::cloneEffect(&unregistered, nullptr), nullptr);

    NamedTestEffect named(nullptr);
    std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(&named, nullptr));
    EXPECT_NE(dynamic_cast<NamedTestEffect*>(clone.get()), nullptr);

    // An effect answering a name registered for another class is not copied
    // as that class.
    NamedTestEffect impostor(nullptr, "JW_Gaussian_Blur");
    // The name does find an entry, the one for GaussianBlurEffect, but this object is a
    // NamedTestEffect, so copying it as a blur would read it as the wrong type.
    EXPECT_EQ(RenderEffectManager::cloneEffect(&impostor, nullptr), nullptr);
}

TEST(EffectRegistry, LaterRegistrationWins) {
    // The order matters: the first effect is created before the second registration exists, which
    // proves that the name worked and was then replaced, not ignored from the start.
    EffectRegistration<NamedTestEffect> first("Test_Twice");
    std::unique_ptr<RenderEffect> a(RenderEffectManager::createEffect("Test_Twice", nullptr));
    EXPECT_NE(dynamic_cast<NamedTestEffect*>(a.get()), nullptr);
    EffectRegistration<OtherTestEffect> second("Test_Twice");
    std::unique_ptr<RenderEffect> b(RenderEffectManager::createEffect("Test_Twice", nullptr));
    EXPECT_NE(dynamic_cast<OtherTestEffect*>(b.get()), nullptr);
}

TEST(LayerStyleRegistry, CreateAndClone) {
    std::unique_ptr<RenderLayerStyle> style(
        RenderLayerStyleManager::createLayerStyle("Test_Style_8", nullptr));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getIndex(), 8u);
    EXPECT_EQ(style->layerTexture().id, 0u);
    EXPECT_FALSE(style->useNewDestination());
    // Set before cloning, with different ids and flags, so that a clone which lost or swapped the
    // two textures would be noticed.
    style->setLayerTexture(GLTexture(5, false), GLTexture(6, true));

    std::unique_ptr<RenderLayerStyle> clone(RenderLayerStyleManager::cloneLayerStyle(style.get(), nullptr));
    // A dynamic_cast of null is null, so this covers a failed clone as well as one of the wrong
    // class.
    ASSERT_NE(dynamic_cast<TestStyle<8>*>(clone.get()), nullptr);
    EXPECT_EQ(clone->getIndex(), 8u);
    EXPECT_EQ(clone->layerTexture(), GLTexture(5, false));
    EXPECT_EQ(clone->backgroundTexture(), GLTexture(6, true));

    EXPECT_EQ(RenderLayerStyleManager::createLayerStyle("test_style_8", nullptr), nullptr);
    EXPECT_EQ(RenderLayerStyleManager::cloneLayerStyle(nullptr, nullptr), nullptr);
}

// Kept in index order whatever the JSON order; the first of a kind counts;
// unknown names are logged and skipped.
TEST(LayerStyleRegistry, ReadsLayerStylesInIndexOrder) {
    // Of the seven entries three are kept: 9, 2 and the first 8, returned as 2, 8, 9. "Nope", the
    // name 5 and the plain string are logged, and the second shadow is dropped without a message.
    rapidjson::Document layer = EffectTest::parseJson(R"({"layerStyles": [
        {"name": "Test_Style_9", "tag": "stroke"},
        {"name": "Nope"},
        {"name": "Test_Style_2", "tag": "overlay"},
        {"name": 5},
        {"name": "Test_Style_8", "tag": "first shadow"},
        "not an object",
        {"name": "Test_Style_8", "tag": "second shadow"}]})");
    // Has to start before the load; stop() then returns the text gathered in between.
    EffectTest::LogCapture log;
    std::vector<RenderLayerStyle*> styles = RenderLayerStyleManager::loadLayerStyles(layer, nullptr, nullptr);
    const std::string text = log.stop();

    // Asserted because the lines below index the list and cast each element to the class expected
    // at its place.
    ASSERT_EQ(styles.size(), 3u);
    EXPECT_EQ(styles[0]->getIndex(), 2u);
    EXPECT_EQ(styles[1]->getIndex(), 8u);
    EXPECT_EQ(styles[2]->getIndex(), 9u);
    EXPECT_EQ(static_cast<TestStyle<2>*>(styles[0])->mTag, "overlay");
    EXPECT_EQ(static_cast<TestStyle<8>*>(styles[1])->mTag, "first shadow");
    EXPECT_EQ(static_cast<TestStyle<9>*>(styles[2])->mTag, "stroke");
    // The caller owns the returned styles, which were given no layer here.
    for (RenderLayerStyle* style : styles) {
        delete style;
    }

    EXPECT_NE(text.find("Can not find layer style named Nope"), std::string::npos) << text;
    // A missing or non-text name logs the empty name.
    size_t all = 0;
    // Resumes one character after each hit, so the search moves on and ends at npos.
    for (size_t at = text.find("Can not find layer style named"); at != std::string::npos;
         at = text.find("Can not find layer style named", at + 1)) {
        ++all;
    }
    // One each for "Nope", the name 5 and the entry that is not an object; a fourth would mean the
    // duplicate was logged too.
    EXPECT_EQ(all, 3u) << text;

    // No list at all, a list that is an object instead of an array, and a root that is not an
    // object: each must give an empty result.
    for (const char* json : {R"({})", R"({"layerStyles": {"name": "Test_Style_2"}})", R"([])"}) {
        EXPECT_TRUE(
            RenderLayerStyleManager::loadLayerStyles(EffectTest::parseJson(json), nullptr, nullptr).empty())
            << json;
    }
}
