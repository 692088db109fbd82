#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;

namespace Orvane {
namespace Platform {

struct Mp4VideoSettings {
    // Picture size in pixels of the frames handed to appendVideoFrame. An odd
    // width or height loses its last column or row in the file; a side of 1
    // is repeated to 2.
    int width = 0;
    int height = 0;
    // Frame rate as a fraction (30000/1001 for 29.97); it is also the time
    // base of the frame indices. Mp4Writer::rateFromFps makes one from a
    // decimal rate.
    int fpsNum = 25;
    int fpsDen = 1;
    // x264 preset.
    std::string preset = "medium";
    // Constant quality (0..51), used while bitRate is 0.
    int crf = 18;
    // Average bit rate in bit/s, 1000 at least (a lower one is raised to
    // it); 0 selects constant quality.
    int64_t bitRate = 0;
    // Ticks per second of the times given to appendVideoFrameAt; 0 keeps
    // frame indices at the frame rate (appendVideoFrame). With a time base of
    // its own the frame rate is only the nominal one written to the file.
    int timescale = 0;
    // Largest distance between key frames in frames; 0: the encoder's choice.
    int keyFrameInterval = 0;
    // Four characters of the file's major brand; empty: the muxer's own.
    std::string majorBrand;
    // Moves the index in front of the media data when the file is finished.
    bool fastStart = false;
    // The file's "description" metadata; none when empty.
    std::string description;
    // Converts with the BT.601 YCbCr matrix and tags it (smpte170m); the
    // primaries and transfer stay BT.709. Off: BT.709 throughout.
    bool bt601Matrix = false;
};

struct Mp4AudioSettings {
    bool enabled = false;
    int sampleRate = 44100;
    int channels = 2;
    // Bit rate of the AAC stream in bit/s.
    int64_t bitRate = 64000;
};

// Writes an MPEG-4 file with one H.264 video stream (libx264, yuv420p,
// BT.709 limited range, tagged so; optionally the BT.601 matrix) and optionally one AAC audio stream
// (FFmpeg's own encoder). RGBA frames are appended with their frame index,
// planar float audio in blocks of any length. Used from one thread at a
// time.
//
// Failures return false with an error line in the engine log; an encoder
// that cannot get memory throws std::bad_alloc, as any allocation does. The
// output file is created only once the encoders are set up, and it is never
// removed by the writer.
class Mp4Writer {
public:
    // The largest picture side the H.264 encoder takes.
    static constexpr int kMaxSide = 16384;

    Mp4Writer();
    // Finishes a file that is still open.
    ~Mp4Writer();

    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Creates (or replaces) the file at path, which must be in an existing
    // folder; the path always names a local file, even when it looks like a
    // URL. False when a file is already open, for a size below 1 pixel or
    // above kMaxSide, a rate that is not positive, a quality out of range or
    // any encoder or file failure.
    bool open(const std::string& path, const Mp4VideoSettings& video, const Mp4AudioSettings& audio);
    // Creates an audio-only MPEG-4 file (brand "M4A ") with the one AAC
    // stream, which must be enabled; appendVideoFrame is then refused.
    bool openAudioOnly(const std::string& path, const Mp4AudioSettings& audio);

    // Appends one picture of width x height RGBA pixels (8 bits a channel;
    // the alpha channel is ignored), rows strideBytes apart (at least
    // width x 4). When topRowFirst is false the rows come bottom row first,
    // as read back from GL. frameIndex is the presentation time in frames; it
    // must grow from call to call (gaps are allowed).
    bool appendVideoFrame(const uint8_t* rgba, int strideBytes, bool topRowFirst, int64_t frameIndex);

    // Appends one picture shown from `time` (ticks of the settings'
    // timescale, which must be set) until the next picture's time, or for
    // the last one until the end given to finishAt. Times must grow.
    bool appendVideoFrameAt(const uint8_t* rgba, int strideBytes, bool topRowFirst, int64_t time);

    // appendVideoFrame in two halves, for a caller that converts pictures on
    // one thread while another encodes: a picture in the encoded format
    // (freed with av_frame_free; null when no video stream is open), an RGBA
    // picture converted into it (only one thread converts at a time), and the
    // converted picture appended at frameIndex. The encoder does not keep the
    // picture: it may be converted into again once appended.
    AVFrame* newPicture() const;
    bool convertPicture(const uint8_t* rgba, int strideBytes, bool topRowFirst, AVFrame* picture);
    bool appendConvertedPicture(AVFrame* picture, int64_t frameIndex);

    // Appends frames samples per channel of planar float audio, one pointer
    // per channel, at the audio settings' rate. Samples are encoded as soon
    // as a whole AAC frame is buffered; the rest at finish(). Audio may be
    // appended on one thread while pictures are on another.
    bool appendAudio(const float* const* planar, int frames);

    // Drains the encoders and completes the file. Further calls return the
    // same result without doing anything; false when no file was opened.
    bool finish();
    // finish() with the end of the video stream at endTime (ticks of the
    // settings' timescale): the last picture lasts until then, so the stream
    // is exactly endTime long. An end before the last picture's time is
    // refused (the file is still finished, with its last picture one tick
    // long).
    bool finishAt(int64_t endTime);

    // Closes an open file as it is, without draining the encoders or
    // writing the index: for a file that is to be removed (a stopped job),
    // which would otherwise take as long to finish as its length asks.
    void abandon();

    bool isOpen() const;
    // Why the file could not be written, in the system's words ("No space
    // left on device", "File too large"), once a write, the trailer or the
    // close failed, or "the sound could not be encoded (...)" once the
    // sound's encoder failed; empty otherwise. Read after the failed call
    // returned.
    std::string writeError() const;
    // The encoded picture size (the settings' size made even); 0 while no
    // file is open.
    int encodedWidth() const;
    int encodedHeight() const;

    // The frame rate as a fraction: whole rates give n/1, the NTSC family
    // (23.976, 29.97, 59.94, ...) gives n*1000/1001, others thousandths
    // reduced (12.5 gives 25/2). False for a rate that is not positive and
    // finite.
    static bool rateFromFps(double fps, int& num, int& den);

private:
    // videoSettings null: no video stream.
    bool openFile(const std::string& path, const Mp4VideoSettings* videoSettings, const Mp4AudioSettings& audio);
    bool appendPicture(const uint8_t* rgba, int strideBytes, bool topRowFirst, int64_t pts);
    bool canAppendPicture(int64_t pts) const;
    bool encodePicture(AVFrame* picture, int64_t pts);

    enum class Phase { Idle, Open, Finished, FinishFailed };
    struct State;

    std::unique_ptr<State> mState;
    Phase mPhase = Phase::Idle;
    // writeError() of the last file once it is finished.
    std::string mWriteError;
};

} // namespace Platform
} // namespace Orvane
