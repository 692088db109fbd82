/*
 * Presents a stretch of another reader as a reader of its own. The constructor copies the source's
 * format and cuts the stretch to what the source holds; readSamples shifts positions by the start
 * and fills the part beyond the end with silence.
 */
#include "audio/AudioSubsectionReader.h"

#include <algorithm>

#include "audio/FloatVectorOperations.h"

namespace Orvane {
namespace Audio {

AudioSubsectionReader::AudioSubsectionReader(AudioReader* sourceReader, int64_t subsectionStartSample,
                                             int64_t subsectionLength, bool deleteSource)
    : source(sourceReader), deleteSourceWhenDeleted(deleteSource) {
    if (source != nullptr) {
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        numChannels = source->numChannels;
        usesFloatingPointData = source->usesFloatingPointData;
    }
    setStartSampleAndLength(subsectionStartSample, subsectionLength);
}

AudioSubsectionReader::~AudioSubsectionReader() {
    if (deleteSourceWhenDeleted) {
        delete source;
    }
}

void AudioSubsectionReader::setStartSampleAndLength(int64_t subsectionStartSample, int64_t subsectionLength) {
    startSample = subsectionStartSample;
    const int64_t sourceLength = source != nullptr ? source->lengthInSamples : 0;
    // A start of 800 in a source of 1000 samples leaves 200, so a requested length of 500 becomes
    // 200; with a start past the source's end it becomes 0.
    length = std::min(subsectionLength, std::max<int64_t>(0, sourceLength - startSample));
    lengthInSamples = length;
}

bool AudioSubsectionReader::valid() const {
    return source != nullptr && source->valid();
}

bool AudioSubsectionReader::readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        int64_t startSampleInFile, int numSamples) {
    // With a length of 200, a read of 100 at 150 clears all 100 samples and then reads 50 from the
    // source, so the tail stays silent.
    if (startSampleInFile + numSamples > length) {
        for (int i = 0; i < numDestChannels; ++i) {
            if (destChannels[i] != nullptr && numSamples > 0) {
                zeromem(destChannels[i] + startOffsetInDestBuffer, sizeof(int) * static_cast<size_t>(numSamples));
            }
        }
        numSamples = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(numSamples, length - startSampleInFile)));
    }
    if (source == nullptr) {
        return false;
    }
    // A read wholly past the end succeeds, since its silence is already written.
    if (numSamples <= 0) {
        return true;
    }
    return source->readSamples(destChannels, numDestChannels, startOffsetInDestBuffer,
                               startSampleInFile + startSample, numSamples);
}

} // namespace Audio
} // namespace Orvane
