/*
 * Maps positions in a sequence of files to a file and an offset in it. The constructor lays the
 * pieces out at the sequence's rate; readSamples looks up the piece, opens its file unless it is
 * already open, and passes the read on. The open reader is kept between calls, so consecutive
 * reads within a piece do not reopen the file.
 */
#include "audio/AudioSequenceReader.h"

#include "audio/AudioFiles.h"
#include "audio/FloatVectorOperations.h"

namespace Orvane {
namespace Audio {

AudioSequenceReader::AudioSequenceReader(AudioSequenceData& data) {
    // isValid may complete the rate and channel count in the caller's data, so it must run before
    // they are used. On failure the reader stays empty and reads as silence.
    if (!data.isValid()) {
        return;
    }
    for (const AudioSequenceData::AudioData& piece : data.audioList) {
        if (piece.duration > 0) {
            // Pieces of 2 s and 3 s at 44100 start at samples 0 and 88200, and the length becomes
            // 220500.
            const auto firstSample = static_cast<int64_t>(totalDuration * static_cast<double>(data.sampleRate));
            pieceStarts.emplace(firstSample, piece.path);
            totalDuration += piece.duration;
        }
    }
    sampleRate = static_cast<double>(data.sampleRate);
    lengthInSamples = static_cast<int64_t>(sampleRate * totalDuration);
    numChannels = static_cast<unsigned int>(data.numChannels);
    usesFloatingPointData = true;
}

AudioSequenceReader::~AudioSequenceReader() = default;

bool AudioSequenceReader::readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                      int64_t startSampleInFile, int numSamples) {
    if (!pieceStarts.empty()) {
        // upper_bound gives the first piece that starts after the sample, so the one before it
        // holds the sample: with starts 0 and 88200, sample 88210 is offset 10 in the second file.
        auto piece = pieceStarts.upper_bound(startSampleInFile);
        int64_t offsetInPiece = startSampleInFile;
        if (piece == pieceStarts.begin()) {
            // Before every piece: the first one, at the start itself.
        } else {
            --piece;
            offsetInPiece = startSampleInFile - piece->first;
        }
        if (currentReader == nullptr || piece->second != currentPath) {
            // A missing piece is tried again with the next read.
            currentReader.reset();
            currentPath = piece->second;
            if (FileExist(currentPath)) {
                auto reader = std::make_unique<AudioFFmpegReader>(currentPath.c_str());
                if (reader->valid()) {
                    currentReader = std::move(reader);
                }
            }
        }
        if (currentReader != nullptr) {
            return currentReader->readSamples(destChannels, numDestChannels, startOffsetInDestBuffer, offsetInPiece,
                                              numSamples);
        }
    }
    for (int i = 0; i < numDestChannels; ++i) {
        if (destChannels[i] != nullptr && numSamples > 0) {
            zeromem(destChannels[i] + startOffsetInDestBuffer, sizeof(int) * static_cast<size_t>(numSamples));
        }
    }
    return false;
}

} // namespace Audio
} // namespace Orvane
