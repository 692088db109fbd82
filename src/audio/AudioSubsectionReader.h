#pragma once

#include "audio/AudioReader.h"

namespace Orvane {
namespace Audio {

// A window of another reader (a track's clip window): position 0 is the
// source's startSample, and the window ends at the source's end at most.
class AudioSubsectionReader : public AudioReader {
public:
    AudioSubsectionReader(AudioReader* sourceReader, int64_t subsectionStartSample, int64_t subsectionLength,
                          bool deleteSourceWhenDeleted);
    ~AudioSubsectionReader() override;

    void setStartSampleAndLength(int64_t subsectionStartSample, int64_t subsectionLength);

    bool valid() const override;
    bool readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     int64_t startSampleInFile, int numSamples) override;

private:
    AudioReader* source;
    int64_t startSample = 0;
    int64_t length = 0;
    bool deleteSourceWhenDeleted;
};

} // namespace Audio
} // namespace Orvane
