#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct AVFormatContext;

// A file's first audio track decoded to 44100 Hz stereo float and kept on
// disk (an hour is over a gigabyte of samples), to be read back block by
// block from its end. The spill file is removed with the object.
class AudioSpill {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    explicit AudioSpill(std::string spillPath);
    ~AudioSpill();

    AudioSpill(const AudioSpill&) = delete;
    AudioSpill& operator=(const AudioSpill&) = delete;

    // Decodes the input's first audio track into the spill file. True also
    // for an input without sound (frames() is then 0); false with the
    // reason in error() for a read or write failure, or when cancel is set.
    // `progress`, when given, follows how much of the input was read (0 to 1).
    bool fill(const std::string& input, const std::atomic<bool>& cancel, std::atomic<float>* progress = nullptr);
    int64_t frames() const { return mFrames; }
    // How much of an open input was read, by bytes (0 to 1); 0 when its
    // size is unknown.
    static float readFraction(AVFormatContext* format);

    // Takes `frames` frames of interleaved stereo float; false stops the
    // decoding.
    using BlockSink = std::function<bool(const float* interleaved, int frames)>;
    // Decodes the input's first audio track to 44100 Hz stereo float and
    // hands it to `sink` block by block, as it is decoded, so that memory
    // holds one block whatever the length of the input. True also for an
    // input without sound (the sink is then never called); false with the
    // reason in `error` for a read or conversion failure, when cancel is set
    // ("cancelled") or when the sink answers false (the sink's own reason,
    // if it gave one).
    static bool decode(const std::string& input, const std::atomic<bool>& cancel, std::atomic<float>* progress,
                       const BlockSink& sink, std::string& error);
    const std::string& error() const { return mError; }

    // The `count` frames before `end`, in reversed order, as planar float
    // (left, right). False when the spill file cannot be read.
    bool readReversed(int64_t end, int count, std::vector<float>& left, std::vector<float>& right);

private:
    std::string mPath;
    FILE* mFile = nullptr;
    int64_t mFrames = 0;
    std::string mError;
    std::vector<float> mBlock;
};
