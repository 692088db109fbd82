// Loading template folders into a Config: the config.json reader, the name
// prefixing pass, the records it fills, and the files it resolves.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "TemplateTestUtil.h"
#include "foundation/Common.h"
#include "template/Config.h"
#include "template/ConfigUtils.h"
#include "template/FileCodec.h"
#include "template/RenderSettings.h"

using namespace Orvane::Core;
using TemplateTest::TempDir;

namespace {

// Several tests below load this template, so changing a value here shifts their expectations. It
// packs the awkward cases together: a second "main" composition with other values, layers without
// a uuid, parents given as integers, and a plain string among the asset objects. The first
// composition has five layers, so a parent of 0 points at the layer with uuid "a", while 7 and the
// two huge numbers point past the end.
const char* kOrdinaryTemplate = R"({
  "type": 1, "version": "2.1.0", "ui_version": "1.2", "fps": 25, "main": "main",
  "description": "demo", "mod_type": 3, "settings": {"attr": 1},
  "comps": [
    {"name": "main", "size": [1080, 1920], "bg": "#FF0000", "duration": 150,
     "layers": [{"uuid": "a", "source": "img"}, {"parent": 0, "source": "comp1"}, {"parent": 7, "source": ""},
                {"parent": 4294967296}, {"parent": 18446744073709551615}]},
    {"name": "main", "size": [10, 10], "bg": "#00FF00", "duration": 5},
    {"name": "comp1", "layers": [{"uuid": "x", "source": "img"}]}
  ],
  "assets": [
    {"key": "img", "name": "a.png", "type": 1, "ui": {}, "ui_key": "u1", "ui_extra": "e1", "size": [100, 50], "fps": 24.5},
    {"key": "k", "name": "comp1", "type": 3},
    "not an object"
  ],
  "sticker": {"absolute": false, "anchor": 5, "position": [50.0, 60.0], "loop_num": 3, "loop_type": 2},
  "camera": {"camera_Key": "cam", "filling": 4, "loop": true}
})";

// True when text is the lead followed by one or more decimal digits and the tail.
bool digitsBetween(const std::string& text, const std::string& lead, const std::string& tail) {
    // The length test comes first because it demands at least one character between lead and tail
    // and keeps the unsigned subtraction on the following line from wrapping. The text "layer_"
    // with the lead "layer_" and an empty tail stops here, since 6 <= 6.
    if (text.size() <= lead.size() + tail.size() || text.compare(0, lead.size(), lead) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    // The bounds skip the lead and the tail: for "12&" with an empty lead and the tail "&",
    // indexes 0 and 1 are checked.
    for (size_t i = lead.size(); i < text.size() - tail.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Malformed text does not throw but leaves the document null, so callers that index into the
// result first need to know it is an object. References taken from an unnamed result last only to
// the end of that full expression.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d;
}

// The folder comes back without a trailing slash, and tests add one where they need it. A
// different sub lets one temporary directory hold several templates.
std::string makeTemplate(const TempDir& dir, const std::string& json, const std::string& sub = "tpl") {
    TemplateTest::writeFile(dir.file(sub + "/config.json"), json);
    return dir.file(sub);
}

} // namespace

TEST(ConfigTest, LoadsAnOrdinaryTemplateAndPrefixesItsNames) {
    TempDir dir;
    const std::string folder = makeTemplate(dir, kOrdinaryTemplate);
    // The capture has to start before the Config is built, because the constructor itself writes
    // the lines checked below.
    TemplateTest::LogCapture log;
    Config config(folder); // no trailing '/'
    const std::string logText = log.stop();
    EXPECT_NE(logText.find("Template path:" + folder + "/"), std::string::npos);
    EXPECT_NE(logText.find("Template valid"), std::string::npos);

    // A fatal assertion, since the values below mean nothing if the template did not load.
    ASSERT_TRUE(config.isValid());
    EXPECT_EQ(config.folder(), folder + "/");
    EXPECT_EQ(config.mainCompWidth(), 1080); // the first "main" entry wins
    EXPECT_EQ(config.mainCompHeight(), 1920);
    EXPECT_EQ(config.duration(), 150u);
    EXPECT_DOUBLE_EQ(config.frameRate(), 25.0);
    // The colour string has no alpha part, so alpha becomes 1; the pair FF scales to 1.0 and the
    // pairs 00 to 0.0.
    EXPECT_EQ(config.backgroundColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(config.version(), "2.1.0");
    EXPECT_EQ(config.uiVersion(), "1.2");
    EXPECT_EQ(config.description(), "demo");
    EXPECT_EQ(config.moduleType(), 3);
    EXPECT_EQ(config.attrSettings(), 1);
    EXPECT_EQ(config.templateType(), 1);

    // The prefix differs between loads, so it is read from the object and used to build the
    // expected names rather than being written out as a constant.
    const std::string p = config.prefix();
    EXPECT_TRUE(digitsBetween(p, "", "&")) << p;
    EXPECT_EQ(config.mainCompName(), p + "main");

    // Parsing the text again shows that the prefixing reached the JSON itself and not just the
    // values behind the getters. The object check guards the indexing that follows, which is not
    // valid on any other kind of value.
    rapidjson::Document doc = parse(config.configContent());
    ASSERT_TRUE(doc.IsObject());
    const rapidjson::Value& layers = doc["comps"][0]["layers"];
    EXPECT_EQ(std::string(doc["main"].GetString()), p + "main");
    EXPECT_EQ(std::string(doc["comps"][0]["name"].GetString()), p + "main");
    // A layer's source refers to an asset key, so both must gain the same prefix or the reference
    // would break: "img" becomes the prefix plus "img" here and in the asset's key. The uuid stays
    // as written.
    EXPECT_EQ(std::string(layers[0]["source"].GetString()), p + "img");
    EXPECT_EQ(std::string(layers[0]["uuid"].GetString()), "a");
    // Integer parents become the uuid of that layer, or "" when out of range.
    EXPECT_EQ(std::string(layers[1]["parent"].GetString()), "a");
    // This layer came without a uuid, so the loader gave it one made of "layer_" and a number.
    EXPECT_TRUE(digitsBetween(layers[1]["uuid"].GetString(), "layer_", ""));
    EXPECT_EQ(std::string(layers[2]["parent"].GetString()), "");
    EXPECT_EQ(std::string(layers[2]["source"].GetString()), ""); // empty sources stay empty
    // Integers beyond the int range are indexes too, and out of range.
    EXPECT_EQ(std::string(layers[3]["parent"].GetString()), "");
    // These two parents guard against narrowing. 4294967296 is 2 to the power 32, so cut to 32
    // bits it would become 0 and wrongly name layer "a"; 18446744073709551615 would turn into -1
    // if read as signed.
    EXPECT_EQ(std::string(layers[4]["parent"].GetString()), "");
    // Composition assets get both names prefixed, file assets only the key.
    EXPECT_EQ(std::string(doc["assets"][0]["key"].GetString()), p + "img");
    EXPECT_EQ(std::string(doc["assets"][0]["name"].GetString()), "a.png");
    EXPECT_EQ(std::string(doc["assets"][1]["key"].GetString()), p + "k");
    EXPECT_EQ(std::string(doc["assets"][1]["name"].GetString()), p + "comp1");

    // The records keep the order and the count of the JSON array, including the entry that is not
    // an object, so an index means the same in both.
    const std::vector<AssetConfig*> assets = config.getAssets();
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0]->mKey, p + "img");
    EXPECT_EQ(assets[0]->mWidth, 100);
    EXPECT_EQ(assets[0]->mHeight, 50);
    EXPECT_DOUBLE_EQ(assets[0]->mFps, 24.5);
    EXPECT_TRUE(assets[0]->mReplaceable);
    EXPECT_EQ(assets[0]->mUiKey, "u1");
    // The record's own JSON is taken after prefixing, so its key agrees with mKey.
    EXPECT_EQ(parse(assets[0]->mJson)["key"].GetString(), p + "img");
    EXPECT_EQ(assets[1]->mName, p + "comp1");
    EXPECT_EQ(assets[1]->mAssetType, 3);
    EXPECT_EQ(assets[2]->mJson, ""); // a non-object entry still yields a default record
    // The first asset is the one entry with the ui members, and it alone counts as replaceable.
    EXPECT_EQ(config.getReplaceableAssets().size(), 1u);

    StickerData* sticker = config.stickerData();
    ASSERT_NE(sticker, nullptr);
    EXPECT_FALSE(sticker->mAbsolute);
    EXPECT_EQ(sticker->mAnchor, 5);
    EXPECT_EQ(sticker->mPosition, Vec2(50.0f, 60.0f));
    EXPECT_EQ(sticker->mLoopNum, 3);
    // The remaining loops start out equal to the loop count that was read.
    EXPECT_EQ(sticker->mLoopsLeft, 3);
    EXPECT_EQ(sticker->mLoopType, 2);

    ASSERT_NE(config.cameraTemplateData(), nullptr);
    // Member names are matched by case, and the template spells this one "camera_Key" with a
    // capital K. Its value is prefixed like the other names.
    EXPECT_EQ(config.cameraTemplateData()->mCameraKey, p + "cam");
    EXPECT_EQ(config.cameraTemplateData()->mFilling, 4);
    EXPECT_TRUE(config.cameraTemplateData()->mLoop);
    EXPECT_EQ(config.assetFile("a.png"), folder + "/assets/a.png");
    EXPECT_EQ(config.assetFolder(), folder + "/assets/");

    // An ordinary template's planner summarises the normalised text and is
    // kept until the replacement files change.
    ConfigUtils* planner = config.getConfigUtils();
    ASSERT_NE(planner, nullptr);
    EXPECT_EQ(planner->getWidth(), 1080);
    EXPECT_EQ(planner->getFrameCount(), 150u);
    EXPECT_EQ(config.getConfigUtils(), planner);
    // The planner pointer taken earlier must not be used after this call, so the lines below fetch
    // it again instead of comparing against it.
    config.setReplaceableFilePaths({"/u/p.png"}, false);
    ASSERT_NE(config.getConfigUtils(), nullptr);
    EXPECT_EQ(config.getConfigUtils()->getHeight(), 1920);
}

TEST(ConfigTest, EveryLoadGetsItsOwnPrefixAndLayerIds) {
    TempDir dir;
    const std::string folder = makeTemplate(dir, kOrdinaryTemplate);
    // Both objects load the same folder and stay alive together, one given the path without a
    // trailing slash and the other with it. The stored folder ends in exactly one slash either
    // way.
    Config first(folder);
    Config second(folder + "/");
    EXPECT_NE(first.prefix(), second.prefix());
    EXPECT_NE(first.mainCompName(), second.mainCompName());
    // Layer 1 is compared because its uuid is generated; layer 0 would give "a" in both loads.
    EXPECT_NE(parse(first.configContent())["comps"][0]["layers"][1]["uuid"],
              parse(second.configContent())["comps"][0]["layers"][1]["uuid"]);
    EXPECT_EQ(second.folder(), folder + "/");
}

TEST(ConfigTest, ReaderTakesOnlyMembersOfTheExpectedType) {
    struct Case {
        const char* fps;
        double expected;
    } cases[] = {{"25", 25.0}, {"25.0", 25.0}, {"29.97", 29.97}, {"\"25\"", 0.0}, {"true", 0.0}};
    for (const Case& c : cases) {
        TempDir dir;
        // The fps text is spliced in raw, so the case with inner quotes reaches the reader as a
        // JSON string and not as a number.
        const std::string json =
            std::string(R"({"type":1,"main":"m","comps":[{"name":"m","size":[4,4]}],"fps":)") + c.fps + "}";
        Config config(makeTemplate(dir, json));
        EXPECT_DOUBLE_EQ(config.frameRate(), c.expected) << c.fps;
        // A frame rate that stays at 0 makes the whole template invalid, so validity follows the
        // expected rate.
        EXPECT_EQ(config.isValid(), c.expected > 0.0) << c.fps;
    }
    // A sticker position takes integers too; other types keep the default.
    struct PositionCase {
        const char* position;
        Vec2 expected;
    } positions[] = {{"[50,60]", Vec2(50.0f, 60.0f)},
                     {"[50.5,60]", Vec2(50.5f, 60.0f)},
                     {"[\"50\",60]", Vec2(0.0f, 0.0f)},
                     {"[50]", Vec2(0.0f, 0.0f)},
                     {"50", Vec2(0.0f, 0.0f)}};
    // Both elements must be numbers or the position is dropped as a whole: ["50",60] gives (0, 0),
    // not (0, 60).
    for (const PositionCase& c : positions) {
        TempDir dir;
        Config config(makeTemplate(dir, std::string(R"({"type":1,"fps":1,"main":"m","comps":[{"name":"m","size":[4,4]}],
                                     "sticker":{"position":)") + c.position + "}}"));
        EXPECT_EQ(config.stickerData()->mPosition, c.expected) << c.position;
    }
}

// Loop timing multiplies the count by frame counts: a count past the bound
// would overflow it, so it is held there, either sign, with one log line.
TEST(ConfigTest, OverlayLoopCountsAreHeldToTheirBound) {
    // The bound of 1000000 is inclusive, so 1000000 passes silently while 1000001 is held and
    // logged. 4294967296 does not fit an int and is treated like a member of the wrong type: the
    // count stays 0 and nothing is logged.
    struct Case {
        const char* loopNum;
        int expected;
        bool logged;
    } cases[] = {{"3", 3, false},
                 {"1000000", 1000000, false},
                 {"-1000000", -1000000, false},
                 {"1000001", 1000000, true},
                 {"2147483647", 1000000, true},
                 {"-2147483648", -1000000, true},
                 {"4294967296", 0, false},
                 {"\"7\"", 0, false}};
    for (const Case& c : cases) {
        TempDir dir;
        TemplateTest::LogCapture log;
        // The same count goes into the sticker and the camera, so one load checks that both
        // readers hold it alike.
        Config config(
            makeTemplate(dir, std::string(R"({"type":1,"fps":1,"main":"m","comps":[{"name":"m","size":[4,4]}],
                                     "sticker":{"loop_num":)") +
                                  c.loopNum + R"(},"camera":{"loop_num":)" + c.loopNum + "}}"));
        const std::string text = log.stop();
        EXPECT_EQ(config.stickerData()->mLoopNum, c.expected) << c.loopNum;
        EXPECT_EQ(config.stickerData()->mLoopsLeft, c.expected) << c.loopNum;
        EXPECT_EQ(config.cameraTemplateData()->mLoopNum, c.expected) << c.loopNum;
        const std::string held =
            std::string(R"("loop_num" )") + c.loopNum + " held to " + std::to_string(c.expected);
        // Comparing the search result with the flag checks both directions: the line must appear
        // when a count is held and must be absent otherwise.
        EXPECT_EQ(text.find(std::string("Template sticker ") + held) != std::string::npos, c.logged) << text;
        EXPECT_EQ(text.find(std::string("Template camera ") + held) != std::string::npos, c.logged) << text;
    }
}

TEST(ConfigTest, OldTemplatesWithTextGetTheOldTextBitWrittenBack) {
    // The bit needs two conditions together: a version below 2.0.0 and an asset of type 6. The
    // second case fails the first condition and the third case fails the other.
    struct Case {
        const char* version;
        const char* assetType;
        bool oldText;
    } cases[] = {{"1.9.9", "6", true}, {"2.0.0", "6", false}, {"1.9.9", "1", false}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string json =
            std::string(R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[4,4]}],"version":")") +
            c.version + R"(","assets":[{"key":"t","type":)" + c.assetType + "}]}";
        Config config(makeTemplate(dir, json));
        EXPECT_EQ((config.templateType() & kTemplateTypeOldText) != 0, c.oldText) << c.version;
        // The type in the text must match the getter, because code that parses the text again
        // would otherwise miss the added bit.
        EXPECT_EQ(parse(config.configContent())["type"].GetInt(), config.templateType()) << c.version;
    }
}

TEST(ConfigTest, DynamicTemplatesPrefixTheirBuildingBlocksButNotComps) {
    TempDir dir;
    const std::string json = R"({"type":2,"fps":30,"size":[720,1280],"bg":"#0000FF","expand":2,"main":"m",
        "sources":[{"name":"s1","layers":[{"source":"k1"}]}],
        "segments":[{"name":"seg","layers":[{"source":"k2","uuid":"u"}]}],
        "entrance":{"name":"in"}, "offsets":{"seg":-5},
        "comps":[{"name":"c"}],
        "assets":[{"key":"k1","type":3,"name":"s1"}]})";
    Config config(makeTemplate(dir, json));
    ASSERT_TRUE(config.isValid());
    const std::string p = config.prefix();
    // For this template type the size and the background come from the root of the JSON, not from
    // a composition; no entry in "comps" is named "m" here.
    EXPECT_EQ(config.mainCompWidth(), 720);
    EXPECT_EQ(config.mainCompHeight(), 1280);
    EXPECT_EQ(config.expand(), 2);
    EXPECT_EQ(config.backgroundColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));
    rapidjson::Document doc = parse(config.configContent());
    EXPECT_EQ(std::string(doc["sources"][0]["name"].GetString()), p + "s1");
    EXPECT_EQ(std::string(doc["sources"][0]["layers"][0]["source"].GetString()), p + "k1");
    EXPECT_EQ(std::string(doc["segments"][0]["name"].GetString()), p + "seg");
    EXPECT_EQ(std::string(doc["entrance"]["name"].GetString()), p + "in");
    // Offsets are looked up by segment name, so the member name itself has to be prefixed along
    // with the segment.
    EXPECT_TRUE(doc["offsets"].HasMember((p + "seg").c_str()));
    EXPECT_EQ(std::string(doc["comps"][0]["name"].GetString()), "c");
    EXPECT_EQ(std::string(doc["assets"][0]["name"].GetString()), p + "s1");
}

TEST(ConfigTest, ScrambledConfigLoadsLikeThePlainOne) {
    // Every layer carries a uuid, so only the prefix differs between loads.
    const std::string json = R"({"type":1,"fps":25,"main":"m","version":"2.0.1",
        "comps":[{"name":"m","size":[64,32],"duration":9,"layers":[{"uuid":"a","source":"k"}]}],
        "assets":[{"key":"k","name":"x.png","type":1}]})";
    TempDir dir;
    Config plain(makeTemplate(dir, json, "plain"));
    TemplateTest::writeFile(dir.file("packed/config.json"), TemplateTest::scrambledPack(json, 1, 3, 77));
    // This confirms that the file is recognised as scrambled, so the comparison below cannot pass
    // merely because plain JSON was written.
    ASSERT_EQ(FileCodec::getFileCodecVersion(dir.file("packed/config.json")), kFileCodecScrambled);
    Config packed(dir.file("packed"));
    ASSERT_TRUE(plain.isValid());
    ASSERT_TRUE(packed.isValid());
    // Works on its own copy of the text and removes the prefix until none is left. The prefix must
    // not be empty, because an empty string is found at position 0 again and again and the loop
    // would not end.
    auto strip = [](std::string text, const std::string& prefix) {
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.erase(at, prefix.size());
        return text;
    };
    EXPECT_EQ(strip(plain.configContent(), plain.prefix()), strip(packed.configContent(), packed.prefix()));
    EXPECT_EQ(packed.mainCompWidth(), 64);
    EXPECT_EQ(packed.duration(), 9u);
}

TEST(ConfigTest, MusicFileIsFoundInOrder) {
    TempDir dir;
    const std::string folder =
        makeTemplate(dir, R"({"type":1,"fps":1,"main":"m","comps":[{"name":"m","size":[4,4]}]})");
    // The files are added from least to most preferred: .aac wins over .wav, then .mp3 wins over
    // .aac. A new Config is built for each check, so the result does not depend on when a lookup
    // is done.
    TemplateTest::writeFile(folder + "/music.wav", "w");
    TemplateTest::writeFile(folder + "/music.aac", "a");
    EXPECT_EQ(Config(folder).musicFile(), folder + "/music.aac");
    TemplateTest::writeFile(folder + "/music.mp3", "m");
    EXPECT_EQ(Config(folder).musicFile(), folder + "/music.mp3");
}

TEST(ConfigTest, TextConstructorNeedsOnlyTheFolder) {
    TempDir dir;
    TemplateTest::LogCapture log;
    Config config(std::string(kOrdinaryTemplate), dir.path());
    // The text is the same valid template as above, so the nonexistent folder alone makes this one
    // invalid.
    Config missing(std::string(kOrdinaryTemplate), dir.file("nowhere"));
    const std::string text = log.stop();
    EXPECT_TRUE(config.isValid());
    EXPECT_EQ(config.mainCompWidth(), 1080);
    EXPECT_FALSE(missing.isValid());
    EXPECT_NE(text.find("Template folder path:" + dir.path() + "/"), std::string::npos);
    EXPECT_NE(text.find("Template invalid"), std::string::npos);
}

TEST(ConfigTest, InMemoryConfigurationAndCopies) {
    Config edit(720, 1280, 30.0, 1, "qz_edit_manager_2111", kTemplateTypeEdit);
    EXPECT_TRUE(edit.isValid());
    EXPECT_EQ(edit.version(), QZVersion());
    EXPECT_EQ(edit.uiVersion(), "");
    EXPECT_EQ(edit.stickerData(), nullptr);
    EXPECT_EQ(edit.duration(), 1u);
    EXPECT_EQ(edit.templateType(), 8);

    TempDir dir;
    auto original = std::make_unique<Config>(makeTemplate(dir, kOrdinaryTemplate));
    // The ratio is changed before copying, so the output size checked at the end shows that the
    // settings were carried over with their values.
    original->getSettings()->setResolutionRatio(50);
    Config copy(*original);
    ASSERT_NE(copy.cameraTemplateData(), nullptr);
    EXPECT_NE(copy.cameraTemplateData(), original->cameraTemplateData());
    EXPECT_NE(copy.getAssets()[0], original->getAssets()[0]);
    EXPECT_NE(copy.getSettings(), original->getSettings());
    // Destroying the original first means the checks below would read freed memory if the copy
    // still shared its records.
    original.reset();
    EXPECT_EQ(copy.cameraTemplateData()->mCameraKey, copy.prefix() + "cam");
    EXPECT_EQ(copy.getAssets()[0]->mName, "a.png");
    EXPECT_EQ(copy.outputWidth(), 540); // 1080 at a ratio of 50
    EXPECT_EQ(copy.outputHeight(), 960);
}

TEST(ConfigTest, TemplateNamesResolveOnlyInsideTheFolder) {
    TempDir dir;
    const std::string folder = makeTemplate(dir, kOrdinaryTemplate) + "/";
    TemplateTest::writeFile(folder + "datas/mask.json", "[1,2]");
    Config config(folder);
    EXPECT_EQ(config.assetFile("sub/a.png"), folder + "assets/sub/a.png");
    // Two dots inside a name are allowed; a path part that is exactly ".." is what gets refused.
    EXPECT_EQ(config.dataFile("x..y.json"), folder + "datas/x..y.json");
    // A preset may be an absolute path and is returned unchanged, unlike an asset or data name.
    // That is why the loop below leaves out presetFile for names starting with '/'.
    EXPECT_EQ(config.presetFile("/opt/p.png"), "/opt/p.png");
    EXPECT_EQ(config.presetFile("presets/p.png"), folder + "presets/p.png");

    // The last name is built with an explicit length of 3, since a plain literal would end at the
    // embedded zero and become just "a".
    const std::string refused[] = {"../secret", "a/../../b", "/etc/passwd", "..", std::string("a\0b", 3)};
    for (const std::string& name : refused) {
        TemplateTest::LogCapture log;
        EXPECT_EQ(config.assetFile(name), "");
        EXPECT_EQ(config.dataFile(name), "");
        EXPECT_EQ(config.loadDataFile(name), nullptr);
        if (name[0] != '/') {
            EXPECT_EQ(config.presetFile(name), "");
        }
        EXPECT_NE(log.stop().find("Template file name refused"), std::string::npos) << name;
    }

    // The caller owns the returned object, hence the unique_ptr. Null stands for a refused name as
    // well as for a file that does not exist.
    std::unique_ptr<FileCodec> data(config.loadDataFile("mask.json"));
    ASSERT_NE(data, nullptr);
    // The string is built from mLength, so the check does not rely on a terminating zero after the
    // content.
    EXPECT_EQ(std::string(data->mContent.data(), data->mLength), "[1,2]");
    EXPECT_EQ(config.loadDataFile("missing.json"), nullptr);
}
