#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/ResamplingAudioSource.h"

using namespace Orvane::Audio;

namespace {

// A deterministic noise sample of channel ch at position k, within ±0.9.
float resamplerNoise(int64_t k, int ch) {
    uint64_t x = static_cast<uint64_t>(k) * 0x9E3779B97F4A7C15ull +
                 static_cast<uint64_t>(ch + 1) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return static_cast<float>(static_cast<double>(x >> 40) / static_cast<double>(1ull << 24) * 1.8 - 0.9);
}

// The noise on every channel, counting what was pulled.
class ResamplerNoiseSource : public AudioSource {
public:
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override {
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch) {
            float* out = info.buffer->getWritePointer(ch, info.startSample);
            for (int i = 0; i < info.numSamples; ++i) {
                out[i] = resamplerNoise(position + i, ch);
            }
        }
        position += info.numSamples;
    }
    int64_t position = 0;
};

// The resampler's steps in their plainest form: the whole input stream in
// one array per channel, one sample at a time. Each block reads what the
// resampler reads (n × ratio + 3 samples ahead of the read position) and
// low-passes the samples it reads when decimating, with that block's
// coefficients; the filtered stream is interpolated linearly; when
// interpolating up the output is low-passed instead.
class PlainResampler {
public:
    PlainResampler(int channels, double ratio)
        : stream(static_cast<size_t>(channels)), states(static_cast<size_t>(channels)) {
        setCoefficients(ratio);
    }

    // Drops the samples read ahead; the input goes on where it was.
    void flush() {
        position = read;
        offset = 0;
        states.assign(states.size(), State());
    }

    // Appends n output samples per channel at the given ratio.
    void pull(double ratio, int n, std::vector<std::vector<float>>& out) {
        if (ratio != lastRatio) {
            setCoefficients(ratio);
        }
        const int64_t needed = static_cast<int64_t>(n * ratio) + 3;
        for (; read - position < needed; ++read) {
            for (size_t ch = 0; ch < stream.size(); ++ch) {
                float x = resamplerNoise(read, static_cast<int>(ch));
                if (ratio > 1.0001) {
                    x = step(x, states[ch]);
                }
                stream[ch].push_back(x);
            }
        }
        const size_t first = out[0].size();
        for (int m = 0; m < n; ++m) {
            const float alpha = static_cast<float>(offset);
            for (size_t ch = 0; ch < stream.size(); ++ch) {
                const float a = stream[ch][static_cast<size_t>(position)];
                const float b = stream[ch][static_cast<size_t>(position + 1)];
                out[ch].push_back(a + alpha * (b - a));
            }
            offset += ratio;
            while (offset >= 1.0) {
                ++position;
                offset -= 1.0;
            }
        }
        for (size_t ch = 0; ch < stream.size(); ++ch) {
            float* o = out[ch].data() + first;
            State& s = states[ch];
            if (ratio < 0.9999) {
                for (int i = 0; i < n; ++i) {
                    o[i] = step(o[i], s);
                }
            } else if (ratio <= 1.0001 && n > 0) {
                // Interpolation keeps the filter's history current.
                s.x2 = n == 1 ? s.x1 : o[n - 2];
                s.y2 = n == 1 ? s.y1 : o[n - 2];
                s.x1 = s.y1 = o[n - 1];
            }
        }
    }

private:
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    void setCoefficients(double ratio) {
        // The coefficients' formula has its own test; only their use is
        // modelled here.
        ResamplingAudioSource designer(nullptr, false, 1);
        designer.createLowPass(ratio);
        std::memcpy(k, designer.filterCoefficients(), sizeof(k));
        lastRatio = ratio;
    }

    float step(float in, State& s) const {
        const double x = in;
        const double y = k[0] * x + k[1] * s.x1 + k[2] * s.x2 - k[4] * s.y1 - k[5] * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return static_cast<float>(y);
    }

    std::vector<std::vector<float>> stream;
    std::vector<State> states;
    double k[6] = {};
    double lastRatio = 0;
    int64_t read = 0;
    int64_t position = 0;
    double offset = 0;
};

struct ResamplerBlock {
    double ratio;
    int samples;
    bool flushFirst = false;
};

struct ResamplerCase {
    const char* name;
    int channels;
    int preparedBlock;
    std::vector<ResamplerBlock> blocks;
};

// Every block of `blocks` repeated `times` times.
std::vector<ResamplerBlock> repeatedBlocks(std::vector<ResamplerBlock> blocks, int times) {
    std::vector<ResamplerBlock> all;
    for (int t = 0; t < times; ++t) {
        all.insert(all.end(), blocks.begin(), blocks.end());
    }
    return all;
}

std::vector<ResamplerBlock> joinedBlocks(std::vector<ResamplerBlock> a,
                                         const std::vector<ResamplerBlock>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The resampler's output equals the plain model's bit for bit: stereo, mono
// and three channels, decimating (the preview's 48 kHz to 44.1 kHz) and
// interpolating up, odd block lengths, ratio changes mid-stream across the
// filter's three modes, a flush, a block larger than prepared while the
// ring's unread samples wrap round its end, and blocks of one sample.
TEST(ResamplerExactTest, OutputMatchesThePlainModelBitForBit) {
    const double down = 48000.0 / 44100.0;
    const double up = 44100.0 / 48000.0;
    const ResamplerCase cases[] = {
        {"stereo 48k to 44.1k", 2, 1024, repeatedBlocks({{down, 1024}}, 12)},
        {"mono 48k to 44.1k, odd blocks", 1, 1024, repeatedBlocks({{down, 1023}, {down, 1}, {down, 17}}, 8)},
        {"stereo 44.1k to 48k", 2, 1024, repeatedBlocks({{up, 1024}, {up, 333}}, 6)},
        {"mono up and down by 2", 1, 256,
         joinedBlocks(repeatedBlocks({{2.0, 255}}, 4), repeatedBlocks({{0.5, 129}}, 4))},
        {"three channels, a speed ramp",
         3,
         512,
         {{1.0, 512}, {1.0, 511}, {1.25, 512}, {1.5, 3}, {0.75, 512}, {1.00005, 500}, {1.0, 1}, {1.0, 512}}},
        {"stereo ratio changes, odd lengths and a flush",
         2,
         441,
         {{1.0, 441},
          {1.0, 7},
          {down, 441},
          {1.3, 440},
          {1.3, 441, true},
          {0.7, 439},
          {1.0, 441},
          {0.99995, 2},
          {down, 1},
          {down, 441}}},
        // Blocks of 47 leave the unread samples at 77, 78 and 0 of the
        // 79-sample ring before a block of 300 grows it.
        {"stereo growth with a wrapped ring", 2, 47,
         joinedBlocks(repeatedBlocks({{1.0, 47}}, 5), {{1.0, 300}, {1.7, 300}, {2.5, 700}, {down, 64}})},
        // Several frames skipped per output, and blocks of one or two
        // that end on the first frame a block filters.
        {"stereo, many frames per output and tiny blocks", 2, 64,
         joinedBlocks(repeatedBlocks({{3.7, 64}, {3.7, 1}, {down, 2}, {down, 1}, {down, 5}}, 5),
                      repeatedBlocks({{1.0002, 63}}, 3))},
        // Decimating blocks that start with more than two frames filtered
        // ahead (after ratio 1, and after a ratio up) while the 79-sample
        // ring wraps under them.
        {"stereo, into decimation with frames filtered ahead", 2, 47,
         joinedBlocks(repeatedBlocks({{1.0, 47}, {down, 47}, {down, 13}, {0.8, 30}, {1.6, 29}}, 4),
                      {{1.0, 46}, {2.0, 23}})},
    };
    for (const ResamplerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResamplerNoiseSource source;
        ResamplingAudioSource resampler(&source, false, c.channels);
        resampler.setResamplingRatio(c.blocks.front().ratio);
        resampler.prepareToPlay(c.preparedBlock, 44100);
        PlainResampler model(c.channels, c.blocks.front().ratio);
        std::vector<std::vector<float>> expected(static_cast<size_t>(c.channels));
        std::vector<std::vector<float>> actual(static_cast<size_t>(c.channels));
        for (const ResamplerBlock& b : c.blocks) {
            if (b.flushFirst) {
                resampler.flushBuffers();
                model.flush();
            }
            resampler.setResamplingRatio(b.ratio);
            model.pull(b.ratio, b.samples, expected);
            // Written at an offset, past a guard that must stay untouched.
            constexpr int kLead = 3;
            AudioBuffer<float> buffer(c.channels, kLead + b.samples + 1);
            for (int ch = 0; ch < c.channels; ++ch) {
                std::fill(buffer.getWritePointer(ch), buffer.getWritePointer(ch) + kLead + b.samples + 1,
                          5.0f);
            }
            resampler.getNextAudioBlock(AudioSourceChannelInfo(&buffer, kLead, b.samples));
            for (int ch = 0; ch < c.channels; ++ch) {
                const float* p = buffer.getReadPointer(ch);
                ASSERT_EQ(p[kLead - 1], 5.0f);
                ASSERT_EQ(p[kLead + b.samples], 5.0f);
                actual[static_cast<size_t>(ch)].insert(actual[static_cast<size_t>(ch)].end(), p + kLead,
                                                       p + kLead + b.samples);
            }
        }
        for (size_t ch = 0; ch < expected.size(); ++ch) {
            ASSERT_EQ(actual[ch].size(), expected[ch].size());
            for (size_t i = 0; i < expected[ch].size(); ++i) {
                uint32_t a, e;
                std::memcpy(&a, &actual[ch][i], sizeof(a));
                std::memcpy(&e, &expected[ch][i], sizeof(e));
                ASSERT_EQ(a, e) << "channel " << ch << " sample " << i << ": " << actual[ch][i] << " vs "
                                << expected[ch][i];
            }
        }
    }
}

} // namespace
