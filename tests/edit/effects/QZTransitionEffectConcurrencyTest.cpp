/*
 * Runs host-side edits of a transition against drawing, with the test's own thread as the render
 * thread. The pixels drawn meanwhile are not checked; the run has to get through, and a last edit
 * and draw on one thread then show that the effect still works. The atomic flag lets the host stop
 * early once the frames are done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../tracks/EditPixelFixture.h"
#include "TransitionTemplate.h"
#include "edit/effects/QZTransitionEffectImpl.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::transitionConfig;
using QZEdit::Test::transitionResource;

class QZTransitionEffectConcurrencyTest : public QZEdit::Test::EditPixelFixture {};

// The host sets, re-times, saves and removes the transition while the render
// thread draws 200 frames across it.
TEST_F(QZTransitionEffectConcurrencyTest, HostEditsWhileFramesDraw) {
    QZMediaTrackImpl* red = place(solid("red.png", 64, 64, Rgba8(255, 0, 0, 255)), 2.0);
    ASSERT_NE(red, nullptr);
    const QZJWResource fade = transitionResource(dir, "fade", transitionConfig(64, 64));
    const QZJWResource big = transitionResource(dir, "big", transitionConfig(128, 96, 30));
    ASSERT_TRUE(red->setTransition(fade, 1.0, nullptr));
    QZMediaTrackImpl* blue = place(solid("blue.png", 64, 64, Rgba8(0, 0, 255, 255)), 2.0);
    ASSERT_NE(blue, nullptr);
    edit->groupAtIndex(0)->arrangeTracks(true);
    std::atomic<bool> drawing{true};
    std::thread host([&] {
        for (int i = 0; drawing && i < 40; ++i) {
            // Lengths go through 0.5, 0.75 and 1.0 s, and the next call replaces the template that
            // this one has just set.
            EXPECT_TRUE(red->setTransition(i % 2 == 0 ? big : fade, 0.5 + 0.25 * (i % 3), nullptr));
            red->transitionEffect()->setResource(fade, nullptr);
            if (i % 5 == 4) {
                red->removeTransition();
            }
            edit->internal()->toJsonString();
            // Room for frames between edits: each edit loads a template.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (int frame = 0; frame < 200; ++frame) {
        // Two passes over 1.00 to 1.99 s, the overlap of the two clips.
        drawAt(1.0 + 0.01 * (frame % 100));
    }
    drawing = false;
    // The host uses this function's locals by reference, so it must end before the checks.
    host.join();
    ASSERT_TRUE(red->setTransition(fade, 1.0, nullptr));
    drawAt(1.5);
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(128, 0, 128, 255), 3)) << pixel(32, 32);
}
