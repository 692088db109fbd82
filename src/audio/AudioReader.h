#pragma once

#include <cstdint>

#include "audio/AudioBuffer.h"
#include "audio/Range.h"

namespace Orvane {
namespace Audio {

// Random access to the samples of a sound: any span of sample positions, as
// float (usesFloatingPointData) or as 32-bit fixed point (full scale 2^31)
// in the same 32-bit slots. Positions before 0 and past the end read as
// silence. Not for use from two threads at once.
class AudioReader {
public:
    virtual ~AudioReader() = default;
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    virtual bool valid() const = 0;

    // The lowest and highest value of each channel over the span; the empty
    // range for every channel when numSamples < 1.
    virtual void readMaxLevels(int64_t startSample, int64_t numSamples, Range<float>* results,
                               int numChannelsToRead);

    // Fills numSamples samples of each non-null channel from
    // startOffsetInDestBuffer with the samples at startSampleInFile; samples
    // past the end are zeros. False when reading failed.
    virtual bool readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                             int64_t startSampleInFile, int numSamples) = 0;

    // Extra destination channels beyond the reader's get a copy of its last
    // channel (fillLeftoverChannelsWithCopies) or zeros. False only when
    // readSamples failed.
    bool read(int* const* destChannels, int numDestChannels, int64_t startSampleInSource, int numSamplesToRead,
              bool fillLeftoverChannelsWithCopies);
    // The same without copies, converted to float for a fixed-point reader.
    bool read(float* const* destChannels, int numDestChannels, int64_t startSampleInSource, int numSamplesToRead);
    // Into a buffer region, routing the reader's left and right channels; a
    // mono reader fills both channels of a stereo buffer.
    void read(AudioBuffer<float>* buffer, int startSampleInDestBuffer, int numSamples, int64_t readerStartSample,
              bool useReaderLeftChan, bool useReaderRightChan);

    double sampleRate = 0;
    unsigned int bitsPerSample = 0;
    int64_t lengthInSamples = 0;
    unsigned int numChannels = 0;
    bool usesFloatingPointData = false;

protected:
    AudioReader() = default;
};

} // namespace Audio
} // namespace Orvane
