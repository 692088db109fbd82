/*
 * Checks how effect parameters written as JSON become typed values, how a frame number selects one
 * of them, and how an effect loads, copies and clones its set. The two helpers parse a JSON text
 * and hand back either a lone parameter or a small effect built without a layer, so most cases are
 * one string and its expected result. Loads into a target also report whether the target changed,
 * which is why several tests reuse one variable and depend on the order of their calls. The later
 * tests read data from files in a temporary folder, probe the limit on keyed values and clone
 * through the effect registry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectRegistry.h"
#include "effects/EffectTestUtil.h"
#include "effects/GeneralEffectBase.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using EffectTest::parseJson;

namespace {

// The parsed document dies when this returns, so the parameter must have taken what it needs from
// the JSON in its constructor; the tests read its name and values afterwards.
std::unique_ptr<GeneralEffectParam1> param(const std::string& json) {
    rapidjson::Document document = parseJson(json);
    return std::make_unique<GeneralEffectParam1>(document);
}

// A parameter-driven effect as later effect classes derive them.
class TestParamEffect : public GeneralEffectBase {
public:
    // The tests pass a null layer, so loading, copying and cloning here must all work without one.
    explicit TestParamEffect(RenderLayer* layer) : GeneralEffectBase(layer) {}
    // Defaulted, so copying relies wholly on the base class to duplicate the parameters;
    // CopyKeepsEverythingAndClones checks that it does.
    TestParamEffect(const TestParamEffect& other) = default;
};

// Built during static initialisation, before any test runs. The name must equal the "name" in the
// JSON below, because cloneEffect finds the class through the name the effect stored when it
// loaded.
const EffectRegistration<TestParamEffect> kTestParamEffectRow("Test_Param_Effect");

// With the default null configuration there is no folder to look in, so a file name given as
// "data" yields no parameters. The document is gone once this returns, as in param().
std::unique_ptr<TestParamEffect> loadEffect(const std::string& json, Config* config = nullptr) {
    auto effect = std::make_unique<TestParamEffect>(nullptr);
    rapidjson::Document document = parseJson(json);
    effect->loadFromJson(document, config);
    return effect;
}

} // namespace

TEST(EffectParameters, ReadsParameterObjects) {
    auto amount = param(R"({"name": "Amount", "start_frame": 0, "type": 5, "param_index": 3, "frames": 1,
                           "value": 42.5})");
    EXPECT_EQ(amount->mName, "Amount");
    EXPECT_EQ(amount->mParamIndex, 3);
    EXPECT_EQ(amount->mType, kStreamType1D);
    ASSERT_EQ(amount->mValues.size(), 1u);
    EXPECT_FLOAT_EQ(amount->mValues[0].floats[0], 42.5f);

    // The array's length counts, not "frames".
    EXPECT_EQ(param(R"({"start_frame": 0, "type": 5, "param_index": 1, "frames": 3, "value": [1, 2, 3, 4]})")
                  ->mValues.size(),
              4u);
    // A single value that is not in an array is taken when "frames" is exactly 1: with 0 or 2 it
    // is dropped and the parameter stays empty.
    EXPECT_TRUE(param(R"({"start_frame": 0, "type": 5, "param_index": 1, "frames": 0, "value": 7})")
                    ->mValues.empty());
    EXPECT_TRUE(param(R"({"start_frame": 0, "type": 5, "param_index": 1, "frames": 2, "value": 7})")
                    ->mValues.empty());
    EXPECT_TRUE(param(R"({"start_frame": 0, "type": 5, "param_index": 1, "frames": 1})")->mValues.empty());

    // A name that is not a string is empty; missing numbers get defaults.
    auto bare = param(R"({"name": 5, "frames": "x", "value": 1})");
    EXPECT_EQ(bare->mName, "");
    EXPECT_EQ(bare->mStartFrame, 0);
    EXPECT_EQ(bare->mParamIndex, -1);
    EXPECT_EQ(bare->mType, kStreamTypeNone);
    EXPECT_TRUE(bare->mValues.empty());

    // Numbers where integers are expected are cut towards zero.
    auto cut = param(R"({"start_frame": 2.7, "type": 5.2, "param_index": -1.5, "frames": 1.9, "value": 3})");
    // 2.7 becomes 2 and -1.5 becomes -1, not -2. The type 5.2 becomes 5, and "frames" 1.9 becomes
    // 1, which is what lets the single value 3 through.
    EXPECT_EQ(cut->mStartFrame, 2);
    EXPECT_EQ(cut->mType, kStreamType1D);
    EXPECT_EQ(cut->mParamIndex, -1);
    EXPECT_EQ(cut->mValues.size(), 1u);
}

// The stream type, not the length of the JSON array, decides how many numbers are read.
TEST(EffectParameters, ValueFromJsonByType) {
    rapidjson::Document vec = parseJson("[1.5, -2, 3.25, 9]");
    ParameterValue v3;
    // Three of the four numbers are taken: the 9 is ignored and floats[3] keeps its initial zero.
    GeneralEffectBase::ValueFromJson(v3, kStreamType3D, vec);
    EXPECT_FLOAT_EQ(v3.floats[0], 1.5f);
    EXPECT_FLOAT_EQ(v3.floats[1], -2.0f);
    EXPECT_FLOAT_EQ(v3.floats[2], 3.25f);
    EXPECT_FLOAT_EQ(v3.floats[3], 0.0f);

    ParameterValue v2;
    GeneralEffectBase::ValueFromJson(v2, kStreamType2DSpatial, vec);
    EXPECT_FLOAT_EQ(v2.floats[1], -2.0f);
    EXPECT_FLOAT_EQ(v2.floats[2], 0.0f);

    ParameterValue colour;
    GeneralEffectBase::ValueFromJson(colour, kStreamTypeColor, parseJson("[1, 0.5, 0, 1]"));
    EXPECT_EQ(colour.color(), Color(1.0f, 0.5f, 0.0f, 1.0f));

    ParameterValue integer;
    // 4294967301 is 2^32 + 5, so dropping the high bits leaves 5.
    GeneralEffectBase::ValueFromJson(integer, kStreamTypeInteger, parseJson("4294967301"));
    EXPECT_EQ(integer.integer, 5); // the low 32 bits
    GeneralEffectBase::ValueFromJson(integer, kStreamTypeInteger, parseJson("-7"));
    EXPECT_EQ(integer.integer, -7);

    // Wrong JSON kinds and types without values leave the value zero.
    for (JW_AEGP_StreamType type : {kStreamType1D, kStreamType3D, kStreamTypeArbitrary, kStreamTypeMarker,
                                    kStreamTypeLayerID, static_cast<JW_AEGP_StreamType>(11)}) {
        // The byte comparison with a fresh value covers the whole storage, so a stray write to any
        // part of it shows, not just one to floats[0].
        ParameterValue value;
        GeneralEffectBase::ValueFromJson(value, type, parseJson(R"({"a": 1})"));
        const ParameterValue zero;
        EXPECT_EQ(std::memcmp(&value, &zero, sizeof(value)), 0) << type;
    }
}

TEST(EffectParameters, LongLayerIdIsCutInsideTheValue) {
    // 600 bytes is longer than kTextCapacity, so the text has to be shortened on its way in.
    const std::string id(600, 'x');
    auto p = param(R"({"start_frame": 0, "type": 9, "param_index": 1, "frames": 2, "value": [")" + id +
                   R"(", "ab"]})");
    ASSERT_EQ(p->mValues.size(), 2u);
    // The value keeps 511 bytes; the next value is untouched.
    EXPECT_EQ(p->mValues[0].textValue(), std::string(ParameterValue::kTextCapacity - 1, 'x'));
    EXPECT_EQ(p->mValues[1].textValue(), "ab");

    std::string target;
    // Returns true because the empty target changes; the loaded string has the shortened length,
    // not 600.
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(p.get(), 0, &target));
    EXPECT_EQ(target.size(), ParameterValue::kTextCapacity - 1);

    // A copy holds texts of its own.
    auto copy = std::make_unique<GeneralEffectParam1>(*p);
    // The original is destroyed before the copy is read, so a copy that merely pointed into the
    // original's values would be left dangling here.
    p.reset();
    EXPECT_EQ(copy->mValues[1].textValue(), "ab");
}

// Which value a frame reads: start frame, count and frame.
TEST(EffectParameters, FrameSelection) {
    struct Case {
        const char* values;
        int startFrame;
        long long frame;
        float expected;
    };
    // The index is the frame minus the start frame, held within the array. With three values from
    // frame 10, frame 11 reads index 1, which is 2; frame 13 would be index 3 and stays on the
    // last value, while frames 0 and -1 stay on the first. In the last rows a start of -1 taken as
    // unsigned 32-bit is 4294967295, so both 5 and 2^31 still come before it.
    const Case cases[] = {
        {"[7]", 0, 0, 7},
        {"[7]", 0, 1, 7},
        {"[7]", 0, 50, 7},
        {"[7]", 3, -4, 7},
        {"[1, 2, 3]", 10, 10, 1},
        {"[1, 2, 3]", 10, 11, 2},
        {"[1, 2, 3]", 10, 12, 3},
        {"[1, 2, 3]", 10, 13, 3},
        {"[1, 2, 3]", 10, -1, 1},
        {"[1, 2, 3]", 10, 0, 1},
        {"[1, 2]", 5, 5, 1},
        {"[1, 2]", 5, 4, 1},
        {"[1, 2]", 5, 6, 2},
        {"[1, 2]", 5, 7, 2},
        {"[1, 2, 3]", 0, 0, 1},
        {"[1, 2, 3]", 0, 1, 2},
        // A negative start frame counts as a huge unsigned one: always the first.
        {"[1, 2, 3]", -1, 5, 1},
        {"[1, 2, 3]", -1, 1LL << 31, 1},
    };
    for (const Case& c : cases) {
        // "frames" stays 3 even for rows with one or two values, which works because the array's
        // own length is used.
        const std::string json = R"({"start_frame": )" + std::to_string(c.startFrame) +
                                 R"(, "type": 5, "param_index": 1, "frames": 3, "value": )" + c.values + "}";
        auto p = param(json);
        // No row expects -100, so a load that wrote nothing would fail the comparison.
        float target = -100.0f;
        GeneralEffectBase::LoadParamValueForFrame(p.get(), c.frame, &target, false);
        EXPECT_FLOAT_EQ(target, c.expected) << c.values << " start " << c.startFrame << " frame " << c.frame;
    }
}

// Every target kind: a value, the empty parameter and the change flag.
TEST(EffectParameters, TargetKinds) {
    auto amount = param(R"({"start_frame": 0, "type": 5, "param_index": 3, "frames": 1, "value": 42.5})");
    auto none = param(R"({"start_frame": 0, "type": 5, "param_index": 3, "frames": 0, "value": 42.5})");

    // float with and without the percent flag.
    float f = 0.0f;
    // The percent flag divides by 100: 42.5 becomes 0.425.
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(amount.get(), 9, &f, true));
    EXPECT_FLOAT_EQ(f, 0.425f);
    // False means the target already held this value, not that the load failed: frame -3 reads the
    // same single value as frame 9.
    EXPECT_FALSE(GeneralEffectBase::LoadParamValueForFrame(amount.get(), -3, &f, true));
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(amount.get(), 0, &f, false));
    EXPECT_FLOAT_EQ(f, 42.5f);
    // A parameter without values still writes a default, here 0, and reports true because f held
    // 42.5.
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(none.get(), 0, &f, false));
    EXPECT_FLOAT_EQ(f, 0.0f);

    // int: type 5 cut towards zero, minus-one flag; type 10 as stored.
    struct IntCase {
        const char* json;
        bool minusOne;
        int expected;
    };
    // The cut comes before the subtraction: 2.9 gives 2 and then 1, -2.9 gives -2 and then -3. A
    // parameter without values counts as 0, so the flag turns it into -1, and 1e30 stops at the
    // largest int instead of overflowing.
    const IntCase ints[] = {
        {R"({"type": 5, "frames": 1, "value": 2.9})", true, 1},
        {R"({"type": 5, "frames": 1, "value": -2.9})", true, -3},
        {R"({"type": 5, "frames": 1, "value": 2.9})", false, 2},
        {R"({"type": 10, "frames": 1, "value": 7})", false, 7},
        {R"({"type": 10, "frames": 1, "value": 7})", true, 6},
        {R"({"type": 10, "frames": 0})", true, -1},
        {R"({"type": 5, "frames": 1, "value": 1e30})", false, 2147483647},
    };
    for (const IntCase& c : ints) {
        // 1000 is none of the expected results, so each load must report a change.
        int target = 1000;
        EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(param(c.json).get(), 0, &target, c.minusOne));
        EXPECT_EQ(target, c.expected) << c.json;
    }

    // Starts true so that reading 0 is a change.
    bool b = true;
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(
        param(R"({"type": 5, "frames": 1, "value": 0})").get(), 0, &b));
    EXPECT_FALSE(b);
    // 0.5 must give true: the float itself is compared with zero, since cutting it to an integer
    // first would give false.
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(
        param(R"({"type": 5, "frames": 1, "value": 0.5})").get(), 0, &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(none.get(), 0, &b));
    EXPECT_FALSE(b);

    Vec2 v2(9.0f, 9.0f);
    auto point = param(R"({"type": 3, "frames": 1, "value": [4, 5]})");
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(point.get(), 0, &v2));
    EXPECT_EQ(v2, Vec2(4.0f, 5.0f));
    // The target already equals (4, 5), and the single value serves frame 1 too, so nothing
    // changes.
    EXPECT_FALSE(GeneralEffectBase::LoadParamValueForFrame(point.get(), 1, &v2));
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(none.get(), 0, &v2));
    EXPECT_EQ(v2, Vec2());

    Vec3 v3;
    auto position = param(R"({"type": 1, "frames": 1, "value": [1, 2, 3]})");
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(position.get(), 0, &v3));
    EXPECT_FALSE(v3 != Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(GeneralEffectBase::LoadParamValueForFrame(position.get(), 0, &v3));

    Color colour(0.0f, 0.0f, 0.0f, 0.0f);
    auto tint = param(R"({"type": 6, "frames": 1, "value": [1, 0.5, 0, 1]})");
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(tint.get(), 0, &colour));
    EXPECT_FLOAT_EQ(colour.r(), 1.0f);
    EXPECT_FLOAT_EQ(colour.g(), 0.5f);
    EXPECT_FLOAT_EQ(colour.b(), 0.0f);
    EXPECT_FLOAT_EQ(colour.a(), 1.0f);
    EXPECT_FALSE(GeneralEffectBase::LoadParamValueForFrame(tint.get(), 4, &colour));
    // An empty colour parameter gives opaque white, unlike the zero or empty defaults of the other
    // kinds.
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(none.get(), 0, &colour));
    EXPECT_EQ(colour, Color(1.0f, 1.0f, 1.0f, 1.0f));

    std::string text = "old";
    auto id = param(R"({"type": 9, "frames": 1, "value": "layer-7"})");
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(id.get(), 0, &text));
    EXPECT_EQ(text, "layer-7");
    EXPECT_FALSE(GeneralEffectBase::LoadParamValueForFrame(id.get(), 0, &text));
    EXPECT_TRUE(GeneralEffectBase::LoadParamValueForFrame(none.get(), 0, &text));
    EXPECT_EQ(text, "");

    // A missing parameter or target changes nothing.
    f = 3.0f;
    EXPECT_FALSE(GeneralEffectBase::LoadParamValueForFrame(nullptr, 0, &f, false));
    EXPECT_FLOAT_EQ(f, 3.0f);
    // The cast selects the float overload; a bare nullptr would fit more than one pointer type.
    EXPECT_FALSE(
        GeneralEffectBase::LoadParamValueForFrame(amount.get(), 0, static_cast<float*>(nullptr), false));
}

TEST(EffectParameters, EffectReadsItsObject) {
    auto effect =
        loadEffect(R"({"name": "Test_Param_Effect", "define_version": 2.5, "original_size": [1920, 1080],
        "data": [{"name": "A", "start_frame": 0, "type": 5, "param_index": 1, "frames": 1, "value": 1},
                 {"name": "B", "start_frame": 0, "type": 5, "param_index": 2, "frames": 1, "value": 2},
                 {"name": "A", "start_frame": 0, "type": 5, "param_index": 3, "frames": 1, "value": 3},
                 "not a parameter"]})");
    EXPECT_EQ(effect->matchName(), "Test_Param_Effect");
    EXPECT_FLOAT_EQ(effect->defineVersion(), 2.5f);
    EXPECT_EQ(effect->orignalDataRatio(), Vec2i(1920, 1080));
    // Four entries, three parameters: the string is skipped without spoiling its neighbours.
    ASSERT_EQ(effect->params().size(), 3u);
    EXPECT_EQ(effect->paramForIndex(2)->mName, "B");
    EXPECT_EQ(effect->paramForIndex(9), nullptr);
    EXPECT_EQ(effect->paramForName("A")->mParamIndex, 1); // the first of that name
    EXPECT_EQ(effect->paramForName("a"), nullptr);

    // "original_size" needs two elements.
    EXPECT_EQ(loadEffect(R"({"original_size": [1920]})")->orignalDataRatio(), Vec2i(0, 0));
    EXPECT_EQ(loadEffect(R"({"original_size": "1920x1080"})")->orignalDataRatio(), Vec2i(0, 0));
    // Other shapes of "data" give no parameters.
    EXPECT_TRUE(loadEffect(R"({"data": 5})")->params().empty());
    EXPECT_TRUE(loadEffect(R"({"data": {"a": 1}})")->params().empty());
    EXPECT_TRUE(loadEffect(R"({"data": "missing.json"})")->params().empty()); // no configuration
    EXPECT_TRUE(loadEffect("[1, 2]")->params().empty());
}

// Animation means a value that changes over time, not a second parameter.
TEST(EffectParameters, HasAnimationCountsValues) {
    // The keyed values of each parameter are what count: two parameters with one value each are
    // still, while one with three values is enough, whether alone or after a still one.
    const std::string one = R"({"start_frame": 0, "type": 5, "param_index": 1, "frames": 1, "value": 1})";
    const std::string three =
        R"({"start_frame": 0, "type": 5, "param_index": 2, "frames": 3, "value": [1, 2, 3]})";
    EXPECT_FALSE(loadEffect(R"({"data": []})")->hasAnimation());
    EXPECT_FALSE(loadEffect(R"({"data": [)" + one + "]}")->hasAnimation());
    EXPECT_FALSE(loadEffect(R"({"data": [)" + one + "," + one + "]}")->hasAnimation());
    EXPECT_TRUE(loadEffect(R"({"data": [)" + three + "]}")->hasAnimation());
    EXPECT_TRUE(loadEffect(R"({"data": [)" + one + "," + three + "]}")->hasAnimation());
}

TEST(EffectParameters, DataFile) {
    Orvane::Test::ScopedTempDir folder("orvane-fx");
    ASSERT_FALSE(folder.path().empty());
    std::filesystem::create_directories(folder.file("datas"));
    const std::string params =
        R"([{"name": "A", "start_frame": 0, "type": 5, "param_index": 1, "frames": 2, "value": [4, 8]}])";
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/params.json"), params));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/object.json"), R"({"a": 1})"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/broken.json"), R"([{"name": )"));
    // Holds the same valid parameters as params.json, so an empty result for "../outside.json" can
    // come only from refusing a path that leaves "datas".
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("outside.json"), params));
    // Nested far deeper than any template: refused, not parsed into a stack overflow.
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/deep.json"), std::string(1000000, '[')));
    // Declared before the configuration and kept to the end of the test, so that log lines from
    // the refused files below are captured too.
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());

    auto effect = loadEffect(R"({"data": "params.json"})", &config);
    ASSERT_EQ(effect->params().size(), 1u);
    EXPECT_EQ(effect->params()[0]->mValues.size(), 2u);
    EXPECT_TRUE(effect->hasAnimation());

    for (const char* name : {"object.json", "broken.json", "missing.json", "../outside.json", "deep.json"}) {
        EXPECT_TRUE(loadEffect(std::string(R"({"data": ")") + name + R"("})", &config)->params().empty())
            << name;
    }
}

// The keyed values of an effect's parameters together are bounded before
// any is built: past the bound the list is refused whole, with one line.
TEST(EffectParameters, KeyedValuesAreBoundedPerEffect) {
    // Builds one parameter with `count` zeros in its array; the array's length is what counts, so
    // the "frames" of 2 has no effect.
    auto keyed = [](size_t count) {
        std::string values = "[";
        for (size_t i = 0; i < count; ++i) {
            values += i == 0 ? "0" : ",0";
        }
        return R"({"name": "A", "start_frame": 0, "type": 5, "param_index": 1, "frames": 2, "value": )" + values +
               "]}";
    };
    const std::string one = R"({"name": "B", "start_frame": 0, "type": 5, "param_index": 2, "frames": 1, "value": 3})";
    // One below the limit, so adding `one` lands exactly on it and is accepted, and adding it
    // twice goes one past: 1048575 + 2 = 1048577.
    const std::string atLimit = keyed(kMaxEffectKeyedValues - 1);
    {
        // The block ends this capture before the next one starts, keeping the two logs apart.
        EffectTest::LogCapture log;
        auto effect = loadEffect(R"({"name": "Test_Param_Effect", "data": [)" + atLimit + "," + one + "]}");
        EXPECT_EQ(effect->params().size(), 2u);
        EXPECT_EQ(log.stop().find("keyed values"), std::string::npos);
    }
    EffectTest::LogCapture log;
    auto effect = loadEffect(R"({"name": "Test_Param_Effect", "data": [)" + atLimit + "," + one + "," + one + "]}");
    EXPECT_TRUE(effect->params().empty());
    const std::string text = log.stop();
    // The two spaces after "layer" are expected: the effect has no layer, so the name between them
    // is empty.
    EXPECT_EQ(EffectTest::countOf(text, "the parameters of effect Test_Param_Effect on layer  hold 1048577 keyed "
                                        "values, past the limit of 1048576; the effect is left without parameters"),
              1u)
        << text.substr(0, 400);
}

TEST(EffectParameters, CopyKeepsEverythingAndClones) {
    auto effect =
        loadEffect(R"({"name": "Test_Param_Effect", "define_version": 1, "original_size": [640, 360],
        "data": [{"name": "A", "start_frame": 2, "type": 6, "param_index": 1, "frames": 2,
                  "value": [[1, 0, 0, 1], [0, 1, 0, 1]]}]})");
    // Compare pointers as well as contents below: equal contents alone would not show whether the
    // two effects share parameters.
    TestParamEffect copy(*effect);
    EXPECT_EQ(copy.matchName(), effect->matchName());
    EXPECT_EQ(copy.orignalDataRatio(), Vec2i(640, 360));
    EXPECT_FLOAT_EQ(copy.defineVersion(), 1.0f);
    ASSERT_EQ(copy.params().size(), 1u);
    EXPECT_NE(copy.params()[0], effect->params()[0]); // parameters of its own
    EXPECT_EQ(copy.params()[0]->mStartFrame, 2);
    EXPECT_EQ(copy.params()[0]->mValues[1].color(), Color(0.0f, 1.0f, 0.0f, 1.0f));

    // Cloned through the registry by its stored name.
    std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(&copy, nullptr));
    // Also stops the test when the clone is null, since casting a null pointer gives null; the
    // lines after it dereference the clone.
    ASSERT_NE(dynamic_cast<TestParamEffect*>(clone.get()), nullptr);
    EXPECT_EQ(clone->matchName(), "Test_Param_Effect");
    EXPECT_EQ(static_cast<TestParamEffect*>(clone.get())->orignalDataRatio(), Vec2i(640, 360));

    // Without a stored name there is nothing to clone by.
    TestParamEffect unnamed(nullptr);
    // This effect was never loaded from JSON, so it has no name to look up and the result is null.
    EXPECT_EQ(RenderEffectManager::cloneEffect(&unnamed, nullptr), nullptr);
}
