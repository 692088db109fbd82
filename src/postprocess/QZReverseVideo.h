#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "media/JWError.h"

// Writes a time-reversed copy of a video file, picture and sound. A forward
// pass re-encodes the input with every frame a key frame into a private
// temporary file (while the sound is decoded and spilled to disk); the
// reverse pass then reads that file back in short windows from the end and
// writes the frames newest first, with the spilled sound read from its end,
// so that memory holds one window whatever the length of the input.
//
// Progress runs from 0 to 0.8 over the forward pass and on to 1 over the
// reverse pass; progress calls and the one completion call run on the
// MainQueue. The output file is replaced only when the run succeeds.
class QZReverseVideo {
public:
    enum Status : int { kStatusUnknown = 0, kStatusExporting = 2, kStatusCompleted = 3, kStatusFailed = 4,
                        kStatusCancelled = 5 };
    // Frames one window may hold; older frames of a longer window are left
    // to the next one.
    static constexpr int kWindowCapacity = 60;

    // Null for an empty input or output path. An input that cannot be read
    // or lasts no time still gives an object, whose export then fails with
    // "Output URL not set".
    static std::unique_ptr<QZReverseVideo> create(const std::string& input, const std::string& output);
    // Cancels a running export.
    ~QZReverseVideo();

    QZReverseVideo(const QZReverseVideo&) = delete;
    QZReverseVideo& operator=(const QZReverseVideo&) = delete;

    // Starts a run and returns at once; nothing happens without a
    // completion. A running export is cancelled first.
    void exportAsynchronously(std::function<void()> completion, std::function<void(float)> progress);
    // Ends a running export: its completion is still called once, the
    // output is left as it was and temporary files are removed.
    void cancelExport();

    int status() const { return mStatus.load(); }
    std::optional<Orvane::Core::JWError> error() const;

    // Writes the input's first audio track alone into `path`, or without
    // one into "audio_track<id>.mp4" in the private temporary folder (AAC
    // copied, other codecs encoded as they are decoded), and calls the block
    // with the file's path and whether that worked, on a thread of its own.
    // A failed or stopped export removes its file.
    void accessAudioFromVideoCompletion(std::function<void(const std::string&, bool)> block,
                                        const std::string& path = std::string());
    // Stops a running sound export within a block of sound: its block is
    // then called with false and no file.
    void cancelAudioExport();
    // How far the running (or last) sound export got, 0 to 1.
    float audioExportProgress() const;
    // Why the last sound export's file could not be written ("cannot write
    // PATH: No space left on device"); empty when it could. Read after its
    // block was called.
    std::string audioExportError() const;
    // A sound export's stop flag and progress (inside the sound export).
    struct AudioExport;

    // For hosts: a finished reversed file that the last step copies to the
    // output, or remuxes with the audio file (auidoURL) through the video
    // compositor, instead of the run's own output.
    void setReverseTempURL(const std::string& path) { mReverseTempURL = path; }
    void setAuidoURL(const std::string& path) { mAudioURL = path; }

    double duration() const { return mDuration; }
    // The most frames a window of the last run held.
    int maxWindowFrames() const { return mMaxWindowFrames.load(); }

private:
    QZReverseVideo() = default;

    struct Run;
    void run(std::shared_ptr<Run> job);
    bool forwardPass(Run& job);
    bool reversePass(Run& job);
    bool complete(Run& job);
    void finishRun(Run& job, int status);
    void fail(Run& job, const Orvane::Core::JWError& error);
    void joinWorkers();
    static void accessAudio(const std::string& input, std::string path, AudioExport& state,
                            const std::function<void(const std::string&, bool)>& block);

    std::string mInput;
    std::string mOutput;
    double mDuration = 1.0;
    std::string mReverseTempURL;
    std::string mAudioURL;

    std::atomic<int> mStatus{kStatusUnknown};
    std::atomic<int> mMaxWindowFrames{0};
    mutable std::mutex mErrorMutex;
    std::optional<Orvane::Core::JWError> mError;
    std::mutex mRunMutex;
    std::shared_ptr<Run> mRun;
    std::thread mWorker;
    std::thread mAudioExport;
    std::shared_ptr<AudioExport> mAudioState;
};
