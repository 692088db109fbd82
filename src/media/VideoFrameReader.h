#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "media/ProbedInputs.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace Orvane {
namespace Core {

// A decoded frame and its media time in whole microseconds from the
// container's start.
struct VideoSample {
    AVFrame* frame = nullptr;
    int64_t time = 0;
};

void releaseVideoSample(VideoSample& sample);

// Reads the first video stream of a file (cover pictures are not video) as
// decoded frames in presentation order, pass by pass: each pass starts at a
// time and hands out the frame on screen then, followed by every later one.
//
// Only regular files are opened, and only through FFmpeg's "file" protocol:
// paths come from templates and projects. With setKeepProbedFiles on, a
// reader closed before its first pass leaves the opened file to the next
// reader of the same unchanged file (ProbedInputs).
//
// A pass ends cleanly at the end of the stream or after a read error (a
// truncated or damaged file), the frames read so far delivered either way;
// readError() tells the two apart. A decoding failure fails the pass.
class VideoFrameReader {
public:
    // Pass states, numbered as the status the failure lines report.
    enum Status : long {
        ReaderUnknown = 0,
        ReaderReading = 1,
        ReaderCompleted = 2,
        ReaderFailed = 3,
    };

    VideoFrameReader() = default;
    ~VideoFrameReader();

    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    // Opens the file and finds its streams; false for a missing or unreadable
    // file or one without a video stream (hasAudio() and hasVideo() are set
    // as far as the file was read).
    bool open(const std::string& path);
    // The file opened and its streams found as open() does it; null when it
    // cannot be. The caller closes it (avformat_close_input).
    static AVFormatContext* openFile(const std::string& path);
    // The file opened, its streams not yet looked for (avformat_find_stream_info).
    static AVFormatContext* openInput(const std::string& path);
    // Decoders opened afterwards use one thread per this many pixels of
    // their picture (at least one, at most FFmpeg's own count). 0, the
    // default, leaves the count to FFmpeg: a frame thread per core and one
    // more, each holding its own decoder state and a picture in flight.
    // Decoders opened beside others take at most their share of the cores.
    static void setPixelsPerDecoderThread(long long pixels);
    // Decoders open now in the process, frames decoded so far by all, and
    // decoders opened so far.
    static int openDecoders();
    static long long decodeCount();
    static long long openedCount();
    // A 4:2:0 picture of the size as decoders allocate it.
    static int64_t pictureBytes(int width, int height);
    // The memory the decoder open now holds: its picture size times its
    // reference pictures, those held for reordering, one per frame thread
    // and those in hand; 0 before the first pass opens it.
    int64_t decoderBytes() const;
    // Whether readers closed before their first pass keep their opened file
    // for the next reader (ProbedInputs). Off by default: a long-running
    // host would hold up to ProbedInputs::kKept files open, deleted ones
    // included. Turning it off closes the kept ones.
    static void setKeepProbedFiles(bool keep);
    // Whether the stream's frames are decoded with an alpha channel kept
    // apart from the picture (a WebM VP8 or VP9 track with "alpha_mode" 1).
    static bool decodesAlpha(const AVStream* stream);
    bool hasVideo() const { return mStreamIndex >= 0; }
    bool hasAudio() const { return mHasAudio; }
    AVFormatContext* format() const { return mFormat; }
    AVStream* stream() const { return mStream; }
    // Container start time, subtracted so that media time 0 is the start.
    int64_t startOffset() const { return mStartOffset; }
    // One frame at the stream's rate, in microseconds (a guess when unknown).
    int64_t frameStep() const { return mFrameStep; }

    // Starts a pass at the time (microseconds; below 0 counts as 0),
    // cancelling the one before. False when it failed at once.
    bool start(int64_t start);
    void cancel();
    // Whether the frames a pass decodes before its start time are kept
    // (read backwards from them) rather than dropped; takePassedFrames hands
    // them over, in order, once the pass gave its first frame.
    void keepPassedFrames(bool keep) { mKeepPassed = keep; }
    std::deque<VideoSample> takePassedFrames();
    // The next frame of the pass; an empty sample at its end or when it
    // failed.
    VideoSample copyNextSample();

    bool isActive() const { return mReaderActive; }
    long status() const { return mReaderStatus; }
    const std::string& error() const { return mReaderError; }
    // The read error that ended the pass early, or empty after a clean end.
    const std::string& readError() const { return mReadError; }
    int64_t passStart() const { return mReaderStart; }
    bool atStart() const { return mDemuxAtStart; }

private:
    bool seekDemuxer(int64_t start);
    bool decodeOne(VideoSample& out);
    void fail(const std::string& error);
    // At the end of the stream: tells ClipEndWarning when the pictures
    // stopped well before the stream's declared length.
    void tellEarlyEnd() const;

    std::string mPath;
    // The file as it was opened; invalid when it changed meanwhile.
    ProbedInputs::Identity mIdentity;
    AVFormatContext* mFormat = nullptr;
    AVStream* mStream = nullptr;
    int mStreamIndex = -1;
    bool mHasAudio = false;
    AVCodecContext* mDecoder = nullptr;
    AVPacket* mPacket = nullptr;
    AVFrame* mScratch = nullptr;
    int64_t mStartOffset = 0;
    int64_t mFrameStep = 1000000 / 30;

    bool mReaderActive = false;
    long mReaderStatus = ReaderUnknown;
    std::string mReaderError;
    std::string mReadError;
    // A frame was decoded since the pass started.
    bool mDecodedInPass = false;
    int64_t mReaderStart = 0;
    bool mReaderPrimed = false;
    bool mDemuxAtStart = true;
    bool mDemuxEnded = false;
    bool mDecoderFlushed = false;
    bool mDecoderEnded = false;
    int64_t mLastDecodedTime = 0;
    std::deque<VideoSample> mQueued;
    bool mKeepPassed = false;
    std::deque<VideoSample> mPassed;
};

} // namespace Core
} // namespace Orvane
