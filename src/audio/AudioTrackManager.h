#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "audio/AudioReader.h"
#include "audio/AudioSource.h"
#include "audio/AudioTrackInfo.h"
#include "audio/CriticalSection.h"
#include "audio/MixerAudioSource.h"
#include "audio/TimeSliceThread.h"
#include "media/ProbedInputs.h"

namespace Orvane {
namespace Audio {

class AudioReaderSource;
class AudioSubsectionReader;
class AudioTransportSource;

// One entry of the mixer's track list.
struct AudioTrack {
    AudioTrackInfo info;
    AudioTransportSource* transport = nullptr;       // owned by the mixer
    AudioReaderSource* readerSource = nullptr;       // owned by the track
    AudioSubsectionReader* subsectionReader = nullptr; // owned through readerSource
    std::vector<std::tuple<float, float, float>> volumeRanges; // from, to (seconds), gain
    bool needsReposition = true;
    // Reads a sound decoded once for all tracks of its file: a memory copy,
    // with no read-ahead of its own.
    bool sharedSound = false;
    // The file counted in tracksOfFile for this track, or empty.
    std::string file;
    // What the file was (device, inode, size, times) when its reader was
    // made: a file changed since is read again when a job starts.
    Core::ProbedInputs::Identity fileIdentity;
};

// The mixer: one pull chain per track, mixed into 44100 Hz stereo blocks with
// fades, volume ranges, loops, clip windows and seeks.
class AudioTrackManager : public AudioSource {
public:
    AudioTrackManager();
    ~AudioTrackManager() override;
    AudioTrackManager(const AudioTrackManager&) = delete;
    AudioTrackManager& operator=(const AudioTrackManager&) = delete;

    // A job starts: tracks whose file changed on disk since their reader
    // was made read it again (every track of the file the same content),
    // then the chains are prepared.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const AudioSourceChannelInfo& info) override;

    void start();
    // Returns once the mix has played its faded last block, or after about 1 s.
    void stop();
    bool isPlaying() const noexcept { return playing.load(); }
    void setPosition(float seconds);
    double getCurrentPosition() const;
    int64_t currentSamplePos() const;
    int64_t remainSamples() const;
    double getSampleRate() const noexcept { return sampleRate; }
    int getChannelCount() const noexcept { return numChannels; }
    bool isStreamFinished() const;
    void setTotalLength(float seconds);
    float getDuration();
    float getMaxOutPoint();

    // Off: tracks decode inside getNextAudioBlock, without a read-ahead
    // thread, so a mix pulled faster (or slower) than real time never has a
    // gap where decoding lagged. On after creation. Tracks already added
    // switch too and resume at the mix position.
    void setReadAhead(bool readAhead);
    // Takes ownership of reader (null: the manager opens the file). Returns
    // the track's id, or "" when refused.
    std::string addTrack(AudioTrackInfo& info, AudioReader* reader);
    std::string addTrack(const std::string& path, float startTime);
    void removeTrack(const std::string& id);
    void removeAllTracks();
    std::list<AudioTrack>& allTracks() { return tracks; }
    AudioTrackInfo* trackFromID(const std::string& id);
    AudioTrackInfo* getTrackInfo(const std::string& id);
    bool updateTrackInfo(const std::string& id, const AudioTrackInfo& info);

    // Speed and pitch are held to 1/16 to 16 (PlaybackFactors.h), with a
    // log line; values that are not positive finite numbers are ignored.
    // addTrack and updateTrackInfo refuse descriptions outside the range.
    void setTrackSpeed(const std::string& id, float speed);
    float getTrackSpeed(const std::string& id);
    void setTrackPitch(const std::string& id, float pitch);
    float getTrackPitch(const std::string& id);
    void setTrackGain(const std::string& id, float gain);
    float getTrackGain(const std::string& id);
    void setTrackFadeInTime(const std::string& id, float seconds);
    float getTrackFadeInTime(const std::string& id);
    void setTrackFadeOutTime(const std::string& id, float seconds);
    float getTrackFadeOutTime(const std::string& id);
    void setTrackLoop(const std::string& id, bool loop);
    bool getTrackLoop(const std::string& id);
    void setTrackStartTime(const std::string& id, float t);
    void setTrackInPoint(const std::string& id, float t);
    void setTrackOutPoint(const std::string& id, float t);
    void moveTrackTo(const std::string& id, float t);
    void setTrackVolumeRange(const std::string& id, float from, float to, float gain);
    std::string splitTrack(const std::string& id, float t);
    std::string copyTrack(const std::string& id);

    static bool isAudioValid(const std::string& path, float* duration);

private:
    AudioTrack* findTrack(const std::string& id);
    void updateSubsectionReaderRange(AudioTrack*) {}
    int64_t mixEndSamples();
    int64_t trackEndSamples(const AudioTrack& track);
    // The gain of the volume range holding pos, if any.
    bool rangeGain(const AudioTrack& track, int64_t pos, float& gain) const;
    // The fades' gain at sample position pos, 0 to 1: the product of the
    // fade in's and the fade out's, each acting over the whole track.
    float fadeGainAt(const AudioTrack& track, int64_t pos, int64_t in, int64_t end) const;
    // The gain the fades and ranges give at sample position pos.
    float trackGainAt(const AudioTrack& track, int64_t pos, int64_t in, int64_t end) const;
    static bool timingIsValid(const AudioTrackInfo& info);
    bool fileHasTracks(const std::string& path);
    // The reader source of a track over `reader` (taken), windowed to the
    // track's clip; `subsection` set to its window reader.
    static AudioReaderSource* windowedSource(AudioReader* reader, const AudioTrackInfo& info,
                                             AudioSubsectionReader*& subsection);
    // Gives every track whose file changed since its reader was made a new
    // reader of the file as it is now.
    void reopenChangedFiles();
    // Counts a removed track out of tracksOfFile. Under lock.
    void forgetFileTrack(const AudioTrack& track);
    // Where a track stops sounding: its out point, or without one the end
    // of its clip at its speed.
    static float trackOutPoint(const AudioTrack& track);

    MixerAudioSource mixer;
    const double sampleRate = 44100.0;
    const int numChannels = 2;
    std::atomic<bool> playing{false};
    std::atomic<bool> stopped{true};
    bool streamFinished = false;
    int64_t totalLength = -1;
    int64_t samplePos = 0;
    int64_t lastSamplePos = 0;
    std::list<AudioTrack> tracks;
    // How many tracks play each file (tracks of a clip sequence aside): the
    // second track of a file on shares its decoded sound.
    std::map<std::string, int> tracksOfFile;
    CriticalSection lock;
    std::unique_ptr<TimeSliceThread> bufferThread;
    bool useReadAhead = true;
};

} // namespace Audio
} // namespace Orvane
