#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/AudioPlayerSource.h"
#include "platform/AudioOutputBackend.h"

namespace Orvane {
namespace Audio {

// Receives a copy of every block the player sends to the device.
class QZAudioPlayerDelegate {
public:
    virtual ~QZAudioPlayerDelegate() = default;
    // Runs on the device's thread and must be quick; the samples (frames ×
    // channels interleaved floats) are valid only during the call.
    virtual void playCallback(const float* interleaved, int frames, int channels) = 0;
};

// Writes left[k] to destination[2k] and right[k] to destination[2k + 1] for
// k < count / 2 (count is the number of values written, frames × 2). Four
// frames go at a time while eight values remain, the rest one by one; the
// export path relies on exactly this layout.
void InterleaveFloatChannel2(const float* left, const float* right, float* destination, int count);

// Float samples to signed 16-bit: x × 32767 rounded to nearest (halves to
// even) and clamped to [-32768, 32767]; NaN gives 0. The mix's 16-bit stages
// divide by 32767, so their samples come back exactly.
void ConvertFloatToInt16(const float* source, int16_t* destination, size_t count);

// Plays the mix of an AudioPlayerSource through an output device: whenever
// the device asks for n frames, the player pulls n samples per channel,
// interleaves them, converts them to 16-bit straight into the device's
// buffer and hands a copy to the delegate. The player never looks for the end
// of the mix; the source decides what the end sounds like.
class QZJWAudioPlayer {
public:
    // Frames per channel of the interleaved buffer; longer requests are
    // pulled in pieces of this size.
    static constexpr int kMaxFrames = 65536;

    // Sets up the default (SDL2) output device for the source's rate and
    // channel count. The player exists also when set-up failed; it is then
    // not valid.
    explicit QZJWAudioPlayer(AudioPlayerSource* manager);
    QZJWAudioPlayer(AudioPlayerSource* manager, std::unique_ptr<Platform::AudioOutputBackend> backend);
    ~QZJWAudioPlayer();
    QZJWAudioPlayer(const QZJWAudioPlayer&) = delete;
    QZJWAudioPlayer& operator=(const QZJWAudioPlayer&) = delete;

    // Starts the source for blocks of 1024, makes the buffers when absent and
    // starts the device; true when the device started.
    bool start();
    // Stops the source and the device; the buffers stay for the next start.
    bool pause();
    // Stops the source and the device and frees the buffers.
    bool stop();
    bool valid() const { return mValid; }

    void setDelegate(std::weak_ptr<QZAudioPlayerDelegate> delegate);
    std::weak_ptr<QZAudioPlayerDelegate> delegate() const;

    // Makes the buffers (sized from the source's channel count now) unless
    // they exist.
    void allocBufferList();
    // Frees the buffers unless the device is running.
    void freeBufferList();
    bool hasBufferList() const;

private:
    static int renderCallback(void* context, int16_t* interleaved, int frameCount);
    int render(int16_t* interleaved, int frameCount);
    // Interleaves one pulled block of n frames into the interleaved buffer.
    void interleave(const std::vector<float*>& blocks, int frames);

    bool mValid = false;
    AudioPlayerSource* mManager = nullptr;
    std::unique_ptr<Platform::AudioOutputBackend> mAudioUnit;
    int mChannels = 0; // the device's, fixed at set-up

    // Serialises the control operations; the device thread never takes it.
    mutable std::mutex mControlMutex;
    bool mRunning = false;
    // The buffers change only while the device is stopped, which orders
    // them with the device thread.
    std::unique_ptr<float[]> mInterleavedBuffer;
    std::unique_ptr<float[]> mDelegateBuffer;
    size_t mBufferValues = 0;

    mutable std::mutex mDelegateMutex;
    std::weak_ptr<QZAudioPlayerDelegate> mDelegate;
};

} // namespace Audio
} // namespace Orvane
