/*
 * Holds multichannel audio in memory and mixes it channel by channel: copying, adding, scaling and
 * ramping ranges of samples. The constructors and setSize() lay out one block and point mChannels
 * into it, and the other methods reach samples through those pointers. The mIsClear flag runs
 * through nearly all of them: operations on a silent buffer return early or turn an add into a
 * copy, and handing out a write pointer drops the flag. Channel numbers and sample ranges are not
 * checked, so callers must keep them inside the current size.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

#include "audio/FloatVectorOperations.h"
#include "audio/HeapBlock.h"

namespace Orvane {
namespace Audio {

// A multichannel block of samples in one allocation: the channel pointer
// array, then the channels one after the other, then 32 spare bytes.
// isClear records that every sample is 0, so copies, gains and clears can
// skip silent buffers.
template <typename Type>
class AudioBuffer {
public:
    // An empty buffer needs no allocation: the member array serves as a channel list that holds
    // only the closing null.
    AudioBuffer() noexcept { mChannels = mPreallocatedChannelSpace; mChannels[0] = nullptr; }
    AudioBuffer(int numChannelsToAllocate, int numSamplesToAllocate)
        : mNumChannels(numChannelsToAllocate), mSize(numSamplesToAllocate) {
        allocateData();
    }
    AudioBuffer(const AudioBuffer& other) : mNumChannels(other.mNumChannels), mSize(other.mSize) {
        // This leaves mIsClear false, so the clear() below really writes the zeros instead of
        // returning early.
        allocateData();
        if (other.mIsClear) {
            clear();
        } else {
            for (int i = 0; i < mNumChannels; ++i) {
                FloatVectorOperations::copy(mChannels[i], other.mChannels[i], mSize);
            }
        }
    }
    // When the sizes already match, setSize() returns at once and the existing block is written
    // over. Declaring the copy operations also means the class has no implicit move, so moving a
    // buffer copies its samples.
    AudioBuffer& operator=(const AudioBuffer& other) {
        if (this != &other) {
            setSize(other.mNumChannels, other.mSize, false, false, false);
            if (other.mIsClear) {
                clear();
            } else {
                mIsClear = false;
                for (int i = 0; i < mNumChannels; ++i) {
                    FloatVectorOperations::copy(mChannels[i], other.mChannels[i], mSize);
                }
            }
        }
        return *this;
    }
    virtual ~AudioBuffer() = default;

    int getNumChannels() const noexcept { return mNumChannels; }
    int getNumSamples() const noexcept { return mSize; }
    bool hasBeenCleared() const noexcept { return mIsClear; }

    const Type* getReadPointer(int channel) const noexcept { return mChannels[channel]; }
    const Type* getReadPointer(int channel, int sampleIndex) const noexcept { return mChannels[channel] + sampleIndex; }
    // The flag drops as soon as the pointer is handed out, whether or not anything is written.
    // Take a new pointer after clear(): writing through an older one leaves the flag true, and
    // later calls would treat those samples as silence.
    Type* getWritePointer(int channel) noexcept {
        mIsClear = false;
        return mChannels[channel];
    }
    Type* getWritePointer(int channel, int sampleIndex) noexcept {
        mIsClear = false;
        return mChannels[channel] + sampleIndex;
    }
    Type** getArrayOfWritePointers() noexcept {
        mIsClear = false;
        return mChannels;
    }

    void setSize(int newNumChannels, int newNumSamples, bool keepExistingContent = false,
                 bool clearExtraSpace = false, bool avoidReallocating = false);

    void clear() noexcept {
        if (!mIsClear) {
            for (int i = 0; i < mNumChannels; ++i) {
                FloatVectorOperations::clear(mChannels[i], mSize);
            }
            mIsClear = true;
        }
    }
    void clear(int startSample, int numSamples) noexcept {
        if (!mIsClear) {
            // Only a range covering the whole length of all channels proves silence. With 100
            // samples, clear(0, 100) sets the flag, while clear(0, 50) leaves it false because the
            // other half is unknown.
            if (startSample == 0 && numSamples == mSize) {
                mIsClear = true;
            }
            for (int i = 0; i < mNumChannels; ++i) {
                FloatVectorOperations::clear(mChannels[i] + startSample, numSamples);
            }
        }
    }
    // The flag stays false even for a full-length range, as nothing here checks the other
    // channels.
    void clear(int channel, int startSample, int numSamples) noexcept {
        if (!mIsClear) {
            FloatVectorOperations::clear(mChannels[channel] + startSample, numSamples);
        }
    }

    void applyGain(int channel, int startSample, int numSamples, Type gain) noexcept {
        if (gain == Type(1) || mIsClear) {
            return;
        }
        Type* dest = mChannels[channel] + startSample;
        if (gain == Type(0)) {
            FloatVectorOperations::clear(dest, numSamples);
        } else {
            FloatVectorOperations::multiply(dest, gain, numSamples);
        }
    }
    // Sample i is multiplied by startGain + i × (endGain − startGain) / n, so
    // the last one gets one step short of endGain.
    void applyGainRamp(int channel, int startSample, int numSamples, Type startGain, Type endGain) noexcept {
        if (mIsClear) {
            return;
        }
        // Equal gains go to applyGain() for its shortcuts at 0 and 1. Otherwise a ramp from 0 to 1
        // over 4 samples multiplies by 0, 0.25, 0.5 and 0.75, and a next block starting at 1
        // carries on evenly.
        if (startGain == endGain) {
            applyGain(channel, startSample, numSamples, startGain);
            return;
        }
        const Type increment = (endGain - startGain) / static_cast<Type>(numSamples);
        Type* dest = mChannels[channel] + startSample;
        // Computed per sample: a running sum drifts by about 1e-5 over a block.
        for (int i = 0; i < numSamples; ++i) {
            dest[i] *= startGain + static_cast<Type>(i) * increment;
        }
    }

    void copyFrom(int destChannel, int destStartSample, const AudioBuffer& source, int sourceChannel,
                  int sourceStartSample, int numSamples) noexcept {
        if (numSamples <= 0) {
            return;
        }
        if (source.mIsClear) {
            // A silent source means writing zeros, which is needless when this buffer is silent
            // already.
            if (!mIsClear) {
                FloatVectorOperations::clear(mChannels[destChannel] + destStartSample, numSamples);
            }
        } else {
            // Dropping the flag is enough: the samples outside the copied range are real zeros in
            // memory.
            mIsClear = false;
            FloatVectorOperations::copy(mChannels[destChannel] + destStartSample,
                                        source.mChannels[sourceChannel] + sourceStartSample, numSamples);
        }
    }
    void addFrom(int destChannel, int destStartSample, const AudioBuffer& source, int sourceChannel,
                 int sourceStartSample, int numSamples, Type gain = Type(1)) noexcept {
        if (gain == Type(0) || numSamples <= 0 || source.mIsClear) {
            return;
        }
        Type* dest = mChannels[destChannel] + destStartSample;
        const Type* src = source.mChannels[sourceChannel] + sourceStartSample;
        // Adding to silence equals copying, so the old samples need not be read. This relies on a
        // true flag meaning the memory holds zeros.
        if (mIsClear) {
            mIsClear = false;
            if (gain != Type(1)) {
                FloatVectorOperations::copyWithMultiply(dest, src, gain, numSamples);
            } else {
                FloatVectorOperations::copy(dest, src, numSamples);
            }
        } else if (gain != Type(1)) {
            FloatVectorOperations::addWithMultiply(dest, src, gain, numSamples);
        } else {
            FloatVectorOperations::add(dest, src, numSamples);
        }
    }

private:
    static constexpr int kPreallocatedChannels = 32;

    // Channels are packed without the rounding setSize() applies: 5 samples take 5 places here but
    // 8 there. Find a channel through mChannels, not by computing a stride.
    void allocateData() {
        const size_t channelListSize = sizeof(Type*) * static_cast<size_t>(mNumChannels + 1);
        mAllocatedBytes = static_cast<size_t>(mNumChannels) * static_cast<size_t>(mSize) * sizeof(Type) +
                          channelListSize + 32;
        mAllocatedData.malloc(mAllocatedBytes);
        mChannels = reinterpret_cast<Type**>(mAllocatedData.get());
        Type* chan = reinterpret_cast<Type*>(mAllocatedData.get() + channelListSize);
        for (int i = 0; i < mNumChannels; ++i) {
            mChannels[i] = chan;
            chan += mSize;
        }
        mChannels[mNumChannels] = nullptr;
        // The new samples have not been set, so they cannot count as silent.
        mIsClear = false;
    }

    int mNumChannels = 0;
    int mSize = 0;
    size_t mAllocatedBytes = 0;
    // Points either at mPreallocatedChannelSpace or at the start of mAllocatedData, and ends with
    // a null entry after the last channel.
    Type** mChannels = nullptr;
    HeapBlock<char, true> mAllocatedData;
    Type* mPreallocatedChannelSpace[kPreallocatedChannels];
    // True promises that all samples in the current size are 0 in memory; false only means
    // unknown. Being atomic covers the flag itself, not the samples.
    std::atomic<bool> mIsClear{false};
};

template <typename Type>
void AudioBuffer<Type>::setSize(int newNumChannels, int newNumSamples, bool keepExistingContent,
                                bool clearExtraSpace, bool avoidReallocating) {
    // An unchanged size returns before the options are looked at, so the contents stay even
    // without keepExistingContent, and clearExtraSpace zeroes nothing.
    if (newNumSamples == mSize && newNumChannels == mNumChannels) {
        return;
    }
    // Channels start on 16-byte boundaries.
    const size_t allocatedSamplesPerChannel = (static_cast<size_t>(newNumSamples) + 3) & ~size_t(3);
    const size_t channelListSize = ((sizeof(Type*) * static_cast<size_t>(newNumChannels + 1)) + 15) & ~size_t(15);
    // With float samples and 8-byte pointers, 2 channels of 5 samples need 2 × 8 × 4 = 64 bytes, a
    // list of 24 rounded up to 32, and 32 spare: 128 in all.
    const size_t newTotalBytes =
        static_cast<size_t>(newNumChannels) * allocatedSamplesPerChannel * sizeof(Type) + channelListSize + 32;

    if (keepExistingContent) {
        if (avoidReallocating && newNumChannels <= mNumChannels && newNumSamples <= mSize) {
            // Same layout: only the counts shrink.
        } else {
            HeapBlock<char, true> newData;
            // A silent buffer needs zeroed memory because mIsClear stays true across the resize
            // and the copy below is skipped. Otherwise, without clearExtraSpace, samples beyond
            // the old content are not set.
            newData.allocate(newTotalBytes, clearExtraSpace || mIsClear);
            auto** newChannels = reinterpret_cast<Type**>(newData.get());
            Type* newChan = reinterpret_cast<Type*>(newData.get() + channelListSize);
            for (int j = 0; j < newNumChannels; ++j) {
                newChannels[j] = newChan;
                newChan += allocatedSamplesPerChannel;
            }
            if (!mIsClear) {
                const int channelsToCopy = std::min(newNumChannels, mNumChannels);
                const int samplesToCopy = std::min(newNumSamples, mSize);
                for (int i = 0; i < channelsToCopy; ++i) {
                    FloatVectorOperations::copy(newChannels[i], mChannels[i], samplesToCopy);
                }
            }
            // The swap must follow the copy, since mChannels may still point into the old block.
            mAllocatedData.swapWith(newData);
            mAllocatedBytes = newTotalBytes;
            mChannels = newChannels;
        }
    } else {
        // mAllocatedBytes keeps the block's full capacity when it is reused. A block of 128 bytes
        // can thus take 1 channel of 4 floats (64 bytes) and later 2 channels of 5 again.
        if (avoidReallocating && mAllocatedBytes >= newTotalBytes) {
            if (clearExtraSpace || mIsClear) {
                // This also wipes the channel list at the front of the block, so it has to come
                // before the pointers are written.
                std::memset(mAllocatedData.get(), 0, newTotalBytes);
            }
        } else {
            mAllocatedBytes = newTotalBytes;
            mAllocatedData.allocate(newTotalBytes, clearExtraSpace || mIsClear);
        }
        mChannels = reinterpret_cast<Type**>(mAllocatedData.get());
        Type* chan = reinterpret_cast<Type*>(mAllocatedData.get() + channelListSize);
        for (int i = 0; i < newNumChannels; ++i) {
            mChannels[i] = chan;
            chan += allocatedSamplesPerChannel;
        }
    }
    // When only the counts shrink, this overwrites the first dropped channel's pointer. Growing
    // again with the content kept therefore builds a new block.
    mChannels[newNumChannels] = nullptr;
    mSize = newNumSamples;
    mNumChannels = newNumChannels;
}

} // namespace Audio
} // namespace Orvane
