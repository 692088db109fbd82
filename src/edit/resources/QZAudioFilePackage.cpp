/*
 * Probes one audio file at construction and keeps its name, format and length in the shared
 * package record. The file type is written only once the reader has proved usable, so a failed
 * probe leaves it unset and isValid answers false.
 */
#include "edit/resources/QZAudioFilePackage.h"

#include <memory>

#include "audio/AudioFFmpegReader.h"
#include "foundation/FileManager.h"

namespace QZEdit {

QZAudioFilePackage::QZAudioFilePackage(const std::string& path) : QZPackage(QZJWResourceTypeAudio) {
    if (!Orvane::Core::FileManager::exist(path)) {
        return;
    }
    QZResourceData& record = data();
    record.description = Orvane::Core::FileManager::getFileName(path, true);
    // Described, then left for the mixer's reader of the same file.
    std::unique_ptr<Orvane::Audio::AudioFFmpegReader> reader = Orvane::Audio::AudioFFmpegReader::openShared(path);
    if (!reader->valid() || reader->sampleRate <= 0.0) {
        return;
    }
    record.resourcePath = path;
    record.fileType = QZJWFileTypeAudio;
    // Sample count over rate gives seconds: 441000 samples at 44100 make 10.0. The check above
    // rules out a zero or negative divisor.
    record.duration = static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
    record.sampleRate = reader->sampleRate;
    record.channels = static_cast<int32_t>(reader->numChannels);
    // Parked last, since the record is filled from the reader and the move gives it away.
    Orvane::Audio::AudioFFmpegReader::park(std::move(reader));
}

bool QZAudioFilePackage::isValid() const {
    return resourceData().fileType == QZJWFileTypeAudio && resourceData().channels != 0;
}

} // namespace QZEdit
