// The public interface of an edit's sound: the mixed 44100 Hz stereo sound of
// every audio track of the edit, pulled block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "edit/audio/QZJWAudioTrack.h"

namespace QZEdit {

class QZJWAudioManager : public QZJWNoneCopyable {
public:
    virtual void setDuration(double seconds) = 0;
    virtual double duration() = 0;
    virtual double maxTrackOutPoint() = 0;
    virtual void seek(double seconds) = 0;
    virtual double currentTime() = 0;
    virtual int64_t currentSamplePosition() = 0;
    virtual int64_t remainSamples() = 0;
    virtual int outputSampleRate() = 0;
    virtual int outputChannelCount() = 0;
    virtual void start(int blockSize) = 0;
    virtual bool isStreamFinished() = 0;
    // One malloc'd array of `samples` floats per channel; the caller frees
    // each with free().
    virtual std::vector<float*> getNextBlock(size_t samples) = 0;
    virtual void stop() = 0;
    // In id order.
    virtual std::vector<QZJWAudioTrack*> tracks() = 0;
};

} // namespace QZEdit
