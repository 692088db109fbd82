#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioSequenceData.h"

namespace Orvane {
namespace Audio {

// Plays a list of files as one source. The sequence rate only places the
// pieces; each piece is read at its own file's rate. One read never spans
// two pieces: past its file's end a piece reads as silence, and the next
// piece starts with the next read that starts in it. At most one file is
// open at a time.
class AudioSequenceReader : public AudioReader {
public:
    explicit AudioSequenceReader(AudioSequenceData& data);
    ~AudioSequenceReader() override;

    bool valid() const override { return totalDuration > 0; }
    bool readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     int64_t startSampleInFile, int numSamples) override;

private:
    double totalDuration = 0;
    std::unique_ptr<AudioFFmpegReader> currentReader;
    std::string currentPath;
    // First sequence sample of each piece -> its file.
    std::map<int64_t, std::string> pieceStarts;
};

} // namespace Audio
} // namespace Orvane
