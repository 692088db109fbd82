// The first-generation replace manager every render manager owns: media and
// power texts by UI key, the Config's description and its records.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "replace/ReplaceSourceManager.h"
#include "replace/ReplaceTestSupport.h"
#include "support/LogCapture.h"
#include "support/media/TestImage.h"
#include "template/RenderSettings.h"
#include "text/UserTextData.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

const char* kManagerTextTemplate = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[200,100],"duration":25,"bg":"#FF000000","layers":[
      {"type":1,"uuid":"T","ui_key":"title","source":"txt","range":[0,25],"transform":{"a":[0,0],"p":[20,20]}}]}],
    "assets":[{"key":"txt","type":6,"text_anim":"t.json","size":[200,50],"ui":{}}]})";

class ReplaceSourceManagerTest : public ReplaceFixture {
protected:
    ReplaceSourceManager* manager() { return ReplaceSourceManager::of(player.get()); }

    RenderAVLayer* layerA() {
        std::vector<RenderLayer*> found;
        player->digLayersByUIKey("layerA_key", found);
        return found.empty() ? nullptr : dynamic_cast<RenderAVLayer*>(found[0]);
    }

    static std::string mediaElement(int sourceType, const std::string& file, const std::string& attr = "{}") {
        return R"({"source_type":)" + std::to_string(sourceType) + R"(,"main_file":")" + file +
               R"(","ui_key":"layerA_key","attr":)" + attr + "}";
    }
};

TEST_F(ReplaceSourceManagerTest, OnlyMediaAndTextSourceTypesApply) {
    load("");
    ASSERT_NE(manager(), nullptr);
    const std::string slot = layerA()->sourceID();
    // Not arrays, non-object elements, other types and missing files: nothing.
    // Nor a text nested a million levels deep, which the depth-limited reader
    // refuses (a recursive parse ran out of stack).
    for (const std::string& skipped :
         {std::string("{not json"), std::string(R"({"source_type":0})"), std::string("[1,\"x\",null]"),
          "[" + mediaElement(-1, g32) + "," + mediaElement(3, g32) + "]",
          "[" + mediaElement(0, dir.file("missing.png")) + "]",
          std::string(1000000, '[') + std::string(1000000, ']'),
          "[" + mediaElement(0, g32).replace(0, 16, R"({"source_type":0.5)") + "]"}) {
        manager()->replace_s(skipped);
        EXPECT_EQ(layerA()->sourceID(), slot) << skipped.substr(0, 80);
    }
    // A whole "source_type" written as a float is that type.
    manager()->replace_s("[" + mediaElement(0, g32).replace(0, 16, R"({"source_type":0.0)") + "]");
    EXPECT_NE(layerA()->sourceID(), slot);
    EXPECT_EQ(player->source(slot), nullptr);  // nobody used it any more
    const Image image = drawAndRead();
    EXPECT_TRUE(image.at(50, 50).near(kGreen, 3)) << image.at(50, 50);
}

TEST_F(ReplaceSourceManagerTest, FitCompositionsOnlyForAnotherSize) {
    // A file of the placeholder's size is shown as it is, whatever the
    // adapt type; q.png (200 x 100, red left quarter) into 100 x 100: adapt
    // 0 fills (the blue middle), 1 fits (red on the left), 2 stretches.
    const std::string same = dir.file("same.png");
    writeTestImage(same, TestImageFormat::PNG32, 100, 100, [](int, int) { return kBlue; });
    load("");
    manager()->replace_s("[" + mediaElement(0, same, R"({"adapt_type":1})") + "]");
    ASSERT_NE(layerA()->layerSource(), nullptr);
    EXPECT_EQ(layerA()->layerSource()->sourceType(), kAVSourceTypeFile);

    struct Case {
        int adapt;
        Rgba8 left;
    };
    for (const Case& c : {Case{0, kBlue}, Case{1, kRed}, Case{2, kRed}}) {
        load("");
        manager()->replace_s("[" + mediaElement(1, q, R"({"adapt_type":)" + std::to_string(c.adapt) + "}") + "]");
        ASSERT_NE(layerA()->layerSource(), nullptr);
        EXPECT_EQ(layerA()->layerSource()->sourceType(), kAVSourceTypeComposition);
        const Image image = drawAndRead();
        EXPECT_TRUE(image.at(10, 50).near(c.left, 3)) << c.adapt << " " << image.at(10, 50);
    }
}

TEST_F(ReplaceSourceManagerTest, PowerTextSizeZeroIsASize) {
    RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ::mkdir(dir.file("datas").c_str(), 0755);
    writeFileText(dir.file("datas/t.json"), R"({"fps":25,"duration":25,"text_property":{"default":"Hello",
        "size":44,"fill":"#FFFFFFFF"},"animator":[]})");
    load("", kManagerTextTemplate);
    drawAndRead();
    manager()->replace_s(R"([{"source_type":2,"ui_key":"title","power_text":{"size":0,"text":"Bye"}}])");
    AVSource* text = player->source(config->prefix() + "txt");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->getUserTextData(), nullptr);
    EXPECT_EQ(text->getUserTextData()->getContent(), "Bye");
    EXPECT_TRUE(text->getUserTextData()->fontSizeChanged());
    EXPECT_EQ(text->getUserTextData()->getFontSize(), 0);
}

TEST_F(ReplaceSourceManagerTest, ConfigDescriptionLogLines) {
    load("");
    LogCapture empty;
    EXPECT_TRUE(manager()->getReplacedLayers().empty());
    EXPECT_NE(empty.stop().find("Replace config is empty!"), std::string::npos);

    // A normal template applies power texts at once and returns no records.
    load(R"([{"power_text":{"text":"x"}},{"main_file":"a.png"}])");
    EXPECT_TRUE(manager()->getReplacedLayers().empty());

    // Dynamic elements whose layers cannot be found (a main file that was
    // never placed, an empty and an unknown key); non-objects are skipped.
    std::vector<ReplaceableData> records;
    LogCapture dynamic;
    rapidjson::Document array;
    array.Parse(R"([{"main_file":"a.png","replaces":[{"type":1}]},
                    {"replaces":[{"d_key":""},{"d_key":"no such key","type":3},7]},7,{"replaces":{}}])");
    manager()->handleDynamicTemplate(array, records);
    const std::string lines = dynamic.stop();
    EXPECT_NE(lines.find("Can not find replaceable layer on a.png!"), std::string::npos);
    EXPECT_NE(lines.find("Can not find [d_key] or [d_key] is empty!"), std::string::npos);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[2].enabled);
    EXPECT_EQ(records[2].assetData.dKey, "no such key");
    EXPECT_EQ(records[2].assetData.type, 3);
}

TEST_F(ReplaceSourceManagerTest, TextRecordsDrawIntoTheAssetsFolder) {
    RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    load("");
    rapidjson::Document array;
    array.Parse(R"([{"replaces":[{"d_key":"layerA_key","type":2,"text":"Hi","fill":"#FFFF0000"}]}])");
    std::vector<ReplaceableData> records;
    manager()->handleDynamicTemplate(array, records);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].enabled);
    const std::string slot = layerA()->sourceID();
    manager()->replace(records);
    const std::string image = ReplaceSourceManager::textImageName(layerA()->parentComp()->name(), "A");
    struct stat info {};
    EXPECT_EQ(::stat(dir.file("assets/" + image).c_str(), &info), 0) << image;
    EXPECT_NE(layerA()->sourceID(), slot);
    manager()->replace(records);  // overwrites the same file
    EXPECT_EQ(::stat(dir.file("assets/" + image).c_str(), &info), 0);

    // Layer ids cannot lead the write out of the folder.
    EXPECT_EQ(ReplaceSourceManager::textImageName("1&main", "../../x y"), "1&main_.._.._x_ytemp.png");
    EXPECT_EQ(ReplaceSourceManager::textImageName("c", "a/b\\c"), "c_a_b_ctemp.png");
}

} // namespace
