/*
 * Drives a real player from the test thread while the audio device pulls blocks from a source and
 * hands the mix to a delegate. The source supplies a constant 0.25, so the delegate can recognise
 * a damaged buffer by looking at its first and last sample. The two sides share just atomics,
 * which the test reads after the player has been destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/QZJWAudioPlayer.h"

using namespace Orvane::Audio;

namespace {

// A constant stereo mix that counts its pulls from the device thread.
class CountingSource : public AudioPlayerSource {
public:
    int outputSampleRate() override { return 44100; }
    int outputChannelCount() override { return 2; }
    void start(int) override {}
    void stop() override {}
    std::vector<float*> getNextBlock(size_t samples) override {
        pulls.fetch_add(1);
        std::vector<float*> blocks;
        for (int c = 0; c < 2; ++c) {
            // The source keeps no pointer to the block, so the receiver owns it and must release
            // it with free. The extra byte keeps the allocation size above zero when no samples
            // are asked for.
            auto* data = static_cast<float*>(std::malloc(samples * sizeof(float) + 1));
            for (size_t k = 0; k < samples; ++k) {
                data[k] = 0.25f;
            }
            blocks.push_back(data);
        }
        return blocks;
    }
    std::atomic<int> pulls{0};
};

class CheckingDelegate : public QZAudioPlayerDelegate {
public:
    void playCallback(const float* interleaved, int frames, int channels) override {
        // The frame count is tested before the samples are indexed. Exact equality works because
        // the delegate gets the float mix: 0.25 * 32767 is 8191.75, so a value rounded to 16 bits
        // and back would no longer equal 0.25.
        if (channels != 2 || frames <= 0 || frames > QZJWAudioPlayer::kMaxFrames || interleaved[0] != 0.25f ||
            interleaved[2 * frames - 1] != 0.25f) {
            bad.store(true);
        }
        calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
    std::atomic<bool> bad{false};
};

// The host starts, pauses, stops and swaps delegates while SDL's device thread
// renders: the buffers never change under the renderer and nothing is lost.
TEST(QZJWAudioPlayerConcurrencyTest, ControlCallsRaceTheDeviceThreadSafely) {
    // The source and both delegates outlive the inner block, so the player never outlives what it
    // points to.
    CountingSource source;
    auto first = std::make_shared<CheckingDelegate>();
    auto second = std::make_shared<CheckingDelegate>();
    {
        QZJWAudioPlayer player(&source);
        ASSERT_TRUE(player.valid());
        for (int round = 0; round < 12; ++round) {
            player.setDelegate(round % 2 == 0 ? std::weak_ptr<QZAudioPlayerDelegate>(first)
                                              : std::weak_ptr<QZAudioPlayerDelegate>(second));
            ASSERT_TRUE(player.start());
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Rounds 0, 3, 6 and 9 pause and the others stop, so the next start follows both kinds
            // of halt, and each delegate sees both.
            if (round % 3 == 0) {
                EXPECT_TRUE(player.pause());
            } else {
                EXPECT_TRUE(player.stop());
            }
        }
        // Destroyed while running: the device closes before the buffers go.
        ASSERT_TRUE(player.start());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_GT(source.pulls.load(), 0);
    // The calls are summed because timing decides how many blocks each delegate gets.
    EXPECT_GT(first->calls.load() + second->calls.load(), 0);
    EXPECT_FALSE(first->bad.load());
    EXPECT_FALSE(second->bad.load());
}

} // namespace
