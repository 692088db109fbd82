// Media replacement through a replace description, drawn on llvmpipe and
// read back.

#include <gtest/gtest.h>

#include <string>

#include "ReplaceTestSupport.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "replace/ReplaceSourceManager2.h"
#include "support/LogCapture.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Checks media replacement by place: the entries of a description go to the template's replaceable
// assets in order, and an empty entry passes over one of them. Most tests load a description with
// the template, let the player apply it and read pixels back. Others build a manager by hand,
// because the new sources and compositions are listed there. The last test reads attributes
// straight from JSON and draws nothing.
class ReplaceSourceManager2Test : public ReplaceFixture {
protected:
    // Replaces slotA (entry 1) by q with the given "attr" and reads back.
    Image replaceA(const std::string& attr) {
        // The empty first entry uses up the place before slotA; without it q would go to a
        // different asset.
        load(R"([{},{"main_file":")" + q + R"(","attr":)" + attr + "}]");
        player->handleConfigReplaceJson(nullptr);
        return drawAndRead();
    }
};

// The attributes of one fit and the colours it must give at three points, chosen so that no two
// adapt types give the same three.
struct AdaptCase {
    const char* attr;
    struct Probe {
        int x, y;
        Rgba8 colour;
    } probes[3];
};

TEST_F(ReplaceSourceManager2Test, AdaptTypesFitTheMediaToThePlaceholder) {
    // Type 0 shows red at both x = 12 and x = 37, type 1 blue at all three points, type 2 leaves a
    // black bar at y = 10, and type 3 fills that bar too. For type 4 the matrix scales by 0.25 and
    // moves by (10,20), so (12,30) shows q at ((12 - 10) / 0.25, (30 - 20) / 0.25) = (8,40), which
    // is red, and (37,30) shows (108,40), which is blue.
    const AdaptCase cases[] = {
        {R"({"adapt_type":0})", {{12, 50, kRed}, {12, 10, kRed}, {37, 50, kRed}}},
        {R"({"adapt_type":1})", {{12, 50, kBlue}, {12, 10, kBlue}, {37, 50, kBlue}}},
        {R"({"adapt_type":2})", {{12, 50, kRed}, {12, 10, kBlack}, {37, 50, kBlue}}},
        {R"({"adapt_type":3})", {{12, 50, kRed}, {12, 10, kRed}, {37, 50, kBlue}}},
        {R"({"adapt_type":4,"transform":[0.25,0,10,0,0.25,20]})", {{12, 50, kBlack}, {12, 30, kRed}, {37, 30, kBlue}}},
    };
    for (const AdaptCase& c : cases) {
        Image frame = replaceA(c.attr);
        for (const auto& p : c.probes) {
            EXPECT_TRUE(frame.at(p.x, p.y).near(p.colour, 3))
                << c.attr << " at " << p.x << "," << p.y << ": " << frame.at(p.x, p.y);
        }
        // Only the transform case has a 4 in its attributes. It needs a fourth point: (37,50)
        // would be row (50 - 20) / 0.25 = 120 of q, below its picture.
        if (std::string(c.attr).find('4') != std::string::npos) {
            EXPECT_TRUE(frame.at(37, 50).near(kBlack, 3)) << frame.at(37, 50);
        }
    }
    expectNoGLError("after the adapt types");
}

// A fit composition draws at the size the description asks for: 16384 x
// 16384 for a 200 x 100 template would take gigabytes for one frame. Past
// the declared-size budget the size is refused with one line and the media
// shows as it is.
TEST_F(ReplaceSourceManager2Test, FitSizePastTheBudgetIsRefused) {
    // The adapt type is given because the size is that of the fit composition. 16384 x 16384 is
    // 268435456 pixels, 16 times the budget of 16777216.
    load(R"([{},{"main_file":")" + q + R"(","attr":{"adapt_type":1,"size":[16384,16384]}}])");
    LogCapture log;
    player->handleConfigReplaceJson(nullptr);
    const std::string text = log.stop();
    EXPECT_NE(
        text.find("Replace: fit size 16384x16384 refused, 268435456 pixels is past the budget of 16777216 "
                  "for a 200x100 output"),
        std::string::npos)
        << text;
    RenderLayer* a = player->layer("A");
    ASSERT_NE(a, nullptr);
    // Asks the layer what it shows, which holds whether or not a fit composition was put in
    // between.
    AVSource* shown =
        dynamic_cast<RenderAVLayer*>(a) != nullptr ? dynamic_cast<RenderAVLayer*>(a)->layerSource() : nullptr;
    ASSERT_NE(shown, nullptr);
    ASSERT_LT(shown->width(false), 16384);
    // The frame is still drawn, to show that refusing the size leaves a template that renders.
    drawAndRead();
    expectNoGLError("after a refused fit size");
}

// Entry 0 goes to the first replaceable asset and entry 1 to slotA. "solid" is not replaceable and
// takes no place in the count, and slotB has no entry.
TEST_F(ReplaceSourceManager2Test, EntriesAddressReplaceableAssetsInOrder) {
    load(R"([{"main_file":")" + g32 + R"("},{"main_file":")" + q + R"("}])");
    // Fetched before applying, so that equal pointers afterwards mean the sources were left alone.
    AVSource* solid = player->source(config->prefix() + "solid");
    AVSource* slotB = player->source(config->prefix() + "slotB");
    player->handleConfigReplaceJson(nullptr);
    EXPECT_EQ(player->source(config->prefix() + "solid"), solid);
    EXPECT_EQ(player->source(config->prefix() + "slotB"), slotB);
    Image frame = drawAndRead();
    EXPECT_TRUE(frame.at(12, 50).near(kRed, 3)) << frame.at(12, 50);
    EXPECT_TRUE(frame.at(150, 50).near(kGrey, 3)) << frame.at(150, 50);
}

// The parent moves, turns by 90 degrees and doubles the size, yet the position is meant in the
// frame: the layer's transform has to cancel all of that.
TEST_F(ReplaceSourceManager2Test, PositionPlacesTheLayerWhateverItsParentDoes) {
    load(R"([{},{"main_file":")" + g32 + R"(","attr":{"position":[60,40]}}])",
         slotTemplate(R"(,"parent":"N")",
                      R"({"type":1024,"uuid":"N","range":[0,25],"transform":{"p":[30,20],"r":90,"s":[2,2,1]}},)"));
    player->handleConfigReplaceJson(nullptr);
    Image frame = drawAndRead();
    // The 32 x 32 image at (60,40), neither turned nor scaled, has its middle at (60 + 16, 40 +
    // 16) = (76,56). The point (50,50) lies left of it.
    EXPECT_TRUE(frame.at(76, 56).near(kGreen, 3)) << frame.at(76, 56);
    EXPECT_TRUE(frame.at(50, 50).near(kBlack, 3)) << frame.at(50, 50);
    RenderLayer* a = player->layer("A");
    ASSERT_NE(a, nullptr);
    // A single transform is left, so nothing else moves the layer.
    EXPECT_EQ(a->transformManager().transforms().size(), 1u);
}

TEST_F(ReplaceSourceManager2Test, FitCompositionsAndAttributes) {
    load(std::string());
    std::vector<std::string> keys;
    for (const auto& entry : player->allSources()) {
        keys.push_back(entry.first);
    }
    // Made by hand rather than through the player, so its lists of new compositions and sources
    // can be read afterwards.
    ReplaceSourceManager2 applier(player.get(), keys, config.get(), nullptr);
    applier.replace(R"([{},{"main_file":")" + q + R"(","volume":0.5,"loop":1},
                        {"main_file":")" + g32 + R"(","volume":0.5,"attr":{"adapt_type":1}}])");
    // slotA: own size, no composition; the entry's volume and loop hold.
    AVSource* a = player->source(config->prefix() + "slotA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fileType(), kAVFileTypeImage);
    EXPECT_FLOAT_EQ(a->sourceExtraAttribute()->volume, 0.5f);
    EXPECT_EQ(a->sourceExtraAttribute()->loop, 1);
    // slotB: an "attr" replaces the entry's volume; a one-frame composition
    // shows the image, which keeps the attributes.
    ASSERT_EQ(applier.getNewComps().size(), 1u);
    // Counts just the media inside the composition. What now stands under the existing keys slotA
    // and slotB is not listed as new.
    ASSERT_EQ(applier.getNewSources().size(), 1u);
    RenderComp* fit = player->comp(applier.getNewComps()[0]);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->durationFrame(), 1u);
    EXPECT_DOUBLE_EQ(fit->frameRate(), 1.0);
    AVSource* media = player->source(applier.getNewSources()[0]);
    ASSERT_NE(media, nullptr);
    // The "attr" names no volume, so the default 1.0 holds and the entry's 0.5 is dropped.
    EXPECT_FLOAT_EQ(media->sourceExtraAttribute()->volume, 1.0f);
    EXPECT_EQ(media->sourceExtraAttribute()->loop, 0);
    // The slot's key does not lead to the media directly; the media sits one level down, in the
    // fit composition.
    EXPECT_NE(player->source(config->prefix() + "slotB"), media);
}

TEST_F(ReplaceSourceManager2Test, CleanUpAndBrokenDescriptions) {
    load(std::string());
    AVSource* still = player->source(config->prefix() + "still");
    ASSERT_NE(still, nullptr);
    {
        LogCapture log;
        // An empty text and a root that is no array. One log covers both calls, so it shows that
        // at least one of them wrote the line.
        ReplaceSourceManager2::replace(player.get(), {}, "", config.get(), nullptr);
        ReplaceSourceManager2::replace(player.get(), {}, "{}", config.get(), nullptr);
        EXPECT_NE(log.stop().find("replace json parse error!"), std::string::npos);
    }
    // "[]" only cleans up: the unused source stays registered.
    ReplaceSourceManager2::replace(player.get(), {}, "[]", config.get(), nullptr);
    EXPECT_EQ(player->source(config->prefix() + "still"), still);

    // Wrong types keep defaults; files that do not open leave the placeholder.
    AVSource* slotA = player->source(config->prefix() + "slotA");
    // Entry 0 has a number for a file, entries 1 and 2 name files that do not exist, and entry 4
    // names a good file but comes after the last of the three replaceable assets.
    ReplaceSourceManager2::replace(player.get(), {}, R"([{"main_file":5},{"main_file":")" + dir.file("none.png") +
                                                         R"(","attr":[1]},{"main_file":")" + dir.file("q.png") +
                                                         R"(x"},{},{"main_file":")" + q + R"("}])",
                                   config.get(), nullptr);
    EXPECT_EQ(player->source(config->prefix() + "slotA"), slotA);
    // The same four sources as before: the failed entries neither added nor removed one.
    EXPECT_EQ(player->allSources().size(), 4u);
}

// Works on JSON alone, so it needs neither the fixture nor a GL context.
TEST(ReplaceAttributesTest, WrongTypesAndBadNumbersKeepDefaults) {
    rapidjson::Document d;
    // Each member is wrong in its own way: strings and booleans for numbers, five matrix numbers
    // instead of six, 1e300, which no float can hold, and a fraction where the adapt type is a
    // whole number.
    d.Parse(R"({"size":["a",true],"transform":[1,2,3,4,5],"volume":"x","position":[1e300,"y"],"adapt_type":2.5})");
    const auto attr = ReplaceSourceManager2::MediaAttr::fromJson(d);
    EXPECT_FALSE(attr.sizeSet);
    EXPECT_FALSE(attr.positionSet);
    EXPECT_EQ(attr.adaptType, 0);
    EXPECT_TRUE(attr.transform == Affine(true));
    EXPECT_FLOAT_EQ(attr.assetInfo.volume, 1.0f);

    // Parsing again replaces the document's earlier content. A size with a bad number is refused
    // as a whole, while a position with one number is accepted and sets x.
    d.Parse(R"({"size":[0,20000],"transform":[1,0,10,0,1,20],"position_ali":[3],"clip_start":1.5})");
    const auto second = ReplaceSourceManager2::MediaAttr::fromJson(d);
    EXPECT_FALSE(second.sizeSet);
    EXPECT_TRUE(second.positionSet);
    EXPECT_FLOAT_EQ(second.position.x, 3.0f);
    // The matrix is written row by row, so the third and the sixth number are the shift.
    EXPECT_FLOAT_EQ(second.transform.tx, 10.0f);
    EXPECT_FLOAT_EQ(second.transform.ty, 20.0f);
    EXPECT_DOUBLE_EQ(second.assetInfo.clipStart, 1.5);

    // 36.9 is cut to 36, and "adapt" has to be a boolean, so the number 1 leaves it unset.
    d.Parse(R"({"size":36.9,"fill":"#80FF0000","adapt":1,"text":"hi"})");
    const auto text = ReplaceSourceManager2::TextAttr::fromJson(d);
    EXPECT_EQ(text.size, 36);
    EXPECT_FALSE(text.adaptSet);
    EXPECT_TRUE(text.textSet);
    // The first pair of digits is the alpha: 80 in hexadecimal is 128.
    EXPECT_FLOAT_EQ(text.fill.a(), 128.0f / 255.0f);
}

} // namespace
