/*
 * Drives one text effect state from two threads over a real edit and GL context. The main thread
 * acts as the render thread: it prepares the state, draws the edit and then publishes how many
 * frames are done. The host thread waits for that count to move before each change, so its changes
 * can overlap the frames that follow. Once the host is joined, a last step on one thread checks
 * the settled result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TextEffectTemplates.h"
#include "edit/effects/QZTextAnimationEffectImpl.h"
#include "edit/effects/QZTextEffectInternal.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;

// The host sets and removes bubbles and adds, re-times and removes text
// animations on its own thread while the render thread prepares a text
// effect state every frame and draws the edit (which runs the deferred
// deletions): bubbles are built on the host's thread and taken over, and
// groups swapped and deleted, by the render thread.
TEST(QZTextEffectInternalConcurrencyTest, HostChangesBubblesAndAnimationsWhileFramesAreDrawn) {
    // Declared first so that it is destroyed last, after the state and the edit.
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir;
    const QZJWResource bubble = QZEdit::Test::bubbleResource(dir, "bubble");
    const int frames = 30;
    const QZJWResource fade = QZEdit::Test::textAnimationResource(
        dir, "fade", QZEdit::Test::textAnimationConfig(frames, QZEdit::Test::frameCounterAnimator(frames)));
    const std::string still = dir.file("still.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(still, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                             [](int, int) { return Rgba8(255, 255, 255, 255); }));
    QZJWEditManager edit(QZJWOptions(64, 64, 30), false, 0, -1);
    edit.setDurationInFrame(200);
    auto* track = dynamic_cast<QZMediaTrackImpl*>(
        edit.createMediaTrack(QZJWResource(QZJWResourceTypeMedia, still), 10.0, nullptr));
    ASSERT_NE(track, nullptr);
    edit.addGroupAtIndex(-1)->addTrack(track, 0.0);
    QZTextEffectInternal state(track);

    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::atomic<int> drawn{0};
    std::thread host([&]() {
        std::vector<std::string> added;
        for (int i = 0; !done.load(); ++i) {
            const int seen = drawn.load();
            // Allows one change per newly drawn frame: having read 7, the host waits for 8.
            // Testing done here as well lets it leave when no more frames come.
            while (!done.load() && drawn.load() < seen + 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            switch (i % 5) {
            case 0:
                state.setBubble(bubble);
                break;
            case 1:
                if (QZTextAnimationEffectImpl* effect = state.addAnimation(fade, 1.0 + (i % 3), i % 2 == 0 ? 0 : -1)) {
                    // The id is kept, not the pointer, so the re-timing step looks the effect up
                    // again and skips a null result.
                    added.push_back(effect->uuid());
                }
                break;
            case 2:
                if (QZTextAnimationEffectImpl* effect = state.getAnimation(added.empty() ? "" : added.back())) {
                    effect->setStartTime(0.1 * (i % 7));
                    effect->setEffectExtendType(i % 2 == 0 ? QZJWEffectTimeExtendTypeLoop
                                                           : QZJWEffectTimeExtendTypeStretch);
                    effect->setResource(fade, nullptr);
                }
                break;
            case 3:
                // Of steps 3, 8, 13 and 18 only 3 and 18 remove the bubble, so in the other rounds
                // the next setBubble follows one set before.
                if (i % 3 == 0) {
                    state.removeBubble();
                }
                state.updateTimeLine();
                break;
            default:
                // One animation is added per round of five, so if each add succeeds the first
                // removal comes at i = 14, and two ids remain for the re-timing step.
                if (added.size() > 2) {
                    state.removeAnimation(added.front());
                    added.erase(added.begin());
                }
                break;
            }
            changes.fetch_add(1);
        }
    });
#if defined(__SANITIZE_THREAD__)
    constexpr int kFrames = 60;
#else
    constexpr int kFrames = 200;
#endif
    int changed = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Time runs through frames 0 to 89 and then jumps back, so the 200-frame run also goes
        // backwards, at 90 and 180.
        edit.setCurrentFrame(frame % 90);
        const Orvane::Core::TimeUnit time(static_cast<long long>(frame % 90), 30.0);
        if (state.prepareForFrame(time) != 0) {
            ++changed;
        }
        edit.draw();
        drawn.store(frame + 1);
    }
    // Must come before the join, or the host would wait forever for another frame.
    done.store(true);
    host.join();
    EXPECT_GT(changes.load(), 0);
    EXPECT_GT(changed, 0);

    // Settled: one more change is taken over at the next frame.
    state.removeBubble();
    state.prepareForFrame(Orvane::Core::TimeUnit(0LL, 30.0));
    EXPECT_EQ(state.getCurrentBubbleData(), nullptr);
    // Only the seven characters of the prefix are compared; the rest of the id is left open.
    EXPECT_EQ(state.getCurrentSourceId().compare(0, 7, "p_text_"), 0);
}
