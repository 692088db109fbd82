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
// float: channel 0 from the file's first channel, channel 1 from its second
// (or its first for a mono file). A read that continues where the last one
// ended decodes on; any other start seeks to the nearest frame first.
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
    // 1: a block was decoded, 0: try again, -1: failure.
    int decodeNextBlock();
    // 1: the frame is the new block, 0: an empty frame, -1: unusable.
    int takeFrame();
    bool ensureDecodeCapacity(int numSamples);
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
    // Planar float output of the resampler past the first two channels (the
    // first two go straight into decodedLeft and decodedRight).
    std::vector<std::vector<float>> mConverted;
    std::vector<uint8_t*> mPlanes;
};

} // namespace Audio
} // namespace Orvane
