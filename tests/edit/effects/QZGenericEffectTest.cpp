/*
 * Tests single generic effects: which attributes each kind holds, how values are checked, stored
 * and passed on, and how they are copied and written to JSON. An attribute lives twice, as a
 * variant in the effect and as a converted setting in its render effect, and most tests compare
 * the two. The render effect is made by the first internalEffect() call, which passes on all the
 * attributes; after that each accepted change goes through at once. The tests therefore fetch the
 * render effect first and look at its getters after each set. Little is drawn here, so pixels play
 * no part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "edit/effects/QZGenericEffectManager.h"
#include "edit/effects/generic/QZChromaKeyEffect.h"
#include "edit/effects/generic/QZColorAdjustmentEffect.h"
#include "edit/effects/generic/QZFaceBeautyEffect.h"
#include "edit/effects/generic/QZGaussianBlurEffect.h"
#include "edit/effects/generic/QZMultipleColorKeyEffect.h"
#include "edit/effects/generic/QZTrackMatteEffect.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/FaceTouch.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/MultiColorAdjustEffect.h"
#include "effects/MultipleColorKeyEffect.h"
#include "effects/TrackMatteEffect.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Core::ChromaKeyEffect;
using Orvane::Core::Color;
using Orvane::Core::MultiColorAdjustEffect;
using Orvane::Core::MultipleColorKeyEffect;
using Orvane::Core::TrackMatteEffect;
using Orvane::Test::Rgba8;

namespace {

// A chroma key that records every attribute it pushes, in order.
class RecordingChromaKey : public QZChromaKeyEffect {
public:
    using QZChromaKeyEffect::QZChromaKeyEffect;
    // Names in the order they were passed on, with repeats kept. A test can empty it to watch the
    // next change alone.
    std::vector<std::string> pushed;

protected:
    // Records the name and then hands the value to the real class, so the render effect is set as
    // usual and its getters can be checked too.
    void applyAttribute(const std::string& name, const QZJWVariant& value) override {
        pushed.push_back(name);
        QZChromaKeyEffect::applyAttribute(name, value);
    }
};

// A std::map iterates in key order, so the names come out sorted and the expected lists must be
// sorted as well.
std::vector<std::string> namesOf(const std::map<std::string, QZJWVariant>& attributes) {
    std::vector<std::string> names;
    for (const auto& entry : attributes) {
        names.push_back(entry.first);
    }
    return names;
}

bool sameColour(const Color& c, float r, float g, float b, float a) {
    return c.equal(Color(r, g, b, a));
}

} // namespace

// A 64 x 64 green track for the effects to belong to.
class QZGenericEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;

    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("green.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0);
        ASSERT_NE(track, nullptr);
    }
    // Each kind's class names its own type, which the manager turns into an object. The cast gives
    // null if the manager made another class for that type, so callers check the result.
    template <class Kind> Kind* add() {
        return dynamic_cast<Kind*>(track->genericEffectManager()->addGenericEffect(Kind::kGenericType, -1));
    }
};

TEST_F(QZGenericEffectTest, ANewChromaKeyPushesItsDefaultsInNameOrder) {
    // Built directly on the track and not through the manager, so that the recording class is
    // used. Nothing is passed on yet, as there is no render effect to take it.
    RecordingChromaKey key(track);
    EXPECT_TRUE(key.pushed.empty());
    // The first call makes the render effect and sends it the six defaults.
    auto* effect = static_cast<ChromaKeyEffect*>(key.internalEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(key.pushed, (std::vector<std::string>{"color", "edge_feather", "edge_thin", "similarity",
                                                    "smoothness", "spill_reduce"}));
    EXPECT_TRUE(sameColour(effect->keyColor(), 0, 1, 0, 1));
    EXPECT_FLOAT_EQ(effect->edgeFeather(), 0.0f);
    EXPECT_FLOAT_EQ(effect->edgeThin(), 0.0f);
    // The strengths are scaled by 1000 on the way: the default similarity of 0.15 arrives as 150.
    EXPECT_FLOAT_EQ(effect->similarity(), 150.0f);
    EXPECT_FLOAT_EQ(effect->smoothness(), 70.0f);
    EXPECT_FLOAT_EQ(effect->spillReduce(), 300.0f);
    EXPECT_FALSE(effect->useNewDestination());
    EXPECT_TRUE(key.isValid());
    EXPECT_EQ(key.package(), nullptr);
    EXPECT_EQ(key.type(), QZJWEffectTypeGeneric);

    // Once the render effect exists, a push reaches it at once.
    key.pushed.clear();
    EXPECT_TRUE(key.setAttribute("smoothness", QZJWVariant(0.5)));
    EXPECT_EQ(key.pushed, std::vector<std::string>{"smoothness"});
    // Half of the scale, 0.5 * 1000.
    EXPECT_FLOAT_EQ(effect->smoothness(), 500.0f);
}

TEST_F(QZGenericEffectTest, EveryKindHoldsItsOwnNamesAndDefaults) {
    struct Case {
        QZJWGenericEffectType type;
        std::vector<std::string> names;
        std::string first;
        QZJWVariant firstDefault;
    };
    // One case for each kind, with its names in sorted order and one default picked to be checked
    // by value.
    const std::vector<Case> cases = {
        {QZJWGenericEffectTypeColorAdjustment,
         {"brightness", "contrast", "exposure", "highlight", "hue", "saturation", "shadow", "sharpen"},
         "brightness",
         QZJWVariant(0.0f)},
        {QZJWGenericEffectTypeChromaKey,
         {"color", "edge_feather", "edge_thin", "similarity", "smoothness", "spill_reduce"},
         "similarity",
         QZJWVariant(0.15)},
        {QZJWGenericEffectTypeGaussianBlur, {"radius"}, "radius", QZJWVariant(0.0f)},
        {QZJWGenericEffectTypeFaceBeauty,
         {"blur", "pinking", "redden", "skin_hue", "skin_range", "whiten"},
         "skin_hue",
         QZJWVariant(0.05f)},
        {QZJWGenericEffectTypeMultipleColorKey,
         {"colors_str", "edge_feather", "edge_thin", "similarity", "smoothness", "spill_reduce"},
         "colors_str",
         QZJWVariant(std::string("#00FF00"))},
        {QZJWGenericEffectTypeTrackMatte, {"path", "type"}, "type", QZJWVariant(int32_t(0))},
    };
    for (const Case& c : cases) {
        // The effects stay in the track's list from turn to turn, which does no harm as each turn
        // uses only its own.
        QZGenericEffectImpl* effect = track->genericEffectManager()->addGenericEffect(c.type, -1);
        ASSERT_NE(effect, nullptr) << c.type;
        EXPECT_EQ(effect->genericEffectType(), c.type);
        EXPECT_EQ(namesOf(effect->getAttributes()), c.names) << c.type;
        QZJWVariant value;
        ASSERT_TRUE(effect->attribute(c.first, value));
        EXPECT_EQ(value, c.firstDefault) << c.type << " " << c.first;
        // Unknown names change nothing.
        QZJWVariant untouched(int32_t(7));
        // Names are case-sensitive: even the blur, which holds "radius", doesn't know this one. A
        // failed read must leave the caller's variant as it was, hence the 7 put in it.
        EXPECT_FALSE(effect->attribute("Radius", untouched));
        EXPECT_EQ(untouched, QZJWVariant(int32_t(7)));
        EXPECT_FALSE(effect->setAttribute("nothing", QZJWVariant(1.0f)));
        EXPECT_FALSE(effect->setAttributeFloat("nothing", 1.0f));
        // A refused set must not add a new entry under the unknown name.
        EXPECT_EQ(namesOf(effect->getAttributes()), c.names);
    }
}

TEST_F(QZGenericEffectTest, KeyStrengthsAndEdgesConvertAndClamp) {
    auto* key = add<QZChromaKeyEffect>();
    ASSERT_NE(key, nullptr);
    // Fetched before the sets, so that each one below reaches the render effect at once.
    auto* effect = static_cast<ChromaKeyEffect*>(key->internalEffect());
    QZJWVariant stored;

    // The effect stores what it was given, but the render effect clamps: 2.0 would be 2000 and
    // becomes 1000, and 0 is raised to 1. Reading the attribute therefore doesn't tell the
    // strength in use.
    EXPECT_TRUE(key->setAttribute("similarity", QZJWVariant(2.0)));
    ASSERT_TRUE(key->attribute("similarity", stored));
    EXPECT_EQ(stored, QZJWVariant(2.0));
    EXPECT_FLOAT_EQ(effect->similarity(), 1000.0f);
    EXPECT_TRUE(key->setAttribute("similarity", QZJWVariant(int32_t(0))));
    EXPECT_FLOAT_EQ(effect->similarity(), 1.0f);
    // An int for a float attribute is taken and written as an int.
    ASSERT_TRUE(key->attribute("similarity", stored));
    EXPECT_TRUE(stored.isInt());
    const rapidjson::Document written = QZEdit::Test::parse(QZEdit::Test::jsonOf(*key));
    // Attribute values are JSON texts inside a JSON string, so the expected text comes from the
    // variant itself.
    EXPECT_EQ(std::string(written["gen"]["attr"]["similarity"].GetString()),
              QZJWVariant(int32_t(0)).toJsonString());

    // Edge widths are cut to whole numbers, so 2.7 becomes 2, and limited to 10, so 12 becomes 10.
    EXPECT_TRUE(key->setAttribute("edge_thin", QZJWVariant(2.7f)));
    EXPECT_FLOAT_EQ(effect->edgeThin(), 2.0f);
    EXPECT_TRUE(key->setAttribute("edge_thin", QZJWVariant(int32_t(12))));
    EXPECT_FLOAT_EQ(effect->edgeThin(), 10.0f);
    EXPECT_TRUE(key->setAttributeColor("color", "#FF0000"));
    EXPECT_TRUE(sameColour(effect->keyColor(), 1, 0, 0, 1));
    // Text that isn't a hex colour is accepted and read as opaque white; it is not refused.
    EXPECT_TRUE(key->setAttributeColor("color", "red"));
    EXPECT_TRUE(sameColour(effect->keyColor(), 1, 1, 1, 1));

    // Values the push cannot read are refused and change nothing.
    EXPECT_FALSE(key->setAttribute("similarity", QZJWVariant(std::string("0.5"))));
    EXPECT_FALSE(key->setAttribute("similarity", QZJWVariant(QZJWColor{1, 1, 1, 1})));
    EXPECT_FALSE(key->setAttributeFloat("smoothness", std::nanf("")));
    EXPECT_FALSE(key->setAttribute("color", QZJWVariant(1.0f)));
    EXPECT_FALSE(key->setAttribute("color", QZJWVariant(std::string("#FF0000"))));
    // Both sides are checked, the stored 0 and the 1 made from it, as a refused value must reach
    // neither.
    ASSERT_TRUE(key->attribute("similarity", stored));
    EXPECT_EQ(stored, QZJWVariant(int32_t(0)));
    EXPECT_FLOAT_EQ(effect->similarity(), 1.0f);
    EXPECT_TRUE(sameColour(effect->keyColor(), 1, 1, 1, 1));
}

TEST_F(QZGenericEffectTest, ColorsStrKeysTheFirstThreeColoursOfItsText) {
    auto* key = add<QZMultipleColorKeyEffect>();
    ASSERT_NE(key, nullptr);
    auto* effect = static_cast<MultipleColorKeyEffect*>(key->internalEffect());
    ASSERT_EQ(effect->keyColors().size(), 1u);
    // The default text "#00FF00" gives a single green key.
    EXPECT_TRUE(sameColour(effect->keyColors()[0], 0, 1, 0, 1));
    // The strengths' defaults land on the setters' lower bound.
    EXPECT_FLOAT_EQ(effect->similarity(), 10.0f);
    EXPECT_FLOAT_EQ(effect->smoothness(), 1.0f);
    EXPECT_FLOAT_EQ(effect->spillReduce(), 1.0f);

    struct Case {
        std::string text;
        std::vector<Color> keys;
    };
    const Color red(1, 0, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1), green(0, 1, 0, 1);
    // Semicolons split the text. A piece that holds no colour still counts and becomes white, as
    // the one after a trailing semicolon does, and colours past the third are dropped.
    const std::vector<Case> cases = {
        {"#FF0000;#0000FF", {red, blue}},
        {"#FF0000;", {red, white}},
        {"#FF0000;#0000FF;#00FF00;#FFFFFF", {red, blue, green}},
        {"", {white}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(key->setAttribute("colors_str", QZJWVariant(c.text)));
        ASSERT_EQ(effect->keyColors().size(), c.keys.size()) << c.text;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_TRUE(effect->keyColors()[i].equal(c.keys[i])) << c.text << " key " << i;
        }
    }
    // Anything is stored there; only text reaches the keys.
    EXPECT_TRUE(key->setAttribute("colors_str", QZJWVariant("#FF0000;#0000FF")));
    // The number replaces the stored text but leaves the keys alone, so the red and blue set just
    // before are still in use. The stored value and the keys can differ from here on.
    EXPECT_TRUE(key->setAttribute("colors_str", QZJWVariant(int32_t(5))));
    QZJWVariant stored;
    ASSERT_TRUE(key->attribute("colors_str", stored));
    EXPECT_EQ(stored, QZJWVariant(int32_t(5)));
    ASSERT_EQ(effect->keyColors().size(), 2u);
    EXPECT_TRUE(effect->keyColors()[1].equal(blue));
}

TEST_F(QZGenericEffectTest, AColourAdjustmentCountsOnlyWhileASettingIsOn) {
    auto* adjust = add<QZColorAdjustmentEffect>();
    ASSERT_NE(adjust, nullptr);
    auto* effect = static_cast<MultiColorAdjustEffect*>(adjust->internalEffect());
    // The settings in use are kept as bits, one for each setting that is not at 0. No bits means
    // that the effect isn't valid.
    EXPECT_EQ(effect->validSettings(), 0u);
    EXPECT_FALSE(effect->isValid());
    EXPECT_TRUE(adjust->setAttributeFloat("contrast", 0.5f));
    // Only the contrast bit is set, so the whole mask equals that one enumerator.
    EXPECT_EQ(effect->validSettings(), static_cast<unsigned>(MultiColorAdjustEffect::Contrast));
    EXPECT_FLOAT_EQ(effect->getValueForSetting(MultiColorAdjustEffect::Contrast), 0.5f);
    EXPECT_TRUE(adjust->setAttributeFloat("contrast", 0.0f));
    EXPECT_FALSE(effect->isValid());
    // Clamped to 0, which switches brightness off.
    EXPECT_TRUE(adjust->setAttributeFloat("brightness", -0.5f));
    EXPECT_EQ(effect->validSettings(), 0u);
    EXPECT_TRUE(adjust->setAttributeFloat("hue", 0.25f));
    // Sharpen goes below 0 and is clamped to -1, where brightness stops at 0. It also leaves a
    // second setting on for the reset to clear.
    EXPECT_TRUE(adjust->setAttributeFloat("sharpen", -2.0f));
    EXPECT_FLOAT_EQ(effect->getValueForSetting(MultiColorAdjustEffect::Sharpness), -1.0f);
    // A reset has to reach the render effect too: the mask goes empty, and the stored hue returns
    // to 0.
    adjust->resetAttributes();
    EXPECT_EQ(effect->validSettings(), 0u);
    QZJWVariant hue;
    ASSERT_TRUE(adjust->attribute("hue", hue));
    EXPECT_EQ(hue, QZJWVariant(0.0f));
}

TEST_F(QZGenericEffectTest, BlurFaceBeautyAndMatteReachTheirSetters) {
    auto* blur = add<QZGaussianBlurEffect>();
    auto* face = add<QZFaceBeautyEffect>();
    auto* matte = add<QZTrackMatteEffect>();
    ASSERT_TRUE(blur && face && matte);
    EXPECT_TRUE(blur->setAttributeFloat("radius", 5.0f));
    // The radius is used as the blur's sigma unchanged.
    EXPECT_FLOAT_EQ(static_cast<Orvane::Core::GaussianBlurEffect*>(blur->internalEffect())->sigma(), 5.0f);

    auto* touch = static_cast<Orvane::Core::FaceTouch*>(face->internalEffect());
    // These come from the defaults, before anything is set on the face effect.
    EXPECT_FLOAT_EQ(touch->getBlurAmount(), 3.0f);
    EXPECT_FLOAT_EQ(touch->getWhiten(), 30.0f);
    EXPECT_FLOAT_EQ(touch->getSkinHue(), 0.05f);
    // An int is accepted for a float attribute and converted when it is passed on.
    EXPECT_TRUE(face->setAttribute("redden", QZJWVariant(int32_t(40))));
    EXPECT_TRUE(face->setAttributeFloat("skin_range", 55.0f));
    EXPECT_FLOAT_EQ(touch->getRedden(), 40.0f);
    EXPECT_FLOAT_EQ(touch->getSkinColorRange(), 55.0f);

    auto* mask = static_cast<TrackMatteEffect*>(matte->internalEffect());
    // The fraction is cut off, not rounded, and 7 is passed on although it names no matte type.
    EXPECT_TRUE(matte->setAttribute("type", QZJWVariant(7.9)));
    EXPECT_EQ(mask->matteType(), 7);
    const std::string file = dir.file("matte.png");
    EXPECT_TRUE(matte->setAttribute("path", QZJWVariant(file)));
    EXPECT_EQ(mask->matteFile(), file);
    // Only a local file: no URL scheme, no NUL byte, no number.
    for (const std::string& refused : {std::string("http://example.invalid/m.mp4"), std::string("pipe:0"),
                                       std::string("concat:a|b"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(matte->setAttribute("path", QZJWVariant(refused))) << refused;
    }
    EXPECT_FALSE(matte->setAttribute("path", QZJWVariant(int32_t(1))));
    // A colon after a slash belongs to a file name and not to a scheme, so this path is accepted.
    EXPECT_TRUE(matte->setAttribute("path", QZJWVariant(std::string("mattes/a:b.png"))));
    EXPECT_EQ(mask->matteFile(), "mattes/a:b.png");
}

TEST_F(QZGenericEffectTest, ACopyHoldsTheValuesUnderANewUuidWithItsOwnRenderEffect) {
    auto* key = add<QZChromaKeyEffect>();
    ASSERT_NE(key, nullptr);
    // Values other than the defaults, so that a copy made with fresh defaults would fail the
    // checks below.
    key->setDuration(3.0);
    key->setAttribute("similarity", QZJWVariant(0.4));
    key->setAttributeColor("color", "#0000FF");
    QZGenericEffectImpl* copy = track->genericEffectManager()->addGenericEffectByCopy(key, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->uuid(), key->uuid());
    EXPECT_EQ(copy->genericEffectType(), QZJWGenericEffectTypeChromaKey);
    EXPECT_DOUBLE_EQ(copy->duration(), 3.0);
    EXPECT_EQ(copy->getAttributes(), key->getAttributes());
    // A shared render effect would let a change to one effect alter the other.
    ASSERT_NE(copy->internalEffect(), key->internalEffect());
    auto* effect = static_cast<ChromaKeyEffect*>(copy->internalEffect());
    // The copied 0.4 reaches the copy's own render effect, scaled to 400.
    EXPECT_FLOAT_EQ(effect->similarity(), 400.0f);
    EXPECT_TRUE(sameColour(effect->keyColor(), 0, 0, 1, 1));
}

TEST_F(QZGenericEffectTest, JsonWritesVariantTextsInNameOrderAndReadsOnlyWhatItNames) {
    auto* key = add<QZChromaKeyEffect>();
    ASSERT_NE(key, nullptr);
    key->setAttribute("spill_reduce", QZJWVariant(0.5));
    key->setAttribute("color", QZJWVariant(QZJWColor{1, 0, 0, 1}));
    const rapidjson::Document written = QZEdit::Test::parse(QZEdit::Test::jsonOf(*key));
    ASSERT_TRUE(written.IsObject());
    EXPECT_EQ(written["base"]["type"].GetInt(), 8);
    // The number under "g_type" picks the class when the element is read back; 1 is the chroma
    // key.
    EXPECT_EQ(written["gen"]["g_type"].GetInt(), 1);
    std::vector<std::string> names;
    // RapidJSON keeps members in the order they appear in the text, so this loop sees the order
    // they were written in.
    for (const auto& member : written["gen"]["attr"].GetObject()) {
        names.push_back(member.name.GetString());
        ASSERT_TRUE(member.value.IsString());
        QZJWVariant read;
        read.setFromJsonString(member.value.GetString());
        QZJWVariant held;
        ASSERT_TRUE(key->attribute(member.name.GetString(), held));
        // The text reads back as the same value (integers as 64-bit, reals
        // as floats).
        if (held.isNumber()) {
            // A default such as 0.15 is held as a double but read back as a float, so it is close
            // and not equal.
            EXPECT_NEAR(read.getDouble(), held.getDouble(), 1e-6) << member.name.GetString();
        } else {
            EXPECT_EQ(read, held) << member.name.GetString();
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"color", "edge_feather", "edge_thin", "similarity",
                                               "smoothness", "spill_reduce"}));

    // Only "radius" is read and pushed; an unknown member and values of
    // the wrong kind are skipped with a log line.
    Orvane::Test::LogCapture log;
    const std::string radius = QZJWVariant(6.0f).toJsonString();
    rapidjson::Document element;
    element.SetObject();
    rapidjson::Value attr(rapidjson::kObjectType);
    // This constructor copies the text into the document's allocator, so the value doesn't depend
    // on the local string.
    attr.AddMember("radius", rapidjson::Value(radius.c_str(), element.GetAllocator()),
                   element.GetAllocator());
    attr.AddMember("sigma", "{}", element.GetAllocator());
    rapidjson::Value gen(rapidjson::kObjectType);
    gen.AddMember("g_type", 2, element.GetAllocator());
    // AddMember moves the value in and leaves `attr` null, so the inner object must be complete
    // before it is added to the outer one.
    gen.AddMember("attr", attr, element.GetAllocator());
    element.AddMember("gen", gen, element.GetAllocator());
    // The type 2 in the element makes a blur, and the cast confirms it.
    auto* blur = dynamic_cast<QZGaussianBlurEffect*>(
        track->genericEffectManager()->addGenericEffectFromJson(element, -1));
    ASSERT_NE(blur, nullptr);
    QZJWVariant value;
    ASSERT_TRUE(blur->attribute("radius", value));
    EXPECT_EQ(value, QZJWVariant(6.0f));
    // Shows that the value read was passed on to the render effect and not just stored.
    EXPECT_FLOAT_EQ(static_cast<Orvane::Core::GaussianBlurEffect*>(blur->internalEffect())->sigma(), 6.0f);
    EXPECT_NE(log.stop().find("\"sigma\""), std::string::npos);
}
