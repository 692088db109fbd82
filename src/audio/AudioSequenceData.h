#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane {
namespace Audio {

// Sound made of consecutive audio files, played as one source by the
// AudioSequenceReader.
struct AudioSequenceData {
    struct AudioData {
        double duration = 0; // seconds
        std::string path;
    };

    // The sum of the pieces' durations.
    double duration() const;
    // False for a zero duration or an empty list. Without a rate or channel
    // count it opens the first piece and, when that file reads, completes
    // the record from it.
    bool isValid();

    int64_t sampleRate = 0;
    int numChannels = 0;
    std::vector<AudioData> audioList;
};

} // namespace Audio
} // namespace Orvane
