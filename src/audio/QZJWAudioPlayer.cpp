/*
 * Drives an output device from a source of float blocks. The constructor readies the device and
 * registers renderCallback; start then starts the source, makes the buffers and starts the device,
 * in that order. From there the device's thread runs render, which pulls blocks, interleaves them,
 * converts them to 16-bit and shows the delegate a copy. Control calls share mControlMutex, which
 * render does not take, so the buffers may only be replaced or freed while the device is stopped.
 */
#include "audio/QZJWAudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "media/HostLog.h"
#include "platform/Sdl2AudioOutputBackend.h"

namespace Orvane {
namespace Audio {

namespace {
// The mix is prepared for blocks of this size; the device may still ask for
// other sizes.
constexpr int kStartBlockSize = 1024;
} // namespace

void InterleaveFloatChannel2(const float* left, const float* right, float* destination, int count) {
    if (count <= 0) {
        return;
    }
    // Each step writes 8 values, or 4 frames. With count 20, two steps cover frames 0 to 7 and the
    // tail loop writes frames 8 and 9.
    const int vectorSteps = count / 8;
    for (int s = 0; s < vectorSteps; ++s) {
#if defined(__SSE__)
        const __m128 l = _mm_loadu_ps(left + 4 * s);
        const __m128 r = _mm_loadu_ps(right + 4 * s);
        // The low halves give l0 r0 l1 r1 and the high halves l2 r2 l3 r3; the unaligned forms put
        // no alignment demand on the caller's pointers.
        _mm_storeu_ps(destination + 8 * s, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(destination + 8 * s + 4, _mm_unpackhi_ps(l, r));
#else
        for (int f = 4 * s; f < 4 * s + 4; ++f) {
            destination[2 * f] = left[f];
            destination[2 * f + 1] = right[f];
        }
#endif
    }
    const int frames = count / 2;
    for (int f = vectorSteps * 4; f < frames; ++f) {
        destination[2 * f] = left[f];
        destination[2 * f + 1] = right[f];
    }
}

void ConvertFloatToInt16(const float* source, int16_t* destination, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float scaled = source[i] * 32767.0f;
        int16_t value;
        // NaN and out-of-range values are settled before lrintf, since narrowing its result to
        // int16_t would not clamp. For example, 0.5 scales to 16383.5 and rounds to the even
        // 16384, and -1.0 gives -32767.
        if (std::isnan(scaled)) {
            value = 0;
        } else if (scaled >= 32767.0f) {
            value = 32767;
        } else if (scaled <= -32768.0f) {
            value = -32768;
        } else {
            // The default rounding mode: nearest, halves to even.
            value = static_cast<int16_t>(std::lrintf(scaled));
        }
        destination[i] = value;
    }
}

QZJWAudioPlayer::QZJWAudioPlayer(AudioPlayerSource* manager)
    : QZJWAudioPlayer(manager, std::make_unique<Platform::Sdl2AudioOutputBackend>()) {}

QZJWAudioPlayer::QZJWAudioPlayer(AudioPlayerSource* manager, std::unique_ptr<Platform::AudioOutputBackend> backend)
    : mManager(manager), mAudioUnit(std::move(backend)) {
    // Each early return leaves mValid false, which makes start, pause and stop return false
    // without touching the source or the device.
    if (mManager == nullptr || mAudioUnit == nullptr) {
        return;
    }
    int status = mAudioUnit->enableOutput();
    if (status != 0) {
        Core::HostPrintLogf(5, "AudioOutput enable error with status:%d", status);
        return;
    }
    mChannels = mManager->outputChannelCount();
    status = mAudioUnit->setFormat(mManager->outputSampleRate(), mChannels);
    if (status != 0) {
        Core::HostPrintLogf(5, "AudioOutput format error with status:%d", status);
        return;
    }
    // The device gets a raw pointer to this object, so it must be stopped before the object goes;
    // the destructor sees to that.
    mAudioUnit->setRenderCallback(&QZJWAudioPlayer::renderCallback, this);
    status = mAudioUnit->initialize();
    if (status != 0) {
        Core::HostPrintLogf(5, "AudioOutput initialize result %d", status);
        return;
    }
    mValid = true;
    Core::HostPrintLog("AudioOutput initialize success", 3);
}

QZJWAudioPlayer::~QZJWAudioPlayer() {
    if (mAudioUnit != nullptr) {
        // The device goes before the buffers its thread writes into.
        mAudioUnit->stop();
        mAudioUnit->uninitialize();
    }
    std::lock_guard<std::mutex> lock(mControlMutex);
    mRunning = false;
    mInterleavedBuffer.reset();
    mDelegateBuffer.reset();
}

bool QZJWAudioPlayer::start() {
    if (!mValid) {
        return false;
    }
    mManager->start(kStartBlockSize);
    // Comes before the device starts, so that the first request finds its buffers, and before the
    // lock below, because it takes the same non-recursive mutex itself.
    allocBufferList();
    std::lock_guard<std::mutex> lock(mControlMutex);
    mRunning = mAudioUnit->start() == 0;
    return mRunning;
}

bool QZJWAudioPlayer::pause() {
    if (!mValid) {
        return false;
    }
    mManager->stop();
    std::lock_guard<std::mutex> lock(mControlMutex);
    const bool stopped = mAudioUnit->stop() == 0;
    // If the device fails to stop, mRunning keeps its value, so freeBufferList still spares
    // buffers that render may be using.
    if (stopped) {
        mRunning = false;
    }
    return stopped;
}

bool QZJWAudioPlayer::stop() {
    const bool stopped = pause();
    if (stopped) {
        freeBufferList();
    }
    return stopped;
}

void QZJWAudioPlayer::setDelegate(std::weak_ptr<QZAudioPlayerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mDelegateMutex);
    mDelegate = std::move(delegate);
}

std::weak_ptr<QZAudioPlayerDelegate> QZJWAudioPlayer::delegate() const {
    std::lock_guard<std::mutex> lock(mDelegateMutex);
    return mDelegate;
}

void QZJWAudioPlayer::allocBufferList() {
    std::lock_guard<std::mutex> lock(mControlMutex);
    if (mInterleavedBuffer != nullptr || mManager == nullptr) {
        return;
    }
    // For a stereo source this makes 2 × 65536 = 131072 floats per buffer.
    const int channels = std::max(1, mManager->outputChannelCount());
    mBufferValues = static_cast<size_t>(channels) * kMaxFrames;
    mInterleavedBuffer = std::make_unique<float[]>(mBufferValues);
    // The delegate gets its own copy, so that what it does with it cannot
    // touch the next block.
    mDelegateBuffer = std::make_unique<float[]>(mBufferValues);
}

void QZJWAudioPlayer::freeBufferList() {
    std::lock_guard<std::mutex> lock(mControlMutex);
    // render reads the buffers without this mutex, so freeing them under a running device would
    // pull memory from beneath it.
    if (mRunning) {
        return;
    }
    mInterleavedBuffer.reset();
    mDelegateBuffer.reset();
    mBufferValues = 0;
}

bool QZJWAudioPlayer::hasBufferList() const {
    std::lock_guard<std::mutex> lock(mControlMutex);
    return mInterleavedBuffer != nullptr;
}

int QZJWAudioPlayer::renderCallback(void* context, int16_t* interleaved, int frameCount) {
    return static_cast<QZJWAudioPlayer*>(context)->render(interleaved, frameCount);
}

int QZJWAudioPlayer::render(int16_t* interleaved, int frameCount) {
    const int channels = mChannels;
    if (frameCount <= 0 || channels <= 0) {
        return 0;
    }
    // Worked out from the real buffer size, because the source's channel count may differ from the
    // device's by the time the buffers are made: buffers for 1 channel serve a 2-channel device in
    // pieces of 32768 frames.
    const int pieceFrames = std::min<int>(kMaxFrames, static_cast<int>(mBufferValues / static_cast<size_t>(channels)));
    if (mInterleavedBuffer == nullptr || pieceFrames <= 0) {
        // Running without start (no buffers): play silence, pull nothing.
        std::memset(interleaved, 0, static_cast<size_t>(frameCount) * static_cast<size_t>(channels) * sizeof(int16_t));
        return 0;
    }
    std::shared_ptr<QZAudioPlayerDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(mDelegateMutex);
        // The shared pointer keeps the delegate alive for the whole request, and the lock is
        // released before playCallback runs. A delegate replaced meanwhile can therefore still be
        // called until this request ends.
        delegate = mDelegate.lock();
    }
    // With stereo buffers, a request for 100000 frames is served as 65536 and then 34464, with one
    // delegate call per piece.
    for (int done = 0; done < frameCount;) {
        const int frames = std::min(pieceFrames, frameCount - done);
        const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(channels);
        const std::vector<float*> blocks = mManager->getNextBlock(static_cast<size_t>(frames));
        interleave(blocks, frames);
        ConvertFloatToInt16(mInterleavedBuffer.get(), interleaved + static_cast<size_t>(done) * channels, values);
        // The pulled blocks belong to the caller and are released with free, so the source must
        // allocate them with malloc or its kin; a null block is harmless here.
        for (float* block : blocks) {
            std::free(block);
        }
        if (delegate != nullptr) {
            std::memcpy(mDelegateBuffer.get(), mInterleavedBuffer.get(), values * sizeof(float));
            delegate->playCallback(mDelegateBuffer.get(), frames, channels);
        }
        done += frames;
    }
    return 0;
}

void QZJWAudioPlayer::interleave(const std::vector<float*>& blocks, int frames) {
    float* destination = mInterleavedBuffer.get();
    const int channels = mChannels;
    if (channels == 2 && blocks.size() >= 2 && blocks[0] != nullptr && blocks[1] != nullptr) {
        InterleaveFloatChannel2(blocks[0], blocks[1], destination, frames * 2);
        return;
    }
    // Any other layout, and channels the source did not deliver, as silence.
    for (int c = 0; c < channels; ++c) {
        // Blocks beyond the device's channel count are not mixed in: a mono device given two
        // blocks plays the first.
        const float* channel = static_cast<size_t>(c) < blocks.size() ? blocks[static_cast<size_t>(c)] : nullptr;
        for (int f = 0; f < frames; ++f) {
            destination[static_cast<size_t>(f) * channels + c] = channel != nullptr ? channel[f] : 0.0f;
        }
    }
}

} // namespace Audio
} // namespace Orvane
