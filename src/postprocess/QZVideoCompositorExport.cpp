// The compositor's export: a composition of the input's range and the music,
// a video composition with the render size, rate, transform and watermarks,
// exported at a quality preset; a GIF is converted first, and an export
// whose writer or encoder gave out part-way can be retried once.

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/RenderThread.h"
#include "foundation/Unique.h"
#include "media/HostLog.h"
#include "media/VideoFrameReader.h"
#include "platform/Mp4Writer.h"
#include "platform/TempFolder.h"
#include "postprocess/FrameConverter.h"
#include "postprocess/QZVideoCompositor.h"
#include "postprocess/Raster.h"

using Orvane::Core::HostPrintLog;
using Orvane::Core::HostPrintLogf;

namespace {

// A new file name in the temporary folder.
std::string temporaryFile() {
    // The path is returned whether or not the removal succeeds, so a failed removal only leaves a
    // log line. Callers test the returned path for emptiness themselves.
    const std::string path = Orvane::Platform::TempFolder::file(Orvane::Core::Unique::GenerateID() + ".mp4");
    if (std::remove(path.c_str()) != 0) {
        HostPrintLogf(2, "remove file at temp path error : %s", std::strerror(errno));
    }
    return path;
}

} // namespace

AssetExport::Preset QZVideoCompositor::getPreset(int quality) {
    switch (quality) {
    case 0:
        return AssetExport::Preset::Low;
    case 2:
        return AssetExport::Preset::Highest;
    case 3:
        return AssetExport::Preset::Passthrough;
    default:
        return AssetExport::Preset::Medium;
    }
}

// A video goes straight to finishInner. A GIF is first written to a temporary video on the input
// queue, and finishInner then runs from that writer's callback with the converted file as input.
void QZVideoCompositor::finish(int quality, const std::function<void(bool)>& block) {
    if (!isGif) {
        finishInner(quality, block);
        return;
    }
    const std::string converted = temporaryFile();
    // A range and a rate the caller set survive the conversion, whose file
    // has the GIF's frames at their own times.
    const MediaTimeRange callerRange = mTimeRange;
    // Reading the converted file below overwrites the fields, so whether the caller narrowed the
    // range has to be decided now, by comparing it with the range the input came with.
    const bool rangeSet = !(callerRange == mInputRange);
    const int callerRate = mFrameRate;
    if (converted.empty() || !initWithOutputURL(converted)) {
        std::remove(converted.c_str());
        block(false);
        return;
    }
    writerBuffer([this, quality, block, converted, callerRange, rangeSet, callerRate](bool ok) {
        // Once finishInner is entered it owns the converted file and the call to block. On every
        // path that does not get there, both are dealt with here.
        if (ok && !mJobCancelled.load() && initWithVideo(converted)) {
            if (rangeSet) {
                setOutputRange(callerRange);
            }
            // Passed through, the converted file keeps every frame's time:
            // the GIF's own rate needs no re-encoding.
            if (callerRate != mGifFrameRate || getPreset(quality) != AssetExport::Preset::Passthrough) {
                // With passthrough and an untouched rate, the value read from the converted file
                // stays. If the GIF's own rate is 25 and the caller lowered it to 10, 10 is put
                // back here.
                mFrameRate = callerRate;
            }
            finishInner(quality, block);
            return;
        }
        std::remove(converted.c_str());
        block(false);
    });
}

void QZVideoCompositor::finishInner(int quality, const std::function<void(bool)>& block) {
    mComposition = std::make_shared<MediaComposition>();
    // Both setup calls come before the session is filled, because they build the video composition
    // and the audio mix that are handed to it below.
    setupVideoTrack(*mComposition);
    setupMusicTracks(*mComposition);
    auto session = std::make_shared<AssetExport>(mComposition, getPreset(quality));
    session->shouldOptimizeForNetworkUse = true;
    session->videoComposition = mOutputVideoComposition;
    session->outputPath = mOutput;
    session->audioMix = mAudioMix;
    if (mMetaString) {
        session->description = mMetaString;
    }
    const bool ok = session->checkSettings();
    {
        // The session is stored even when its settings were refused, so that errorText() and
        // passthroughFallbackReason() can answer afterwards. The lock is needed because cancel()
        // and progress() may run on other threads.
        std::lock_guard<std::mutex> lock(mJobMutex);
        mAssetExport = session;
        mExportError = session->errorText();
    }
    if (!ok) {
        // For a GIF job, mInput is by now the temporary converted file, not the caller's GIF.
        if (isGif) {
            std::remove(mInput.c_str());
        }
        block(false);
        HostPrintLogf(5, "Export video error: %s", session->errorText().c_str());
        return;
    }
    // cancel() sets the flag before it takes the mutex. If it ran before the session was stored,
    // the flag is seen here; if later, it finds the session and cancels it itself. The export is
    // still started, because its completion is what calls block.
    if (mJobCancelled.load()) {
        session->cancelExport();
    }
    // The compositor keeps the session; the completion must not.
    AssetExport* running = session.get();
    // The raw pointer stays valid through mAssetExport, so that member must not be replaced while
    // the export runs.
    session->exportAsync([this, running, quality, block]() {
        if (isGif) {
            std::remove(mInput.c_str());
        }
        {
            std::lock_guard<std::mutex> lock(mJobMutex);
            mExportError = running->errorText();
        }
        // Only a writer or encoder failure leads to a retry, and not after a cancel. From here
        // retryExport is responsible for calling block, hence the return.
        if (running->errorCode() == AssetExport::kMediaServicesWereReset && retry && !mJobCancelled.load()) {
            retryExport(quality, block);
            return;
        }
        block(running->status() == AssetExport::StatusCompleted);
    });
}

void QZVideoCompositor::setupVideoTrack(MediaComposition& composition) {
    if (mVideoTracks.empty()) {
        return;
    }
    // The frame reader draws from the first video stream only.
    CompositionTrack* track = composition.addTrack(CompositionTrack::Kind::Video);
    CompositionSegment segment;
    segment.path = mInput;
    // The segment takes mTimeRange from the input and places it at output time zero: a range from
    // 2 s to 5 s becomes 0 s to 3 s. The instruction range below therefore uses only the duration,
    // 3 s, and not the input's start.
    segment.source = mTimeRange;
    segment.at = MediaTime::zero();
    track->segments.push_back(segment);
    mOutputVideoComposition = std::make_shared<VideoComposition>();
    mOutputVideoComposition->renderSize = mRenderSize;
    mOutputVideoComposition->frameRate = mFrameRate;
    mOutputVideoComposition->transform = mRenderTransform;
    mOutputVideoComposition->instructionRange = MediaTimeRange(MediaTime::zero(), mTimeRange.duration);
    setupWatermarkLayers(*mOutputVideoComposition);
}

void QZVideoCompositor::retryExport(int quality, const std::function<void(bool)>& block) {
    // Cleared first so that this job cannot retry again. The second compositor keeps its default
    // of false, so a failure there is final as well.
    retry = false;
    const std::string retried = temporaryFile();
    if (retried.empty() || !initWithRetryOutputURL(retried)) {
        std::remove(retried.c_str());
        block(false);
        return;
    }
    // The transform and the range are drawn into the temporary file here. The second compositor
    // reads that file as a plain input and is not given mRenderTransform or mTimeRange, which
    // would otherwise be applied twice.
    writerTransformBuffer([this, quality, block, retried](bool ok) {
        std::unique_ptr<QZVideoCompositor> second =
            ok && !mJobCancelled.load() ? create(retried, mOutput) : nullptr;
        if (second == nullptr) {
            std::remove(retried.c_str());
            block(false);
            return;
        }
        // The retried file has no sound of its own: the input's sound goes
        // with the music as pieces, and the volumes are the pieces' alone.
        const size_t inputTracks = std::min(mAudioTracks.size(), mVolumes.size());
        // mVolumes holds the input tracks first, then the music. With two input tracks, one music
        // piece and volumes 1, 0 and 0.5, track 0 becomes a piece of stream 0, silent track 1 is
        // skipped, and the music takes the volume at index 0 + 2. The five lists are parallel, so
        // each piece must be pushed to all of them.
        for (size_t i = 0; i < inputTracks; ++i) {
            if (mVolumes[i] > 0) {
                second->mMusics.push_back(mInput);
                second->mMusicTimeRanges.push_back(mTimeRange);
                second->mMusicStartTimes.push_back(MediaTime::zero());
                second->mMusicStreams.push_back(static_cast<int>(i));
                second->mVolumes.push_back(mVolumes[i]);
            }
        }
        for (size_t k = 0; k < mMusics.size(); ++k) {
            second->mMusics.push_back(mMusics[k]);
            second->mMusicTimeRanges.push_back(mMusicTimeRanges[k]);
            second->mMusicStartTimes.push_back(mMusicStartTimes[k]);
            second->mMusicStreams.push_back(k < mMusicStreams.size() ? mMusicStreams[k] : 0);
            second->mVolumes.push_back(k + inputTracks < mVolumes.size() ? mVolumes[k + inputTracks] : 1.0f);
        }
        second->mFileWatermarks = mFileWatermarks;
        second->mViewWatermarks = mViewWatermarks;
        second->mWatermarkTypes = mWatermarkTypes;
        second->mWatermarkTimeRanges.clear();
        // Ownership moves to mRetryCompositor under the lock, where cancel() and progress() look
        // for it; the plain pointer is kept to start the job.
        QZVideoCompositor* secondJob = second.get();
        {
            std::lock_guard<std::mutex> lock(mJobMutex);
            mRetryCompositor = std::move(second);
        }
        secondJob->finishInner(quality, [this, block, retried, secondJob](bool done) {
            // The second job reads this file throughout its export, so it can be deleted only now.
            // Its error text then replaces the first attempt's, so that errorText() describes the
            // final outcome.
            std::remove(retried.c_str());
            {
                std::lock_guard<std::mutex> lock(mJobMutex);
                mExportError = secondJob->errorText();
            }
            block(done);
        });
    });
}

std::unique_ptr<uint8_t[]> QZVideoCompositor::transformPixelBuffer(const uint8_t* rgba, int width,
                                                                   int height) {
    const int renderWidth = static_cast<int>(mRenderSize.width);
    const int renderHeight = static_cast<int>(mRenderSize.height);
    if (rgba == nullptr || width <= 0 || height <= 0 || renderWidth <= 0 || renderHeight <= 0) {
        HostPrintLog("Invalid parameter not satisfying: status == kCVReturnSuccess && pxbuffer != NULL", 5);
        return nullptr;
    }
    // The cast makes the product size_t from the first factor on, since a large picture's byte
    // count could overflow int. The nothrow form yields null instead of an exception, which the
    // check below relies on.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(renderWidth) * renderHeight * 4]);
    if (buffer == nullptr) {
        HostPrintLog("Invalid parameter not satisfying: pxdata != NULL", 5);
        return nullptr;
    }
    Raster::warp(rgba, width, height, width * 4, mRenderTransform, buffer.get(), renderWidth, renderHeight);
    return buffer;
}

// Needs the writer that initWithRetryOutputURL sets up. The work runs on a new input queue, and
// every path through it closes the writer before calling block.
void QZVideoCompositor::writerTransformBuffer(const std::function<void(bool)>& block) {
    mInputQueue = std::make_unique<Orvane::Core::RenderThread>();
    mInputQueue->async(
        [this, block]() {
            pthread_setname_np(pthread_self(), "input queque");
            auto reader = std::make_unique<Orvane::Core::VideoFrameReader>();
            if (!reader->open(mInput)) {
                if (reader->format() != nullptr && !reader->hasVideo()) {
                    HostPrintLog("QZVideoCompositor: read error no track", 5);
                } else {
                    HostPrintLogf(5, "QZVideoCompositor: read error %s", reader->error().c_str());
                }
                mAssetWriter->finish();
                block(false);
                return;
            }
            // The limits are in microseconds, the unit of the sample times. The end is exclusive:
            // a frame exactly at the end is released and stops the loop.
            const int64_t start = mTimeRange.start.convertScale(1000000).value;
            const int64_t end = mTimeRange.end().convertScale(1000000).value;
            bool ok = reader->start(start);
            FrameConverter converter;
            int64_t last = -1;
            while (ok && !mJobCancelled.load()) {
                Orvane::Core::VideoSample sample = reader->copyNextSample();
                if (sample.frame == nullptr) {
                    // A pass cut short by a damaged file fails the retry.
                    ok = reader->readError().empty() &&
                         reader->status() != Orvane::Core::VideoFrameReader::ReaderFailed;
                    if (!ok) {
                        HostPrintLogf(5, "QZVideoCompositor: read error %s",
                                      (reader->readError() + reader->error()).c_str());
                    }
                    break;
                }
                if (sample.time >= end) {
                    Orvane::Core::releaseVideoSample(sample);
                    break;
                }
                // Re-timed to the range, in the writer's milliseconds.
                const int64_t time = std::max<int64_t>(0, (sample.time - start) / 1000);
                std::unique_ptr<uint8_t[]> picture;
                // Times given to the writer must increase, so a second frame falling in the same
                // millisecond is dropped. Starting last at -1 lets a frame at 0 through. A frame
                // that cannot be converted is skipped without failing the pass, while a missing
                // picture or a refused append ends it.
                if (time > last && converter.convert(sample.frame)) {
                    picture = transformPixelBuffer(converter.pixels(), converter.width(), converter.height());
                    ok = picture != nullptr &&
                         mAssetWriter->appendVideoFrameAt(
                             picture.get(), static_cast<int>(mRenderSize.width) * 4, true, time);
                    if (!ok) {
                        HostPrintLogf(5, "QZVideoCompositor: writer error %s", "a frame was refused");
                    }
                    last = time;
                }
                Orvane::Core::releaseVideoSample(sample);
            }
            // A pass that wrote no frame leaves last at -1 and counts as a failure.
            ok = ok && !mJobCancelled.load() && last >= 0;
            // The writer is closed even after an error or a cancel. The end time is the range's
            // full length, 3000 for 3 s, rather than the last frame's time.
            const bool finished = mAssetWriter->finishAt(mTimeRange.duration.convertScale(1000).value);
            if (ok && !finished) {
                HostPrintLogf(5, "QZVideoCompositor: writer error %s", "the file could not be completed");
            }
            block(ok && finished);
        },
        false);
}

void QZVideoCompositor::cancel() {
    // The flag goes up before anything is stopped, so that a stage finishing meanwhile does not
    // start the next one.
    mJobCancelled = true;
    cancelWriting();
    // The export's completion takes this same mutex, so cancelExport must not run that completion
    // inside the call.
    std::lock_guard<std::mutex> lock(mJobMutex);
    if (mAssetExport != nullptr) {
        mAssetExport->cancelExport();
    }
    if (mRetryCompositor != nullptr) {
        mRetryCompositor->cancel();
    }
}

float QZVideoCompositor::progress() const {
    std::lock_guard<std::mutex> lock(mJobMutex);
    // During a retry the second job's value is reported alone, so the progress falls back and
    // climbs again.
    if (mRetryCompositor != nullptr) {
        return mRetryCompositor->progress();
    }
    // A GIF's conversion counts as the first half of its job.
    const float share = isGif ? 0.5f : 0.0f;
    if (mAssetExport != nullptr) {
        // For a GIF with the export at 0.4 this gives 0.5 + 0.5 * 0.4 = 0.7; for a video it is the
        // export's own value.
        return share + (1.0f - share) * mAssetExport->progress();
    }
    const size_t frames = mGifDelaysMs.size();
    // With 20 of 50 GIF frames taken this gives 0.5 * 20 / 50 = 0.2. A video has no delays and
    // reports 0 until its export exists.
    return frames > 0 ? share * static_cast<float>(mFramesFed.load()) / static_cast<float>(frames) : 0.0f;
}

std::string QZVideoCompositor::errorText() const {
    // The text is copied under the lock because the export's completion writes it from another
    // thread.
    std::lock_guard<std::mutex> lock(mJobMutex);
    return mExportError;
}

std::string QZVideoCompositor::passthroughFallbackReason() const {
    std::lock_guard<std::mutex> lock(mJobMutex);
    return mAssetExport != nullptr ? mAssetExport->passthroughFallbackReason() : std::string();
}
