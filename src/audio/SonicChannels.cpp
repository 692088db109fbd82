#include "audio/SonicChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvane {
namespace Audio {

int sonicWriteChannelsToStream(sonicStream stream, const float* left, const float* right, int numSamples,
                               std::vector<short>& scratch) {
    if (sonicGetNumChannels(stream) == 1) {
        return sonicWriteFloatToStream(stream, const_cast<float*>(left), numSamples);
    }
    if (numSamples <= 0) {
        return 1;
    }
    const size_t needed = static_cast<size_t>(numSamples) * 2;
    if (scratch.size() < needed) {
        scratch.resize(needed);
    }
    short* out = scratch.data();
    int i = 0;
#if defined(__SSE2__)
    // The same steps as sonicSampleFromFloat, eight frames at a time: NaN to
    // 0, the clamp, the truncating scale, and the top (65536) saturating
    // to 32767 when packed.
    const __m128 lowest = _mm_set1_ps(-1.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128i offset = _mm_set1_epi32(32768);
    auto toInt = [&](const float* p) {
        __m128 x = _mm_loadu_ps(p);
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        x = _mm_min_ps(_mm_max_ps(x, lowest), one);
        return _mm_sub_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(x, one), scale)), offset);
    };
    for (; i + 8 <= numSamples; i += 8) {
        const __m128i l = _mm_packs_epi32(toInt(left + i), toInt(left + i + 4));
        const __m128i r = _mm_packs_epi32(toInt(right + i), toInt(right + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
    }
#endif
    for (; i < numSamples; ++i) {
        out[2 * i] = sonicSampleFromFloat(left[i]);
        out[2 * i + 1] = sonicSampleFromFloat(right[i]);
    }
    return sonicWriteShortToStream(stream, out, numSamples);
}

int sonicReadChannelsFromStream(sonicStream stream, float* left, float* right, int maxSamples,
                                std::vector<short>& scratch) {
    if (sonicGetNumChannels(stream) == 1) {
        const int count = sonicReadFloatFromStream(stream, left, maxSamples);
        if (right != nullptr && count > 0) {
            std::memcpy(right, left, sizeof(float) * static_cast<size_t>(count));
        }
        return count;
    }
    if (maxSamples <= 0 || sonicSamplesAvailable(stream) <= 0) {
        return 0;
    }
    const size_t needed = static_cast<size_t>(maxSamples) * 2;
    if (scratch.size() < needed) {
        scratch.resize(needed);
    }
    const int count = sonicReadShortFromStream(stream, scratch.data(), maxSamples);
    const short* in = scratch.data();
    int i = 0;
#if defined(__SSE2__)
    // Four frames at a time. A 16-bit value times 1/32767 in double
    // precision, then rounded to float, is the float quotient the loop below
    // makes: the double product lies within 2^-52 (relative) of the true
    // quotient, and no quotient of a 16-bit value by 32767 lies that close
    // to a point halfway between two floats (it is at least 2^-40 away).
    // The multiplies take a fraction of a division's time.
    const __m128d scale = _mm_set1_pd(1.0 / 32767.0);
    auto toFloats = [&](__m128i values) {
        const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(values), scale));
        const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(values, values)), scale));
        return _mm_movelh_ps(low, high);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i frames = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        _mm_storeu_ps(left + i, toFloats(_mm_srai_epi32(_mm_slli_epi32(frames, 16), 16)));
        if (right != nullptr) {
            _mm_storeu_ps(right + i, toFloats(_mm_srai_epi32(frames, 16)));
        }
    }
#endif
    for (; i < count; ++i) {
        left[i] = static_cast<float>(in[2 * i]) / 32767.0f;
        if (right != nullptr) {
            right[i] = static_cast<float>(in[2 * i + 1]) / 32767.0f;
        }
    }
    return count;
}

} // namespace Audio
} // namespace Orvane
