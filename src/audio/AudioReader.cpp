/*
 * Turns a reader's raw readSamples into the forms callers use: spans that may start before 0 or
 * ask for more channels than exist, float output, stereo routing into an AudioBuffer, and level
 * ranges. The other paths all go through the int version of read, which handles positions and
 * surplus channels. Fixed-point and float samples share the same 32-bit slots, so a pointer cast
 * is enough to pass buffers along, and conversion to float happens in place afterwards, once per
 * slot.
 */
#include "audio/AudioReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "audio/FloatVectorOperations.h"

namespace Orvane {
namespace Audio {

namespace {

// This is 1 / 2^31, so the lowest int becomes exactly -1.0.
constexpr float kFixedToFloat = 1.0f / 2147483648.0f;

void convertToFloat(int* const* channels, int numChannels, int numSamples) {
    for (int i = 0; i < numChannels; ++i) {
        if (int* channel = channels[i]) {
            // Source and destination are the same memory: each int is replaced by the float of its
            // own slot. Running this twice on a channel would take float bits for integers.
            FloatVectorOperations::convertFixedToFloat(reinterpret_cast<float*>(channel), channel, kFixedToFloat,
                                                       numSamples);
        }
    }
}

} // namespace

bool AudioReader::read(int* const* destChannels, int numDestChannels, int64_t startSampleInSource,
                       int numSamplesToRead, bool fillLeftoverChannelsWithCopies) {
    if (numSamplesToRead <= 0 || numDestChannels <= 0) {
        return true;
    }
    int startOffsetInDestBuffer = 0;
    if (startSampleInSource < 0) {
        // The minimum is taken in 64 bits before narrowing, so a start far below 0 cannot overflow
        // the int. With a start of -100 and 256 samples asked for, 100 zeros are written, then 156
        // samples are read from position 0 to offset 100.
        const int silence = static_cast<int>(std::min<int64_t>(-startSampleInSource, numSamplesToRead));
        for (int i = 0; i < numDestChannels; ++i) {
            if (destChannels[i] != nullptr) {
                zeromem(destChannels[i], sizeof(int) * static_cast<size_t>(silence));
            }
        }
        startOffsetInDestBuffer += silence;
        numSamplesToRead -= silence;
        startSampleInSource = 0;
    }
    if (numSamplesToRead > 0) {
        const int channelsToRead = static_cast<int>(std::min<int64_t>(numChannels, numDestChannels));
        if (!readSamples(const_cast<int**>(destChannels), channelsToRead, startOffsetInDestBuffer,
                         startSampleInSource, numSamplesToRead)) {
            // A failed read leaves silence in every channel it was asked
            // for, including those the reader does not have.
            for (int i = std::max(channelsToRead, 0); i < numDestChannels; ++i) {
                if (destChannels[i] != nullptr) {
                    zeromem(destChannels[i] + startOffsetInDestBuffer,
                            sizeof(int) * static_cast<size_t>(numSamplesToRead));
                }
            }
            return false;
        }
    }
    // This equals the count originally asked for, leading silence included, so surplus channels
    // are filled from their first slot.
    const int totalSamples = startOffsetInDestBuffer + numSamplesToRead;
    if (static_cast<int64_t>(numChannels) < numDestChannels) {
        if (fillLeftoverChannelsWithCopies) {
            int* lastFullChannel = destChannels[0];
            // Looks from the reader's last channel down to channel 1 for one the caller supplied,
            // and falls back on channel 0. If that is null as well, the surplus channels are left
            // as they were.
            for (int i = static_cast<int>(numChannels); --i > 0;) {
                if (destChannels[i] != nullptr) {
                    lastFullChannel = destChannels[i];
                    break;
                }
            }
            if (lastFullChannel != nullptr) {
                for (int i = static_cast<int>(numChannels); i < numDestChannels; ++i) {
                    if (destChannels[i] != nullptr) {
                        std::memcpy(destChannels[i], lastFullChannel, sizeof(int) * static_cast<size_t>(totalSamples));
                    }
                }
            }
        } else {
            for (int i = static_cast<int>(numChannels); i < numDestChannels; ++i) {
                if (destChannels[i] != nullptr) {
                    zeromem(destChannels[i], sizeof(int) * static_cast<size_t>(totalSamples));
                }
            }
        }
    }
    return true;
}

bool AudioReader::read(float* const* destChannels, int numDestChannels, int64_t startSampleInSource,
                       int numSamplesToRead) {
    auto* const* channels = reinterpret_cast<int* const*>(destChannels);
    const bool ok = read(channels, numDestChannels, startSampleInSource, numSamplesToRead, false);
    // A failed read is not converted. The zeros it leaves need no conversion, since a zero int has
    // the same bits as 0.0f.
    if (ok && !usesFloatingPointData) {
        convertToFloat(channels, numDestChannels, numSamplesToRead);
    }
    return ok;
}

void AudioReader::read(AudioBuffer<float>* buffer, int startSample, int numSamples, int64_t readerStartSample,
                       bool useReaderLeftChan, bool useReaderRightChan) {
    if (buffer == nullptr || numSamples < 1) {
        return;
    }
    const int numTargetChannels = buffer->getNumChannels();
    // With more than two target channels the left and right flags are ignored: reader channels go
    // to buffer channels in order, and the surplus is zeroed.
    if (numTargetChannels > 2) {
        std::vector<float*> channels(static_cast<size_t>(numTargetChannels));
        for (int i = 0; i < numTargetChannels; ++i) {
            channels[static_cast<size_t>(i)] = buffer->getWritePointer(i, startSample);
        }
        read(channels.data(), numTargetChannels, readerStartSample, numSamples);
        return;
    }
    if (numTargetChannels < 1) {
        return;
    }
    auto** dests = reinterpret_cast<int**>(buffer->getArrayOfWritePointers());
    int* chans[3] = {nullptr, nullptr, nullptr};
    // Equal flags, both set or both clear, mean both channels. A mono buffer then receives the
    // reader's left channel alone.
    if (useReaderLeftChan == useReaderRightChan) {
        chans[0] = dests[0] + startSample;
        if (numChannels > 1 && numTargetChannels > 1) {
            chans[1] = dests[1] + startSample;
        }
    } else if (useReaderLeftChan || numChannels == 1) {
        chans[0] = dests[0] + startSample;
    } else {
        // Slot 1 stands for the reader's right channel, so its samples land in the buffer's first
        // channel while the left is skipped as null.
        chans[1] = dests[0] + startSample;
    }
    read(chans, 2, readerStartSample, numSamples, true);
    // A null slot means one reader channel was read, into the buffer's first channel, which is now
    // duplicated. This comes before the conversion, so both channels still hold raw samples and
    // are each converted once.
    if (numTargetChannels > 1 && (chans[0] == nullptr || chans[1] == nullptr)) {
        std::memcpy(dests[1] + startSample, dests[0] + startSample, sizeof(float) * static_cast<size_t>(numSamples));
    }
    if (!usesFloatingPointData) {
        // Built from the buffer's channels rather than from chans, which has no entry for a
        // channel filled by the copy above.
        int* converted[2] = {dests[0] + startSample, numTargetChannels > 1 ? dests[1] + startSample : nullptr};
        convertToFloat(converted, 2, numSamples);
    }
}

void AudioReader::readMaxLevels(int64_t startSampleInFile, int64_t numSamples, Range<float>* results,
                                int numChannelsToRead) {
    if (numChannelsToRead <= 0 || results == nullptr) {
        return;
    }
    // Empty ranges also stand when the first block cannot be read.
    for (int i = 0; i < numChannelsToRead; ++i) {
        results[i] = Range<float>();
    }
    if (numSamples < 1) {
        return;
    }
    // Long spans are scanned in blocks: 10000 samples take passes of 4096, 4096 and 1808.
    const int bufferSize = static_cast<int>(std::min<int64_t>(numSamples, 4096));
    AudioBuffer<float> tempSampleBuffer(numChannelsToRead, bufferSize);
    float* const* floatBuffer = tempSampleBuffer.getArrayOfWritePointers();
    auto* const* intBuffer = reinterpret_cast<int* const*>(floatBuffer);
    bool isFirstBlock = true;
    while (numSamples > 0) {
        const int numToDo = static_cast<int>(std::min<int64_t>(numSamples, bufferSize));
        // A failure ends the scan, and the results keep the levels of the blocks read so far.
        if (!read(intBuffer, numChannelsToRead, startSampleInFile, numToDo, false)) {
            break;
        }
        for (int i = 0; i < numChannelsToRead; ++i) {
            Range<float> r;
            if (usesFloatingPointData) {
                r = FloatVectorOperations::findMinAndMax(floatBuffer[i], numToDo);
            } else {
                const Range<int> intRange = Range<int>::findMinAndMax(intBuffer[i], numToDo);
                // INT_MAX rounds to 2^31 as a float, so this scale matches kFixedToFloat and the
                // lowest int gives -1.0.
                r = Range<float>(static_cast<float>(intRange.getStart()) / static_cast<float>(INT_MAX),
                                 static_cast<float>(intRange.getEnd()) / static_cast<float>(INT_MAX));
            }
            // The first block replaces the initial range instead of joining it, so that range
            // cannot widen the result.
            results[i] = isFirstBlock ? r : results[i].getUnionWith(r);
        }
        isFirstBlock = false;
        numSamples -= numToDo;
        startSampleInFile += numToDo;
    }
}

} // namespace Audio
} // namespace Orvane
