#pragma once

#include <cstdint>

namespace Orvane {
namespace Audio {

class AudioReader;
class InputStream;
class OutputStream;

// What a thumbnail cache needs of a waveform thumbnail. No virtual
// destructor: thumbnails are always deleted as AudioThumbnail.
class AudioThumbnailBase {
public:
    virtual void clear() = 0;
    virtual void setReader(AudioReader* reader, int64_t hash) = 0;
    virtual bool loadFrom(InputStream& input) = 0;
    virtual void saveTo(OutputStream& output) const = 0;
    virtual int getNumChannels() const noexcept = 0;
    virtual double getTotalLength() const noexcept = 0;
    virtual bool isFullyLoaded() const noexcept = 0;
    virtual int64_t getNumSamplesFinished() const noexcept = 0;
    virtual float getApproximatePeak() const = 0;
    virtual void getApproximateMinMax(double startTime, double endTime, int channelIndex, float& minValue,
                                      float& maxValue) const = 0;
    virtual int64_t getHashCode() const = 0;

protected:
    AudioThumbnailBase() = default;
    ~AudioThumbnailBase() = default;
};

} // namespace Audio
} // namespace Orvane
