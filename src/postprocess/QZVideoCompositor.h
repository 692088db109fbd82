#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/MediaAsset.h"
#include "postprocess/AssetExport.h"
#include "postprocess/MediaComposition.h"
#include "postprocess/MediaTime.h"
#include "postprocess/OverlayLayer.h"
#include "postprocess/QZGeometry.h"
#include "postprocess/QZWatermarkView.h"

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
// The job: settings, then watermarks and music (each against the range of
// the moment: set the range first), then one finish(). Its completion runs
// once, on a thread of the job's, whatever the outcome; the compositor must
// live until then.
//
// The public fields are the job's settings and what was read from the input;
// each may be set directly as well as through the setters below.
class QZVideoCompositor {
public:
    // The input is read as a video, else as a GIF; null when it is neither
    // (after the log lines that say why), with the reason in `why` when
    // given. The output file is left alone until a finished job replaces it.
    static std::unique_ptr<QZVideoCompositor> create(const std::string& input, const std::string& output,
                                                     std::string* why = nullptr);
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
    // Whether an export whose writer or encoder gives out part-way
    // (AssetExport::kMediaServicesWereReset) is retried once through
    // retryExport. Input that cannot be read, settings that cannot be
    // exported, a writer that cannot be opened and a cancel end the job
    // without a retry.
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
    // Why the last writerBuffer failed ("cannot write PATH: No space left on
    // device"); empty when it did not. Read once its block was called.
    const std::string& writerErrorText() const { return mWriterError; }

    // One frame's canvas (RGBA bytes, width x height) as a new picture for
    // the writer: opaque, transparent areas black. Null and a level-5 line
    // when the buffer cannot be made.
    static std::unique_ptr<uint8_t[]> pixelBufferFromImage(const uint8_t* rgba, int width, int height);

    // Watermarks, laid over the whole picture in order of addition, each
    // for a range of the output (0 is its first frame); without a range, for
    // the current mTimeRange. Files are read when the export starts; one
    // that cannot be read is left out with a warning.
    void addWatermark(const std::string& path);
    void addWatermark(const std::string& path, const MediaTimeRange& range);
    void addViewWatermark(std::shared_ptr<QZWatermarkView> view);
    void addViewWatermark(std::shared_ptr<QZWatermarkView> view, const MediaTimeRange& range);

    // Music pieces: a part of a music file's first audio track placed at an
    // output time with a volume. Pieces of 0.1 s or less are dropped. The
    // forms that look at the file (all but the first two) read it now.
    void addMusic(const std::string& path, const MediaTime& startTime, const MediaTimeRange& timeRange,
                  float volume);
    // At 0, the current mTimeRange of the file, volume 1.
    void addMusic(const std::string& path);
    // The whole file, repeated to fill the output.
    void addRepeatMusic(const std::string& path, float volume);
    // That part of the file, repeated to fill the output.
    void addRepeatMusic(const std::string& path, const MediaTimeRange& musicRange, float volume);
    void addRepeatMusic(const std::string& path, const MediaTimeRange& videoRange,
                        const MediaTimeRange& musicRange, float volume);
    // The general form: the music range played over the output range (a
    // duration of 0 or less: up to the end), once or looped.
    void addMusic(const std::string& path, const MediaTimeRange& videoRange, const MediaTimeRange& musicRange,
                  float volume, bool isLoop);

    // Runs the job: 0 low, 1 medium, 2 highest quality, 3 passthrough (the
    // input's packets when only range and metadata change), any other
    // medium. Returns at once; block(true) when the output was written.
    void finish(int quality, const std::function<void(bool)>& block);
    // The export of a video input (also after a GIF's conversion).
    void finishInner(int quality, const std::function<void(bool)>& block);
    static AssetExport::Preset getPreset(int quality);
    // Builds the composition's video and the video composition (with the
    // watermark layers); then its sound tracks and the audio mix.
    void setupVideoTrack(MediaComposition& composition);
    void setupMusicTracks(MediaComposition& composition);
    void setupWatermarkLayers(VideoComposition& composition);
    // After a writer failure (AssetExport::kMediaServicesWereReset): re-encodes
    // the range through the transform into a temporary file and exports
    // that with the music (no watermarks, no description).
    void retryExport(int quality, const std::function<void(bool)>& block);
    // Re-encodes mTimeRange of the input, re-timed to start at 0, drawn
    // through mRenderTransform at mRenderSize, into the retry writer; block
    // runs once with the outcome.
    void writerTransformBuffer(const std::function<void(bool)>& block);
    // One decoded frame (RGBA, rows top first) drawn through mRenderTransform
    // at mRenderSize; null with a level-5 line when it cannot be made.
    std::unique_ptr<uint8_t[]> transformPixelBuffer(const uint8_t* rgba, int width, int height);

    // Stops the running job; its block gets false.
    void cancel();
    // How far the running export is, 0 to 1.
    float progress() const;
    // The last export's error text; empty without one.
    std::string errorText() const;
    // Why the last export, asked for passthrough, re-encoded instead; empty
    // when it did not.
    std::string passthroughFallbackReason() const;

    // The GIF's frame delays in milliseconds, as the duration counts them.
    const std::vector<int>& gifDelaysMs() const { return mGifDelaysMs; }

    bool isGif = false;
    bool retry = false;
    float mOutputVolume = 1.0f;
    // The output's rate: a video's own rounded up, a GIF's the rate that
    // shows its shortest frame; setOutputFrameRate lowers it.
    int mFrameRate = 0;
    std::string mInput;
    std::string mOutput;
    std::shared_ptr<Orvane::Core::MediaAsset> mAsset;
    std::vector<Orvane::Core::MediaVideoTrack> mVideoTracks;
    std::vector<Orvane::Core::MediaAudioTrack> mAudioTracks;
    // The output's "description" metadata; none when empty.
    std::optional<std::string> mMetaString;
    std::vector<std::string> mFileWatermarks;
    std::vector<std::shared_ptr<QZWatermarkView>> mViewWatermarks;
    // One per watermark: 0 image file, 1 view.
    std::vector<unsigned> mWatermarkTypes;
    std::vector<MediaTimeRange> mWatermarkTimeRanges;
    std::vector<std::string> mMusics;
    std::vector<MediaTimeRange> mMusicTimeRanges;
    std::vector<MediaTime> mMusicStartTimes;
    // Per piece: the audio stream of its file (0: the first; a retry keeps
    // the input's own sound as pieces of its streams).
    std::vector<int> mMusicStreams;
    // One per input audio track, then one per music piece.
    std::vector<float> mVolumes;
    QZSize mRenderSize;
    QZSize gifSize;
    // The largest GIF canvas made into a video, in pixels: the largest
    // picture H.264 defines (level 6.2: 139,264 macroblocks of 16 x 16, as
    // 8192 x 4352). Players refuse larger streams, and every frame of a
    // larger canvas is held twice (the canvas and the picture encoded).
    static constexpr int64_t kMaxGifVideoPixels = int64_t{139264} * 256;
    MediaTimeRange mTimeRange;
    QZAffineTransform mRenderTransform;

    // Built by the export.
    std::shared_ptr<MediaComposition> mComposition;
    std::shared_ptr<VideoComposition> mOutputVideoComposition;
    std::shared_ptr<AudioMix> mAudioMix;
    std::shared_ptr<OverlayLayer> mParentLayer;
    std::shared_ptr<OverlayLayer> mVideoLayer;
    std::shared_ptr<OverlayLayer> mWatermarkLayer;

private:
    enum class WriterStatus { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

    QZVideoCompositor();
    bool setUpWriter(const std::string& path, const QZSize& size);
    void feedGif(const std::function<void(bool)>& block);

    // The decoded GIF of a GIF input.
    std::unique_ptr<Orvane::Core::GifDecoder> source;
    std::vector<int> mGifDelaysMs;
    // Why initWithGif refused the input.
    std::string mGifError;
    // A GIF input's own rate, before the caller lowers it.
    int mGifFrameRate = 0;
    // The input track's own range, which setOutputRange clamps to.
    MediaTimeRange mInputRange;

    std::unique_ptr<Orvane::Platform::Mp4Writer> mAssetWriter;
    std::atomic<WriterStatus> mWriterStatus{WriterStatus::Unknown};
    std::string mWriterError;
    std::string mWriterPath;
    std::atomic<bool> mCancelled{false};
    std::atomic<int> mFramesFed{0};
    mutable std::mutex mJobMutex;
    std::shared_ptr<AssetExport> mAssetExport;
    // The second compositor of a retry.
    std::unique_ptr<QZVideoCompositor> mRetryCompositor;
    std::string mExportError;
    std::atomic<bool> mJobCancelled{false};

    // Last, so that it stops before the writer it feeds goes.
    std::unique_ptr<Orvane::Core::RenderThread> mInputQueue;
};
