#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MediaAsset.h"
#include "postprocess/MediaTime.h"
#include "postprocess/QZGeometry.h"

namespace Orvane {
namespace Core {
class GifDecoder;
class RenderThread;
} // namespace Core
namespace Platform {
class Mp4Writer;
} // namespace Platform
} // namespace Orvane

// Re-exports one finished video file or one animated GIF as a new MPEG-4
// file with changed settings. One compositor serves one job: create it,
// change its settings, then run the export. A GIF is first written frame by
// frame into an H.264 video that keeps each frame's delay (initWithOutputURL
// and writerBuffer), which is also how `orvane-player gif2mp4` converts.
//
// The public fields are the job's settings and what was read from the input;
// each may be set directly as well as through the setters below.
class QZVideoCompositor {
public:
    // The input is read as a video, else as a GIF; null when it is neither
    // (after the log lines that say why). The output file is left alone
    // until a finished job replaces it.
    static std::unique_ptr<QZVideoCompositor> create(const std::string& input, const std::string& output);
    ~QZVideoCompositor();

    QZVideoCompositor(const QZVideoCompositor&) = delete;
    QZVideoCompositor& operator=(const QZVideoCompositor&) = delete;

    // Every asset of the compositor is opened here.
    static std::unique_ptr<Orvane::Core::MediaAsset> getAssetFromUrl(const std::string& path);

    // Reads a video input into the fields; also used again on a converted
    // GIF. False without an asset or without a video track.
    bool initWithVideo(const std::string& path);
    // Reads a GIF input. False for a missing file, data that is not a GIF
    // or a GIF that lasts no time.
    bool initWithGif(const std::string& path);

    static bool isGifWithImageData(const uint8_t* data, size_t size);
    // "gif", "tiff", "png", "jpeg" or "webp" from the data's first bytes;
    // nothing for other or empty data.
    static std::optional<std::string> contentTypeWithImageData(const uint8_t* data, size_t size);

    // May only lower the frame rate: a value above 0 and below mFrameRate
    // replaces it.
    void setOutputFrameRate(int rate);
    void setOutputSize(const QZSize& size);
    void setOutputTransform(const QZAffineTransform& transform);
    void setOutputMetaString(const std::string& text);
    // Stored only; the export does not read it.
    void setOutputVolume(float volume);
    // Sets mTimeRange, its end clamped to the end of the input's track.
    void setOutputRange(const MediaTimeRange& range);
    // The volume of every input audio track; music volumes stay.
    void setSourceVolume(float volume);
    void setNeedRetryWhenSomeError(bool retryOnce);

    // Sets up the frame writer at the path at gifSize (initWithOutputURL) or
    // at mRenderSize (initWithRetryOutputURL). Any file there is replaced.
    bool initWithOutputURL(const std::string& path);
    bool initWithRetryOutputURL(const std::string& path);
    // Writes every GIF frame, each shown for its delay, on the serial queue
    // "input queque" and finishes the file; block gets true when the file
    // was written without an error. Returns at once; the block runs once,
    // on that queue.
    void writerBuffer(const std::function<void(bool)>& block);
    // Stops a running writerBuffer: the block gets false and the file is
    // removed.
    void cancelWriting();
    // How many GIF frames the running writerBuffer has taken so far, of
    // gifDelaysMs().size(): for progress reports.
    int fedFrameCount() const { return mFramesFed; }

    // One frame's canvas (RGBA bytes, width x height) as a new picture for
    // the writer: opaque, transparent areas black. Null and a level-5 line
    // when the buffer cannot be made.
    static std::unique_ptr<uint8_t[]> pixelBufferFromImage(const uint8_t* rgba, int width, int height);

    // The GIF's frame delays in milliseconds, as the duration counts them.
    const std::vector<int>& gifDelaysMs() const { return mGifDelaysMs; }

    bool isGif = false;
    bool retry = false;
    float mOutputVolume = 1.0f;
    int mFrameRate = 0;
    std::string mInput;
    std::string mOutput;
    std::shared_ptr<Orvane::Core::MediaAsset> mAsset;
    std::vector<Orvane::Core::MediaVideoTrack> mVideoTracks;
    std::vector<Orvane::Core::MediaAudioTrack> mAudioTracks;
    // The output's "description" metadata; none when empty.
    std::optional<std::string> mMetaString;
    std::vector<std::string> mFileWatermarks;
    // One per watermark: 0 image file, 1 view.
    std::vector<unsigned> mWatermarkTypes;
    std::vector<MediaTimeRange> mWatermarkTimeRanges;
    std::vector<std::string> mMusics;
    std::vector<MediaTimeRange> mMusicTimeRanges;
    std::vector<MediaTime> mMusicStartTimes;
    // One per input audio track, then one per music piece.
    std::vector<float> mVolumes;
    QZSize mRenderSize;
    QZSize gifSize;
    MediaTimeRange mTimeRange;
    QZAffineTransform mRenderTransform;

private:
    enum class WriterStatus { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

    QZVideoCompositor();
    bool setUpWriter(const std::string& path, const QZSize& size);
    void feedGif(const std::function<void(bool)>& block);

    // The decoded GIF of a GIF input.
    std::unique_ptr<Orvane::Core::GifDecoder> source;
    std::vector<int> mGifDelaysMs;
    // The input track's own range, which setOutputRange clamps to.
    MediaTimeRange mInputRange;

    std::unique_ptr<Orvane::Platform::Mp4Writer> mAssetWriter;
    std::atomic<WriterStatus> mWriterStatus{WriterStatus::Unknown};
    std::string mWriterError;
    std::string mWriterPath;
    std::atomic<bool> mCancelled{false};
    std::atomic<int> mFramesFed{0};
    // Last, so that it stops before the writer it feeds goes.
    std::unique_ptr<Orvane::Core::RenderThread> mInputQueue;
};
