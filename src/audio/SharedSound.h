#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioReader.h"

namespace Orvane {
namespace Audio {

// A sound file's sound as its reader gives it (mono, or stereo with more
// channels mixed down) decoded whole, once for every track that plays it:
// each track reading the file through a reader of its own held about 0.5 MB
// of decoder state and buffers, so that a project of 3,000 tracks of one
// 3 s file took 2.5 GB. The samples never change once
// decoded, so readers on any thread share them without a lock.
class SharedSound {
public:
    // A file is decoded whole only when its two channels take at most this
    // (47.5 s of 44.1 kHz stereo as float) ...
    static constexpr size_t kMaxFileBytes = size_t{16} << 20;
    // ... and all the sounds shared at a time, with it, at most this; past
    // either a track reads the file itself.
    static constexpr size_t kBudgetBytes = size_t{64} << 20;

    // A reader of `path`'s shared sound, decoding the file when no track
    // shares it yet; null when the file cannot be opened or decoded, or
    // does not fit the bounds above.
    static std::unique_ptr<AudioReader> reader(const std::string& path);
    // Whether `path`'s sound is shared now (some reader of it is alive).
    static bool isShared(const std::string& path);
    // The bytes all shared sounds hold now.
    static size_t heldBytes();

    double sampleRate = 0;
    int64_t length = 0;
    // One plane a channel (one or two).
    std::vector<std::vector<float>> planes;
};

// Reads a shared sound; positions outside it read as silence.
class SharedSoundReader : public AudioReader {
public:
    explicit SharedSoundReader(std::shared_ptr<const SharedSound> sound);

    bool valid() const override { return true; }
    bool readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer, int64_t startSampleInFile,
                     int numSamples) override;

private:
    std::shared_ptr<const SharedSound> sound;
};

} // namespace Audio
} // namespace Orvane
