// The edit's single door to the mixer: registers the audio tracks of every
// composite and, before mixing or answering a length, pushes the changed
// ones mapped from their composite's timeline onto the edit's. Its mutex
// guards the track map; locks are taken manager, then track, then mixer.
// It is also what the playback unit pulls the edit's sound from.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "audio/AudioPlayerSource.h"
#include "audio/AudioTrackManager.h"
#include "edit/audio/QZAudioTrackImpl.h"
#include "edit/audio/QZJWAudioManager.h"

namespace QZEdit {

class QZCompositeImpl;
class QZEditManagerInternal;

class QZAudioManagerImpl : public QZJWAudioManager, public Orvane::Audio::AudioPlayerSource {
public:
    explicit QZAudioManagerImpl(QZEditManagerInternal* manager);
    ~QZAudioManagerImpl() override;

    void setDuration(double seconds) override;
    double duration() override;
    double maxTrackOutPoint() override;
    void seek(double seconds) override;
    double currentTime() override;
    int64_t currentSamplePosition() override;
    int64_t remainSamples() override;
    int outputSampleRate() override;
    int outputChannelCount() override;
    void start(int blockSize) override;
    bool isStreamFinished() override;
    std::vector<float*> getNextBlock(size_t samples) override;
    void stop() override;
    std::vector<QZJWAudioTrack*> tracks() override;

    // -201 for an invalid resource, -202 for one that is neither an audio
    // file nor a video sequence, -1 when the mixer refuses it.
    QZAudioTrackImpl* addAudioTrack(QZCompositeImpl* composite, const QZJWResource& resource, double duration,
                                    QZJW_ERROR_CODE* error);
    QZAudioTrackImpl* addTrackByCopy(QZCompositeImpl* composite, QZAudioTrackImpl* source, QZJW_ERROR_CODE* error);
    // A track whose file cannot be opened, or whose id another registered
    // track holds, is still returned, silent and not registered, so that
    // the document keeps it.
    QZAudioTrackImpl* addTrackFromJson(QZCompositeImpl* composite, const rapidjson::Value& value,
                                       QZJW_ERROR_CODE* error);
    // Drops the track from the map and the mixer; the track is not deleted.
    void removeTrack(const std::string& id);
    // The same for this very track: a silent track sharing another's id
    // leaves that one's sound alone.
    void removeTrack(const QZJWTrack* track);
    QZAudioTrackImpl* track(const std::string& id);
    void updateTrackData();

    Orvane::Audio::AudioTrackManager& mixer() { return *mMixer; }

private:
    // Registers a built track; deletes it and answers null when the mixer
    // refuses it.
    QZAudioTrackImpl* registerTrack(std::unique_ptr<QZAudioTrackImpl> track, QZJW_ERROR_CODE* error);
    void updateTrackDataLocked();
    // Brings the track's mixer entries in line with the showings of its
    // composite: its own entry plays it in the first, one more entry each
    // in the others.
    void placeTrackLocked(const std::string& id, QZAudioTrackImpl* track, Orvane::Audio::AudioTrackInfo info);
    // Takes the track's further entries out of the mixer.
    void removeShowingEntriesLocked(const std::string& id);

    QZEditManagerInternal* mManager;
    std::unique_ptr<Orvane::Audio::AudioTrackManager> mMixer;
    std::map<std::string, QZAudioTrackImpl*> mTracks;
    // The mixer ids of the entries that play a track, by its id, in the
    // showings of its composite after the first.
    std::map<std::string, std::vector<std::string>> mShowingEntries;
    std::mutex mMutex;
};

} // namespace QZEdit
