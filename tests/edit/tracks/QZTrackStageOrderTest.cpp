#include <gtest/gtest.h>

#include <string>

#include "../effects/AnimationTemplate.h"
#include "../effects/VideoEffectTemplate.h"
#include "../resources/TemplateFolder.h"
#include "EditPixelFixture.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;

namespace {

const Rgba8 kBlack(0, 0, 0, 255);
const Rgba8 kGreen(0, 255, 0, 255);
const Rgba8 kRed(255, 0, 0, 255);

// A filter template laying an opaque green band over columns 16 to 31.
std::string bandFilterConfig() {
    return R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[64,64],"comps":[{"name":"main","size":[64,64],)"
           R"("duration":30,"layers":[{"type":1,"uuid":"g","source":"g","range":[0,0,30],"transform":{"p":[16,0]}}]}],)"
           R"("assets":[{"key":"g","type":4,"name":"#FF00FF00","size":[16,64]}]})";
}

} // namespace

class QZTrackStageOrderTest : public QZEdit::Test::EditPixelFixture {};

// A picture green on its left half and red on its right, through every
// stage of one track; each stage moves or removes what the one before made,
// so that another order ends elsewhere:
//   generic chroma key: the green half goes;
//   filter: a green band over columns 16 to 31 (keyed away if it came first);
//   video effect: everything 16 px right (the band to 32..47, red to 48..63);
//   in-animation: the picture at half size about its centre (band 32..39,
//     red 40..47);
//   track animation: the track 8 px right (band 40..47, red 48..55).
TEST_F(QZTrackStageOrderTest, StagesDrawGenericFilterVideoAnimationThenTrackAnimation) {
    QZMediaTrackImpl* track =
        place(image("halves.png", 64, 64, [](int x, int) { return x < 32 ? kGreen : kRed; }), 3.0);
    ASSERT_NE(track, nullptr);
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    // Added last stage first, so that the list order cannot stand in for the
    // stage order.
    ASSERT_NE(track->addTrackAnimation(
                  QZJWResource(QZJWResourceTypeTrackAnimation,
                               Orvane::Test::writeTemplateFolder(
                                   dir, "move", Orvane::Test::trackAnimationConfig(
                                                    64, 64, 30, 1, 0, R"([{"a":[32,32],"p":[40,32],"s":[1,1]}])"))),
                  3.0, -1, &error),
              nullptr);
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    ASSERT_NE(track->addAnimation(QZEdit::Test::animationResource(dir, "half", QZEdit::Test::animationConfig(0.5f)),
                                  3.0, -1, &error),
              nullptr);
    ASSERT_NE(track->addVideoEffect(QZEdit::Test::videoEffectResource(dir, "shift",
                                                                     QZEdit::Test::videoEffectConfig(64, 16)),
                                    3.0, -1, &error),
              nullptr);
    ASSERT_NE(track->addFilter(QZJWResource(QZJWResourceTypeFilter,
                                            Orvane::Test::writeTemplateFolder(dir, "band", bandFilterConfig())),
                               3.0, -1, &error),
              nullptr);
    ASSERT_NE(track->addGenericEffect(QZJWGenericEffectTypeChromaKey, 3.0, -1, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_NONE);

    drawAt(0.5);
    const struct {
        int x;
        Rgba8 expected;
    } probes[] = {{20, kBlack}, {36, kBlack}, {44, kGreen}, {52, kRed}, {60, kBlack}};
    for (const auto& p : probes) {
        EXPECT_TRUE(pixel(p.x, 32).near(p.expected, 3)) << p.x << ": " << pixel(p.x, 32);
    }
    // Above and below the half-size picture: nothing.
    EXPECT_TRUE(pixel(44, 10).near(kBlack, 3)) << pixel(44, 10);
}
