// Replace descriptions of dynamic templates reaching the layers of the
// segments built around the user's files.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/DynamicConstructResult.h"
#include "composition/tree/RenderContext.h"
#include "foundation/TimeUnit.h"
#include "replace/ReplaceSourceManager.h"
#include "replace/ReplaceSourceManager2.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"
#include "ReplaceTestSupport.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Main 64 x 64 at 25 fps; each user file gets a 10-frame copy of "seg". In
// it, the layer keyed `slotKey` shows the file's source composition (with
// `secondUserKey`, a second layer above it shows the same composition) and
// grey 32 x 32 placeholders keyed `placeholders` lie over them at the
// top-left. Later layers draw above earlier ones.
std::string segmentTemplate(const std::string& slotKey, const std::vector<std::string>& placeholders,
                            const std::string& secondUserKey = std::string()) {
    std::string layers = R"({"type":1,"uuid":"slot","ui_key":")" + slotKey + R"(","source":"s1","range":[0,0,10]})";
    if (!secondUserKey.empty()) {
        layers += R"(,{"type":1,"uuid":"again","ui_key":")" + secondUserKey + R"(","source":"s1","range":[0,0,10]})";
    }
    int id = 0;
    for (const std::string& key : placeholders) {
        layers += R"(,{"type":1,"uuid":"p)" + std::to_string(id++) + R"(","ui_key":")" + key +
                  R"(","source":"grey","range":[0,0,10],"transform":{"a":[0,0],"p":[0,0]}})";
    }
    return R"({"type":2,"fps":25,"size":[64,64],"bg":"#FF000000","expand":0,
      "sources":[{"name":"src","size":[64,64],"duration":10,"fps":25,"layers":[
          {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"green","range":[0,0,10]}]}],
      "segments":[{"name":"seg","size":[64,64],"duration":10,"fps":25,"layers":[)" +
           layers + R"(]}],
      "assets":[{"key":"s1","type":3,"name":"src"},
                {"key":"green","type":4,"name":"#FF00FF00","size":[64,64]},
                {"key":"grey","type":4,"name":"#FF808080","size":[32,32]}]})";
}

class ReplaceDynamicSegmentTest : public GLTestFixture {
protected:
    ReplaceDynamicSegmentTest() {
        a = image("a.png", kGreen, kGreen);
        b = image("b.png", kGreen, kGreen);
        q = image("q.png", kRed, kBlue);
        r = image("r.png", kBlue, kRed);
    }

    void TearDown() override {
        player.reset();
        config.reset();
        GLTestFixture::TearDown();
    }

    // 64 x 64: `left` left of x = 32, `right` from there.
    std::string image(const std::string& name, Rgba8 left, Rgba8 right) {
        const std::string path = dir.file(name);
        writeTestImage(path, TestImageFormat::PNG32, 64, 64, [=](int x, int) { return x < 32 ? left : right; });
        return path;
    }

    // Builds the template around the description's main files and applies
    // the description, as a player does.
    void load(const std::string& templateJson, const std::string& description) {
        writeFileText(dir.file("config.json"), templateJson);
        config = std::make_unique<Config>(dir.path());
        ASSERT_TRUE(config->setReplaceableConfig(description, false));
        player = std::make_unique<RenderContext>(config.get(), context(), false, 0u, -1);
        player->handleConfigReplaceJson(nullptr);
    }

    Image frameAt(long long frame) {
        player->setCurrentCompTime(TimeUnit(frame, 25.0));
        player->draw(GLTexture());
        player->beginReadContent();
        Image image(64, 64, readFrameBuffer(0, 0, 64, 64));
        player->endReadContent();
        return image;
    }

    // The layer keyed `key` in the segment placed for main file `index`.
    RenderAVLayer* segmentLayer(unsigned long index, const std::string& key) {
        DynamicConstructResult* result = player->dynamicConstructResult(index);
        if (result == nullptr || result->segmentComps.empty() || result->segmentComps[0] == nullptr) {
            return nullptr;
        }
        return dynamic_cast<RenderAVLayer*>(result->segmentComps[0]->getLayerByUIKey(key));
    }

    // The file a placeholder shows, also through a fit composition.
    std::string shownFile(unsigned long index, const std::string& key) {
        RenderAVLayer* layer = segmentLayer(index, key);
        AVSource* source = layer != nullptr ? layer->layerSource() : nullptr;
        if (source != nullptr && source->sourceComp() != nullptr && !source->sourceComp()->layers().empty()) {
            auto* fitted = dynamic_cast<RenderAVLayer*>(source->sourceComp()->layers().front());
            source = fitted != nullptr ? fitted->layerSource() : nullptr;
        }
        return source != nullptr ? source->mainFile() : "none";
    }

    std::string mainEntry(const std::string& file, const std::string& elements) {
        return R"({"main_file":")" + file + R"(","replaces":[)" + elements + "]}";
    }
    std::string media(const std::string& file, const std::string& more = std::string()) {
        return R"({"type":1,"file":")" + file + "\"" + more + "}";
    }

    ScopedTempDir dir{"orvane-replace-segment"};
    std::string a, b, q, r;
    std::unique_ptr<Config> config;
    std::unique_ptr<RenderContext> player;
};

TEST_F(ReplaceDynamicSegmentTest, EachMainFileReachesTheSegmentShowingIt) {
    // main, none, main: the third entry is main file 1.
    const std::string description = "[" + mainEntry(a, media(q, R"(,"attr":{"adapt_type":3})")) +
                                    R"(,{"replaces":[{"d_key":"x"}]},)" + mainEntry(b, media(r)) + "]";
    LogCapture log;
    load(segmentTemplate("dimg_title", {"dtext_title.1"}), description);
    EXPECT_NE(log.stop().find("Can't find d_key:x"), std::string::npos);
    EXPECT_EQ(shownFile(0, "dtext_title.1"), q);
    EXPECT_EQ(shownFile(1, "dtext_title.1"), r);

    // The records name the layers and the segments they lie in.
    ReplaceSourceManager2 applier(player.get(), nullptr);
    const auto found = applier.getReplacedLayers(description);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(found[0].enabled);
    EXPECT_EQ(found[0].mainFile, a);
    ASSERT_EQ(found[2].comps.size(), 1u);
    EXPECT_EQ(found[2].comps[0], player->dynamicConstructResult(1)->segmentComps[0]);
    EXPECT_EQ(found[2].layers[0], segmentLayer(1, "dtext_title.1"));

    // The first-generation manager finds the same layers.
    ReplaceSourceManager earlier(player.get());
    const std::vector<ReplaceableData> records = earlier.getReplacedLayers();
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].enabled, found[i].enabled) << i;
        EXPECT_EQ(records[i].layers, found[i].layers) << i;
        EXPECT_EQ(records[i].comps, found[i].comps) << i;
    }
    EXPECT_EQ(records[2].mainFile, b);

    // Frames 5 and 15 lie in the two segments: the placeholder shows q
    // stretched to its 32 x 32 beside the user's file, then r at its own
    // size over everything.
    const Image first = frameAt(5);
    EXPECT_TRUE(first.at(8, 16).near(kRed, 3)) << first.at(8, 16);
    EXPECT_TRUE(first.at(24, 16).near(kBlue, 3)) << first.at(24, 16);
    EXPECT_TRUE(first.at(48, 48).near(kGreen, 3)) << first.at(48, 48);
    const Image second = frameAt(15);
    EXPECT_TRUE(second.at(16, 16).near(kBlue, 3)) << second.at(16, 16);
    EXPECT_TRUE(second.at(48, 48).near(kRed, 3)) << second.at(48, 48);
}

struct KeyCase {
    const char* slotKey;
    std::vector<std::string> placeholders;
    const char* secondUserKey;
    std::string elements; // "Q" stands for the media element of q
    const char* changed;  // the placeholder that shows q
};

TEST_F(ReplaceDynamicSegmentTest, ElementsFindTheirLayersByTheSegmentLayersKey) {
    const KeyCase cases[] = {
        // Exactly "dimg" is kept, prefix or not.
        {"dimg", {"dimg.1", "p_.1"}, "", R"({"type":1,"file":"Q","d_key_prefix":"p_"})", "dimg.1"},
        {"dimgA", {"p_A.1", "dtextA.1"}, "", R"({"type":1,"file":"Q","d_key_prefix":"p_"})", "p_A.1"},
        // A prefix that is no string keeps the default.
        {"dimgA", {"p_A.1", "dtextA.1"}, "", R"({"type":1,"file":"Q","d_key_prefix":7})", "dtextA.1"},
        // Element 1 seeks ".2"; element 0 without a type changes nothing.
        {"dimg_t", {"dtext_t.1", "dtext_t.2"}, "", R"({"file":"Q"},{"type":1,"file":"Q"})", "dtext_t.2"},
        // A slot layer without a key takes the key of another layer showing
        // the same source composition.
        {"", {"dtext_x.1"}, "dimg_x", R"({"type":1,"file":"Q"})", "dtext_x.1"},
    };
    for (const KeyCase& c : cases) {
        std::string elements = c.elements;
        for (size_t at = elements.find("\"Q\""); at != std::string::npos; at = elements.find("\"Q\"")) {
            elements.replace(at, 3, "\"" + q + "\"");
        }
        load(segmentTemplate(c.slotKey, c.placeholders, c.secondUserKey), "[" + mainEntry(a, elements) + "]");
        for (const std::string& key : c.placeholders) {
            EXPECT_EQ(shownFile(0, key) == q, key == c.changed) << c.slotKey << " " << c.elements << " " << key;
        }
    }
}

TEST_F(ReplaceDynamicSegmentTest, ElementsThatFindNothingAreLogged) {
    LogCapture log;
    // No placeholder ".1"; main file 1 was never placed (one segment holds
    // one file, and the description names one file).
    load(segmentTemplate("dimg_t", {"dtext_t.2"}),
         "[" + mainEntry(a, media(q)) + R"(,{"main_file":"","replaces":[{"d_key":5,"type":1,"file":")" + q +
             R"("}]}])");
    const std::string text = log.stop();
    EXPECT_NE(text.find("Can't find replaceable layer on " + a + "!"), std::string::npos) << text;
    EXPECT_NE(text.find("Can't find d_key:"), std::string::npos) << text;
    EXPECT_NE(shownFile(0, "dtext_t.2"), q);
    EXPECT_EQ(player->dynamicConstructResult(1), nullptr);
}

} // namespace
