// An audio file (or the sound of a video file), probed once with the FFmpeg
// audio reader for its format and length.
#pragma once

#include <string>

#include "edit/resources/QZPackage.h"

namespace QZEdit {

class QZAudioFilePackage : public QZPackage {
public:
    explicit QZAudioFilePackage(const std::string& path);

    bool isValid() const override;
    std::string audioFile() const { return resourceData().resourcePath; }
    unsigned int sampleRate() const { return static_cast<unsigned int>(resourceData().sampleRate); }
    int channels() const { return resourceData().channels; }
};

} // namespace QZEdit
