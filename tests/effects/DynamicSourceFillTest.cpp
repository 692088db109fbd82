// How a user file fills a dynamic template's source composition, drawn end
// to end through the player on llvmpipe: a wide and a tall two-colour image
// in a 64 x 64 slot, probed where cover, contain and the blurred back differ.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "composition/DynamicTemplateSupport.h"
#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "effects/GaussianBlurEffect.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/TestVideo.h"

using namespace Orvane::Core;
using Orvane::Test::DynamicFolder;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::kDynBlack;
using Orvane::Test::kDynBlue;
using Orvane::Test::kDynRed;

namespace {

// Cover fills the slot and crops the image; Contain shows the whole image and leaves bars.
enum class Fit { Cover, Contain };

struct Probe {
    int x, y;
};
// w is probed across its halves and above / below the contained strip, t
// across its halves and left / right of the contained strip.
const Probe kWideProbes[] = {{16, 32}, {48, 32}, {16, 8}, {48, 56}};
// Order matters in both tables: expected() returns its colours in the same order, the two halves
// first and then the two points where the bars would be.
const Probe kTallProbes[] = {{32, 16}, {32, 48}, {8, 16}, {56, 48}};

// Only the last two entries tell the fits apart. Under Cover the image reaches those points and
// repeats its red and blue; under Contain they show the black background.
std::vector<Rgba8> expected(Fit fit) {
    if (fit == Fit::Cover) {
        return {kDynRed, kDynBlue, kDynRed, kDynBlue};
    }
    return {kDynRed, kDynBlue, kDynBlack, kDynBlack};
}

class DynamicSourceFillTest : public Orvane::Test::GLTestFixture {
protected:
    // The frame number is turned into a time at 25 fps, the rate of the templates written out in
    // this file. Width and height must match the composition, so the 96 x 54 test passes its own.
    Image frameAt(RenderContext& player, long long frame, int width = 64, int height = 64) {
        player.setCurrentCompTime(TimeUnit(frame, 25.0));
        player.draw(GLTexture());
        // The pixels are read between beginReadContent and endReadContent, after the draw.
        player.beginReadContent();
        std::vector<Rgba8> rows = Orvane::Test::readFrameBuffer(0, 0, width, height);
        player.endReadContent();
        return Image(width, height, rows);
    }

    // Taking the array by reference to exactly four probes lets the compiler reject a table of
    // another length, which would not match the four colours.
    void expectFit(const Image& frame, const Probe (&probes)[4], Fit fit, const std::string& what) {
        const std::vector<Rgba8> colours = expected(fit);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(frame.at(probes[i].x, probes[i].y).near(colours[i], 3))
                << what << " probe (" << probes[i].x << "," << probes[i].y << ") "
                << frame.at(probes[i].x, probes[i].y);
        }
    }
};

} // namespace

TEST_F(DynamicSourceFillTest, ExpandDecidesCoverOrContain) {
    // Value 3 contains the wide image but covers with the tall one, which amounts to fitting the
    // width in both cases; 5 is the reverse and fits the height. The last row shows that -1
    // contains as well.
    const struct {
        int expand;
        Fit wide, tall;
    } cases[] = {
        {0, Fit::Cover, Fit::Cover},     {2, Fit::Contain, Fit::Contain}, {3, Fit::Contain, Fit::Cover},
        {5, Fit::Cover, Fit::Contain},   {8, Fit::Contain, Fit::Contain}, // centred, authored half scale kept
        {-1, Fit::Contain, Fit::Contain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("expand " + std::to_string(c.expand));
        DynamicFolder folder(Orvane::Test::fillTemplate(c.expand));
        // The files fill the segments in the order given: frame 5 falls in the wide image's half
        // of the 20 frames and frame 15 in the tall one's.
        Config* config = folder.load({folder.wide(), folder.tall()});
        RenderContext player(config, context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        EXPECT_EQ(player.durationFrame(), 20u);
        expectFit(frameAt(player, 5), kWideProbes, c.wide, "w");
        expectFit(frameAt(player, 15), kTallProbes, c.tall, "t");
        // Out of order: back to the first file.
        expectFit(frameAt(player, 2), kWideProbes, c.wide, "w again");
    }
}

TEST_F(DynamicSourceFillTest, BlurredKindsLayACoveringBlurredCopyBehind) {
    for (int expand : {1, 4, 6}) {
        SCOPED_TRACE("expand " + std::to_string(expand));
        DynamicFolder folder(Orvane::Test::fillTemplate(expand));
        Config* config = folder.load({folder.wide()});
        RenderContext player(config, context(), false, 0u, -1);
        ASSERT_NE(player.dynamicConstructResult(0), nullptr);
        DynamicSourceComp* source = player.placedSegments().at(0)->getSources().at(0);
        // The list runs from back to front: the blurred copy comes first and the sharp content
        // lies over it.
        const std::vector<RenderLayer*> layers = source->layers();
        ASSERT_EQ(layers.size(), 2u);
        auto* blurred = static_cast<RenderAVLayer*>(layers[0]);
        auto* content = static_cast<RenderAVLayer*>(layers[1]);
        // Both layers must hold the very same source object, not two sources opened on one file.
        EXPECT_EQ(blurred->layerSource(), content->layerSource());
        auto* blur = dynamic_cast<GaussianBlurEffect*>(blurred->getEffectByName("JW_Gaussian_Blur"));
        ASSERT_NE(blur, nullptr);
        // The expected sigma comes from the effect's own conversion of amount 20, so this checks
        // the amount and not the formula.
        EXPECT_FLOAT_EQ(blur->sigma(), GaussianBlurEffect::sigmaForAmount(20.0f));
        EXPECT_EQ(content->getEffectByName("JW_Gaussian_Blur"), nullptr);
        // The back covers: rx 0.5, ry 1 for the wide image.
        EXPECT_FLOAT_EQ(blurred->getScale(0).x, 1.0f);
        // Value 6 also lets the sharp content cover the slot. The other two contain it: at scale
        // 0.5 the wide image is a strip 32 px high, rows 16 to 47.
        const float front = expand == 6 ? 1.0f : 0.5f;
        EXPECT_FLOAT_EQ(content->getScale(0).x, front);

        const Image frame = frameAt(player, 5);
        // Above the contained strip the blurred red shows instead of black.
        const Rgba8 top = frame.at(8, 4);
        // Row 4 lies above that strip, so with 1 and 4 this red can only come from the blurred
        // back, softened but well above black. With 6 the content itself reaches this point.
        EXPECT_GT(top.r, 60) << top;
        // Both points lie within the content for all three values and 16 px from the colour edge,
        // so they must keep the file's plain colours; a blurred layer on top would fail further
        // up, where the content layer may have no blur.
        EXPECT_TRUE(frame.at(16, 32).near(kDynRed, 3)) << frame.at(16, 32);
        EXPECT_TRUE(frame.at(48, 32).near(kDynBlue, 3)) << frame.at(48, 32);
    }
}

TEST_F(DynamicSourceFillTest, FrameContentLayerTakesTheFile) {
    // The effect on "area" names "inner" in its data, and that is what marks "inner" as the layer
    // to receive the file.
    const std::string frameSource = R"({"name":"src","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"area","source":"clear","range":[0,0,10],
         "effects":[{"name":"JW_Super_Frame","data":[3,"","inner",0,0,0,0,1,0,0,0,0,1]}]},
        {"type":1,"uuid":"inner","source":"ph","range":[0,0,10]}]})";
    // The same two layers without the effect: nothing points to "inner", so the file has no place
    // to go.
    const std::string noContent = R"({"name":"src","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"area","source":"clear","range":[0,0,10]},
        {"type":1,"uuid":"inner","source":"ph","range":[0,0,10]}]})";
    for (const auto& variant : {std::make_pair(frameSource, true), std::make_pair(noContent, false)}) {
        const std::string& source = variant.first;
        const bool framed = variant.second;
        SCOPED_TRACE(framed ? "with frame effect" : "without");
        // The source variant is spliced into one shared template with expand 7, so the frame
        // effect is the only difference between the two rounds.
        DynamicFolder folder(std::string(R"({"type":2,"fps":25,"size":[64,64],"expand":7,"sources":[)") + source +
                             R"(],"segments":[{"name":"seg","size":[64,64],"duration":10,"fps":25,"layers":[
              {"type":1,"uuid":"slot","source":"s1","range":[0,0,10]}]}],
              "assets":[{"key":"s1","type":3,"name":"src"},
                        {"key":"ph","type":4,"name":"#FF00FF00","size":[64,64]},
                        {"key":"clear","type":4,"name":"#00000000","size":[64,64]}]})");
        const std::string wide = folder.wide();
        Config* config = folder.load({wide});
        // The capture has to be open before the player is constructed, because the file is put in
        // place, or refused, during construction.
        Orvane::Test::LogCapture log;
        RenderContext player(config, context(), false, 0u, -1);
        const std::string logged = log.stop();
        ASSERT_EQ(player.placedSegments().size(), 1u);
        DynamicSourceComp* slot = player.placedSegments()[0]->getSources().at(0);
        // A failed lookup stays null through the cast and is caught by the assertion below.
        auto* inner = static_cast<RenderAVLayer*>(slot->layer("inner"));
        ASSERT_NE(inner, nullptr);
        if (framed) {
            ASSERT_NE(inner->layerSource(), nullptr);
            // The file sits in the layer the effect names. Its scale must stay 1, where containing
            // this wide image would have made it 0.5.
            EXPECT_EQ(inner->layerSource()->mainFile(), wide);
            // No fitting for the frame's content.
            EXPECT_FLOAT_EQ(inner->getScale(0).x, 1.0f);
            EXPECT_EQ(logged.find("Illegal source comp!"), std::string::npos);
        } else {
            // A refused file leaves the placeholder "ph" in the layer, and the log names the file
            // that was turned away.
            EXPECT_NE(inner->layerSource()->sourceType(), kAVSourceTypeFile);
            EXPECT_NE(logged.find("Illegal source comp! Replace File:" + wide), std::string::npos);
            // Asked again, the slot gives no layer.
            EXPECT_EQ(slot->setNewSourceFile(config->replaceableFiles()[0], TimeUnit()), nullptr);
        }
    }
}

// A phone clip (turned a quarter by its display matrix) in a wide slot: the
// blurred back covers the slot with its middle rows only, and blurring just
// those gives every frame exactly as blurring the whole copy does.
TEST_F(DynamicSourceFillTest, BlurredBackOfATurnedClipKeepsEveryPixel) {
    DynamicFolder folder(R"({"type":2,"fps":25,"size":[96,54],"bg":"#FF000000","expand":1,
      "sources":[{"name":"src","size":[96,54],"duration":10,"fps":25,"layers":[
          {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"ph","range":[0,0,10]}]}],
      "segments":[{"name":"seg","size":[96,54],"duration":10,"fps":25,"layers":[
          {"type":1,"uuid":"slot","source":"s1","range":[0,0,10]}]}],
      "assets":[{"key":"s1","type":3,"name":"src"},
                {"key":"ph","type":4,"name":"#FF00FF00","size":[96,54]}]})");
    // Stored as 64 x 48 and turned a quarter, the clip is 48 x 64 upright. Covering 96 x 54 takes
    // the larger of 96/48 = 2 and 54/64, about 0.84, so the back becomes 96 x 128.
    Orvane::Test::TestVideoParams params;
    params.width = 64;
    params.height = 48;
    params.frames = 10;
    params.rotation = -90;
    // Texture is needed for the comparison: a flat picture blurs to the same colour whichever part
    // is blurred, and would hide a difference.
    params.textured = true;
    const std::string clip = folder.dir.file("clip.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(clip, params));

    // Index 0 holds the frames with the whole copy blurred, index 1 those with only the shown rows
    // blurred.
    std::vector<Image> frames[2];
    for (bool only : {false, true}) {
        // The switch is static and so applies to every source composition. It is set before the
        // config is loaded and the player built, and both are made anew in each round so that
        // nothing carries over.
        DynamicSourceComp::setBlurShownPartOnly(only);
        Config* config = folder.load({clip});
        RenderContext player(config, context(), false, 0u, -1);
        ASSERT_EQ(player.placedSegments().size(), 1u);
        DynamicSourceComp* source = player.placedSegments()[0]->getSources().at(0);
        // Upright 48 x 64: the back covers at 2 and shows 54 of its 128 rows.
        ASSERT_EQ(source->layers().size(), 2u);
        EXPECT_FLOAT_EQ(source->layers()[0]->getScale(0).x, 2.0f);
        // The first, a middle and the last of the clip's ten frames.
        for (long long frame : {0LL, 4LL, 9LL}) {
            frames[only ? 1 : 0].push_back(frameAt(player, frame, 96, 54));
        }
    }
    // A static setting outlives this test, so it is left at true for whatever runs next.
    DynamicSourceComp::setBlurShownPartOnly(true);
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); ++i) {
        // Pixels are compared exactly, with no tolerance, and counted rather than asserted one by
        // one, so a failure reports how many of the 5184 differ.
        int differing = 0;
        for (int y = 0; y < 54; ++y) {
            for (int x = 0; x < 96; ++x) {
                differing += frames[0][i].at(x, y) == frames[1][i].at(x, y) ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0) << "frame " << i;
    }
    // The back shows above and below the contained clip.
    EXPECT_NE(frames[1][0].at(4, 27), Rgba8(0, 0, 0, 255));
}
