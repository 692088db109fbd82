/*
 * Plays an AudioReader as a stream of blocks, with nextPlayPos as the position carried from call
 * to call. Without looping it grows past the end, where the reader gives silence; with looping it
 * is wrapped into the reader's length, and a block crossing the end is put together from several
 * reads.
 */
#include "audio/AudioReaderSource.h"

#include <algorithm>

namespace Orvane {
namespace Audio {

AudioReaderSource::AudioReaderSource(AudioReader* r, bool owns) : reader(r), ownsReader(owns) {}

AudioReaderSource::~AudioReaderSource() {
    if (ownsReader) {
        delete reader;
    }
}

int64_t AudioReaderSource::getTotalLength() const {
    return reader != nullptr ? reader->lengthInSamples : 0;
}

int64_t AudioReaderSource::getNextReadPosition() const {
    const int64_t length = getTotalLength();
    // The stored position can lie beyond the length after playing without looping, so it is
    // wrapped here as well.
    return (looping && length > 0) ? nextPlayPos % length : nextPlayPos;
}

void AudioReaderSource::getNextAudioBlock(const AudioSourceChannelInfo& info) {
    const int n = info.numSamples;
    if (n <= 0 || info.buffer == nullptr) {
        return;
    }
    if (reader == nullptr) {
        info.clearActiveBufferRegion();
        nextPlayPos += n;
        return;
    }
    const int64_t length = reader->lengthInSamples;
    // An empty reader takes this path even when looping, which keeps the modulo below from
    // dividing by zero.
    if (!looping || length <= 0) {
        reader->read(info.buffer, info.startSample, n, nextPlayPos, true, true);
        nextPlayPos += n;
        return;
    }
    const int64_t start = nextPlayPos % length;
    const int64_t end = (nextPlayPos + n) % length;
    if (start < end) {
        reader->read(info.buffer, info.startSample, static_cast<int>(end - start), start, true, true);
    } else {
        // With a length of 1000, a start of 900 and a block of 300, end is 200: 100 samples are
        // read from 900, then 200 from 0.
        const int firstPart = static_cast<int>(length - start);
        reader->read(info.buffer, info.startSample, firstPart, start, true, true);
        // A window shorter than the block wraps more than once.
        int done = firstPart;
        while (done < n) {
            const int part = static_cast<int>(std::min<int64_t>(length, n - done));
            reader->read(info.buffer, info.startSample + done, part, 0, true, true);
            done += part;
        }
    }
    nextPlayPos = end;
}

} // namespace Audio
} // namespace Orvane
