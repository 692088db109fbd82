// Texts of a replace description drawn into images.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "replace/ReplaceSourceManager2.h"
#include "support/LogCapture.h"
#include "template/RenderSettings.h"
#include "ReplaceTestSupport.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

std::vector<unsigned char> head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(n, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& path) {
    const std::vector<unsigned char> b = head(path, 24);
    if (b.size() < 24) return {0, 0};
    auto be = [&](size_t i) { return (b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]; };
    return {be(16), be(20)};
}

class ReplaceTextTest : public ReplaceFixture {
protected:
    ReplaceTextTest() { RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }

    // Draws `assetJson` with `attr`, answering the callback with (path, done);
    // the asset JSON the callback saw lands in `seen`.
    std::string draw(const std::string& assetJson, const std::string& attr, const std::string& path,
                     bool done = false) {
        rapidjson::Document asset;
        asset.Parse(assetJson.c_str());
        rapidjson::Document attrJson;
        attrJson.Parse(attr.c_str());
        calls = 0;
        return ReplaceSourceManager2::drawTextImage(
            asset, ReplaceSourceManager2::TextAttr::fromJson(attrJson),
            [&](const rapidjson::Value& root) {
                ++calls;
                seen.CopyFrom(root, seen.GetAllocator());
                return std::make_pair(path, done);
            });
    }

    int calls = 0;
    rapidjson::Document seen;
};

TEST_F(ReplaceTextTest, BoxSizeAndFormats) {
    const std::string png = dir.file("t.png");
    EXPECT_EQ(draw(R"({"type":6,"ui":{"type":2,"editSize":[200,100],"default":"Hi"}})", "{}", png), png);
    EXPECT_EQ(pngSize(png), std::make_pair(200, 100));
    EXPECT_EQ(head(png, 4), (std::vector<unsigned char>{0x89, 0x50, 0x4E, 0x47}));

    const std::string full = dir.file("full.png");
    EXPECT_EQ(draw(R"({"size":[720,1280],"ui":{"type":2,"area":[0,0,0,0]}})", "{}", full), full);
    EXPECT_EQ(pngSize(full), std::make_pair(720, 1280));
    EXPECT_EQ(seen["ui"]["canvas"][1].GetInt(), 1280);
    EXPECT_EQ(seen["ui"]["area"][2].GetInt(), 720);
    EXPECT_EQ(seen["ui"]["area"][3].GetInt(), 1280);

    // Anything but a ".png" suffix is written as JPEG.
    for (const char* name : {"t.jpg", "t.png2"}) {
        const std::string path = dir.file(name);
        EXPECT_EQ(draw(R"({"ui":{"editSize":[40,20]}})", "{}", path), path) << name;
        EXPECT_EQ(head(path, 3), (std::vector<unsigned char>{0xFF, 0xD8, 0xFF})) << name;
    }
}

TEST_F(ReplaceTextTest, BoxesOutOfRangeNeverReachTheHost) {
    for (const char* asset : {R"({"ui":{"editSize":[4097,10]}})", R"({"ui":{"editSize":[0,100]}})",
                              R"({"ui":{"editSize":[-5,100]}})", R"({"ui":"x"})", R"({"size":[10,10]})"}) {
        EXPECT_EQ(draw(asset, "{}", dir.file("n.png")), "") << asset;
        EXPECT_EQ(calls, 0) << asset;
    }
}

TEST_F(ReplaceTextTest, AttributesReachTheTextBox) {
    draw(R"({"ui":{"editSize":[40,20]}})",
         R"({"fill":"#80FF0000","text":"abc","size":30.5,"adapt":true,"stroke_width":2,"font_family":"Sans"})",
         g32, true);
    ASSERT_EQ(calls, 1);
    const rapidjson::Value& ui = seen["ui"];
    EXPECT_STREQ(ui["fill"].GetString(), "#FF0000");
    EXPECT_STREQ(ui["default"].GetString(), "abc");
    EXPECT_EQ(ui["size"].GetInt(), 30);
    EXPECT_TRUE(ui["adapt"].GetBool());
    EXPECT_FLOAT_EQ(ui["width"].GetFloat(), 2.0f);
    EXPECT_STREQ(ui["font_family"].GetString(), "Sans");
    EXPECT_FALSE(ui.HasMember("stroke"));
}

TEST_F(ReplaceTextTest, FailedSavesAndMissingCallbacksGiveNoPath) {
    {
        LogCapture log;
        EXPECT_EQ(draw(R"({"ui":{"editSize":[40,20]}})", "{}", dir.file("no/such/folder.png")), "");
        EXPECT_NE(log.stop().find("save image to '"), std::string::npos);
    }
    rapidjson::Document asset;
    asset.Parse(R"({"ui":{"editSize":[40,20]}})");
    EXPECT_EQ(ReplaceSourceManager2::drawTextImage(asset, ReplaceSourceManager2::TextAttr(), nullptr), "");
}

// Main template with slotA's asset turned into an image text.
std::string textSlotTemplate(int uiType) {
    std::string json = slotTemplate();
    const std::string from = R"("name":"grey.png","size":[100,100],"ui":{})";
    const size_t at = json.find(from);
    json.replace(at, from.size(),
                 R"("name":"grey.png","size":[100,100],"ui":{"type":)" + std::to_string(uiType) +
                     R"(,"editSize":[100,100]})");
    return json;
}

TEST_F(ReplaceTextTest, ImageTextEntriesShowTheHostsImage) {
    load(R"([{},{"type":2,"attr":{"text":"x"}}])", textSlotTemplate(2));
    player->handleConfigReplaceJson([this](const rapidjson::Value&) { return std::make_pair(g32, true); });
    Image frame = drawAndRead();
    EXPECT_TRUE(frame.at(16, 16).near(kGreen, 3)) << frame.at(16, 16);

    load(R"([{},{"type":2}])", textSlotTemplate(1));
    LogCapture log;
    player->handleConfigReplaceJson([this](const rapidjson::Value&) { return std::make_pair(g32, true); });
    const std::string text = log.stop();
    EXPECT_NE(text.find("asset type not match"), std::string::npos);
    EXPECT_NE(text.find("draw text failed!"), std::string::npos);
    Image kept = drawAndRead();
    EXPECT_TRUE(kept.at(16, 16).near(kGrey, 3)) << kept.at(16, 16);

    // A host path that names no file, and no callback at all.
    for (bool withCallback : {true, false}) {
        load(R"([{},{"type":2}])", textSlotTemplate(2));
        LogCapture missing;
        if (withCallback) {
            player->handleConfigReplaceJson(
                [this](const rapidjson::Value&) { return std::make_pair(dir.file("gone.png"), true); });
        } else {
            player->handleConfigReplaceJson(nullptr);
        }
        EXPECT_NE(missing.stop().find("draw text failed!"), std::string::npos) << withCallback;
    }
}

TEST_F(ReplaceTextTest, EngineDrawnImageReplacesThePlaceholder) {
    load(R"([{},{"type":2,"attr":{"text":"x","fill":"#FFFFFF"}}])", textSlotTemplate(2));
    const std::string path = dir.file("drawn.png");
    player->handleConfigReplaceJson([&](const rapidjson::Value&) { return std::make_pair(path, false); });
    EXPECT_EQ(pngSize(path), std::make_pair(100, 100));
    Image frame = drawAndRead();
    EXPECT_FALSE(frame.at(50, 50).near(kGrey, 3)) << frame.at(50, 50);
}

} // namespace
