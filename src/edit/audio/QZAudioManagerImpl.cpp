/*
 * Keeps the edit's audio tracks and one mixer in step. A track gets its mixer id when it is added,
 * and mTracks maps that id to a pointer it does not own. Later changes stay with the track until a
 * duration query, a block pull or updateTrackData collects them and places the track once for each
 * showing of its composite. The first showing uses the track's own mixer entry, further ones get
 * extra entries listed in mShowingEntries. mMutex guards both maps, and methods ending in Locked
 * expect the caller to hold it.
 */
#include "edit/audio/QZAudioManagerImpl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/AudioBuffer.h"
#include "audio/PlaybackFactors.h"
#include "edit/model/QZCompositeImpl.h"
#include "edit/values/QZErrorCode.h"
#include "foundation/Log.h"

namespace QZEdit {

using Orvane::Audio::AudioTrackInfo;

QZAudioManagerImpl::QZAudioManagerImpl(QZEditManagerInternal* manager)
    : mManager(manager), mMixer(std::make_unique<Orvane::Audio::AudioTrackManager>()) {}

QZAudioManagerImpl::~QZAudioManagerImpl() = default;

void QZAudioManagerImpl::setDuration(double seconds) { mMixer->setTotalLength(static_cast<float>(seconds)); }

// Waiting track changes are applied first, so the answer fits the tracks as they are now and not
// as they were at the last pull.
double QZAudioManagerImpl::duration() {
    std::lock_guard<std::mutex> lock(mMutex);
    updateTrackDataLocked();
    return mMixer->getDuration();
}

double QZAudioManagerImpl::maxTrackOutPoint() {
    std::lock_guard<std::mutex> lock(mMutex);
    updateTrackDataLocked();
    return mMixer->getMaxOutPoint();
}

void QZAudioManagerImpl::seek(double seconds) { mMixer->setPosition(static_cast<float>(seconds)); }

double QZAudioManagerImpl::currentTime() { return mMixer->getCurrentPosition(); }

int64_t QZAudioManagerImpl::currentSamplePosition() { return mMixer->currentSamplePos(); }

// A negative count from the mixer is reported as 0.
int64_t QZAudioManagerImpl::remainSamples() { return std::max<int64_t>(mMixer->remainSamples(), 0); }

int QZAudioManagerImpl::outputSampleRate() { return static_cast<int>(mMixer->getSampleRate()); }

int QZAudioManagerImpl::outputChannelCount() { return mMixer->getChannelCount(); }

void QZAudioManagerImpl::start(int blockSize) {
    mMixer->prepareToPlay(blockSize, mMixer->getSampleRate());
    mMixer->start();
}

bool QZAudioManagerImpl::isStreamFinished() { return mMixer->isStreamFinished(); }

void QZAudioManagerImpl::stop() { mMixer->stop(); }

// Returns one malloc'd array per channel, which the caller has to release with free. The lock
// covers both the update and the pull, so no track can be added or removed between them.
std::vector<float*> QZAudioManagerImpl::getNextBlock(size_t samples) {
    const int channels = outputChannelCount();
    const int count = static_cast<int>(samples);
    Orvane::Audio::AudioBuffer<float> buffer(channels, count);
    buffer.clear();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        updateTrackDataLocked();
        mMixer->getNextAudioBlock(Orvane::Audio::AudioSourceChannelInfo(&buffer, 0, count));
    }
    std::vector<float*> result;
    for (int channel = 0; channel < channels; ++channel) {
        // Room for at least one float is asked for, since malloc of 0 bytes may return null even
        // when memory is there.
        auto* data = static_cast<float*>(std::malloc(std::max<size_t>(samples, 1) * sizeof(float)));
        if (samples > 0) {
            std::memcpy(data, buffer.getReadPointer(channel), samples * sizeof(float));
        }
        result.push_back(data);
    }
    return result;
}

std::vector<QZJWAudioTrack*> QZAudioManagerImpl::tracks() {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<QZJWAudioTrack*> list;
    for (const auto& entry : mTracks) {
        list.push_back(entry.second);
    }
    return list;
}

// Takes the track over and, on success, releases it to the caller, while the map keeps a plain
// pointer. If the mixer refuses it, the unique_ptr deletes the track and the caller gets null with
// an error.
QZAudioTrackImpl* QZAudioManagerImpl::registerTrack(std::unique_ptr<QZAudioTrackImpl> track,
                                                    QZJW_ERROR_CODE* error) {
    AudioTrackInfo info = track->audioTrackInfo();
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string id = mMixer->addTrack(info, nullptr);
    if (id.empty()) {
        setErrorCode(error, QZJW_ERROR_FAILED);
        return nullptr;
    }
    // The id the mixer answered with is written back, so that track, map and mixer agree on it for
    // later updates and removal.
    track->setTrackId(id);
    mTracks[id] = track.get();
    setErrorCode(error, QZJW_ERROR_NONE);
    return track.release();
}

QZAudioTrackImpl* QZAudioManagerImpl::addAudioTrack(QZCompositeImpl* composite, const QZJWResource& resource,
                                                    double duration, QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return nullptr;
    }
    if (resource.resourceType() != QZJWResourceTypeAudio && resource.fileType() != QZJWFileTypeVideoSequence) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return nullptr;
    }
    return registerTrack(std::make_unique<QZAudioTrackImpl>(composite, resource, duration), error);
}

QZAudioTrackImpl* QZAudioManagerImpl::addTrackByCopy(QZCompositeImpl* composite, QZAudioTrackImpl* source,
                                                     QZJW_ERROR_CODE* error) {
    if (source == nullptr) {
        setErrorCode(error, QZJW_ERROR_FAILED);
        return nullptr;
    }
    auto copy = std::make_unique<QZAudioTrackImpl>(composite, *source);
    if (!copy->isValid()) {
        // Its source was never in the mixer either: keep it silent the same way.
        setErrorCode(error, QZJW_ERROR_NONE);
        // This copy is in neither the mixer nor mTracks, so track() and tracks() won't report it
        // although the call succeeds.
        return copy.release();
    }
    return registerTrack(std::move(copy), error);
}

// Unlike registerTrack, this does not drop a track the mixer can't play: each path returns the new
// object without an error. What differs is whether the track is registered under its id or left
// out and silent.
QZAudioTrackImpl* QZAudioManagerImpl::addTrackFromJson(QZCompositeImpl* composite, const rapidjson::Value& value,
                                                       QZJW_ERROR_CODE* error) {
    auto* track = new QZAudioTrackImpl(composite, value);
    if (track->isValid()) {
        AudioTrackInfo info = track->audioTrackInfo();
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTracks.count(info.id) != 0) {
            // The mixer and this map know a track by its id alone.
            Orvane::Core::JWLogWarn("Audio track %s: the id is taken, kept silent", info.id.c_str());
            setErrorCode(error, QZJW_ERROR_NONE);
            return track;
        }
        const std::string id = mMixer->addTrack(info, nullptr);
        if (!id.empty()) {
            track->setTrackId(id);
            mTracks[id] = track;
            setErrorCode(error, QZJW_ERROR_NONE);
            return track;
        }
    }
    // Kept, silent and out of the mixer, so that saving the document again
    // loses nothing while the file is away.
    Orvane::Core::JWLogWarn("Audio track %s: sound unavailable, kept silent", track->trackId().c_str());
    setErrorCode(error, QZJW_ERROR_NONE);
    return track;
}

// Drops the track from the map and takes its sounds out of the mixer, further showings included.
// The track object itself is not deleted.
void QZAudioManagerImpl::removeTrack(const std::string& id) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mTracks.find(id);
    if (it == mTracks.end()) {
        return;
    }
    mTracks.erase(it);
    mMixer->removeTrack(id);
    removeShowingEntriesLocked(id);
}

void QZAudioManagerImpl::removeTrack(const QZJWTrack* track) {
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string id = track->trackId();
    auto it = mTracks.find(id);
    // The id alone is not enough: a track loaded with a taken id is kept outside the map, and
    // removing it must not silence the registered track of the same id.
    if (it == mTracks.end() || static_cast<const QZJWTrack*>(it->second) != track) {
        return;
    }
    mTracks.erase(it);
    mMixer->removeTrack(id);
    removeShowingEntriesLocked(id);
}

// These extra entries have no record in mTracks, so this list is the way back to them. Without it
// they would go on sounding after their track is gone.
void QZAudioManagerImpl::removeShowingEntriesLocked(const std::string& id) {
    auto found = mShowingEntries.find(id);
    if (found == mShowingEntries.end()) {
        return;
    }
    for (const std::string& entry : found->second) {
        mMixer->removeTrack(entry);
    }
    mShowingEntries.erase(found);
}

QZAudioTrackImpl* QZAudioManagerImpl::track(const std::string& id) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mTracks.find(id);
    return it == mTracks.end() ? nullptr : it->second;
}

void QZAudioManagerImpl::updateTrackData() {
    std::lock_guard<std::mutex> lock(mMutex);
    updateTrackDataLocked();
}

namespace {

// A track's description mapped through one showing of its composite onto
// the edit's timeline; its speed held with a line when `log`.
AudioTrackInfo mappedInfo(AudioTrackInfo info, const QZCompositeImpl::QZAudioExtraData& mapping,
                          const std::string& id, bool log) {
    // Dividing by the showing's speed and adding its offset moves a time onto the edit's timeline,
    // and the showing's bounds then trim it. With speed 2, offset 10 and a showing from 10 to 14,
    // a track from 4 to 12 maps to 12 and 16, and its end is cut to 14.
    const double s = mapping.speed;
    info.start = static_cast<float>(static_cast<double>(info.start / s) + mapping.offset);
    info.inPoint =
        static_cast<float>(std::max(mapping.start, static_cast<double>(info.inPoint / s) + mapping.offset));
    info.outPoint =
        static_cast<float>(std::min(mapping.end, static_cast<double>(info.outPoint / s) + mapping.offset));
    // Each speed on the way is within the range, their product (a track in
    // a sped-up sub-composite) need not be.
    double speed = static_cast<double>(info.speed) * s;
    // Without log the holding call is skipped and the speed is clamped in silence, so a track
    // shown several times doesn't repeat the same line.
    if (!log || !Orvane::Audio::holdPlaybackFactor(speed, "Audio track " + id,
                                                   "speed (its own times its composite's)")) {
        speed = Orvane::Audio::clampedPlaybackFactor(speed);
    }
    info.speed = static_cast<float>(speed);
    return info;
}

} // namespace

void QZAudioManagerImpl::updateTrackDataLocked() {
    for (const auto& entry : mTracks) {
        AudioTrackInfo info;
        // Tracks reporting no change cost the mixer nothing. This is also the one way to
        // placeTrackLocked, so a change in a composite's showings has to be reported here by its
        // tracks.
        if (entry.second->takeChangedInfo(info)) {
            placeTrackLocked(entry.first, entry.second, std::move(info));
        }
    }
}

// Matches the track's mixer entries to its showings. With three showings the own entry plays the
// first and two further entries the others; back at one showing, both further entries are removed.
void QZAudioManagerImpl::placeTrackLocked(const std::string& id, QZAudioTrackImpl* track,
                                          AudioTrackInfo info) {
    // A track outside every composite plays on the edit's timeline as it is.
    std::vector<QZCompositeImpl::QZAudioExtraData> showings(1);
    // The default showing must leave times and speed unchanged, because a track without a
    // composite is mapped through it as well.
    if (QZCompositeImpl* composite = track->compositeImpl()) {
        showings = composite->audioShowings();
        // A composite shown past the nesting limit is drawn empty and silent.
        if (composite->pastNestingLimit()) {
            showings.clear();
        }
    }
    // Shown nowhere: the track's own entry stays, silent.
    AudioTrackInfo own = showings.empty() ? info : mappedInfo(info, showings.front(), id, true);
    // The entry is switched off, not removed, so its id stays valid and the track can sound again
    // once it is shown.
    own.enabled = own.enabled && !showings.empty();
    if (!mMixer->updateTrackInfo(id, own)) {
        Orvane::Core::JWLogWarn("Audio track %s: the mixer refused its update", id.c_str());
    }
    std::vector<std::string>& further = mShowingEntries[id];
    const size_t wanted = showings.empty() ? 0 : showings.size() - 1;
    // Surplus entries go from the back, so the entry at i - 1 goes on serving showing i.
    while (further.size() > wanted) {
        mMixer->removeTrack(further.back());
        further.pop_back();
    }
    for (size_t i = 1; i < showings.size(); ++i) {
        AudioTrackInfo again = mappedInfo(info, showings[i], id, false);
        if (i - 1 < further.size()) {
            if (!mMixer->updateTrackInfo(further[i - 1], again)) {
                Orvane::Core::JWLogWarn("Audio track %s: the mixer refused its update", id.c_str());
            }
            continue;
        }
        // A fresh id: the mixer and the track map know tracks by id alone.
        again.id.clear();
        const std::string made = mMixer->addTrack(again, nullptr);
        if (made.empty()) {
            Orvane::Core::JWLogWarn(
                "Audio track %s: the mixer refused it in a further showing of its composite", id.c_str());
            // Stopping here keeps the list free of gaps. Skipping one showing would put later ids
            // at the wrong places, and the next update would move them to other showings.
            break;
        }
        further.push_back(made);
    }
    // The lookup above creates an empty list for a track shown once or not at all, and it is
    // dropped again here.
    if (further.empty()) {
        mShowingEntries.erase(id);
    }
}

} // namespace QZEdit
