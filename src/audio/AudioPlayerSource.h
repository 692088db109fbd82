#pragma once

#include <cstddef>
#include <vector>

namespace Orvane {
namespace Audio {

// What the playback unit pulls its sound from: a mix of a fixed rate and
// channel count, started for blocks of a size, pulled block by block and
// stopped. The edit's audio manager implements it; keeping it here lets the
// engine's player stand below the edit model.
class AudioPlayerSource {
public:
    virtual ~AudioPlayerSource() = default;

    virtual int outputSampleRate() = 0;
    virtual int outputChannelCount() = 0;
    // Prepares the mix for blocks of blockSize samples and starts it.
    virtual void start(int blockSize) = 0;
    // Stops the mix; pulls after it give silence.
    virtual void stop() = 0;
    // One array of `samples` floats per channel, each allocated with malloc;
    // the caller frees every one with free(). Called on the device's thread
    // during playback.
    virtual std::vector<float*> getNextBlock(size_t samples) = 0;

protected:
    AudioPlayerSource() = default;
};

} // namespace Audio
} // namespace Orvane
