/*
 * Sums the lengths of a list of sound files and checks that the list can be played, filling in a
 * missing format from its first file.
 */
#include "audio/AudioSequenceData.h"

#include "audio/AudioFFmpegReader.h"

namespace Orvane {
namespace Audio {

double AudioSequenceData::duration() const {
    double total = 0;
    for (const AudioData& piece : audioList) {
        total += piece.duration;
    }
    return total;
}

bool AudioSequenceData::isValid() {
    if (duration() == 0 || audioList.empty()) {
        return false;
    }
    if (sampleRate >= 1 && numChannels >= 1) {
        return true;
    }
    const AudioFFmpegReader reader(audioList.front().path.c_str());
    if (!reader.valid()) {
        return false;
    }
    // Both values are replaced even if just one was missing, so they come from the same file.
    sampleRate = static_cast<int64_t>(reader.sampleRate);
    numChannels = static_cast<int>(reader.numChannels);
    return true;
}

} // namespace Audio
} // namespace Orvane
