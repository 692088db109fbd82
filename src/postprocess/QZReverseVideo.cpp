/*
 * Turns a video backwards by encoding it twice on a worker thread. The forward pass writes the
 * upright picture to a temporary file while a second thread decodes the sound into a spill; the
 * reverse pass then reads that file in windows from the end to the start and writes each window's
 * frames and the sound backwards into the output's part file. A last step may replace that result
 * and then commits it. The passes share one Run, whose cancel flag their loops poll, and the first
 * error recorded is the one kept. Once the worker has started, progress and completion are posted
 * to the main queue.
 */
#include "postprocess/QZReverseVideo.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "foundation/Unique.h"
#include "media/HostLog.h"
#include "media/VideoFrameReader.h"
#include "platform/MainQueue.h"
#include "platform/Mp4Writer.h"
#include "platform/TempFolder.h"
#include "postprocess/AudioSpill.h"
#include "postprocess/FrameConverter.h"
#include "postprocess/OutputFile.h"
#include "postprocess/QZVideoCompositor.h"

using Orvane::Core::JWError;
using Orvane::Core::VideoFrameReader;
using Orvane::Core::VideoSample;
using Orvane::Platform::MainQueue;
using Orvane::Platform::Mp4Writer;

namespace {

// Times in both passes are in microseconds, and both files use this as their timescale, so a
// frame's time needs no rounding between them.
constexpr int64_t kMicros = 1000000;
// Reversed sound is written in blocks of this many frames.
constexpr int kAudioBlock = 4096;
// A window lasts this many frame durations of the forward file.
constexpr int kWindowFrames = 20;

// Quarter turns clockwise that show the stream upright, as players apply
// the display matrix.
int quarterTurns(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix == nullptr) {
        return 0;
    }
    // FFmpeg gives the angle counterclockwise, so it is negated; it is NaN for a matrix that
    // cannot be inverted.
    const double theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(theta)) {
        return 0;
    }
    const long turns = std::lround(theta / 90.0);
    // The remainder of a negative number is negative in C++, so 4 is added: -90 degrees gives -1,
    // then 3 turns clockwise.
    return static_cast<int>(((turns % 4) + 4) % 4);
}

// Rotates packed RGBA pixels by quarter turns clockwise.
void rotate(const uint8_t* src, int width, int height, int turns, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(width) * height * 4);
    // Odd turns swap the sides, so an output row is `height` pixels long. In a 3x2 picture turned
    // once, the top-left pixel goes to x = 1, y = 0, the new top-right corner.
    const int outWidth = turns % 2 == 1 ? height : width;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int tx = x;
            int ty = y;
            if (turns == 1) {
                tx = height - 1 - y;
                ty = x;
            } else if (turns == 2) {
                tx = width - 1 - x;
                ty = height - 1 - y;
            } else if (turns == 3) {
                tx = y;
                ty = width - 1 - x;
            }
            const uint8_t* from = src + (static_cast<size_t>(y) * width + x) * 4;
            uint8_t* to = out.data() + (static_cast<size_t>(ty) * outWidth + tx) * 4;
            std::copy(from, from + 4, to);
        }
    }
}

// A failed step of a writer; when the file took no more (a full disk),
// the file and the system's reason instead.
std::string withWriteError(const std::string& step, const Mp4Writer& writer, const std::string& path) {
    const std::string reason = writer.writeError();
    return reason.empty() ? step : "cannot write " + path + ": " + reason;
}

} // namespace

// The state of one export, shared by the object and the closures of its threads. The sound thread
// fills the spill and audioOk while the forward pass fills the picture fields; neither side reads
// the other's until the join in run.
struct QZReverseVideo::Run {
    std::function<void()> completion;
    std::function<void(float)> progress;
    std::atomic<bool> cancel{false};
    // Below any real value, so that a first report of 0 still counts as an advance.
    float lastProgress = -1.0f;
    std::unique_ptr<OutputFile> output;
    std::string forwardPath;
    std::unique_ptr<AudioSpill> spill;
    bool audioOk = true;
    std::thread audioThread;
    // The forward file: its picture size, rate and duration (microseconds).
    int width = 0;
    int height = 0;
    int fpsNum = 25;
    int fpsDen = 1;
    int64_t videoDuration = 0;
};

// Null means an empty path. An input that cannot be opened or has no positive duration still gives
// an object, and the failure then reaches the caller through exportAsynchronously.
std::unique_ptr<QZReverseVideo> QZReverseVideo::create(const std::string& input, const std::string& output) {
    if (input.empty() || output.empty()) {
        return nullptr;
    }
    std::unique_ptr<QZReverseVideo> reverser(new QZReverseVideo());
    reverser->mInput = input;
    double seconds = 0.0;
    if (AVFormatContext* format = VideoFrameReader::openFile(input)) {
        if (format->duration > 0) {
            seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
        }
        avformat_close_input(&format);
    }
    if (seconds > 0.0) {
        reverser->mDuration = seconds;
        reverser->mOutput = output;
    } else {
        // Without an output the export fails with "Output URL not set".
        reverser->mDuration = 1.0;
        Orvane::Core::HostPrintLog("video duration error", 2);
    }
    return reverser;
}

// The worker uses this object, so it has to end before the members go; cancelExport waits for it.
QZReverseVideo::~QZReverseVideo() {
    cancelExport();
    if (mAudioExport.joinable()) {
        mAudioExport.join();
    }
}

std::optional<JWError> QZReverseVideo::error() const {
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mError;
}

// Without a completion nothing happens at all, not even the cancelling of a running export.
// Failures found before the worker starts call the completion directly, before this returns; later
// ones arrive through the main queue.
void QZReverseVideo::exportAsynchronously(std::function<void()> completion, std::function<void(float)> progress) {
    if (!completion) {
        return;
    }
    // The earlier worker is stopped and joined before the error is cleared, since it could
    // otherwise record its own error in the new export.
    cancelExport();
    {
        std::lock_guard<std::mutex> lock(mErrorMutex);
        mError.reset();
    }
    mMaxWindowFrames = 0;
    if (mOutput.empty()) {
        {
            std::lock_guard<std::mutex> lock(mErrorMutex);
            mError = JWError::withMessage(-11820, "Output URL not set");
        }
        mStatus = kStatusFailed;
        completion();
        return;
    }
    auto job = std::make_shared<Run>();
    job->output = std::make_unique<OutputFile>(mOutput);
    std::string reason;
    // Reserved before any decoding, so that a folder or name that cannot be written fails at once
    // and not after a long encode.
    if (!job->output->reserve(reason)) {
        {
            std::lock_guard<std::mutex> lock(mErrorMutex);
            mError = JWError::withMessage(AVERROR(EACCES), "cannot write " + mOutput + ": " + reason);
        }
        mStatus = kStatusFailed;
        completion();
        return;
    }
    job->completion = std::move(completion);
    job->progress = std::move(progress);
    const std::string id = Orvane::Core::Unique::GenerateID();
    job->forwardPath = Orvane::Platform::TempFolder::file("temp_video" + id + ".mp4");
    job->spill = std::make_unique<AudioSpill>(Orvane::Platform::TempFolder::file("reverse_audio" + id + ".f32"));
    mStatus = kStatusExporting;
    // mRun and mWorker change under one lock, so cancelExport finds either both or neither. The
    // closure holds its own reference to the job, which keeps it alive as long as the thread runs.
    std::lock_guard<std::mutex> lock(mRunMutex);
    mRun = job;
    mWorker = std::thread([this, job]() {
        pthread_setname_np(pthread_self(), "VideoEncoderInp");
        run(job);
    });
}

// Blocks until the worker has ended, which takes until its next look at the flag. The join is done
// with mRunMutex held, so code running on the worker must not take that mutex or call this method.
void QZReverseVideo::cancelExport() {
    std::lock_guard<std::mutex> lock(mRunMutex);
    if (mRun != nullptr) {
        mRun->cancel = true;
    }
    if (mWorker.joinable()) {
        mWorker.join();
    }
    mRun.reset();
}

void QZReverseVideo::run(std::shared_ptr<Run> job) {
    // The sound is decoded while the picture's forward pass runs.
    job->audioThread = std::thread([this, job]() {
        // A plain bool is enough for the result: it is read only after the join, which orders the
        // two threads.
        job->audioOk = job->spill->fill(mInput, job->cancel);
    });
    bool ok = forwardPass(*job);
    // Joined even when the picture failed, because the thread still uses the job and the spill.
    job->audioThread.join();
    // A sound failure is reported only if the picture pass succeeded; otherwise that pass's error,
    // or the cancel, already explains the end.
    if (ok && !job->cancel && !job->audioOk) {
        fail(*job, JWError::withMessage(AVERROR(EIO), job->spill->error()));
        ok = false;
    }
    ok = ok && reversePass(*job);
    // Reached on success, failure and cancel alike, so the forward file does not outlive the run.
    std::remove(job->forwardPath.c_str());
    ok = ok && complete(*job);
    job->spill.reset();
    // The passes return false on a cancel without recording an error, so the flag is tested before
    // `ok`; otherwise a cancelled run would end as failed.
    if (job->cancel) {
        job->output->discard();
        finishRun(*job, kStatusCancelled);
    } else {
        if (!ok) {
            job->output->discard();
        }
        finishRun(*job, ok ? kStatusCompleted : kStatusFailed);
    }
}

void QZReverseVideo::finishRun(Run& job, int status) {
    // Set before the completion is posted, so that the completion finds the final status. Moving
    // the callback out also frees the Run from whatever it captured.
    mStatus = status;
    auto completion = std::move(job.completion);
    job.completion = nullptr;
    MainQueue::shared()->async([completion]() { completion(); });
}

void QZReverseVideo::fail(Run& job, const JWError& error) {
    (void)job;
    std::lock_guard<std::mutex> lock(mErrorMutex);
    // Later failures are often consequences of the first, so they do not replace it.
    if (!mError) {
        mError = error;
    }
}

namespace {

// Reports only ever rise: after 0.8, another 0.8 or a 0.79 is dropped. The posted closure copies
// the callback and the value, so it does not depend on the Run still existing.
void postProgress(float& last, const std::function<void(float)>& progress, float value) {
    value = std::min(1.0f, std::max(0.0f, value));
    if (!progress || value <= last) {
        return;
    }
    last = value;
    MainQueue::shared()->async([progress, value]() { progress(value); });
}

} // namespace

bool QZReverseVideo::forwardPass(Run& job) {
    VideoFrameReader reader;
    if (!reader.open(mInput)) {
        if (reader.hasAudio() && !reader.hasVideo()) {
            fail(job, JWError::withMessage(AVERROR_STREAM_NOT_FOUND, "no video track"));
        } else {
            fail(job, JWError::withMessage(AVERROR_INVALIDDATA, "cannot read " + mInput));
        }
        return false;
    }
    const AVStream* stream = reader.stream();
    const int turns = quarterTurns(stream);
    // The average rate is preferred, then the stream's base rate, then 25 frames a second.
    AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                       : stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = AVRational{25, 1};
    }
    job.fpsNum = rate.num;
    job.fpsDen = rate.den;
    int64_t streamEnd = 0;
    // An unknown stream duration is not positive and leaves streamEnd at 0, so the end is worked
    // out from the last frame further down. In a time base of 1/90000, 900000 units become
    // 10000000 microseconds.
    if (stream->duration > 0) {
        streamEnd = av_rescale_q(stream->duration, stream->time_base, AVRational{1, static_cast<int>(kMicros)});
    }
    if (!reader.start(0)) {
        fail(job, JWError::withMessage(AVERROR_INVALIDDATA, reader.error()));
        return false;
    }
    FrameConverter converter;
    std::vector<uint8_t> turned;
    Mp4Writer writer;
    int64_t lastTime = -1;
    const double totalMicros = mDuration * kMicros;
    while (!job.cancel) {
        VideoSample sample = reader.copyNextSample();
        if (sample.frame == nullptr) {
            break;
        }
        const int64_t time = sample.time;
        const bool converted = converter.convert(sample.frame);
        releaseVideoSample(sample);
        if (!converted) {
            fail(job, JWError::withMessage(AVERROR_INVALIDDATA, "cannot convert a frame of " + mInput));
            return false;
        }
        // Times must rise strictly, because the reverse pass takes durations from their
        // differences and a repeated time would give a frame none. Starting from -1 accepts a
        // frame at 0 and drops those before it.
        if (time <= lastTime) {
            continue;
        }
        const uint8_t* pixels = converter.pixels();
        int width = converter.width();
        int height = converter.height();
        if (turns != 0) {
            rotate(pixels, width, height, turns, turned);
            pixels = turned.data();
            if (turns % 2 == 1) {
                std::swap(width, height);
            }
        }
        // Opened at the first frame kept, since the picture size is known only after conversion
        // and turning.
        if (!writer.isOpen()) {
            Orvane::Platform::Mp4VideoSettings settings;
            settings.width = width;
            settings.height = height;
            settings.fpsNum = job.fpsNum;
            settings.fpsDen = job.fpsDen;
            settings.timescale = static_cast<int>(kMicros);
            settings.preset = "veryfast";
            // Lower than the reverse pass's 18, so less detail is lost in a picture that is going
            // to be encoded a second time.
            settings.crf = 12;
            // With every frame a key frame, the reverse pass can start at any window without
            // decoding a long run of frames before it.
            settings.keyFrameInterval = 1;
            settings.majorBrand = "M4V ";
            if (!writer.open(job.forwardPath, settings, Orvane::Platform::Mp4AudioSettings())) {
                fail(job, JWError::withMessage(AVERROR(EIO), "cannot write the forward file"));
                return false;
            }
            // An odd size is written even, as every encoded file is: the
            // reverse pass reads that size back.
            job.width = writer.encodedWidth();
            job.height = writer.encodedHeight();
        }
        if (!writer.appendVideoFrameAt(pixels, width * 4, true, time)) {
            fail(job, JWError::withMessage(AVERROR(EIO), withWriteError("a frame was refused by the forward file",
                                                                           writer, job.forwardPath)));
            return false;
        }
        lastTime = time;
        // This pass covers the first 80 percent: 5 seconds into a 10 second video gives 0.4. The
        // cap matters when frames run past the duration the container states.
        postProgress(job.lastProgress, job.progress, std::min(0.8f, static_cast<float>(time / totalMicros * 0.8)));
    }
    if (job.cancel) {
        return false;
    }
    // A null frame ends the loop both at the end of the file and on a read failure; only the
    // reader's state tells a complete file from a broken one.
    if (reader.status() == VideoFrameReader::ReaderFailed || !reader.readError().empty()) {
        const std::string text = !reader.readError().empty() ? reader.readError() : reader.error();
        fail(job, JWError::withMessage(AVERROR_INVALIDDATA, text));
        return false;
    }
    if (lastTime < 0) {
        fail(job, JWError::withMessage(AVERROR_STREAM_NOT_FOUND, "no video frame in " + mInput));
        return false;
    }
    const int64_t step = std::max<int64_t>(1, av_rescale(kMicros, job.fpsDen, job.fpsNum));
    // The end has to lie after the last frame, which would otherwise have no duration. At 25
    // frames a second a step is 40000, so a last frame at 960000 with no stream duration ends the
    // video at 1000000.
    job.videoDuration = streamEnd > lastTime ? streamEnd : lastTime + step;
    if (!writer.finishAt(job.videoDuration)) {
        fail(job, JWError::withMessage(AVERROR(EIO),
                                       withWriteError("cannot finish the forward file", writer, job.forwardPath)));
        return false;
    }
    return true;
}

// Walks back through the forward file one window at a time. Each window is decoded forwards into
// memory and then written newest frame first, so memory is bounded by the window and not by the
// video's length.
bool QZReverseVideo::reversePass(Run& job) {
    if (job.cancel) {
        return false;
    }
    VideoFrameReader reader;
    if (!reader.open(job.forwardPath)) {
        fail(job, JWError::withMessage(AVERROR_INVALIDDATA, "cannot read the forward file"));
        return false;
    }
    const AVStream* stream = reader.stream();
    double fps = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? av_q2d(stream->avg_frame_rate)
                                                                                 : static_cast<double>(job.fpsNum) / job.fpsDen;
    fps = std::max(1.0, fps);
    // At 25 frames a second a window lasts 800000 microseconds. The floor of 1 on the rate limits
    // it to 20 seconds, and the length is at least 1 so that each step moves back.
    const int64_t windowLength = std::max<int64_t>(1, static_cast<int64_t>(kWindowFrames * kMicros / fps));

    const int64_t audioFrames = job.spill->frames();
    Orvane::Platform::Mp4VideoSettings settings;
    settings.width = job.width;
    settings.height = job.height;
    settings.fpsNum = job.fpsNum;
    settings.fpsDen = job.fpsDen;
    settings.timescale = static_cast<int>(kMicros);
    settings.preset = "medium";
    settings.crf = 18;
    settings.keyFrameInterval = 1;
    settings.majorBrand = "M4V ";
    Orvane::Platform::Mp4AudioSettings audio;
    audio.enabled = audioFrames > 0;
    audio.sampleRate = AudioSpill::kSampleRate;
    audio.channels = AudioSpill::kChannels;
    audio.bitRate = 128000;
    Mp4Writer writer;
    if (!writer.open(job.output->partPath(), settings, audio)) {
        fail(job, JWError::withMessage(AVERROR(EIO), "cannot write " + mOutput));
        return false;
    }

    const int64_t total = job.videoDuration;
    int64_t audioWritten = 0;
    std::vector<float> left;
    std::vector<float> right;
    // Reversed sound up to `frames` output frames, block by block from the
    // spill's end.
    auto writeAudioUntil = [&](int64_t frames) -> bool {
        // Sound shorter than the picture simply runs out here; asking for more than there is
        // writes nothing and still succeeds.
        frames = std::min(frames, audioFrames);
        while (audioWritten < frames) {
            const int count = static_cast<int>(std::min<int64_t>(kAudioBlock, frames - audioWritten));
            const float* planes[2] = {nullptr, nullptr};
            // The position falls as sound is written: with 100000 frames in the spill and 4096
            // written, it is 95904.
            if (!job.spill->readReversed(audioFrames - audioWritten, count, left, right)) {
                return false;
            }
            planes[0] = left.data();
            planes[1] = right.data();
            if (!writer.appendAudio(planes, count)) {
                return false;
            }
            audioWritten += count;
        }
        return true;
    };

    FrameConverter converter;
    std::deque<std::pair<int64_t, std::vector<uint8_t>>> window;
    // windowEnd is the exclusive end of the window being read. nextSource is the time of the frame
    // written last, or the video's end before the first one.
    int64_t windowEnd = total;
    int64_t nextSource = total;
    bool done = false;
    while (!done && !job.cancel) {
        const int64_t start = std::max<int64_t>(0, windowEnd - windowLength);
        if (!reader.start(start)) {
            fail(job, JWError::withMessage(AVERROR_INVALIDDATA, reader.error()));
            return false;
        }
        window.clear();
        bool dropped = false;
        while (!job.cancel) {
            VideoSample sample = reader.copyNextSample();
            if (sample.frame == nullptr) {
                break;
            }
            // Frames from windowEnd on were already written with the windows before, so writing
            // them here would show them twice.
            if (sample.time >= windowEnd) {
                releaseVideoSample(sample);
                break;
            }
            const bool converted = converter.convert(sample.frame);
            const int64_t time = sample.time;
            releaseVideoSample(sample);
            if (!converted) {
                fail(job, JWError::withMessage(AVERROR_INVALIDDATA, "cannot convert a frame of the forward file"));
                return false;
            }
            // A window longer than the buffer keeps its latest frames; the
            // next window ends at the first one kept.
            std::vector<uint8_t> pixels;
            if (window.size() == static_cast<size_t>(kWindowCapacity)) {
                // The oldest frame's buffer is taken over for the new one, which spares an
                // allocation for each frame once the window is full.
                pixels = std::move(window.front().second);
                window.pop_front();
                dropped = true;
            }
            pixels.assign(converter.pixels(), converter.pixels() + static_cast<size_t>(converter.width()) * converter.height() * 4);
            window.emplace_back(time, std::move(pixels));
        }
        if (job.cancel) {
            return false;
        }
        if (reader.status() == VideoFrameReader::ReaderFailed || !reader.readError().empty()) {
            const std::string text = !reader.readError().empty() ? reader.readError() : reader.error();
            fail(job, JWError::withMessage(AVERROR_INVALIDDATA, text));
            return false;
        }
        mMaxWindowFrames = std::max(mMaxWindowFrames.load(), static_cast<int>(window.size()));
        // A gap in the video longer than a window leaves nothing to write, so the search moves
        // back by one window until it has covered time 0.
        if (window.empty()) {
            done = start == 0;
            windowEnd = start;
            continue;
        }
        for (auto frame = window.rbegin(); frame != window.rend(); ++frame) {
            // A frame is shown from the end minus the time of the frame
            // after it, so durations carry over unchanged.
            const int64_t outTime = total - nextSource;
            // The sound up to this frame's time goes in first, which keeps both tracks advancing
            // together in the file.
            if (!writeAudioUntil(av_rescale(outTime, AudioSpill::kSampleRate, kMicros)) ||
                !writer.appendVideoFrameAt(frame->second.data(), converter.width() * 4, true, outTime)) {
                fail(job, JWError::withMessage(AVERROR(EIO), withWriteError("cannot write " + mOutput, writer, mOutput)));
                return false;
            }
            nextSource = frame->first;
            postProgress(job.lastProgress, job.progress, 0.8f + static_cast<float>(outTime) / total * 0.2f);
        }
        // The next window ends at the oldest frame written. Frames dropped for lack of room are
        // earlier than that, so they are read again; that is why reaching time 0 ends the loop
        // only if nothing was dropped.
        windowEnd = window.front().first;
        done = (start == 0 && !dropped) || windowEnd <= 0;
    }
    if (job.cancel) {
        return false;
    }
    // The loop writes sound only up to the start of the last frame it shows, so the sound under
    // that frame, and any beyond the picture, is still due.
    if (!writeAudioUntil(audioFrames)) {
        fail(job, JWError::withMessage(AVERROR(EIO),
                                       withWriteError("cannot write the sound of " + mOutput, writer, mOutput)));
        return false;
    }
    // Ending at `total` gives the last frame shown, the first of the source, its full duration and
    // makes the picture as long as the forward one.
    if (!writer.finishAt(total)) {
        fail(job, JWError::withMessage(AVERROR(EIO), withWriteError("cannot finish " + mOutput, writer, mOutput)));
        return false;
    }
    return true;
}

// Chooses what is committed. Without mReverseTempURL it is the part file as reversePass left it;
// with it alone, a copy of that file takes the part file's place; with mAudioURL too, the
// compositor writes that file and the music there.
bool QZReverseVideo::complete(Run& job) {
    if (job.cancel) {
        return false;
    }
    std::string reason;
    if (!mReverseTempURL.empty() && mAudioURL.empty()) {
        if (!job.output->copyFrom(mReverseTempURL, reason)) {
            fail(job, JWError::withMessage(AVERROR(EIO), "cannot write " + mOutput + ": " + reason));
            return false;
        }
    } else if (!mReverseTempURL.empty()) {
        bool remuxed = false;
        // A compositor that cannot be created leaves `remuxed` false and so fails like an export
        // that went wrong.
        if (auto compositor = QZVideoCompositor::create(mReverseTempURL, job.output->partPath())) {
            compositor->addMusic(mAudioURL);
            std::mutex mutex;
            std::condition_variable signal;
            bool finished = false;
            // The callback refers to locals of this block, so the block must not be left before it
            // has run; the wait below ensures that.
            compositor->finish(2, [&](bool ok) {
                std::lock_guard<std::mutex> lock(mutex);
                remuxed = ok;
                finished = true;
                signal.notify_all();
            });
            // Locked only after finish returns, since a callback made from within finish takes the
            // same mutex. The condition on `finished` covers a callback that ran before the wait
            // began.
            std::unique_lock<std::mutex> lock(mutex);
            signal.wait(lock, [&]() { return finished; });
        }
        if (!remuxed) {
            const std::map<std::string, std::string> info{
                {JWError::kErrorMessageKey, "record compositor error: 视频导出错误"}};
            fail(job, JWError::generateJWError(1100, &info));
            return false;
        }
    }
    // Posted before finishRun posts the completion, so the full value is queued ahead of it.
    postProgress(job.lastProgress, job.progress, 1.0f);
    // Up to this rename an earlier file under the output name is untouched; on failure, run
    // discards the part file.
    if (!job.output->commit(reason)) {
        fail(job, JWError::withMessage(AVERROR(EIO), "cannot write " + mOutput + ": " + reason));
        return false;
    }
    return true;
}
