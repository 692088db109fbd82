#pragma once

#include <string>

#include "audio/AudioSequenceData.h"

namespace Orvane {
namespace Audio {

// The description of one mixer track; times are seconds on the mix timeline.
struct AudioTrackInfo {
    std::string id;         // empty asks addTrack for a fresh one
    std::string path;       // ignored when sequenceData is valid
    float start = 0;        // timeline time of the clip window's first sample
    float inPoint = 0;      // audible from here; never below start
    float outPoint = 0;     // 0 or less: no out point
    float clipStart = -1;   // source seconds; below 0: the file's beginning
    float clipEnd = -1;     // source seconds; 0 or less: the file's end
    float volume = 1;
    float fadeIn = 0;       // from inPoint
    float fadeOut = 0;      // back from the track's end
    float speed = 1;
    float pitch = 1;
    bool loop = false;      // repeat the clip window until the out point or the mix end
    float duration = 0;     // whole source, filled by addTrack
    bool enabled = true;    // disabled tracks are positioned but never sound
    AudioSequenceData sequenceData;
};

} // namespace Audio
} // namespace Orvane
