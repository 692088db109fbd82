// SDL's disk audio driver in tests: while a DiskAudioOutput lives, devices
// opened play into a raw file of 16-bit interleaved frames instead of a
// sound card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvane {
namespace Test {

class DiskAudioOutput {
public:
    // Devices opened from now on write into `rawPath`; the dummy driver comes
    // back when this object goes.
    explicit DiskAudioOutput(const std::string& rawPath);
    ~DiskAudioOutput();
    DiskAudioOutput(const DiskAudioOutput&) = delete;
    DiskAudioOutput& operator=(const DiskAudioOutput&) = delete;

    // Waits (20 s at most) until `frames` stereo frames follow the silence
    // SDL writes while the device is paused; answers the samples after that
    // silence (fewer when the wait ran out) and the count of silent samples.
    std::vector<int16_t> waitForFrames(size_t frames, size_t* leadingSamples = nullptr) const;

private:
    std::string mPath;
};

} // namespace Test
} // namespace Orvane
