#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "postprocess/MediaComposition.h"

// Exports a composition to an MPEG-4 file on a thread of its own: H.264
// pictures drawn by the video composition and AAC 44100 Hz stereo mixed by
// the audio mix, or, at the passthrough preset, the input's own packets.
// One export per object. A failed or cancelled export leaves the output
// path as it was.
class AssetExport {
public:
    enum Status {
        StatusUnknown = 0,
        StatusWaiting = 1,
        StatusExporting = 2,
        StatusCompleted = 3,
        StatusFailed = 4,
        StatusCancelled = 5
    };
    enum class Preset { Low, Medium, Highest, Passthrough };

    // What each encoding preset asks of the encoders.
    struct Encoding {
        const char* x264Preset;
        int crf;
        int audioBitRate;
    };
    static Encoding encodingFor(Preset preset);

    // The error of an export whose writer or encoder gave out after the
    // export had started: a picture or a block of sound could not be
    // encoded and written, or the file could not be completed. Writing again
    // from the start may succeed, unlike after input that cannot be read,
    // settings that cannot be exported, a writer that cannot be opened or a
    // cancel, which give other codes. The error text says what failed.
    static constexpr int kMediaServicesWereReset = -11819;

    AssetExport(std::shared_ptr<const MediaComposition> composition, Preset preset);
    // Cancels a running export and waits for it.
    ~AssetExport();

    AssetExport(const AssetExport&) = delete;
    AssetExport& operator=(const AssetExport&) = delete;

    std::string outputPath;
    std::shared_ptr<const VideoComposition> videoComposition;
    std::shared_ptr<const AudioMix> audioMix;
    // The output's "description" metadata.
    std::optional<std::string> description;
    // The index before the media data.
    bool shouldOptimizeForNetworkUse = false;

    // Looks at the settings before the export starts: false, with the error
    // set, when no export can be made of them.
    bool checkSettings();

    // Starts the export; the completion runs once, on the export's thread,
    // when it has ended in any way.
    void exportAsync(std::function<void()> completion);
    void cancelExport();

    int status() const { return mStatus.load(); }
    // 0 to 1.
    float progress() const { return mProgress.load(); }
    // FFmpeg's code (kMediaServicesWereReset for a writer that gave out)
    // and its text; 0 and empty without an error.
    int errorCode() const;
    std::string errorText() const;

    Preset preset() const { return mPreset; }
    // Why an export at the passthrough preset re-encoded at the highest
    // preset instead; empty when it copied the packets or was not asked to.
    std::string passthroughFallbackReason() const;

    // Test hook: in each of the next `count` exports that encode, the writer
    // refuses the picture of output frame `frame`, as a writer that gives out
    // part-way does.
    static void failWritersForTesting(int frame, int count);

private:
    void run();
    bool exportEncoded(Preset preset);
    bool exportPassthrough();
    // Empty when the composition only cuts its input, from a key frame.
    std::string passthroughObstacle();
    bool fail(int code, const std::string& text);

    std::shared_ptr<const MediaComposition> mComposition;
    Preset mPreset;
    std::function<void()> mCompletion;
    std::atomic<int> mStatus{StatusUnknown};
    std::atomic<float> mProgress{0.0f};
    std::atomic<bool> mCancelled{false};
    mutable std::mutex mErrorMutex;
    int mErrorCode = 0;
    std::string mErrorText;
    // The output frame whose picture the writer refuses (the test hook); -1:
    // none.
    int64_t mFailWriterAt = -1;
    std::string mPassthroughFallback;
    // The hidden file the export writes, renamed over outputPath at the end.
    std::string mWritePath;
    std::thread mThread;
};
