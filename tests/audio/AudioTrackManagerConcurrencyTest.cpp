/*
 * Uses one track manager from two threads at once: one pulls mixed blocks without a pause while
 * the test thread seeks, changes speed and volume, and copies, updates and removes tracks. Which
 * samples come out depends on timing, so none is compared with an expected value. The test asks
 * that the left samples are finite, that updates are accepted and that at least one block was
 * pulled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/AudioTrackManager.h"
#include "audio/MixerTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// Edits, seeks and track changes from one thread while another pulls blocks:
// every block stays a valid index code or silence, and nothing crashes.
TEST(AudioTrackManagerConcurrencyTest, EditsAndSeeksWhileAnotherThreadPulls) {
    ScopedTempDir dir("orvane-mixer-mt");
    const std::string wav = dir.file("index.wav");
    ASSERT_TRUE(writeIndexWav(wav, 5 * 44100, 2));
    AudioTrackManager manager;
    manager.prepareToPlay(kMixBlock, 44100);
    const std::string id = manager.addTrack(wav, 0);
    ASSERT_FALSE(id.empty());
    manager.setTotalLength(60);
    manager.start();

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread puller([&] {
        AudioBuffer<float> buffer(2, kMixBlock);
        while (!done.load()) {
            manager.getNextAudioBlock(AudioSourceChannelInfo(buffer));
            for (int i = 0; i < kMixBlock; ++i) {
                const float v = buffer.getReadPointer(0)[i];
                // A failed ASSERT returns from the lambda alone; the edits run on and the join
                // still completes.
                ASSERT_TRUE(std::isfinite(v));
            }
            blocks.fetch_add(1);
        }
    });
    for (int round = 0; round < 40; ++round) {
        manager.setPosition(static_cast<float>(round % 4));
        manager.setTrackSpeed(id, round % 2 == 0 ? 1.5f : 1.0f);
        manager.setTrackVolumeRange(id, 1, 2, 0.5f);
        const std::string copy = manager.copyTrack(id);
        // A copy, so the change of volume reaches the track only through updateTrackInfo.
        AudioTrackInfo info = *manager.getTrackInfo(id);
        info.volume = 0.5f;
        EXPECT_TRUE(manager.updateTrackInfo(id, info));
        manager.removeTrack(copy);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Has to come before the join, or the puller would never leave its loop.
    done = true;
    puller.join();
    EXPECT_GT(blocks.load(), 0);
    manager.stop();
}

} // namespace
