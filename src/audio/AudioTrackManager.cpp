/*
 * Mixes audio tracks placed on a timeline into blocks of samples. addTrack wraps a reader in a
 * clip window, a reader source and a transport, and plugs the transport into the mixer;
 * getNextAudioBlock then decides for each track whether it sounds, at which gain and from which
 * source time, and advances the shared position samplePos. Edits change a track's info and set
 * needsReposition where the transport has to seek again. The lock guards tracks and position and
 * must be reentrant, since locked methods call one another. playing and stopped form the handshake
 * between stop and the audio callback.
 */
#include "audio/AudioTrackManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioReaderSource.h"
#include "audio/AudioSequenceReader.h"
#include "audio/AudioSubsectionReader.h"
#include "audio/AudioTransportSource.h"
#include "audio/PlaybackFactors.h"
#include "audio/ScopedLock.h"
#include "audio/SharedSound.h"
#include "audio/Thread.h"
#include "audio/TimelineBounds.h"
#include "audio/TrackLevels.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;

namespace {
// Given to setSource for tracks that read ahead on the buffer thread; the others pass 0 and no
// thread.
constexpr int kReadAheadSamples = 32768;
// The block that ends playback ramps to silence over this many samples, or over its whole length
// when it is shorter.
constexpr int kStopFadeSamples = 256;

// A fade's samples at `rate`, held to the track's `length` in samples: a
// fade cannot outlast its track, and counted beyond it (1e30 s) the count
// would not fit any integer.
int64_t heldFadeSamples(float seconds, double rate, int64_t length) {
    // The product is kept as a double until it has been compared with the length. A NaN or
    // negative time fails the test below and counts as no fade.
    const double samples = static_cast<double>(seconds) * rate;
    if (!(samples > 0.0) || length <= 0) {
        return 0;
    }
    // For example, 2 s at 48000 Hz are 96000 samples; on a track of 60000 samples the fade is held
    // to 60000.
    return static_cast<int64_t>(std::min(samples, static_cast<double>(length)));
}

// The track's volume held to kMinTrackVolume..kMaxTrackVolume (a NaN never
// passes timingIsValid).
float heldVolume(float volume, const std::string& id) {
    double held = volume;
    holdTrackVolume(held, "Audio track " + id, "volume");
    return static_cast<float>(held);
}

} // namespace

// The buffer thread is only created here; it is started once there is a track that reads ahead.
AudioTrackManager::AudioTrackManager() : bufferThread(std::make_unique<TimeSliceThread>("audio buffer")) {
    Core::JWLogInfo("Create Audio track manager");
}

AudioTrackManager::~AudioTrackManager() {
    // The tracks go first, so that none is left reading ahead when the buffer thread is told to
    // stop.
    removeAllTracks();
    bufferThread->stopThread(2000);
}

bool AudioTrackManager::timingIsValid(const AudioTrackInfo& info) {
    // A clip end of 0 or less means the file's end and passes with any clip start; otherwise the
    // window must hold something.
    if (info.clipEnd > 0 && info.clipEnd <= info.clipStart) {
        return false;
    }
    if (info.inPoint < info.start) {
        return false;
    }
    // A NaN makes the two comparisons above false and so gets past them; it is caught here,
    // together with the infinities.
    const float times[] = {info.start, info.inPoint, info.outPoint, info.clipStart, info.clipEnd, info.fadeIn,
                           info.fadeOut, info.volume};
    for (float t : times) {
        if (!std::isfinite(t)) {
            return false;
        }
    }
    // Past what a timeline reaches the sample counts overflow 64 bits.
    for (float t : {info.start, info.inPoint, info.outPoint}) {
        if (std::fabs(static_cast<double>(t)) > kMaxTimelineSeconds) {
            Core::JWLogWarn("Audio track %s: time %g refused, past %g s", info.id.c_str(), static_cast<double>(t),
                            kMaxTimelineSeconds);
            return false;
        }
    }
    // A description is taken whole or refused: speed and pitch outside the
    // range a chain plays are not brought into it here.
    const std::pair<const char*, float> factors[] = {{"speed", info.speed}, {"pitch", info.pitch}};
    for (const auto& factor : factors) {
        if (!playbackFactorInRange(factor.second)) {
            Core::JWLogWarn("Audio track %s: %s %g refused, outside %g to %g", info.id.c_str(), factor.first,
                            static_cast<double>(factor.second), kMinPlaybackFactor, kMaxPlaybackFactor);
            return false;
        }
    }
    return true;
}

void AudioTrackManager::prepareToPlay(int samplesPerBlockExpected, double) {
    // Changed files are swapped in before the mixer is prepared, so that it is prepared with the
    // new sources in place.
    reopenChangedFiles();
    // The mixer runs at the manager's own sampleRate, which also converts all timeline seconds to
    // samples; the rate passed in is not used.
    mixer.prepareToPlay(samplesPerBlockExpected, sampleRate);
    ScopedLock sl(lock);
    streamFinished = false;
}

void AudioTrackManager::releaseResources() {
    mixer.releaseResources();
}

void AudioTrackManager::start() {
    if (!playing.load()) {
        // Under the lock both flags change between two blocks, never in the middle of one.
        ScopedLock sl(lock);
        playing = true;
        stopped = false;
    }
}

void AudioTrackManager::stop() {
    if (!playing.load()) {
        return;
    }
    // The next block sees this, fades out and sets stopped. The wait must not hold the lock,
    // because that block needs it to run.
    playing = false;
    // At most 500 sleeps of 2 ms, about one second, so that the call returns even when nobody
    // pulls blocks any more.
    for (int i = 0; i < 500; ++i) {
        if (stopped.load()) {
            break;
        }
        Thread::sleep(2);
    }
}

void AudioTrackManager::setPosition(float seconds) {
    if (!std::isfinite(seconds)) {
        return;
    }
    ScopedLock sl(lock);
    // lastSamplePos is left alone: the difference between the two tells the next block that it has
    // to seek its tracks.
    samplePos = static_cast<int64_t>(static_cast<double>(seconds) * sampleRate);
    streamFinished = samplePos > mixEndSamples() + 1;
}

double AudioTrackManager::getCurrentPosition() const {
    ScopedLock sl(lock);
    return static_cast<double>(samplePos) / sampleRate;
}

int64_t AudioTrackManager::currentSamplePos() const {
    ScopedLock sl(lock);
    return samplePos;
}

int64_t AudioTrackManager::remainSamples() const {
    ScopedLock sl(lock);
    // Without a fixed length the mix end counts.
    const int64_t end = totalLength > 0 ? totalLength : const_cast<AudioTrackManager*>(this)->mixEndSamples();
    return end - samplePos;
}

bool AudioTrackManager::isStreamFinished() const {
    ScopedLock sl(lock);
    return streamFinished;
}

void AudioTrackManager::setTotalLength(float seconds) {
    ScopedLock sl(lock);
    // Without a positive length the end of the mix follows the tracks; a value that is not finite
    // selects that too.
    totalLength = std::isfinite(seconds) ? static_cast<int64_t>(static_cast<double>(seconds) * sampleRate) : -1;
}

float AudioTrackManager::getDuration() {
    ScopedLock sl(lock);
    if (totalLength > 0) {
        return static_cast<float>(static_cast<double>(totalLength) / sampleRate);
    }
    return getMaxOutPoint();
}

float AudioTrackManager::trackOutPoint(const AudioTrack& track) {
    if (track.info.outPoint > 0) {
        return track.info.outPoint;
    }
    // The subsection reader's length is that of the clip window, not of the whole file. Example: a
    // window of 10 s at speed 2 with start 3 ends at 10 / 2 + 3 = 8 s.
    const AudioReader* reader = track.subsectionReader;
    return reader->sampleRate > 0 ? static_cast<float>(static_cast<double>(reader->lengthInSamples) /
                                                       reader->sampleRate / track.info.speed) +
                                        track.info.start
                                  : track.info.start;
}

// The latest end among the tracks, or 0 when there are none. A looping track without an out point
// counts as one pass of its window.
float AudioTrackManager::getMaxOutPoint() {
    ScopedLock sl(lock);
    float maxOut = 0;
    for (const AudioTrack& track : tracks) {
        maxOut = std::max(maxOut, trackOutPoint(track));
    }
    return maxOut;
}

int64_t AudioTrackManager::mixEndSamples() {
    if (totalLength > 0) {
        return totalLength;
    }
    return static_cast<int64_t>(static_cast<double>(getMaxOutPoint()) * sampleRate);
}

int64_t AudioTrackManager::trackEndSamples(const AudioTrack& track) {
    // A track without an out point may sound until the end of the mix, which is the fixed length
    // if one is set.
    const double out = track.info.outPoint > 0 ? track.info.outPoint : getDuration();
    // A looping source never runs out, so only the out point or the mix end limits it.
    if (track.info.loop) {
        return static_cast<int64_t>(out * sampleRate);
    }
    const AudioReader* reader = track.subsectionReader;
    const double clipEnd = reader->sampleRate > 0
                               ? static_cast<double>(reader->lengthInSamples) / reader->sampleRate * sampleRate /
                                         track.info.speed + track.info.start * sampleRate
                               : track.info.start * sampleRate;
    // The earlier end wins: a window that runs out at 8 s under an out point of 6 s ends at 6 s,
    // and under one of 12 s at 8 s.
    return static_cast<int64_t>(std::min(clipEnd, out * sampleRate));
}

// Looks for a volume range covering the position, with its start included and its end excluded.
// Without a match gain keeps its value, and getNextAudioBlock relies on that.
bool AudioTrackManager::rangeGain(const AudioTrack& track, int64_t pos, float& gain) const {
    // The range added last wins.
    for (auto it = track.volumeRanges.rbegin(); it != track.volumeRanges.rend(); ++it) {
        if (std::get<0>(*it) * sampleRate <= pos && pos < std::get<1>(*it) * sampleRate) {
            gain = std::get<2>(*it);
            return true;
        }
    }
    return false;
}

float AudioTrackManager::fadeGainAt(const AudioTrack& track, int64_t pos, int64_t in, int64_t end) const {
    // Each fade is an envelope of its own over the whole track, so that
    // overlapping fades both act at every sample: the gain is their product.
    const int64_t fi = heldFadeSamples(track.info.fadeIn, sampleRate, end - in);
    const int64_t fo = heldFadeSamples(track.info.fadeOut, sampleRate, end - in);
    double fade = 1.0;
    // Example with in 0, end 100, a fade in of 60 samples and a fade out of 80: position 40 gives
    // 40 / 60 times 60 / 80, which is 0.5.
    if (fi > 0 && pos < in + fi) {
        fade *= static_cast<double>(pos - in) / static_cast<double>(fi);
    }
    if (fo > 0 && pos > end - fo) {
        fade *= static_cast<double>(end - pos) / static_cast<double>(fo);
    }
    // A position before the in point or past the end would give a negative factor; it is held to
    // 0.
    return static_cast<float>(std::min(1.0, std::max(0.0, fade)));
}

float AudioTrackManager::trackGainAt(const AudioTrack& track, int64_t pos, int64_t in, int64_t end) const {
    float ranged = 0;
    // A volume range replaces both the fades and the track's volume; it is not multiplied with
    // them.
    if (rangeGain(track, pos, ranged)) {
        return ranged;
    }
    return fadeGainAt(track, pos, in, end) * track.info.volume;
}

void AudioTrackManager::setReadAhead(bool readAhead) {
    ScopedLock sl(lock);
    if (useReadAhead == readAhead) {
        return;
    }
    useReadAhead = readAhead;
    // With no tracks yet the start is left to addTrack. Turning read-ahead off does not stop the
    // thread.
    if (readAhead && !tracks.empty() && !bufferThread->isThreadRunning()) {
        bufferThread->startThread();
    }
    for (AudioTrack& track : tracks) {
        const double rate = track.subsectionReader != nullptr ? track.subsectionReader->sampleRate : 0.0;
        // A track playing a shared sound never reads ahead, whatever the setting.
        const bool ahead = readAhead && !track.sharedSound;
        track.transport->setSource(track.readerSource, ahead ? kReadAheadSamples : 0,
                                   ahead ? bufferThread.get() : nullptr, rate, 2);
        // The transport was given its source anew, so the next active block seeks it to the mix
        // position.
        track.needsReposition = true;
    }
}

void AudioTrackManager::getNextAudioBlock(const AudioSourceChannelInfo& info) {
    ScopedLock sl(lock);
    const int n = info.numSamples;
    // Once stopped, blocks are silent and the position stands still until start clears the flag.
    if (stopped.load()) {
        info.clearActiveBufferRegion();
        return;
    }
    // lastSamplePos is where the previous block ended; a difference means the position was moved
    // in between, and each active track has to seek.
    const bool seeked = samplePos != lastSamplePos;
    for (AudioTrack& track : tracks) {
        const int64_t in = static_cast<int64_t>(static_cast<double>(track.info.inPoint) * sampleRate);
        const int64_t end = trackEndSamples(track);
        // Active while the block's middle lies inside [in, end), so that
        // consecutive tracks at a cut leave no silent block between them.
        const double middle = static_cast<double>(samplePos) + 0.5 * n;
        // Example with blocks of 512: an in point at sample 700 starts the track in the block at
        // 512, whose middle is 768; an in point at 1000 leaves it to the block at 1024.
        const bool active = middle >= static_cast<double>(in) && middle < static_cast<double>(end) &&
                            track.info.enabled;
        if (!active) {
            // The transport does not advance while the mix moves on, so the track has to seek when
            // it becomes active again.
            track.needsReposition = true;
            track.transport->stop();
            continue;
        }
        // The block ramps to the fades' gain at its end, so that a fade
        // out reaches 0 at the track's end.
        float target = fadeGainAt(track, samplePos + n, in, end) * track.info.volume;
        // A range covering the block's first sample overrides the gain just computed; otherwise
        // target stays as it is.
        rangeGain(track, samplePos, target);
        track.transport->setGain(target);
        if (seeked || track.needsReposition) {
            // Seconds since the track's start on the timeline. A block may become active slightly
            // before the start, hence the floor at 0.
            track.transport->setPosition(
                std::max(0.0, static_cast<double>(samplePos) / sampleRate - static_cast<double>(track.info.start)));
            // After a jump the gain of the previous block means nothing, so the ramp starts from
            // the gain that belongs to this position.
            track.transport->setRampStartGain(trackGainAt(track, samplePos, in, end));
            track.needsReposition = false;
        }
        // A source that has run out is not started again; a seek above comes first, so that it can
        // play after a jump back.
        if (!track.transport->hasStreamFinished()) {
            track.transport->start();
        }
    }
    mixer.getNextAudioBlock(info);
    samplePos += n;
    lastSamplePos = samplePos;
    // Past the end the mix stops itself: clearing playing here makes this same block take the fade
    // below.
    if (samplePos > mixEndSamples() + 1) {
        playing = false;
        streamFinished = true;
    }
    if (!playing.load()) {
        // The ramp covers the block's first samples and the rest is cleared, so playback ends in
        // silence: a block of 1024 fades over 256 samples and has 768 cleared.
        const int fade = std::min(kStopFadeSamples, n);
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch) {
            info.buffer->applyGainRamp(ch, info.startSample, fade, 1.0f, 0.0f);
        }
        if (n > kStopFadeSamples) {
            info.buffer->clear(info.startSample + kStopFadeSamples, n - kStopFadeSamples);
        }
    }
    // Set only after the faded block is complete, because stop returns as soon as it sees this.
    stopped = !playing.load();
}

// Takes over the reader passed in, also on failure; with none, one is opened from the sequence
// data or the file. Returns the track's id, or an empty string when the timing or the reader is
// refused.
std::string AudioTrackManager::addTrack(AudioTrackInfo& info, AudioReader* reader) {
    if (!timingIsValid(info)) {
        delete reader;
        return "";
    }
    // Valid sequence data wins over the path, and only file tracks are watched for changes.
    const bool ofFile = !info.sequenceData.isValid() && !info.path.empty();
    // Taken before the file is read: a change while it is read shows at
    // the next job.
    const Core::ProbedInputs::Identity identity =
        ofFile ? Core::ProbedInputs::identify(info.path) : Core::ProbedInputs::Identity();
    bool shared = false;
    if (reader == nullptr) {
        if (!ofFile) {
            reader = new AudioSequenceReader(info.sequenceData);
        } else {
            // The first track of a file gets a reader of its own; further ones ask for the shared
            // sound and fall back to a reader of their own when there is none.
            if (fileHasTracks(info.path)) {
                reader = SharedSound::reader(info.path).release();
                shared = reader != nullptr;
            }
            if (reader == nullptr) {
                reader = AudioFFmpegReader::openShared(info.path).release();
            }
        }
    }
    if (!reader->valid() || reader->sampleRate <= 0) {
        delete reader;
        return "";
    }
    const bool readAhead = useReadAhead && !shared;
    if (readAhead && !bufferThread->isThreadRunning()) {
        bufferThread->startThread();
    }
    const double rate = reader->sampleRate;
    const int64_t length = reader->lengthInSamples;
    AudioSubsectionReader* subsection = nullptr;
    AudioReaderSource* readerSource = windowedSource(reader, info, subsection);

    auto* transport = new AudioTransportSource();
    transport->setSource(readerSource, readAhead ? kReadAheadSamples : 0, readAhead ? bufferThread.get() : nullptr, rate,
                         2);
    // Written to the caller's description as well, so that it shows the volume in use.
    info.volume = heldVolume(info.volume, info.id);
    transport->setSpeed(info.speed);
    transport->setPitch(info.pitch);
    // A track that fades in starts from silence instead of full volume.
    transport->setGain(info.fadeIn > 0 ? 0.0f : info.volume);

    // The file is opened and the chain built before this lock is taken; only linking the finished
    // track in needs it.
    ScopedLock sl(lock);
    mixer.addInputSource(transport, true);
    tracks.emplace_back();
    AudioTrack& track = tracks.back();
    track.info = info;
    track.transport = transport;
    track.readerSource = readerSource;
    track.subsectionReader = subsection;
    track.needsReposition = true;
    track.sharedSound = shared;
    if (ofFile) {
        track.file = info.path;
        track.fileIdentity = identity;
        // Counts the tracks of each file. removeTrack lowers the count, and addTrack and
        // reopenChangedFiles use it to decide on sharing.
        ++tracksOfFile[track.file];
    }
    track.info.id = info.id.empty() ? Core::Unique::GenerateID() : info.id;
    track.info.duration = static_cast<float>(static_cast<double>(length) / rate);
    // The mix ends no earlier than the new track: only a position past it
    // needs every track looked at (a load adding tracks at position 0
    // would otherwise go over all of them for each).
    const auto newEnd = static_cast<int64_t>(static_cast<double>(trackOutPoint(track)) * sampleRate);
    streamFinished = (totalLength > 0 || samplePos > newEnd + 1) && samplePos > mixEndSamples() + 1;
    return track.info.id;
}

std::string AudioTrackManager::addTrack(const std::string& path, float startTime) {
    auto* reader = new AudioFFmpegReader(path.c_str());
    if (!reader->valid() || reader->sampleRate <= 0) {
        Core::JWLogError("++ invalid audio source %s", path.c_str());
        delete reader;
        return "";
    }
    const float duration = static_cast<float>(static_cast<double>(reader->lengthInSamples) / reader->sampleRate);
    AudioTrackInfo info;
    info.path = path;
    info.start = startTime;
    // A negative start cuts off the beginning: a file of 10 s at -2 is heard from 0 to 8. The in
    // point may not lie before the start, and here it never does.
    info.inPoint = std::max(0.0f, startTime);
    info.outPoint = startTime + duration;
    info.duration = duration;
    return addTrack(info, reader);
}

void AudioTrackManager::removeTrack(const std::string& id) {
    ScopedLock sl(lock);
    for (auto it = tracks.begin(); it != tracks.end(); ++it) {
        if (it->info.id == id) {
            // The mixer has to let go of the transport before the source that the transport reads
            // is deleted.
            mixer.removeInputSource(it->transport);
            delete it->readerSource;
            // Needs the track's file name, so it comes before the erase.
            forgetFileTrack(*it);
            tracks.erase(it);
            return;
        }
    }
}

void AudioTrackManager::removeAllTracks() {
    ScopedLock sl(lock);
    // As in removeTrack, the transports leave the mixer before their sources are deleted.
    mixer.removeAllInputs();
    for (AudioTrack& track : tracks) {
        delete track.readerSource;
    }
    tracks.clear();
    tracksOfFile.clear();
}

// Builds the chain from reader to reader source for the clip window. The returned source stands
// for the whole chain: deleting it is all callers do to drop the chain, and subsection only points
// into it.
AudioReaderSource* AudioTrackManager::windowedSource(AudioReader* reader, const AudioTrackInfo& info,
                                                     AudioSubsectionReader*& subsection) {
    const double rate = reader->sampleRate;
    const int64_t length = reader->lengthInSamples;
    // A window starting past the file's end is empty (silence), never negative.
    const int64_t first = info.clipStart < 0 ? 0 : std::min(length, static_cast<int64_t>(info.clipStart * rate));
    // Clip times are source seconds, so they are counted at the file's rate: 2 to 5 at 48000 Hz
    // gives first 96000 and a length of 144000.
    const int64_t last = info.clipEnd <= 0 ? length : static_cast<int64_t>(info.clipEnd * rate);
    subsection = new AudioSubsectionReader(reader, first, std::max<int64_t>(0, last - first), true);
    auto* readerSource = new AudioReaderSource(subsection, true);
    readerSource->setLooping(info.loop);
    return readerSource;
}

// Gives tracks whose file has changed a new reader. It copies what it needs under the lock, checks
// and opens files without it, then takes it again for each swap.
void AudioTrackManager::reopenChangedFiles() {
    struct Read {
        std::string id;
        std::string file;
        Core::ProbedInputs::Identity identity;
        bool shared;
    };
    std::vector<Read> reads;
    {
        ScopedLock sl(lock);
        for (const AudioTrack& track : tracks) {
            if (!track.file.empty()) {
                // Sharing is worth asking for only when more than one track plays the file.
                reads.push_back(Read{track.info.id, track.file, track.fileIdentity, tracksOfFile[track.file] > 1});
            }
        }
    }
    // Each file looked at once, outside the lock: the mix may be playing.
    std::map<std::string, Core::ProbedInputs::Identity> now;
    for (const Read& read : reads) {
        if (now.count(read.file) == 0) {
            now[read.file] = Core::ProbedInputs::identify(read.file);
        }
        const Core::ProbedInputs::Identity& current = now[read.file];
        // A file gone or unreadable is left to the reader it has.
        if (!current.valid() || current == read.identity) {
            continue;
        }
        std::unique_ptr<AudioReader> reader;
        bool shared = false;
        if (read.shared) {
            reader = SharedSound::reader(read.file);
            shared = reader != nullptr;
        }
        if (reader == nullptr) {
            reader = AudioFFmpegReader::openShared(read.file);
        }
        if (!reader->valid() || reader->sampleRate <= 0) {
            Core::JWLogWarn("Audio track %s: '%s' changed and cannot be read again; it plays as it was read",
                            read.id.c_str(), read.file.c_str());
            // The old identity stays, so the next prepareToPlay tries this file again.
            continue;
        }
        ScopedLock sl(lock);
        // The track may have been removed, or its id given to another file, while the lock was
        // free. The new reader is then dropped.
        AudioTrack* track = findTrack(read.id);
        if (track == nullptr || track->file != read.file) {
            continue;
        }
        const double rate = reader->sampleRate;
        track->info.duration = static_cast<float>(static_cast<double>(reader->lengthInSamples) / rate);
        AudioSubsectionReader* subsection = nullptr;
        // The window comes from the track's current info, so edits made in the meantime count.
        // Speed, pitch and gain were set on the transport, which stays.
        AudioReaderSource* source = windowedSource(reader.release(), track->info, subsection);
        const bool ahead = useReadAhead && !shared;
        if (ahead && !bufferThread->isThreadRunning()) {
            bufferThread->startThread();
        }
        // The transport lets go of the old chain before it is deleted.
        track->transport->setSource(source, ahead ? kReadAheadSamples : 0, ahead ? bufferThread.get() : nullptr,
                                    rate, 2);
        delete track->readerSource;
        track->readerSource = source;
        track->subsectionReader = subsection;
        track->sharedSound = shared;
        // Without this the next prepareToPlay would take the file as changed and open it again.
        track->fileIdentity = current;
        track->needsReposition = true;
    }
}

bool AudioTrackManager::fileHasTracks(const std::string& path) {
    ScopedLock sl(lock);
    return tracksOfFile.count(path) != 0;
}

void AudioTrackManager::forgetFileTrack(const AudioTrack& track) {
    // Tracks without a file have an empty name, which is never counted, so nothing is found for
    // them.
    auto it = tracksOfFile.find(track.file);
    if (it != tracksOfFile.end() && --it->second <= 0) {
        // The entry goes at 0, because fileHasTracks only asks whether there is one.
        tracksOfFile.erase(it);
    }
}

// Takes no lock itself. If several tracks were added under the same id, the first one is found.
AudioTrack* AudioTrackManager::findTrack(const std::string& id) {
    for (AudioTrack& track : tracks) {
        if (track.info.id == id) {
            return &track;
        }
    }
    return nullptr;
}

AudioTrackInfo* AudioTrackManager::trackFromID(const std::string& id) {
    AudioTrack* track = findTrack(id);
    return track != nullptr ? &track->info : nullptr;
}

// The pointer leads into the manager's own track, so it must not be used after that track is
// removed.
AudioTrackInfo* AudioTrackManager::getTrackInfo(const std::string& id) {
    ScopedLock sl(lock);
    return trackFromID(id);
}

// False only means that the description was refused; an unknown id gives true and changes nothing.
bool AudioTrackManager::updateTrackInfo(const std::string& id, const AudioTrackInfo& info) {
    if (!timingIsValid(info)) {
        return false;
    }
    ScopedLock sl(lock);
    AudioTrack* track = findTrack(id);
    if (track == nullptr) {
        return true;
    }
    // The whole description is replaced, after which the id is restored and the volume held to its
    // range. The source already open stays in use, whatever path says.
    track->info = info;
    track->info.id = id;
    track->info.volume = heldVolume(info.volume, id);
    track->readerSource->setLooping(info.loop);
    track->transport->setSpeed(info.speed);
    track->transport->setPitch(info.pitch);
    track->transport->setGain(track->info.volume);
    track->needsReposition = true;
    updateSubsectionReaderRange(track);
    return true;
}

void AudioTrackManager::setTrackSpeed(const std::string& id, float newSpeed) {
    double held = newSpeed;
    if (!holdPlaybackFactor(held, "Audio track " + id, "speed")) {
        return;
    }
    const float speed = static_cast<float>(held);
    ScopedLock sl(lock);
    AudioTrack* track = findTrack(id);
    if (track == nullptr) {
        return;
    }
    AudioTrackInfo& info = track->info;
    // Start and out point scale around the in point, so the same source moment is heard there.
    // With start 8, in point 10 and out point 20, going from speed 1 to 2 gives r = 0.5, start 9
    // and out point 15; the in point still lies 2 s into the source.
    const float r = info.speed / speed;
    info.start = info.inPoint - (info.inPoint - info.start) * r;
    info.outPoint = info.inPoint + (info.outPoint - info.inPoint) * r;
    info.speed = speed;
    track->transport->setSpeed(speed);
}

float AudioTrackManager::getTrackSpeed(const std::string& id) {
    AudioTrack* track = findTrack(id);
    return track != nullptr ? track->info.speed : 0.0f;
}

void AudioTrackManager::setTrackPitch(const std::string& id, float newPitch) {
    double held = newPitch;
    if (!holdPlaybackFactor(held, "Audio track " + id, "pitch")) {
        return;
    }
    const float pitch = static_cast<float>(held);
    ScopedLock sl(lock);
    if (AudioTrack* track = findTrack(id)) {
        track->info.pitch = pitch;
        track->transport->setPitch(pitch);
    }
}

float AudioTrackManager::getTrackPitch(const std::string& id) {
    ScopedLock sl(lock);
    AudioTrack* track = findTrack(id);
    // An unknown id gives the neutral pitch 1, while the other getters here give 0 or false.
    return track != nullptr ? track->info.pitch : 1.0f;
}

void AudioTrackManager::setTrackGain(const std::string& id, float volume) {
    double held = volume;
    if (!holdTrackVolume(held, "Audio track " + id, "volume")) {
        return;
    }
    const float gain = static_cast<float>(held);
    ScopedLock sl(lock);
    if (AudioTrack* track = findTrack(id)) {
        // The info has to change too: each active block works out the gain anew from it and would
        // undo a change made to the transport alone.
        track->info.volume = gain;
        track->transport->setGain(gain);
    }
}

float AudioTrackManager::getTrackGain(const std::string& id) {
    AudioTrack* track = findTrack(id);
    return track != nullptr ? track->info.volume : 0.0f;
}

void AudioTrackManager::setTrackFadeInTime(const std::string& id, float seconds) {
    if (AudioTrack* track = findTrack(id)) {
        // Takes effect with the next block, which reads the info. Any value will do, since
        // heldFadeSamples ignores times that are not positive and shortens those that are too
        // long.
        track->info.fadeIn = seconds;
    }
}

float AudioTrackManager::getTrackFadeInTime(const std::string& id) {
    AudioTrack* track = findTrack(id);
    return track != nullptr ? track->info.fadeIn : 0.0f;
}

void AudioTrackManager::setTrackFadeOutTime(const std::string& id, float seconds) {
    if (AudioTrack* track = findTrack(id)) {
        track->info.fadeOut = seconds;
    }
}

float AudioTrackManager::getTrackFadeOutTime(const std::string& id) {
    AudioTrack* track = findTrack(id);
    return track != nullptr ? track->info.fadeOut : 0.0f;
}

void AudioTrackManager::setTrackLoop(const std::string& id, bool loop) {
    if (AudioTrack* track = findTrack(id)) {
        track->info.loop = loop;
        // The source has to wrap around, while the info's flag moves the track's end to the out
        // point or the mix end.
        track->readerSource->setLooping(loop);
    }
}

bool AudioTrackManager::getTrackLoop(const std::string& id) {
    AudioTrack* track = findTrack(id);
    return track != nullptr && track->info.loop;
}

void AudioTrackManager::setTrackStartTime(const std::string& id, float t) {
    if (!std::isfinite(t)) {
        return;
    }
    ScopedLock sl(lock);
    if (AudioTrack* track = findTrack(id)) {
        track->info.start = t;
        // The seek position is counted from start, so the transport's present place no longer
        // fits.
        track->needsReposition = true;
        updateSubsectionReaderRange(track);
    }
}

void AudioTrackManager::setTrackInPoint(const std::string& id, float t) {
    if (!std::isfinite(t)) {
        return;
    }
    ScopedLock sl(lock);
    if (AudioTrack* track = findTrack(id)) {
        track->info.inPoint = t;
        track->needsReposition = true;
        updateSubsectionReaderRange(track);
    }
}

void AudioTrackManager::setTrackOutPoint(const std::string& id, float t) {
    if (!std::isfinite(t)) {
        return;
    }
    ScopedLock sl(lock);
    if (AudioTrack* track = findTrack(id)) {
        // No seek is needed: the out point changes when the track ends, not which source time
        // belongs to a position.
        track->info.outPoint = t;
        updateSubsectionReaderRange(track);
    }
}

void AudioTrackManager::moveTrackTo(const std::string& id, float t) {
    if (!std::isfinite(t)) {
        return;
    }
    ScopedLock sl(lock);
    if (AudioTrack* track = findTrack(id)) {
        // The distance from start to in point is kept, so the same part of the source is heard:
        // start 3 and in point 5 moved to 10 give start 8.
        const float d = track->info.inPoint - track->info.start;
        track->info.inPoint = t;
        track->info.start = t - d;
        updateSubsectionReaderRange(track);
    }
}

void AudioTrackManager::setTrackVolumeRange(const std::string& id, float from, float to, float gain) {
    ScopedLock sl(lock);
    if (AudioTrack* track = findTrack(id)) {
        // The times are timeline seconds. Ranges pile up, and where they overlap the newest one
        // counts.
        track->volumeRanges.emplace_back(from, to, gain);
    }
}

// Here t is counted from the in point, not on the timeline. Splitting 10 to 30 at 5 gives 10 to 15
// and 15 to 30. Both halves keep the same start, so the second goes on in the source where the
// first ends.
std::string AudioTrackManager::splitTrack(const std::string& id, float t) {
    ScopedLock sl(lock);
    AudioTrack* track = findTrack(id);
    // Written with negations so that a NaN is refused too.
    if (track == nullptr || !(t > 0) || !(t < track->info.outPoint - track->info.inPoint)) {
        return "";
    }
    const float oldOut = track->info.outPoint;
    const float oldIn = track->info.inPoint;
    setTrackOutPoint(id, oldIn + t);
    // Copied before addTrack puts a new element into tracks, so nothing depends on the old pointer
    // afterwards.
    AudioTrackInfo copy = track->info;
    copy.id.clear(); // the second half is a track of its own
    copy.inPoint = oldIn + t;
    copy.outPoint = oldOut;
    return addTrack(copy, nullptr);
}

std::string AudioTrackManager::copyTrack(const std::string& id) {
    ScopedLock sl(lock);
    AudioTrack* track = findTrack(id);
    if (track == nullptr) {
        return "";
    }
    AudioTrackInfo copy = track->info;
    // With an empty id addTrack generates a new one. Only the info is copied; volume ranges stay
    // with the original track.
    copy.id.clear();
    return addTrack(copy, nullptr);
}

bool AudioTrackManager::isAudioValid(const std::string& path, float* duration) {
    // Left for the track that is added next.
    std::unique_ptr<AudioFFmpegReader> reader = AudioFFmpegReader::openShared(path);
    if (!reader->valid() || reader->sampleRate <= 0) {
        return false;
    }
    if (duration != nullptr) {
        *duration = static_cast<float>(static_cast<double>(reader->lengthInSamples) / reader->sampleRate);
    }
    // The reader is handed over here, so the duration has to be read from it before.
    AudioFFmpegReader::park(std::move(reader));
    return true;
}

} // namespace Audio
} // namespace Orvane
