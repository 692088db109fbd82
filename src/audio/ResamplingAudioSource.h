#pragma once

#include <vector>

#include "audio/AudioSource.h"
#include "audio/CriticalSection.h"
#include "audio/SpinLock.h"

namespace Orvane {
namespace Audio {

// Converts a source's rate by linear interpolation, with a second-order
// Butterworth low-pass before decimating or after interpolating up.
class ResamplingAudioSource : public AudioSource {
public:
    ResamplingAudioSource(AudioSource* input, bool deleteInputWhenDeleted, int numChannels);
    ~ResamplingAudioSource() override;
    ResamplingAudioSource(const ResamplingAudioSource&) = delete;
    ResamplingAudioSource& operator=(const ResamplingAudioSource&) = delete;

    // Source samples consumed per output sample; values not above 0 (and
    // NaN) are ignored, larger ones than kMaxRatio held to it.
    void setResamplingRatio(double samplesInPerOutputSample);
    // Every block reads ratio times its length from the source into the
    // ring: 256 covers the pitch stage (16 at most) and the rates of real
    // sound files (768 kHz is 17.4 times the mix rate) many times over.
    static constexpr double kMaxRatio = 256.0;
    double getResamplingRatio() const noexcept { return ratio; }
    void flushBuffers();

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override;

    // One biquad state per channel, public for the filter tests.
    struct FilterState {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    void createLowPass(double frequencyRatio);
    void applyFilter(float* samples, int num, FilterState& fs) const;
    const double* filterCoefficients() const noexcept { return coefficients; }

private:
    static constexpr int kLongestBlock = 1 << 16;
    // One block of at most kLongestBlock samples.
    void readBlock(const AudioSourceChannelInfo& info);
    // Makes the ring at least newSize long, its unread samples moved to its
    // start.
    void growRing(int newSize);
    // Low-passes the samples still waiting in the ring, with the current
    // coefficients.
    void filterPending();
    // The block's output when decimating: each input sample is low-passed
    // when the interpolation first reaches it.
    void interpolateFiltering(int n, int channels, double localRatio);
    // The block's output otherwise, by interpolation alone.
    void interpolate(int n, int channels, double localRatio);
    // The output filter (or, near ratio 1, its history) after the block.
    void finishBlock(const AudioSourceChannelInfo& info, double localRatio);
    // applyFilter on the first channels of target from start.
    void filterChannels(AudioBuffer<float>& target, int start, int num, int channels);

    AudioSource* input;
    bool deleteInputWhenDeleted;
    double ratio = 1.0;
    double lastRatio = 1.0;
    AudioBuffer<float> buffer;
    int bufferPos = 0;
    int sampsInBuffer = 0;
    // The last of the buffered samples not low-passed yet: decimating
    // filters the input when the interpolation reaches it, not when read.
    int pendingFilter = 0;
    double subSampleOffset = 0;
    double coefficients[6] = {0, 0, 0, 0, 0, 0};
    SpinLock ratioLock;
    CriticalSection callbackLock;
    int numChannels;
    std::vector<float*> destBuffers;
    std::vector<const float*> srcBuffers;
    std::vector<FilterState> filterStates;
};

} // namespace Audio
} // namespace Orvane
