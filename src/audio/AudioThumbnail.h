#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/AudioBuffer.h"
#include "audio/AudioThumbnailBase.h"
#include "audio/ChangeListener.h"
#include "audio/CriticalSection.h"
#include "audio/LevelDataSource.h"
#include "audio/MinMaxValue.h"
#include "audio/ThumbData.h"

namespace Orvane {
namespace Audio {

class AudioThumbnailCache;

// A compact level map of a sound for drawing waveforms: per run of N samples
// and per channel, the lowest and highest value in 8 bits. It is built on
// the cache's thread and can be asked while it grows; a finished map is kept
// in the cache as "jatm" bytes and loaded from there for the same file.
class AudioThumbnail : public AudioThumbnailBase {
public:
    // N below 1 counts as 1.
    AudioThumbnail(int samplesPerThumbSample, AudioThumbnailCache& cache);
    ~AudioThumbnail();
    AudioThumbnail(const AudioThumbnail&) = delete;
    AudioThumbnail& operator=(const AudioThumbnail&) = delete;

    void clear() override;
    // Owns the reader from here on; a null reader only clears.
    void setReader(AudioReader* reader, int64_t hash) override;
    // True when the sample rate and total are known.
    bool setDataSource(LevelDataSource* newSource);
    void reset(int numChannels, double sampleRate, int64_t totalSamples);
    void setLevels(const MinMaxValue* const* values, int thumbIndex, int numChans, int numValues);
    void addBlock(int64_t startSample, const AudioBuffer<float>& block, int startOffsetInBuffer, int numSamples);

    // False, with nothing changed, for data that is not a whole "jatm" map.
    bool loadFrom(InputStream& input) override;
    void saveTo(OutputStream& output) const override;

    int getNumChannels() const noexcept override;
    double getTotalLength() const noexcept override;
    bool isFullyLoaded() const noexcept override;
    int64_t getNumSamplesFinished() const noexcept override { return mNumSamplesFinished.load(); }
    // 0 to 1; 1 once fully loaded.
    double getProportionComplete() const noexcept;
    float getApproximatePeak() const override;
    // Levels in −1..1 (÷ 128); (1/128, 0) where nothing was computed, (0, 0)
    // for a channel that does not exist.
    void getApproximateMinMax(double startTime, double endTime, int channelIndex, float& minValue,
                              float& maxValue) const override;
    int64_t getHashCode() const override;

    // Null switches notification off.
    void setChangeListener(ChangeListener* listener);
    int getSamplesPerThumbSample() const noexcept { return mSamplesPerThumbSample.load(); }
    double getSampleRate() const noexcept;
    // The channel lists themselves: read them under getLock(), since the
    // builder grows them.
    const std::vector<std::unique_ptr<ThumbData>>& getThumbData() const noexcept { return mChannels; }
    const CriticalSection& getLock() const noexcept { return mLock; }
    AudioThumbnailCache& getCache() const noexcept { return mCache; }

private:
    void clearChannelData();
    void createChannels(int length);
    void sendChangeMessage();

    AudioThumbnailCache& mCache;
    std::unique_ptr<LevelDataSource> mSource;
    std::vector<std::unique_ptr<ThumbData>> mChannels;
    // Atomic because loading a map replaces it while the builder may read it.
    std::atomic<int> mSamplesPerThumbSample;
    std::atomic<int64_t> mTotalSamples{0};
    // Atomic because the progress queries read it without the lock.
    std::atomic<int64_t> mNumSamplesFinished{0};
    int mNumChannels = 0;
    double mSampleRate = 0;
    CriticalSection mLock;
    ChangeListener* mChangeListener = nullptr;
};

} // namespace Audio
} // namespace Orvane
