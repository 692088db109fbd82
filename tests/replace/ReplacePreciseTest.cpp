// Precise entries of a replace description, addressed by key.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "composition/sources/AVSource.h"
#include "replace/ReplaceSourceManager2.h"
#include "support/LogCapture.h"
#include "ReplaceTestSupport.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Checks replacements that name their target by d_key instead of by their place in the
// description. By default the key is the ui key of an asset; with key_mode 2 it is the key of a
// layer. A test loads the fixture's template with its two slots side by side, applies a
// description through the player or through a manager of its own, and looks at pixels, registered
// sources or the log.
class ReplacePreciseTest : public ReplaceFixture {
protected:
    // A snapshot of the keys registered right now, so it is to be called after load().
    std::vector<std::string> sourceKeys() {
        std::vector<std::string> keys;
        for (const auto& entry : player->allSources()) {
            keys.push_back(entry.first);
        }
        return keys;
    }
};

TEST_F(ReplacePreciseTest, KeyModeReplacesTheAssetOfThatUiKey) {
    load(R"([{"replaces":[{"type":1,"d_key":"slotB_ui","file":")" + g32 + R"("}]}])");
    player->handleConfigReplaceJson(nullptr);
    Image frame = drawAndRead();
    // The 32 x 32 image keeps its own size at the slot's top-left corner (100,0), so (116,16) is
    // its middle and (150,50) lies beyond it, where the background shows.
    EXPECT_TRUE(frame.at(116, 16).near(kGreen, 3)) << frame.at(116, 16);
    EXPECT_TRUE(frame.at(150, 50).near(kBlack, 3)) << frame.at(150, 50);
    EXPECT_TRUE(frame.at(50, 50).near(kGrey, 3)) << frame.at(50, 50);
}

TEST_F(ReplacePreciseTest, LayerModeSharesOneSourceAndRecordsIt) {
    load(std::string());
    ReplaceSourceManager2 applier(player.get(), sourceKeys(), config.get(), nullptr);
    applier.replace(R"([{"replaces":[{"type":1,"d_key":"layerA_key","key_mode":2,"file":")" + g32 +
                    R"(","attr":{"adapt_type":3}}]}])");
    Image frame = drawAndRead();
    // adapt_type 3 stretches the small image over the whole slot, so its corners are green as well
    // as its middle.
    for (auto xy : {std::make_pair(2, 2), std::make_pair(50, 50), std::make_pair(97, 97)}) {
        EXPECT_TRUE(frame.at(xy.first, xy.second).near(kGreen, 3)) << xy.first << "," << xy.second;
    }
    EXPECT_TRUE(frame.at(150, 50).near(kGrey, 3)) << frame.at(150, 50);
    // The fit composition's source, then the media source.
    ASSERT_EQ(applier.getNewSources().size(), 2u);
    ASSERT_EQ(applier.getNewComps().size(), 1u);
    EXPECT_EQ(player->source(applier.getNewSources()[1])->fileType(), kAVFileTypeImage);
    EXPECT_EQ(player->source(applier.getNewSources()[0])->sourceType(), kAVSourceTypeComposition);
}

TEST_F(ReplacePreciseTest, EntriesThatSelectNothing) {
    load(std::string());
    AVSource* slotB = player->source(config->prefix() + "slotB");
    LogCapture log;
    // In order: no type, an empty key, a missing file, an unknown asset key, an unknown layer key
    // and an element that is no object. The first and third name a real slot, so they would change
    // it if they were accepted.
    ReplaceSourceManager2::replace(
        player.get(), sourceKeys(),
        R"([{"replaces":[{"d_key":"slotB_ui","file":")" + g32 + R"("},
                         {"type":1,"d_key":"","file":")" + g32 + R"("},
                         {"type":1,"d_key":"slotB_ui","file":")" + dir.file("none.png") + R"("},
                         {"type":1,"d_key":"nobody","file":")" + g32 + R"("},
                         {"type":1,"d_key":"nobody","key_mode":2,"file":")" + g32 + R"("},
                         5]}])",
        nullptr);
    const std::string text = log.stop();
    // Compares the object itself: a replacement would have put another source under this key.
    EXPECT_EQ(player->source(config->prefix() + "slotB"), slotB);
    EXPECT_NE(text.find("file:" + dir.file("none.png") + " is not exist!"), std::string::npos) << text;
    EXPECT_NE(text.find("Can't find source with key 'nobody'!"), std::string::npos) << text;
    EXPECT_NE(text.find("Can't find replaceable layer with key 'nobody'!"), std::string::npos) << text;
}

} // namespace
