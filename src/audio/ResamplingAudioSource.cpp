#include "audio/ResamplingAudioSource.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/ScopedLock.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;

ResamplingAudioSource::ResamplingAudioSource(AudioSource* in, bool deleteInput, int channels)
    : input(in), deleteInputWhenDeleted(deleteInput), numChannels(channels) {
    createLowPass(ratio);
    filterStates.resize(static_cast<size_t>(numChannels));
}

ResamplingAudioSource::~ResamplingAudioSource() {
    if (deleteInputWhenDeleted) {
        delete input;
    }
}

void ResamplingAudioSource::setResamplingRatio(double samplesInPerOutputSample) {
    if (samplesInPerOutputSample > 0) {
        GenericScopedLock<SpinLock> sl(ratioLock);
        ratio = std::min(samplesInPerOutputSample, kMaxRatio);
    }
}

void ResamplingAudioSource::prepareToPlay(int block, double rate) {
    double r;
    {
        GenericScopedLock<SpinLock> sl(ratioLock);
        r = ratio;
    }
    // The ratio is at most kMaxRatio, so a block of any int length stays
    // within int64 here; the source's block is held to int.
    const int64_t sourceBlock = std::min<int64_t>(static_cast<int64_t>(std::max(0, block) * r), 1 << 24);
    input->prepareToPlay(static_cast<int>(sourceBlock), rate * r);
    buffer.setSize(numChannels, static_cast<int>(sourceBlock) + 32);
    filterStates.assign(static_cast<size_t>(numChannels), FilterState());
    destBuffers.assign(static_cast<size_t>(numChannels), nullptr);
    srcBuffers.assign(static_cast<size_t>(numChannels), nullptr);
    createLowPass(r);
    lastRatio = r;
    flushBuffers();
}

void ResamplingAudioSource::flushBuffers() {
    ScopedLock sl(callbackLock);
    buffer.clear();
    bufferPos = 0;
    sampsInBuffer = 0;
    pendingFilter = 0;
    subSampleOffset = 0;
    std::fill(filterStates.begin(), filterStates.end(), FilterState());
}

void ResamplingAudioSource::releaseResources() {
    input->releaseResources();
    buffer.setSize(numChannels, 0);
    bufferPos = 0;
    sampsInBuffer = 0;
    pendingFilter = 0;
}

void ResamplingAudioSource::growRing(int newSize) {
    const int oldSize = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (oldSize <= 0 || sampsInBuffer <= 0) {
        buffer.setSize(channels, newSize, false, true);
        bufferPos = 0;
        return;
    }
    // Growing in place would leave the samples that wrapped round the old
    // end at the ring's start, where the new length no longer reaches them.
    const int start = bufferPos % oldSize;
    const int first = std::min(sampsInBuffer, oldSize - start);
    AudioBuffer<float> kept(channels, sampsInBuffer);
    for (int ch = 0; ch < channels; ++ch) {
        kept.copyFrom(ch, 0, buffer, ch, start, first);
        if (sampsInBuffer > first) {
            kept.copyFrom(ch, first, buffer, ch, 0, sampsInBuffer - first);
        }
    }
    buffer.setSize(channels, newSize, false, true);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch) {
        buffer.copyFrom(ch, 0, kept, ch, 0, sampsInBuffer);
    }
    bufferPos = 0;
}

void ResamplingAudioSource::filterPending() {
    const int size = buffer.getNumSamples();
    if (pendingFilter <= 0 || size <= 0) {
        pendingFilter = 0;
        return;
    }
    const int from = (bufferPos + sampsInBuffer - pendingFilter) % size;
    const int first = std::min(pendingFilter, size - from);
    filterChannels(buffer, from, first, numChannels);
    if (pendingFilter > first) {
        filterChannels(buffer, 0, pendingFilter - first, numChannels);
    }
    pendingFilter = 0;
}

void ResamplingAudioSource::getNextAudioBlock(const AudioSourceChannelInfo& info) {
    // A long block in pieces: each reads at most kMaxRatio times its length
    // into the ring, so the ring's length stays an int.
    for (int done = 0; done < info.numSamples; done += kLongestBlock) {
        readBlock(AudioSourceChannelInfo(info.buffer, info.startSample + done,
                                         std::min(kLongestBlock, info.numSamples - done)));
    }
}

void ResamplingAudioSource::readBlock(const AudioSourceChannelInfo& info) {
    ScopedLock sl(callbackLock);
    double localRatio;
    {
        GenericScopedLock<SpinLock> rl(ratioLock);
        localRatio = ratio;
    }
    if (localRatio != lastRatio) {
        // Samples read before the change keep the filter they were read under.
        filterPending();
        createLowPass(localRatio);
        lastRatio = localRatio;
    }
    const int n = info.numSamples;
    const int sampsNeeded = static_cast<int>(n * localRatio) + 3;
    if (buffer.getNumSamples() < sampsNeeded + 8) {
        growRing(sampsNeeded + 32);
    }
    const int bufferSize = buffer.getNumSamples();
    bufferPos %= bufferSize;
    int endOfBufferPos = bufferPos + sampsInBuffer;
    const int channelsToProcess = std::min(numChannels, info.buffer->getNumChannels());
    const bool decimating = localRatio > 1.0001;

    while (sampsNeeded > sampsInBuffer) {
        endOfBufferPos %= bufferSize;
        const int numToDo = std::min(sampsNeeded - sampsInBuffer, bufferSize - endOfBufferPos);
        AudioSourceChannelInfo readInfo(&buffer, endOfBufferPos, numToDo);
        input->getNextAudioBlock(readInfo);
        if (decimating) {
            pendingFilter += numToDo;
        }
        sampsInBuffer += numToDo;
        endOfBufferPos += numToDo;
    }

    for (int ch = 0; ch < channelsToProcess; ++ch) {
        destBuffers[static_cast<size_t>(ch)] = info.buffer->getWritePointer(ch, info.startSample);
        srcBuffers[static_cast<size_t>(ch)] = buffer.getReadPointer(ch);
    }
    if (decimating) {
        interpolateFiltering(n, channelsToProcess, localRatio);
    } else {
        interpolate(n, channelsToProcess, localRatio);
    }
    finishBlock(info, localRatio);
}

void ResamplingAudioSource::interpolate(int n, int channelsToProcess, double localRatio) {
    const int bufferSize = buffer.getNumSamples();
    if (localRatio == 1.0 && subSampleOffset == 0.0) {
        // Equal rates: the step below with alpha 0 and one source sample per
        // output sample, over contiguous runs instead of sample by sample.
        int done = 0;
        while (done < n) {
            // The run stops before the last slot, whose neighbour wraps to 0.
            const int run = std::min(n - done, std::max(1, bufferSize - 1 - bufferPos));
            for (int ch = 0; ch < channelsToProcess; ++ch) {
                float* dest = destBuffers[static_cast<size_t>(ch)] + done;
                const float* src = srcBuffers[static_cast<size_t>(ch)];
                if (bufferPos == bufferSize - 1) {
                    dest[0] = src[bufferPos] + 0.0f * (src[0] - src[bufferPos]);
                } else {
                    const float* here = src + bufferPos;
                    int m = 0;
#if defined(__SSE2__)
                    // Four at a time, each lane the scalar step's own
                    // operations (a NaN or infinity still spreads as it would).
                    const __m128 zero = _mm_setzero_ps();
                    for (; m + 4 <= run; m += 4) {
                        const __m128 x = _mm_loadu_ps(here + m);
                        const __m128 next = _mm_loadu_ps(here + m + 1);
                        _mm_storeu_ps(dest + m, _mm_add_ps(x, _mm_mul_ps(zero, _mm_sub_ps(next, x))));
                    }
#endif
                    for (; m < run; ++m) {
                        dest[m] = here[m] + 0.0f * (here[m + 1] - here[m]);
                    }
                }
            }
            done += run;
            bufferPos = (bufferPos + run) % bufferSize;
            sampsInBuffer -= run;
        }
        return;
    }
    int nextPos = bufferPos + 1 == bufferSize ? 0 : bufferPos + 1;
    // A stereo pair keeps its pointers in registers.
    const bool stereo = channelsToProcess == 2;
    float* destL = stereo ? destBuffers[0] : nullptr;
    float* destR = stereo ? destBuffers[1] : nullptr;
    const float* srcL = stereo ? srcBuffers[0] : nullptr;
    const float* srcR = stereo ? srcBuffers[1] : nullptr;
    for (int m = 0; m < n; ++m) {
        const float alpha = static_cast<float>(subSampleOffset);
        if (stereo) {
            destL[m] = srcL[bufferPos] + alpha * (srcL[nextPos] - srcL[bufferPos]);
            destR[m] = srcR[bufferPos] + alpha * (srcR[nextPos] - srcR[bufferPos]);
        } else {
            for (int ch = 0; ch < channelsToProcess; ++ch) {
                const float* src = srcBuffers[static_cast<size_t>(ch)];
                *destBuffers[static_cast<size_t>(ch)]++ =
                    src[bufferPos] + alpha * (src[nextPos] - src[bufferPos]);
            }
        }
        subSampleOffset += localRatio;
        while (subSampleOffset >= 1.0) {
            bufferPos = nextPos;
            --sampsInBuffer;
            nextPos = bufferPos + 1 == bufferSize ? 0 : bufferPos + 1;
            subSampleOffset -= 1.0;
        }
    }
}

void ResamplingAudioSource::interpolateFiltering(int n, int channelsToProcess, double localRatio) {
    const int bufferSize = buffer.getNumSamples();
    // The filter's recursion and the position's are both chains of
    // dependent steps; interleaved in one loop they run side by side.
    // rawPos stays pos + filtered (round the ring): the first sample the
    // filter has not seen.
    int available = sampsInBuffer;
    int pending = pendingFilter;
    int filtered = available - pending;
    int rawPos = (bufferPos + filtered) % bufferSize;
    int pos = bufferPos;
    int nextPos = pos + 1 == bufferSize ? 0 : pos + 1;
    double offset = subSampleOffset;
    // After the filter has seen rawPos.
    auto nextRaw = [&] {
        rawPos = rawPos + 1 == bufferSize ? 0 : rawPos + 1;
        ++filtered;
        --pending;
    };
    // After an output sample.
    auto advance = [&] {
        offset += localRatio;
        while (offset >= 1.0) {
            pos = nextPos;
            nextPos = pos + 1 == bufferSize ? 0 : pos + 1;
            --available;
            --filtered;
            offset -= 1.0;
        }
    };
#if defined(__SSE2__)
    if (channelsToProcess == 2 && numChannels == 2) {
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getWritePointer(1);
        float* destL = destBuffers[0];
        float* destR = destBuffers[1];
        FilterState& l = filterStates[0];
        FilterState& r = filterStates[1];
        // Left and right in the low two lanes of one register, each lane
        // the steps of applyFilter and of interpolate in their order, so
        // the samples are the same.
        auto frame = [&](int i) { return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)); };
        const double* k = coefficients;
        const __m128d k0 = _mm_set1_pd(k[0]), k1 = _mm_set1_pd(k[1]), k2 = _mm_set1_pd(k[2]);
        const __m128d k4 = _mm_set1_pd(k[4]), k5 = _mm_set1_pd(k[5]);
        __m128d x1 = _mm_set_pd(r.x1, l.x1), x2 = _mm_set_pd(r.x2, l.x2);
        __m128d y1 = _mm_set_pd(r.y1, l.y1), y2 = _mm_set_pd(r.y2, l.y2);
        // The two frames before rawPos. The interpolation reads them from
        // here, and the frames filtered in this loop go back into the ring
        // only at its end, and only these two: the position passes every
        // frame before them, so no later read reaches the others.
        __m128 before = frame(rawPos >= 2 ? rawPos - 2 : rawPos - 2 + bufferSize);
        __m128 last = frame(rawPos >= 1 ? rawPos - 1 : bufferSize - 1);
        int m = 0;
        // More than two frames filtered ahead (the first block after a
        // switch from ratio 1): the outputs read the ring until the filter
        // is reached.
        for (; m < n && filtered > 2; ++m) {
            const __m128 a = frame(pos);
            const __m128 b = frame(nextPos);
            const __m128 o =
                _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(static_cast<float>(offset)), _mm_sub_ps(b, a)));
            _mm_store_ss(destL + m, o);
            _mm_store_ss(destR + m, _mm_shuffle_ps(o, o, 1));
            advance();
        }
        // From here each output lies between the last two frames filtered
        // (pos and nextPos). The loop is bound by its count of instructions
        // as much as by the filter's chain, so only rawPos, filtered and the
        // offset move in it; pending, available and pos follow after it.
        const int rawStart = rawPos;
        const int filteredStart = filtered;
        for (; m < n; ++m) {
            while (filtered < 2) {
                const __m128d in = _mm_cvtps_pd(frame(rawPos));
                __m128d out = _mm_mul_pd(k0, in);
                out = _mm_add_pd(out, _mm_mul_pd(k1, x1));
                out = _mm_add_pd(out, _mm_mul_pd(k2, x2));
                out = _mm_sub_pd(out, _mm_mul_pd(k4, y1));
                out = _mm_sub_pd(out, _mm_mul_pd(k5, y2));
                x2 = x1;
                x1 = in;
                y2 = y1;
                y1 = out;
                before = last;
                last = _mm_cvtpd_ps(out);
                rawPos = rawPos + 1 == bufferSize ? 0 : rawPos + 1;
                ++filtered;
            }
            const __m128 o = _mm_add_ps(
                before, _mm_mul_ps(_mm_set1_ps(static_cast<float>(offset)), _mm_sub_ps(last, before)));
            _mm_store_ss(destL + m, o);
            _mm_store_ss(destR + m, _mm_shuffle_ps(o, o, 1));
            offset += localRatio;
            while (offset >= 1.0) {
                --filtered;
                offset -= 1.0;
            }
        }
        // A block filters fewer frames than the ring holds, so equal
        // positions mean none.
        const int steps = rawPos >= rawStart ? rawPos - rawStart : rawPos - rawStart + bufferSize;
        pending -= steps;
        available -= steps - (filtered - filteredStart);
        pos = ((rawPos - filtered) % bufferSize + bufferSize) % bufferSize;
        const int beforePos = rawPos >= 2 ? rawPos - 2 : rawPos - 2 + bufferSize;
        const int lastPos = rawPos >= 1 ? rawPos - 1 : bufferSize - 1;
        _mm_store_ss(left + beforePos, before);
        _mm_store_ss(right + beforePos, _mm_shuffle_ps(before, before, 1));
        _mm_store_ss(left + lastPos, last);
        _mm_store_ss(right + lastPos, _mm_shuffle_ps(last, last, 1));
        double lanes[8];
        _mm_storeu_pd(lanes, x1);
        _mm_storeu_pd(lanes + 2, x2);
        _mm_storeu_pd(lanes + 4, y1);
        _mm_storeu_pd(lanes + 6, y2);
        l = FilterState{lanes[0], lanes[2], lanes[4], lanes[6]};
        r = FilterState{lanes[1], lanes[3], lanes[5], lanes[7]};
    } else
#endif
    {
        for (int m = 0; m < n; ++m) {
            while (filtered < 2) {
                for (int ch = 0; ch < numChannels; ++ch) {
                    applyFilter(buffer.getWritePointer(ch, rawPos), 1, filterStates[static_cast<size_t>(ch)]);
                }
                nextRaw();
            }
            const float alpha = static_cast<float>(offset);
            for (int ch = 0; ch < channelsToProcess; ++ch) {
                const float* src = srcBuffers[static_cast<size_t>(ch)];
                destBuffers[static_cast<size_t>(ch)][m] = src[pos] + alpha * (src[nextPos] - src[pos]);
            }
            advance();
        }
    }
    bufferPos = pos;
    sampsInBuffer = available;
    pendingFilter = pending;
    subSampleOffset = offset;
}

void ResamplingAudioSource::finishBlock(const AudioSourceChannelInfo& info, double localRatio) {
    const int n = info.numSamples;
    const int channelsToProcess = std::min(numChannels, info.buffer->getNumChannels());
    if (localRatio < 0.9999) {
        filterChannels(*info.buffer, info.startSample, n, channelsToProcess);
    } else if (localRatio <= 1.0001 && n > 0) {
        // Keeps the filter history current so that switching to filtering
        // later does not click.
        for (int ch = 0; ch < channelsToProcess; ++ch) {
            const float* out = info.buffer->getReadPointer(ch, info.startSample);
            FilterState& fs = filterStates[static_cast<size_t>(ch)];
            if (n == 1) {
                fs.x2 = fs.x1;
                fs.y2 = fs.y1;
            } else {
                fs.x2 = fs.y2 = out[n - 2];
            }
            fs.x1 = fs.y1 = out[n - 1];
        }
    }
}

void ResamplingAudioSource::createLowPass(double frequencyRatio) {
    const double proportionalRate = frequencyRatio > 1.0 ? 0.5 / frequencyRatio : 0.5 * frequencyRatio;
    const double n = 1.0 / std::tan(M_PI * std::max(0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + std::sqrt(2.0) * n + nSquared);
    const double k[6] = {
        c1, c1 * 2.0, c1, 1.0, c1 * 2.0 * (1.0 - nSquared), c1 * (1.0 - std::sqrt(2.0) * n + nSquared)};
    for (int i = 0; i < 6; ++i) {
        coefficients[i] = k[i] / k[3];
    }
}

void ResamplingAudioSource::filterChannels(AudioBuffer<float>& target, int start, int num, int channels) {
    if (channels == 2) {
        // Both channels in one pass: their recursions are independent, so
        // they overlap in the processor; each is computed as applyFilter does.
        float* left = target.getWritePointer(0, start);
        float* right = target.getWritePointer(1, start);
        FilterState& l = filterStates[0];
        FilterState& r = filterStates[1];
        const double* k = coefficients;
        for (int i = 0; i < num; ++i) {
            const double inL = left[i];
            const double inR = right[i];
            const double outL = k[0] * inL + k[1] * l.x1 + k[2] * l.x2 - k[4] * l.y1 - k[5] * l.y2;
            const double outR = k[0] * inR + k[1] * r.x1 + k[2] * r.x2 - k[4] * r.y1 - k[5] * r.y2;
            l.x2 = l.x1;
            l.x1 = inL;
            l.y2 = l.y1;
            l.y1 = outL;
            r.x2 = r.x1;
            r.x1 = inR;
            r.y2 = r.y1;
            r.y1 = outR;
            left[i] = static_cast<float>(outL);
            right[i] = static_cast<float>(outR);
        }
        return;
    }
    for (int ch = 0; ch < channels; ++ch) {
        applyFilter(target.getWritePointer(ch, start), num, filterStates[static_cast<size_t>(ch)]);
    }
}

void ResamplingAudioSource::applyFilter(float* samples, int num, FilterState& fs) const {
    const double* k = coefficients;
    for (int i = 0; i < num; ++i) {
        const double in = samples[i];
        const double out = k[0] * in + k[1] * fs.x1 + k[2] * fs.x2 - k[4] * fs.y1 - k[5] * fs.y2;
        fs.x2 = fs.x1;
        fs.x1 = in;
        fs.y2 = fs.y1;
        fs.y1 = out;
        samples[i] = static_cast<float>(out);
    }
}

} // namespace Audio
} // namespace Orvane
