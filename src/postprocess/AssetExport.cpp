/*
 * Writes a composition to an MP4 file on a thread of its own, either by encoding every output
 * frame afresh or by copying the input's packets. exportAsync starts run, which checks the
 * settings, reserves a temporary file, picks the way, then commits or discards the file and calls
 * the completion. When encoding, DecodeAhead supplies pictures, AudioPump supplies mixed sound up
 * to the same time, and both go to one writer. Copying is used only when passthroughObstacle finds
 * no reason against it; otherwise the export falls back to encoding. The first recorded error is
 * the one kept, and cancelling is a flag that the loops poll.
 */
#include "postprocess/AssetExport.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "audio/AudioBuffer.h"
#include "audio/AudioFFmpegReader.h"
#include "audio/AudioTrackManager.h"
#include "media/HostLog.h"
#include "media/MediaAsset.h"
#include "media/VideoFrameReader.h"
#include "platform/Mp4Writer.h"
#include "postprocess/FrameConverter.h"
#include "postprocess/OutputFile.h"
#include "postprocess/OverlayLayer.h"
#include "postprocess/Raster.h"

using Orvane::Core::HostPrintLogf;
using Orvane::Core::VideoFrameReader;
using Orvane::Core::VideoSample;

namespace {

// Rate of both the mix and the output's audio track, so positions in AudioPump count samples at
// this rate.
constexpr int kMixRate = 44100;
constexpr int kMixBlock = 1024;

// Guards the simulated failure below, which exports on different threads share.
std::mutex gFailWriterMutex;
int gFailWriterAt = -1;
int gFailWriterCount = 0;

int64_t toMicroseconds(const MediaTime& time) {
    return time.convertScale(1000000).value;
}

std::string ffmpegText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The output's audio: a mixer of one track per segment of the sounding
// tracks, pulled block by block as far as the frames written.
class AudioPump {
public:
    // Visits the audio tracks and adds their segments to the mixer. A track without mix parameters
    // plays at volume 1; if several entries name the same track, the last one counts. The furthest
    // segment end becomes the total length.
    AudioPump(const MediaComposition& composition, const AudioMix* mix, const MediaTime& duration) {
        mMixer.setReadAhead(false);
        int64_t end = 0;
        for (const auto& track : composition.tracks()) {
            if (track->kind != CompositionTrack::Kind::Audio) {
                continue;
            }
            float volume = 1.0f;
            if (mix != nullptr) {
                for (const AudioMixInputParameters& parameters : mix->inputParameters) {
                    if (parameters.track == track.get()) {
                        volume = parameters.volume;
                    }
                }
            }
            for (const CompositionSegment& segment : track->segments) {
                addSegment(segment, volume, duration, end);
            }
        }
        mTotal = end;
        if (mTracks > 0) {
            mMixer.setTotalLength(static_cast<float>(static_cast<double>(end) / kMixRate));
            mMixer.prepareToPlay(kMixBlock, kMixRate);
            mMixer.start();
        }
    }

    // False when each segment was empty or refused by the mixer; the file then gets no audio
    // track.
    bool enabled() const { return mTracks > 0 && mTotal > 0; }

    // Mixes up to the time (samples) and hands the blocks to the writer.
    bool pumpTo(int64_t until, Orvane::Platform::Mp4Writer& writer) {
        // Clamped to the end of the mix, so asking beyond it is harmless, and a time already
        // reached mixes nothing. A first call with 1470 mixes blocks of 1024 and 446 samples.
        until = std::min(until, mTotal);
        while (mWritten < until) {
            const int n = static_cast<int>(std::min<int64_t>(kMixBlock, until - mWritten));
            Orvane::Audio::AudioBuffer<float> buffer(2, n);
            buffer.clear();
            mMixer.getNextAudioBlock(Orvane::Audio::AudioSourceChannelInfo(&buffer, 0, n));
            float* planes[2] = {buffer.getWritePointer(0), buffer.getWritePointer(1)};
            for (float* plane : planes) {
                for (int i = 0; i < n; ++i) {
                    // Tracks sounding together can add up to more than full scale, so each sample
                    // is limited to -1 to 1 before it is encoded.
                    plane[i] = std::min(1.0f, std::max(-1.0f, plane[i]));
                }
            }
            if (!writer.appendAudio(planes, n)) {
                return false;
            }
            // Advanced only after the writer took the block, so mWritten counts samples handed
            // over.
            mWritten += n;
        }
        return true;
    }

    int64_t total() const { return mTotal; }

private:
    void addSegment(const CompositionSegment& segment, float volume, const MediaTime& duration,
                    int64_t& end) {
        // Places one segment in the mix, cut to what can be heard. A 5 s segment at 8 s in a 10 s
        // export keeps 2 s; if its source starts at 29 s in a 30 s stream, 1 s is left.
        const double at = segment.at.seconds();
        double length = std::min(segment.source.duration.seconds(), duration.seconds() - at);
        // Written as a negation so that a NaN length is refused as well as zero and negative ones,
        // such as a segment starting after the export's end.
        if (!(length > 0)) {
            return;
        }
        auto reader = std::make_unique<Orvane::Audio::AudioFFmpegReader>(segment.path.c_str(), segment.stream);
        if (reader->valid() && reader->sampleRate > 0) {
            // Sound past the stream's end is not there to play.
            const double available = static_cast<double>(reader->lengthInSamples) / reader->sampleRate -
                                     segment.source.start.seconds();
            length = std::min(length, available);
        }
        if (!(length > 0)) {
            return;
        }
        Orvane::Audio::AudioTrackInfo info;
        info.path = segment.path;
        // start, inPoint and outPoint are times in the output, while clipStart and clipEnd are
        // times in the source file. Both spans have the same length.
        info.start = static_cast<float>(at);
        info.inPoint = info.start;
        info.outPoint = static_cast<float>(at + length);
        info.clipStart = static_cast<float>(segment.source.start.seconds());
        info.clipEnd = static_cast<float>(segment.source.start.seconds() + length);
        info.volume = volume;
        // The mixer takes the reader, kept or not.
        if (mMixer.addTrack(info, reader.release()).empty()) {
            HostPrintLogf(4, "cannot read the sound of %s", segment.path.c_str());
            return;
        }
        ++mTracks;
        // Kept in samples and rounded to the nearest: a segment ending at 3.5 s ends at sample
        // 154350. Segments may overlap or come in any order, so the maximum is taken.
        end = std::max(end, static_cast<int64_t>(std::llround((at + length) * kMixRate)));
    }

    Orvane::Audio::AudioTrackManager mMixer;
    int mTracks = 0;
    int64_t mTotal = 0;
    int64_t mWritten = 0;
};

// Decodes and converts the pictures of a pass on a thread of its own, a few
// ahead of the encoder, as ffmpeg's own transcode overlaps the two.
class DecodeAhead {
public:
    // One converted picture with rows packed at width * 4 bytes. Its time is on the reader's
    // clock, in microseconds of the source, not of the output.
    struct Picture {
        int64_t time = 0;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    // The reader is borrowed and used by the thread from here on, so it must outlive this object
    // and not be used elsewhere meanwhile.
    explicit DecodeAhead(VideoFrameReader& reader) : mReader(reader), mThread([this]() { run(); }) {}
    ~DecodeAhead() {
        {
            // Set under the mutex so that the thread cannot test the flag, miss the change and
            // then sleep through the notification.
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next picture in presentation order; null at the pass's end, with
    // error() set when it ended on a failure.
    std::unique_ptr<Picture> next() {
        std::unique_lock<std::mutex> lock(mMutex);
        // Finishing does not discard the queue: pictures decoded before the end or a failure are
        // still handed out, and null comes only after the last of them.
        mChanged.wait(lock, [this] { return !mQueue.empty() || mFinished; });
        if (mQueue.empty()) {
            return nullptr;
        }
        std::unique_ptr<Picture> picture = std::move(mQueue.front());
        mQueue.pop_front();
        // Wakes the decoding thread, which may be waiting for a free place in the queue.
        mChanged.notify_all();
        return picture;
    }

    std::string error() {
        // Stays empty until the thread has finished, so it tells an end from a failure only after
        // next has returned null.
        std::lock_guard<std::mutex> lock(mMutex);
        return mError;
    }

private:
    // Bounds the memory held by raw pictures: one of 1920x1080 takes 8294400 bytes. The thread may
    // hold one more converted picture while it waits for room.
    static constexpr size_t kAhead = 3;

    // The decoding thread: reads, converts and queues until the pass ends, something fails or the
    // destructor asks it to stop. Each of these leaves the loop by break, so the finishing block
    // below runs in every case and a waiting next is woken.
    void run() {
        FrameConverter converter;
        std::string error;
        for (;;) {
            VideoSample sample = mReader.copyNextSample();
            if (sample.frame == nullptr) {
                // A pass cut short by a damaged or truncated file.
                if (!mReader.readError().empty()) {
                    error = "read error: " + mReader.readError();
                } else if (mReader.status() == VideoFrameReader::ReaderFailed) {
                    error = mReader.error();
                }
                break;
            }
            auto picture = std::make_unique<Picture>();
            picture->time = sample.time;
            const bool converted = converter.convert(sample.frame);
            // Released before the result is looked at, so a failed conversion gives the sample
            // back too.
            Orvane::Core::releaseVideoSample(sample);
            if (!converted) {
                error = "cannot convert a picture";
                break;
            }
            picture->width = converter.width();
            picture->height = converter.height();
            // Copied because the converter is used again for the following picture while this one
            // waits in the queue.
            picture->rgba.assign(converter.pixels(),
                                 converter.pixels() +
                                     static_cast<size_t>(picture->width) * picture->height * 4);
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return mQueue.size() < kAhead || mStop; });
            // A stop drops the picture in hand, even if there was room for it.
            if (mStop) {
                break;
            }
            mQueue.push_back(std::move(picture));
            mChanged.notify_all();
        }
        std::lock_guard<std::mutex> lock(mMutex);
        // Error and end are published under one lock, so a consumer that sees the end also sees
        // its cause.
        mError = error;
        mFinished = true;
        mChanged.notify_all();
    }

    VideoFrameReader& mReader;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::unique_ptr<Picture>> mQueue;
    bool mFinished = false;
    bool mStop = false;
    std::string mError;
    // Last: it starts once the rest is ready.
    std::thread mThread;
};

} // namespace

// Gives the x264 preset, its constant rate factor and the audio bit rate. A lower factor means
// better quality and a larger file, and a slower preset spends more time to save bits.
AssetExport::Encoding AssetExport::encodingFor(Preset preset) {
    switch (preset) {
    case Preset::Low:
        return Encoding{"veryfast", 28, 64000};
    case Preset::Highest:
    // Passthrough has encoder settings as well, equal to those of Highest, which is what run falls
    // back to when packets cannot be copied.
    case Preset::Passthrough:
        return Encoding{"slow", 18, 192000};
    case Preset::Medium:
    default:
        return Encoding{"medium", 23, 128000};
    }
}

AssetExport::AssetExport(std::shared_ptr<const MediaComposition> composition, Preset preset)
    : mComposition(std::move(composition)), mPreset(preset) {}

AssetExport::~AssetExport() {
    // Destroying a running export cancels it. The join then lasts until the loops notice the flag
    // and run has returned, completion included.
    mCancelled = true;
    if (mThread.joinable()) {
        // Released from its own completion: the thread ends by itself.
        if (mThread.get_id() == std::this_thread::get_id()) {
            mThread.detach();
        } else {
            mThread.join();
        }
    }
}

// Arms a simulated writer failure at the given frame for the next count encoded exports. Each
// takes one when its writer opens; copied exports take none.
void AssetExport::failWritersForTesting(int frame, int count) {
    std::lock_guard<std::mutex> lock(gFailWriterMutex);
    gFailWriterAt = frame;
    gFailWriterCount = count;
}

int AssetExport::errorCode() const {
    // The export thread records errors while other threads may ask, so the strings and the code
    // are read under the same mutex and returned as copies.
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mErrorCode;
}

std::string AssetExport::errorText() const {
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mErrorText;
}

std::string AssetExport::passthroughFallbackReason() const {
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mPassthroughFallback;
}

bool AssetExport::fail(int code, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mErrorMutex);
        // Only the first failure is stored, since later ones are often its consequences. The
        // return value is false so that callers can record and return in one statement.
        if (mErrorCode == 0) {
            mErrorCode = code;
            mErrorText = text;
        }
    }
    return false;
}

bool AssetExport::checkSettings() {
    // An error recorded earlier ends the export before anything is opened.
    if (errorCode() != 0) {
        return false;
    }
    const CompositionTrack* video = mComposition != nullptr ? mComposition->videoTrack() : nullptr;
    if (outputPath.empty()) {
        return fail(AVERROR(EINVAL), "no output file");
    }
    if (video == nullptr || video->segments.empty()) {
        return fail(AVERROR_STREAM_NOT_FOUND, "the composition has no video");
    }
    if (!(video->end() > MediaTime::zero())) {
        return fail(AVERROR(EINVAL), "the time range is empty (it starts at or after the input's end)");
    }
    // The frame rate is divided by later, so zero must not get past here.
    if (videoComposition == nullptr || videoComposition->frameRate <= 0 ||
        videoComposition->renderSize.width < 2 || videoComposition->renderSize.height < 2) {
        return fail(AVERROR(EINVAL), "no render size or frame rate");
    }
    return true;
}

// The worker reads the public settings without a lock, so they are set before this call and left
// alone until the completion, which runs on the worker. One call per object: assigning over a
// std::thread that is still joinable terminates the process.
void AssetExport::exportAsync(std::function<void()> completion) {
    mCompletion = std::move(completion);
    mStatus = StatusWaiting;
    mThread = std::thread([this]() { run(); });
}

void AssetExport::cancelExport() {
    // Takes effect at the next frame or packet; the status changes only when run gets to its end.
    mCancelled = true;
}

void AssetExport::run() {
    mStatus = StatusExporting;
    bool ok = false;
    // Written beside the output and renamed over it once complete, so a
    // failed export leaves an earlier file under the name as it was.
    OutputFile file(outputPath);
    std::string fileError;
    // A failed check has recorded an error, so neither branch runs and the export goes straight to
    // the failure end. The second branch is reached with the file reserved and no error.
    if (checkSettings() && !file.reserve(fileError)) {
        fail(AVERROR(EIO), "cannot write " + outputPath + ": " + fileError);
    } else if (errorCode() == 0) {
        mWritePath = file.partPath();
        if (mPreset == Preset::Passthrough) {
            const std::string obstacle = passthroughObstacle();
            if (obstacle.empty()) {
                ok = exportPassthrough();
            } else {
                HostPrintLogf(4, "passthrough not possible: %s", obstacle.c_str());
                {
                    std::lock_guard<std::mutex> lock(mErrorMutex);
                    // Kept for passthroughFallbackReason and not through fail, because the export
                    // goes on and may well succeed.
                    mPassthroughFallback = obstacle;
                }
                ok = exportEncoded(Preset::Highest);
            }
        } else {
            ok = exportEncoded(mPreset);
        }
    }
    if (ok && !file.commit(fileError)) {
        ok = fail(AVERROR(EIO), "cannot write " + outputPath + ": " + fileError);
    }
    if (ok) {
        // Set before the status, so an observer that sees the export completed also sees full
        // progress.
        mProgress = 1.0f;
        mStatus = StatusCompleted;
    } else {
        file.discard();
        // The flag decides, not the error code, so an export that stopped for another reason after
        // a cancel also counts as cancelled.
        mStatus = mCancelled.load() ? StatusCancelled : StatusFailed;
    }
    // Last of all, because the completion may release this object. No member is touched after it
    // returns.
    if (mCompletion) {
        mCompletion();
    }
}

// Encodes the output frame by frame at a constant rate: for each frame it picks the source picture
// on screen, transforms it, draws the layers, appends it and then brings the sound level with it.
bool AssetExport::exportEncoded(Preset preset) {
    const CompositionTrack* video = mComposition->videoTrack();
    const CompositionSegment& segment = video->segments.front();
    const VideoComposition& composition = *videoComposition;
    const int fps = composition.frameRate;
    const int width = static_cast<int>(composition.renderSize.width);
    const int height = static_cast<int>(composition.renderSize.height);
    const MediaTime duration = video->end();
    const int64_t durationUs = toMicroseconds(duration);
    // Frames k with k / fps before the end.
    const int64_t frames = (durationUs * fps + 999999) / 1000000;

    VideoFrameReader reader;
    if (!reader.open(segment.path)) {
        return fail(AVERROR_INVALIDDATA, "cannot read the video of " + segment.path);
    }
    const int64_t startUs = toMicroseconds(segment.source.start);
    if (!reader.start(startUs)) {
        return fail(AVERROR_INVALIDDATA, reader.error());
    }

    // Built before the writer opens, since the writer must be told at that point whether there is
    // an audio track.
    AudioPump audio(*mComposition, audioMix.get(), duration);
    const Encoding encoding = encodingFor(preset);
    Orvane::Platform::Mp4VideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fpsNum = fps;
    settings.fpsDen = 1;
    settings.preset = encoding.x264Preset;
    settings.crf = encoding.crf;
    settings.fastStart = shouldOptimizeForNetworkUse;
    settings.description = description.value_or("");
    Orvane::Platform::Mp4AudioSettings audioSettings;
    audioSettings.enabled = audio.enabled();
    audioSettings.sampleRate = kMixRate;
    audioSettings.channels = 2;
    audioSettings.bitRate = encoding.audioBitRate;
    Orvane::Platform::Mp4Writer writer;
    if (!writer.open(mWritePath, settings, audioSettings)) {
        return fail(AVERROR(EIO), "cannot write " + outputPath);
    }
    {
        std::lock_guard<std::mutex> lock(gFailWriterMutex);
        if (gFailWriterCount > 0) {
            --gFailWriterCount;
            mFailWriterAt = gFailWriterAt;
        }
    }

    // A step that failed because the file took no more (a full disk) says so.
    auto unwritten = [this, &writer](const std::string& step) {
        const std::string reason = writer.writeError();
        return reason.empty() ? step : "cannot write " + outputPath + ": " + reason;
    };
    // One buffer for all output frames, filled only when a picture cannot be passed on as decoded.
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
    const OverlayLayer* videoLayer = composition.videoLayer.get();
    bool ok = true;
    {
        // The block ends the decoding thread before the rest of the sound and the file's end are
        // written.
        DecodeAhead ahead(reader);
        std::unique_ptr<DecodeAhead::Picture> current = ahead.next();
        // Two pictures are held because the current one stays on screen until the time of the
        // next, which has to be known.
        std::unique_ptr<DecodeAhead::Picture> next = current != nullptr ? ahead.next() : nullptr;
        if (current == nullptr) {
            ok = fail(AVERROR_INVALIDDATA, ahead.error().empty() ? "no picture in the range" : ahead.error());
        }
        for (int64_t k = 0; ok && k < frames; ++k) {
            if (mCancelled.load()) {
                ok = fail(AVERROR_EXIT, "cancelled");
                break;
            }
            // The picture on screen just after the output frame's time.
            const int64_t target = startUs + k * 1000000 / fps + 1;
            // Passes over pictures when the source is faster than the output. When it is slower
            // the loop does not run and the current picture is repeated.
            while (next != nullptr && next->time <= target) {
                current = std::move(next);
                next = ahead.next();
            }
            // A null next is also the normal end, where the last picture is held for the frames
            // that remain. Only an error text makes it a failure.
            if (next == nullptr && !ahead.error().empty()) {
                ok = fail(AVERROR_INVALIDDATA, ahead.error());
                break;
            }
            const uint8_t* frame = picture.data();
            // With nothing to move, scale or draw, the decoded pixels go to the writer directly,
            // which saves a pass over the picture.
            if (composition.transform.isIdentity() && current->width == width && current->height == height &&
                composition.parentLayer == nullptr) {
                frame = current->rgba.data();
            } else {
                // The layers are drawn into the transformed picture, at the output time of the
                // frame in seconds, so warping must come first.
                Raster::warp(current->rgba.data(), current->width, current->height, current->width * 4,
                             composition.transform, picture.data(), width, height);
                if (composition.parentLayer != nullptr) {
                    composition.parentLayer->render(picture.data(), width, height,
                                                    static_cast<double>(k) / fps, videoLayer);
                }
            }
            // From here on a failure is the writer's or the encoders': the
            // input was read.
            if (k == mFailWriterAt || !writer.appendVideoFrame(frame, width * 4, true, k)) {
                ok = fail(kMediaServicesWereReset, unwritten("cannot encode frame " + std::to_string(k)));
                break;
            }
            // Counted from the start each time, so truncation does not add up. At 24 fps the sound
            // reaches sample 1837 after the first frame and 3675 after the second.
            if (audio.enabled() && !audio.pumpTo((k + 1) * kMixRate / fps, writer)) {
                ok = fail(kMediaServicesWereReset, unwritten("cannot encode the sound"));
                break;
            }
            mProgress = static_cast<float>(k + 1) / static_cast<float>(frames);
        }
    }
    // Truncation above can leave the very end of the mix unwritten; this takes it to its last
    // sample.
    if (ok && audio.enabled() && !audio.pumpTo(audio.total(), writer)) {
        ok = fail(kMediaServicesWereReset, unwritten("cannot encode the sound"));
    }
    // A cancelled file is removed: draining the encoder's look-ahead and
    // moving the index to the front would only hold the cancel back.
    if (mCancelled.load()) {
        writer.abandon();
        return false;
    }
    // Called after a failure too, but its own failure is recorded only if all went well until
    // then.
    if (!writer.finish()) {
        ok = ok && fail(kMediaServicesWereReset, unwritten("cannot complete " + outputPath));
    }
    return ok;
}

// Returns the first reason why packets cannot be copied unchanged, or an empty string when they
// can. Checks on the composition come first, and those that open the file follow. Called after
// checkSettings, which has made sure of a video segment and a video composition.
std::string AssetExport::passthroughObstacle() {
    const CompositionTrack* video = mComposition->videoTrack();
    if (video->segments.size() != 1 || video->segments.front().at != MediaTime::zero()) {
        return "the video is assembled from parts";
    }
    const CompositionSegment& segment = video->segments.front();
    const VideoComposition& composition = *videoComposition;
    if (composition.parentLayer != nullptr) {
        return "watermarks are drawn over the picture";
    }
    const std::unique_ptr<Orvane::Core::MediaAsset> asset = Orvane::Core::MediaAsset::open(segment.path);
    if (asset == nullptr || asset->videoTracks().empty()) {
        return "the input cannot be read";
    }
    const Orvane::Core::MediaVideoTrack& track = asset->videoTracks().front();
    const double* t = track.transform;
    // In a turn by 90 or 270 degrees this matrix entry is 1 or -1, and for 0 or 180 it is 0. A
    // 1920x1080 track with such a turn is shown as 1080x1920, and the render size is compared with
    // that.
    const bool quarterTurn = std::fabs(t[1]) > 0.5;
    const QZSize natural{static_cast<double>(quarterTurn ? track.naturalHeight : track.naturalWidth),
                         static_cast<double>(quarterTurn ? track.naturalWidth : track.naturalHeight)};
    if (composition.renderSize != natural ||
        !(composition.transform == QZAffineTransform{t[0], t[1], t[2], t[3], t[4], t[5]})) {
        return "the picture is resized or transformed";
    }
    // The track's rate is rounded up to whole frames: 30000/1001 becomes 30. Taking off 0.001
    // keeps a rate barely above a whole number, such as 30.0005, from becoming 31.
    if (track.rateNum <= 0 || track.rateDen <= 0 ||
        static_cast<int>(std::ceil(static_cast<double>(track.rateNum) / track.rateDen - 0.001)) !=
            composition.frameRate) {
        return "the frame rate changes";
    }
    for (const auto& entry : mComposition->tracks()) {
        if (entry->kind != CompositionTrack::Kind::Audio) {
            continue;
        }
        float volume = 1.0f;
        for (const AudioMixInputParameters& parameters :
             audioMix ? audioMix->inputParameters : std::vector<AudioMixInputParameters>()) {
            if (parameters.track == entry.get()) {
                volume = parameters.volume;
            }
        }
        for (const CompositionSegment& sound : entry->segments) {
            // Copying cannot blend, move or scale sound, so each segment must come from the
            // video's file, start at zero and play at volume 1.
            if (sound.path != segment.path || sound.at != MediaTime::zero() || volume != 1.0f) {
                return "the sound is mixed or its volume changes";
            }
        }
    }
    // The first packet at or before the range's start must be its key frame.
    AVFormatContext* input = VideoFrameReader::openFile(segment.path);
    if (input == nullptr) {
        return "the input cannot be read";
    }
    // Starts as a refusal and is cleared only by proof, so a missing stream, a failed seek or an
    // unreadable packet all lead to encoding.
    std::string obstacle = "the range does not start on a key frame";
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        AVStream* stream = input->streams[index];
        const int64_t start =
            av_rescale_q(toMicroseconds(segment.source.start), AVRational{1, 1000000}, stream->time_base);
        // Allows for timestamps that differ slightly from the asked start. With a time base of
        // 1/90000 at 30 fps a frame is 3000 units, so 1500 are allowed; with no known rate the
        // match must be exact.
        const int64_t halfFrame =
            stream->avg_frame_rate.num > 0
                ? av_rescale_q(1, av_inv_q(stream->avg_frame_rate), stream->time_base) / 2
                : 0;
        AVPacket* packet = av_packet_alloc();
        if (packet != nullptr && av_seek_frame(input, index, start, AVSEEK_FLAG_BACKWARD) >= 0) {
            // Packets of other streams are skipped, and the first one of the video decides.
            while (av_read_frame(input, packet) >= 0) {
                const bool ours = packet->stream_index == index;
                // Worked out before the unref below, which resets the packet's fields.
                const bool onStart = ours && (packet->flags & AV_PKT_FLAG_KEY) != 0 &&
                                     packet->pts != AV_NOPTS_VALUE &&
                                     std::llabs(packet->pts - start) <= halfFrame;
                av_packet_unref(packet);
                if (ours) {
                    if (onStart) {
                        obstacle.clear();
                    }
                    break;
                }
            }
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return obstacle;
}

// Copies the packets of the range into a new MP4 without decoding, moving their times so that the
// range starts at zero. Failures fall through to one cleanup at the end, so result is tested
// before each further step.
bool AssetExport::exportPassthrough() {
    const CompositionSegment& segment = mComposition->videoTrack()->segments.front();
    // The input's audio streams that the composition keeps.
    std::vector<int> keptAudio;
    for (const auto& entry : mComposition->tracks()) {
        if (entry->kind == CompositionTrack::Kind::Audio && !entry->segments.empty()) {
            // A segment's stream number counts audio streams only, as audioRank does below. In a
            // file with one video stream followed by two audio streams, input index 2 is audio
            // stream 1.
            keptAudio.push_back(entry->segments.front().stream);
        }
    }
    AVFormatContext* input = VideoFrameReader::openFile(segment.path);
    if (input == nullptr) {
        return fail(AVERROR_INVALIDDATA, "cannot read " + segment.path);
    }
    AVFormatContext* output = nullptr;
    // The name is kept: fast start opens the file again to move the index.
    const std::string url = "file:" + mWritePath;
    int result = avformat_alloc_output_context2(&output, nullptr, "mp4", url.c_str());
    if (result < 0) {
        avformat_close_input(&input);
        return fail(result, ffmpegText(result));
    }
    // Input stream index to output stream index.
    std::vector<int> map(input->nb_streams, -1);
    const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioRank = 0;
    for (unsigned i = 0; i < input->nb_streams && result >= 0; ++i) {
        AVStream* in = input->streams[i];
        bool keep = static_cast<int>(i) == videoIndex;
        if (in->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            keep = std::find(keptAudio.begin(), keptAudio.end(), audioRank) != keptAudio.end();
            ++audioRank;
        }
        if (!keep) {
            continue;
        }
        AVStream* out = avformat_new_stream(output, nullptr);
        if (out == nullptr || (result = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0) {
            result = result < 0 ? result : AVERROR(ENOMEM);
            break;
        }
        // Zero lets the MP4 muxer choose its own tag; one taken over from another container could
        // be refused.
        out->codecpar->codec_tag = 0;
        // Only a wish: writing the header may change it, which is why packets are rescaled to the
        // output's time base later.
        out->time_base = in->time_base;
        // Side data holds things outside the codec parameters, such as the display matrix of a
        // turned picture, which would otherwise be lost.
        for (int s = 0; s < in->nb_side_data; ++s) {
            uint8_t* data = av_stream_new_side_data(out, in->side_data[s].type, in->side_data[s].size);
            if (data != nullptr) {
                std::memcpy(data, in->side_data[s].data, in->side_data[s].size);
            }
        }
        map[i] = out->index;
    }
    if (description) {
        av_dict_set(&output->metadata, "description", description->c_str(), 0);
    }
    AVDictionary* options = nullptr;
    if (shouldOptimizeForNetworkUse) {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    if (result >= 0 && (result = avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE)) >= 0) {
        result = avformat_write_header(output, &options);
    }
    av_dict_free(&options);
    const int64_t startUs = toMicroseconds(segment.source.start);
    const int64_t endUs = startUs + toMicroseconds(segment.source.duration);
    AVPacket* packet = av_packet_alloc();
    // Remembered apart from result, because a trailer may be written only after a header, and
    // result can still turn into an error.
    bool headerWritten = result >= 0;
    if (result >= 0 && packet == nullptr) {
        result = AVERROR(ENOMEM);
    }
    if (result >= 0) {
        const AVRational micro{1, 1000000};
        // Lands on the key frame at or before the start. passthroughObstacle has already checked
        // that it is close enough to the start.
        result = av_seek_frame(input, videoIndex,
                               av_rescale_q(startUs, micro, input->streams[videoIndex]->time_base),
                               AVSEEK_FLAG_BACKWARD);
        bool videoDone = false;
        while (result >= 0 && !videoDone) {
            if (mCancelled.load()) {
                result = AVERROR_EXIT;
                break;
            }
            const int read = av_read_frame(input, packet);
            // An input that ends before the range does is a normal end; other read errors fail the
            // export.
            if (read == AVERROR_EOF) {
                break;
            }
            if (read < 0) {
                result = read;
                break;
            }
            const int out = map[static_cast<size_t>(packet->stream_index)];
            AVStream* in = input->streams[packet->stream_index];
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const int64_t ptsUs = av_rescale_q(pts, in->time_base, micro);
            const int64_t dtsUs =
                packet->dts != AV_NOPTS_VALUE ? av_rescale_q(packet->dts, in->time_base, micro) : ptsUs;
            // Judged by decoding time because packets come in that order. A presentation time past
            // the end does not mean that the following packets are past it too.
            if (packet->stream_index == videoIndex && dtsUs >= endUs) {
                videoDone = true;
            }
            // Video before the start is kept, since the key frame may lie up to half a frame
            // earlier and the pictures after it depend on it. Sound before the start is dropped.
            const bool inRange = ptsUs < endUs && (packet->stream_index == videoIndex || ptsUs >= startUs);
            if (out < 0 || !inRange || pts == AV_NOPTS_VALUE) {
                av_packet_unref(packet);
                continue;
            }
            // The range's start in this stream's units: 10 s at 1/90000 is 900000, and a packet
            // stamped 903000 becomes 3000. Both timestamps move by the same amount, which keeps
            // their distance.
            const int64_t shift = av_rescale_q(startUs, micro, in->time_base);
            packet->pts = pts - shift;
            if (packet->dts != AV_NOPTS_VALUE) {
                packet->dts -= shift;
            }
            av_packet_rescale_ts(packet, in->time_base, output->streams[out]->time_base);
            packet->stream_index = out;
            // The byte position belongs to the input file and means nothing in the output.
            packet->pos = -1;
            // The muxer takes over the packet's data and leaves the packet blank, even on failure,
            // so there is no unref on this path.
            result = av_interleaved_write_frame(output, packet);
            // An empty range would divide by zero.
            if (endUs > startUs) {
                mProgress = static_cast<float>(std::min(1.0, static_cast<double>(ptsUs - startUs) /
                                                                 static_cast<double>(endUs - startUs)));
            }
        }
    }
    if (headerWritten) {
        // Written after a failure or cancel as well, to let the muxer finish what the header
        // began. An earlier error is kept in preference to the trailer's.
        const int trailer = av_write_trailer(output);
        result = result < 0 ? result : trailer;
    }
    // The file stopped taking what the export wrote to it, not a packet the
    // input could not give: the writer gave out part-way.
    int writeError = headerWritten && output->pb != nullptr && output->pb->error < 0 ? output->pb->error : 0;
    av_packet_free(&packet);
    if (output->pb != nullptr) {
        // The last buffered bytes are written here: a full disk may show
        // only now.
        const int closed = avio_closep(&output->pb);
        if (closed < 0 && writeError == 0) {
            writeError = closed;
            result = result < 0 ? result : closed;
        }
    }
    // Freeing the context does not close its file, so that had to be done above.
    avformat_free_context(output);
    avformat_close_input(&input);
    // A write error goes before result, so that a full disk is reported as such and not as
    // whatever error the copying loop ended with.
    if (writeError < 0) {
        return fail(kMediaServicesWereReset, "cannot write " + outputPath + ": " + ffmpegText(writeError));
    }
    // A cancel arrives here as AVERROR_EXIT and is recorded like an error; run turns it into the
    // cancelled status.
    return result >= 0 || fail(result, ffmpegText(result));
}
