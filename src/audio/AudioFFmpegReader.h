#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioReader.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace Orvane {
namespace Audio {

// Reads the audio of a media file through FFmpeg, frame by frame, as planar
// float: a mono file as one channel, a stereo file as it is, and a file of
// more channels (5.1 and the like) mixed down to stereo with the resampler's
// standard coefficients, every channel heard (numChannels is what a read
// delivers: 1 or 2). A read that continues where the last one ended decodes
// on; any other start seeks to before it, decodes from there and drops the
// samples up to it, so that a read starts at its exact sample whatever the
// codec's frames and priming. Sample 0 is the file's start, as its pictures
// count from it: a sound stream that starts later (recorders and muxers
// given an offset write such files) reads as silence before its first
// sample.
// Opening never fails outright: valid() tells, and a failing step writes one
// line to the engine's log (a file without sound at the info level, other
// failures as warnings).
class AudioFFmpegReader : public AudioReader {
public:
    explicit AudioFFmpegReader(const char* path);
    // Reads the file's audio stream of that rank (0: its first audio stream)
    // instead of the one FFmpeg finds best.
    AudioFFmpegReader(const char* path, int audioStream);
    ~AudioFFmpegReader() override;

    bool valid() const override { return isValid; }
    bool readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     int64_t startSampleInFile, int numSamples) override;

    // The longest decoded frame the reader accepts, in samples; the decode
    // buffers grow to a longer frame up to this.
    static constexpr int kMaxFrameSize = 1048576;

    // Opening a file finds its streams, which costs more than everything
    // else a reader does before it decodes (for PCM in WAV, FFmpeg probes the
    // first packets for other codecs). A caller that opens a file only to
    // describe it parks the reader, and the next reader of the same file
    // takes it instead of opening the file again: a project's audio track
    // is checked, described and mixed on one open.
    //
    // A reader of `path`'s best audio stream: the parked one when the file
    // is still the one it was opened as, else a new one (valid() tells).
    static std::unique_ptr<AudioFFmpegReader> openShared(const std::string& path);
    // Keeps a valid reader that has read no samples for the next openShared
    // of its file; at most kParked are kept, the oldest closed.
    static void park(std::unique_ptr<AudioFFmpegReader> reader);
    static constexpr size_t kParked = 4;
    // Closes every parked reader.
    static void clearParked();

private:
    bool open(const char* path);
    void seekTo(int64_t startSampleInFile);
    void fillZeroBlock();
    bool readNextBlock();
    // 1: a block was decoded, 0: try again, 2: a frame before a seek's
    // target was dropped or another stream's packet skipped, -1: failure.
    int decodeNextBlock();
    // 1: the frame is the new block, 0: an empty frame, 2: dropped before a
    // seek's target, -1: unusable.
    int takeFrame();
    bool ensureDecodeCapacity(int numSamples);
    // Where a decoded frame starts, in samples from the file's first; -1
    // when its time is unknown.
    int64_t framePosition(int64_t pts) const;
    // After a seek: drops the decoded block's samples before mSeekTarget,
    // or puts silence before it when it starts later. False when the whole
    // block lies before the target (it is dropped).
    bool alignToSeekTarget(int64_t pts);
    void releaseHeldFrame();
    // At the end of the stream or a read error: tells ClipEndWarning, once
    // a reader, when the sound stopped well before its declared length.
    void tellEarlyEnd();

    // The file as opened, and what named its content then (device, inode,
    // size and times, as one text): a reader is taken from the park only
    // for the same content.
    std::string mPath;
    std::string mIdentity;
    bool mSamplesRead = false;
    int64_t currentPos = 0;
    int decodedIndex = 0;
    int decodedCount = 0;
    std::vector<float> decodedLeft;
    std::vector<float> decodedRight;
    int frameSize = 0;
    // The file's own channel count (numChannels is what reads deliver).
    int fileChannels = 0;
    // How far before a read's start a seek lands: decoders that carry state
    // from frame to frame (overlapping transforms, a bit reservoir) need
    // frames before the first one heard.
    int64_t seekPreroll = 0;
    // The sample the first block after a seek must start at (-1: none
    // pending), silence owed before the next block when the stream starts
    // later than asked, and the frames dropped since the seek.
    int64_t mSeekTarget = -1;
    // The time (stream time base) of the first sample a decode from the
    // start delivers, and of the block decoded last; AV_NOPTS_VALUE when
    // unknown.
    int64_t mFirstPts = INT64_MIN;
    int64_t mBlockPts = INT64_MIN;
    int64_t mLeadSilence = 0;
    // Where the stream's first sample lies, in samples from the file's
    // start: a stream that starts later than the file is silent before it.
    int64_t mLeadSamples = 0;
    int mDroppedFrames = 0;
    bool isValid = false;
    int64_t startTime = 0;
    int streamIndex = -1;
    // The audio stream asked for; below 0: FFmpeg's choice.
    int wantedAudioStream = -1;
    AVFormatContext* formatContext = nullptr;
    AVCodecContext* codecContext = nullptr;
    SwrContext* swrContext = nullptr;

    AVPacket* mPacket = nullptr;
    AVFrame* mFrame = nullptr;
    // The decoded frame of an interleaved 16-bit stream, read straight from
    // its samples (heldSamples) instead of from decodedLeft and decodedRight.
    AVFrame* mHeldFrame = nullptr;
    const int16_t* heldSamples = nullptr;
    bool mEndOfStream = false;
    bool mEndTold = false;
    // Sound was decoded since the last seek: the read position then tells
    // where the stream ended.
    bool mDecodedSinceSeek = false;
    // The resampler's output planes: decodedLeft and decodedRight.
    std::vector<uint8_t*> mPlanes;
};

} // namespace Audio
} // namespace Orvane
