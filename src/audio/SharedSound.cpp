#include "audio/SharedSound.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "audio/AudioFFmpegReader.h"
#include "foundation/Log.h"
#include "media/ProbedInputs.h"

namespace Orvane {
namespace Audio {

namespace {

constexpr int kDecodeBlock = 65536;

struct SharedEntry {
    Core::ProbedInputs::Identity identity;
    size_t bytes = 0;
    std::weak_ptr<const SharedSound> sound;
};

// The sounds shared now, by path. An entry outlives its sound only until
// the next look drops it.
struct SharedRegistry {
    std::mutex mutex;
    std::map<std::string, SharedEntry> entries;
    // One decode at a time: tracks of one file added from two threads
    // decode it once, and the budget is checked against what is held.
    std::mutex decodeMutex;

    // The live bytes, dropping entries whose sound is gone. Under mutex.
    size_t liveBytes() {
        size_t bytes = 0;
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.sound.expired()) {
                it = entries.erase(it);
            } else {
                bytes += it->second.bytes;
                ++it;
            }
        }
        return bytes;
    }
};

// Never destroyed: tracks released by static destructors at exit may still
// let go of their sound.
SharedRegistry& registry() {
    static SharedRegistry* instance = new SharedRegistry();
    return *instance;
}

// The live sound of `path` when the file is still `identity`, else null.
std::shared_ptr<const SharedSound> liveSound(SharedRegistry& shared, const std::string& path,
                                             const Core::ProbedInputs::Identity& identity) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto it = shared.entries.find(path);
    if (it == shared.entries.end() || !(it->second.identity == identity)) {
        return nullptr;
    }
    return it->second.sound.lock();
}

// The file's sound as its reader gives it, or null when it does not open,
// holds more than `most` bytes of it, or memory runs out.
std::shared_ptr<SharedSound> decodeWhole(const std::string& path, size_t most) {
    std::unique_ptr<AudioFFmpegReader> file = AudioFFmpegReader::openShared(path);
    if (!file->valid() || file->sampleRate <= 0 || file->lengthInSamples <= 0) {
        AudioFFmpegReader::park(std::move(file));
        return nullptr;
    }
    const int channels = static_cast<int>(std::min(2u, file->numChannels));
    const double bytes = static_cast<double>(file->lengthInSamples) * channels * sizeof(float);
    if (bytes > static_cast<double>(most)) {
        AudioFFmpegReader::park(std::move(file));
        return nullptr;
    }
    auto sound = std::make_shared<SharedSound>();
    sound->sampleRate = file->sampleRate;
    sound->length = file->lengthInSamples;
    try {
        sound->planes.resize(static_cast<size_t>(channels));
        for (std::vector<float>& plane : sound->planes) {
            plane.resize(static_cast<size_t>(sound->length));
        }
    } catch (const std::bad_alloc&) {
        Core::JWLogWarn("Audio file '%s': no memory to decode it once for its tracks", path.c_str());
        return nullptr;
    }
    for (int64_t pos = 0; pos < sound->length; pos += kDecodeBlock) {
        const int n = static_cast<int>(std::min<int64_t>(kDecodeBlock, sound->length - pos));
        int* dest[2] = {nullptr, nullptr};
        for (int ch = 0; ch < channels; ++ch) {
            dest[ch] = reinterpret_cast<int*>(sound->planes[static_cast<size_t>(ch)].data() + pos);
        }
        // Past a damaged or early end the file reads as silence, as it
        // does for a track reading it itself (the reader says so once).
        if (!file->readSamples(dest, channels, 0, pos, n)) {
            break;
        }
    }
    return sound;
}

} // namespace

std::unique_ptr<AudioReader> SharedSound::reader(const std::string& path) {
    const Core::ProbedInputs::Identity identity = Core::ProbedInputs::identify(path);
    if (!identity.valid()) {
        return nullptr;
    }
    SharedRegistry& shared = registry();
    std::lock_guard<std::mutex> decoding(shared.decodeMutex);
    if (std::shared_ptr<const SharedSound> sound = liveSound(shared, path, identity)) {
        return std::make_unique<SharedSoundReader>(std::move(sound));
    }
    size_t held = 0;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        held = shared.liveBytes();
    }
    if (held >= kBudgetBytes) {
        return nullptr;
    }
    std::shared_ptr<SharedSound> sound = decodeWhole(path, std::min(kMaxFileBytes, kBudgetBytes - held));
    // A file written while it was decoded is not shared as what it holds now.
    if (sound == nullptr || !(Core::ProbedInputs::identify(path) == identity)) {
        return nullptr;
    }
    size_t bytes = 0;
    for (const std::vector<float>& plane : sound->planes) {
        bytes += plane.size() * sizeof(float);
    }
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.entries[path] = SharedEntry{identity, bytes, sound};
    }
    return std::make_unique<SharedSoundReader>(std::move(sound));
}

bool SharedSound::isShared(const std::string& path) {
    SharedRegistry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto it = shared.entries.find(path);
    return it != shared.entries.end() && !it->second.sound.expired();
}

size_t SharedSound::heldBytes() {
    SharedRegistry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.liveBytes();
}

SharedSoundReader::SharedSoundReader(std::shared_ptr<const SharedSound> shared) : sound(std::move(shared)) {
    usesFloatingPointData = true;
    bitsPerSample = 32;
    sampleRate = sound->sampleRate;
    lengthInSamples = sound->length;
    numChannels = static_cast<unsigned int>(sound->planes.size());
}

bool SharedSoundReader::readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    int64_t startSampleInFile, int numSamples) {
    if (numSamples <= 0) {
        return true;
    }
    // The part of the span inside the sound; the rest is silence.
    const int64_t first = std::min(std::max<int64_t>(startSampleInFile, 0), startSampleInFile + numSamples);
    const int64_t last = std::max(first, std::min(startSampleInFile + numSamples, sound->length));
    const int lead = static_cast<int>(std::min<int64_t>(first - startSampleInFile, numSamples));
    const int count = static_cast<int>(last - first);
    for (int ch = 0; ch < numDestChannels; ++ch) {
        if (destChannels[ch] == nullptr) {
            continue;
        }
        float* dest = reinterpret_cast<float*>(destChannels[ch] + startOffsetInDestBuffer);
        std::fill(dest, dest + lead, 0.0f);
        if (static_cast<size_t>(ch) < sound->planes.size() && count > 0) {
            std::memcpy(dest + lead, sound->planes[static_cast<size_t>(ch)].data() + first,
                        sizeof(float) * static_cast<size_t>(count));
        } else {
            std::fill(dest + lead, dest + lead + count, 0.0f);
        }
        std::fill(dest + lead + count, dest + numSamples, 0.0f);
    }
    return true;
}

} // namespace Audio
} // namespace Orvane
