#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../tracks/EditPixelFixture.h"
#include "TextEffectTemplates.h"
#include "edit/effects/QZTextEffectInternal.h"
#include "edit/tracks/QZTextTrackImpl.h"
#include "gpu/Driver.h"
#include "template/RenderSettings.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 64;

} // namespace

// A text track drawn in a 128 x 64 edit on black, DejaVu Sans by default,
// the track at the centre.
class QZTextEffectInternalDrawTest : public QZEdit::Test::EditPixelFixture {
protected:
    void SetUp() override {
        Orvane::Core::RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        edit.reset(new QZJWEditManager(QZJWOptions(kWidth, kHeight, 30), false, 0, -1));
        edit->setBackgroundColor(QZJWColor{0.0f, 0.0f, 0.0f, 1.0f});
        edit->setDuration(10.0);
    }
    std::vector<Rgba8> frameAt(double seconds) {
        drawAt(seconds);
        std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight));
        edit->beginReadContent();
        Orvane::Core::Driver::GL()->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        edit->endReadContent();
        return pixels;
    }
    static Rgba8 at(const std::vector<Rgba8>& pixels, int x, int y) {
        return pixels[static_cast<size_t>((kHeight - 1 - y) * kWidth + x)];
    }
};

// The 100 x 50 bubble centred at (64, 32) spans x 14..113, y 7..56: blue at
// its corners, the white text lit inside it, black around it.
TEST_F(QZTextEffectInternalDrawTest, TheBubbleFramesTheTrackText) {
    auto* track = dynamic_cast<QZTextTrackImpl*>(edit->createTextTrack(5.0, nullptr));
    ASSERT_NE(track, nullptr);
    track->setContent("HI");
    track->setTrackPosition(kWidth / 2.0f, kHeight / 2.0f);
    edit->addGroupAtIndex(-1)->addTrack(track, 0.0);
    frameAt(0.0);
    ASSERT_TRUE(track->setBubble(QZEdit::Test::bubbleResource(dir, "bubble"), nullptr));
    EXPECT_TRUE(track->textEffect()->hasBubble());
    frameAt(0.1);
    const std::vector<Rgba8> frame = frameAt(0.2);

    const Rgba8 blue(0, 0, 255, 255);
    for (const auto& corner : {std::make_pair(16, 9), std::make_pair(111, 9), std::make_pair(16, 54),
                               std::make_pair(111, 54)}) {
        EXPECT_TRUE(at(frame, corner.first, corner.second).near(blue, 3)) << corner.first << "," << corner.second;
    }
    int text = 0;
    int litOutside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba8 p = at(frame, x, y);
            // One pixel of slack at the box's edge for filtering.
            if (x < 13 || x > 114 || y < 6 || y > 57) {
                litOutside += p.near(Rgba8(0, 0, 0, 255), 3) ? 0 : 1;
            } else if (std::min(p.r, p.g) >= 128) {
                // Text over the blue: red and green lit, which the solid has not.
                ++text;
            }
        }
    }
    EXPECT_EQ(litOutside, 0);
    EXPECT_GT(text, 20);
}
