/*
 * Points SDL at a raw output file through environment variables, then polls that file until enough
 * sound has arrived. The variables belong to the whole process, so two living objects would
 * overwrite each other's path. Nothing signals progress: waitForFrames rereads the file from the
 * start on each pass and judges by its length alone.
 */
#include "support/media/DiskAudio.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Orvane {
namespace Test {

namespace {

// 16-bit little-endian samples of the whole file.
std::vector<int16_t> readSamples(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return samples;
    }
    unsigned char bytes[2];
    // A lone trailing byte is dropped, so a file read while it is still growing gives no half
    // sample.
    while (std::fread(bytes, 1, 2, file) == 2) {
        samples.push_back(static_cast<int16_t>(bytes[0] | (bytes[1] << 8)));
    }
    std::fclose(file);
    return samples;
}

} // namespace

DiskAudioOutput::DiskAudioOutput(const std::string& rawPath) : mPath(rawPath) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", rawPath.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
}

DiskAudioOutput::~DiskAudioOutput() {
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

std::vector<int16_t> DiskAudioOutput::waitForFrames(size_t frames, size_t* leadingSamples) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<int16_t> samples;
    size_t leading = 0;
    while (true) {
        samples = readSamples(mPath);
        leading = 0;
        // Silence is skipped in pairs to keep left and right aligned: 0, 0, 0, 5, 7, 7 gives a
        // count of 2, because the second pair already holds sound.
        while (leading + 1 < samples.size() && samples[leading] == 0 && samples[leading + 1] == 0) {
            leading += 2;
        }
        if (samples.size() >= leading + 2 * frames || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (leadingSamples != nullptr) {
        *leadingSamples = leading;
    }
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(leading));
    return samples;
}

} // namespace Test
} // namespace Orvane
