/*
 * Edits a track's animations from a host thread while the test thread draws that track, to show
 * that both can work on the same list and templates at once. The host thread stops when the draw
 * loop clears a shared flag or after 40 passes, and is joined before the closing draw and count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../tracks/EditPixelFixture.h"
#include "AnimationTemplate.h"
#include "edit/effects/QZAnimationManager.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::animationConfig;
using QZEdit::Test::animationResource;

class QZAnimationManagerConcurrencyTest : public QZEdit::Test::EditPixelFixture {};

// The host adds, re-sources, copies, saves and removes animations while the
// render thread draws 200 frames of the track they show.
TEST_F(QZAnimationManagerConcurrencyTest, HostEditsWhileFramesDraw) {
    QZMediaTrackImpl* track = place(solid("red.png", 32, 32, Rgba8(255, 0, 0, 255)), 3.0);
    ASSERT_NE(track, nullptr);
    const QZJWResource half = animationResource(dir, "half", animationConfig(0.5f));
    const QZJWResource whole = animationResource(dir, "whole", animationConfig(1.0f));
    ASSERT_TRUE(half.isValid());
    std::atomic<bool> drawing{true};
    std::thread host([&] {
        for (int i = 0; drawing && i < 40; ++i) {
            // Even passes append (-1) and odd ones insert at the front (0). Durations go through
            // 0.5, 1.5 and 2.5 s.
            QZJWAnimationEffect* effect = track->addAnimation(i % 2 == 0 ? half : whole, 0.5 + i % 3, i % 2 - 1, nullptr);
            ASSERT_NE(effect, nullptr);
            effect->setStartTime(0.2 * (i % 4));
            auto* impl = dynamic_cast<QZAnimationEffectImpl*>(effect);
            impl->setResource(i % 2 == 0 ? whole : half, nullptr);
            // Follows the previous replacement at once, so a template may be superseded before a
            // frame has taken it in.
            impl->setResource(half, nullptr);
            track->addAnimationByCopy(effect, 1, nullptr);
            std::vector<QZJWAnimationEffect*> effects;
            track->getAnimations(effects);
            // A pass adds two animations at most, and this takes two away above four, so the list
            // stays short. With more than four entries, front and back are different effects.
            if (effects.size() > 4) {
                track->removeAnimation(effects.front()->uuid());
                track->removeAnimation(effects.back()->uuid());
            }
            edit->internal()->toJsonString();
            // Room for frames between edits: each edit loads two templates.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (int frame = 0; frame < 200; ++frame) {
        // Times run from 0 to 2.95 s and start over, staying inside the 3 s track.
        drawAt(0.05 * (frame % 60));
    }
    drawing = false;
    host.join();
    drawAt(0.0);
    EXPECT_GT(track->numAnimations(), 0u);
}
