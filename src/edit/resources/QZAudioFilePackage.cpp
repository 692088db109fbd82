#include "edit/resources/QZAudioFilePackage.h"

#include "audio/AudioFFmpegReader.h"
#include "foundation/FileManager.h"

namespace QZEdit {

QZAudioFilePackage::QZAudioFilePackage(const std::string& path) : QZPackage(QZJWResourceTypeAudio) {
    if (!Orvane::Core::FileManager::exist(path)) {
        return;
    }
    QZResourceData& record = data();
    record.description = Orvane::Core::FileManager::getFileName(path, true);
    Orvane::Audio::AudioFFmpegReader reader(path.c_str());
    if (!reader.valid() || reader.sampleRate <= 0.0) {
        return;
    }
    record.resourcePath = path;
    record.fileType = QZJWFileTypeAudio;
    record.duration = static_cast<double>(reader.lengthInSamples) / reader.sampleRate;
    record.sampleRate = reader.sampleRate;
    record.channels = static_cast<int32_t>(reader.numChannels);
}

bool QZAudioFilePackage::isValid() const {
    return resourceData().fileType == QZJWFileTypeAudio && resourceData().channels != 0;
}

} // namespace QZEdit
