/*
 * Builds, stores and answers questions about a map of the lowest and highest levels per run of N
 * samples. setReader wraps the reader in a level source; setDataSource first tries the cache and
 * otherwise lets the source compute the map, which arrives through setLevels. Without a source,
 * reset followed by addBlock fills the map directly. loadFrom and saveTo share one byte layout.
 * The channel data is guarded by mLock, which is taken again inside calls that already hold it, so
 * it must be re-entrant.
 */
#include "audio/AudioThumbnail.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "audio/AudioThumbnailCache.h"
#include "audio/BufferedInputStream.h"
#include "audio/FloatVectorOperations.h"
#include "audio/InputStream.h"
#include "audio/OutputStream.h"
#include "audio/ScopedLock.h"

namespace Orvane {
namespace Audio {

namespace {

using ScopedLock = GenericScopedLock<CriticalSection>;

constexpr char kMagic[4] = {'j', 'a', 't', 'm'};
// Everything after the magic up to the entries: N, total, finished, E, C,
// rate and 16 reserved bytes.
constexpr int kHeaderBytesAfterMagic = 48;
// More channels than any sound the readers open; a larger count is damage.
constexpr int kMaxStoredChannels = 64;

// Truncates toward zero within the int range; NaN gives 0.
int truncateToInt(double value) noexcept {
    // Tested first because clamp passes NaN through, and converting NaN to int is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int32_t readLe32(const uint8_t* bytes) noexcept {
    uint32_t value = 0;
    // Goes from the highest byte down, so the result does not depend on the machine's byte order:
    // 44 AC 00 00 in hex gives 0xAC44, which is 44100.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return static_cast<int32_t>(value);
}

int64_t readLe64(const uint8_t* bytes) noexcept {
    // The low half goes through uint32_t so that its top bit is not sign-extended over the high
    // half.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(readLe32(bytes + 4))) << 32) |
                                static_cast<uint32_t>(readLe32(bytes)));
}

// Exactly numBytes from the stream, growing the buffer only as data comes
// in, so a damaged count cannot make a huge allocation; false when the
// stream ends first.
bool readExactly(InputStream& input, int64_t numBytes, std::vector<int8_t>& bytes) {
    constexpr int64_t kChunk = 65536;
    bytes.clear();
    while (static_cast<int64_t>(bytes.size()) < numBytes) {
        const size_t done = bytes.size();
        // For 150000 bytes the chunks are 65536, 65536 and 18928.
        const int chunk = static_cast<int>(std::min(kChunk, numBytes - static_cast<int64_t>(done)));
        bytes.resize(done + static_cast<size_t>(chunk));
        int got = 0;
        // A stream may hand out less than asked for, so the read repeats until the chunk is full.
        while (got < chunk) {
            const int n = input.read(bytes.data() + done + got, chunk - got);
            if (n <= 0) {
                return false;
            }
            got += n;
        }
    }
    return true;
}

} // namespace

AudioThumbnail::AudioThumbnail(int samplesPerThumbSample, AudioThumbnailCache& cache)
    : mCache(cache), mSamplesPerThumbSample(std::max(1, samplesPerThumbSample)) {}

// clear() also sends a change message, so a listener that is still set gets called here and must
// still be alive.
AudioThumbnail::~AudioThumbnail() { clear(); }

void AudioThumbnail::clear() {
    // Outside the lock: deleting the source waits for a running slice, which
    // may be waiting for this lock.
    mSource.reset();
    const ScopedLock lock(mLock);
    clearChannelData();
}

// Expects the caller to hold mLock. It leaves mSource alone, unlike clear().
void AudioThumbnail::clearChannelData() {
    mChannels.clear();
    mNumSamplesFinished = 0;
    mTotalSamples = 0;
    mNumChannels = 0;
    mSampleRate = 0;
    sendChangeMessage();
}

void AudioThumbnail::sendChangeMessage() {
    // The listener runs with mLock held, so it can query the thumbnail from this thread, but other
    // threads that need the lock wait until it returns.
    const ScopedLock lock(mLock);
    if (mChangeListener != nullptr) {
        mChangeListener->changeListenerCallback(this);
    }
}

void AudioThumbnail::setChangeListener(ChangeListener* listener) {
    // Waits for a callback running on another thread, so once this returns the previous listener
    // is not called any more.
    const ScopedLock lock(mLock);
    mChangeListener = listener;
}

void AudioThumbnail::setReader(AudioReader* reader, int64_t hash) {
    // The old source must be gone before the new one is set up, or it could still write its levels
    // into the new map.
    clear();
    if (reader != nullptr) {
        setDataSource(new LevelDataSource(*this, reader, hash));
    }
}

bool AudioThumbnail::setDataSource(LevelDataSource* newSource) {
    std::unique_ptr<LevelDataSource> source(newSource);
    if (source == nullptr) {
        return false;
    }
    mNumSamplesFinished = 0;
    // An unfinished map from the cache is not taken as the result, but it is not thrown away
    // either: the other branch passes its finished count to the source, and createChannels keeps
    // the channels already loaded.
    if (mCache.loadThumb(*this, source->hashCode) && isFullyLoaded()) {
        mSource = std::move(source);
        const ScopedLock lock(mLock);
        // Counts as finished, so it never goes on the thread.
        mSource->lengthInSamples = mTotalSamples;
        mSource->sampleRate = mSampleRate;
        mSource->numChannels = mNumChannels;
        mSource->numSamplesFinished = mNumSamplesFinished;
        sendChangeMessage();
    } else {
        mSource = std::move(source);
        // The first slice may start at once; it waits here until the
        // channels exist.
        const ScopedLock lock(mLock);
        mSource->initialise(mNumSamplesFinished);
        mTotalSamples = mSource->lengthInSamples;
        mSampleRate = mSource->sampleRate;
        mNumChannels = mSource->numChannels;
        // The division drops the incomplete last run and the 1 adds room for it: 441000 samples
        // with N = 512 give 861 + 1 = 862 entries.
        createChannels(truncateToInt(1.0 + static_cast<double>(mTotalSamples / mSamplesPerThumbSample)));
    }
    const ScopedLock lock(mLock);
    return mSampleRate > 0 && mTotalSamples > 0;
}

// Prepares an empty map that is filled from outside; clear() has removed the source, so
// getHashCode then gives 0.
void AudioThumbnail::reset(int numChannels, double sampleRate, int64_t totalSamples) {
    clear();
    const ScopedLock lock(mLock);
    mNumChannels = numChannels;
    mSampleRate = sampleRate;
    mTotalSamples = totalSamples;
    createChannels(truncateToInt(1.0 + static_cast<double>(totalSamples / mSamplesPerThumbSample)));
}

void AudioThumbnail::createChannels(int length) {
    // Adds only what is missing, so channels that exist keep their data and their length.
    while (static_cast<int>(mChannels.size()) < mNumChannels) {
        mChannels.push_back(std::make_unique<ThumbData>(length));
    }
}

void AudioThumbnail::setLevels(const MinMaxValue* const* values, int thumbIndex, int numChans, int numValues) {
    const ScopedLock lock(mLock);
    // Channels beyond those of the map, or beyond those delivered, are ignored.
    for (int i = std::min(numChans, static_cast<int>(mChannels.size())); --i >= 0;) {
        mChannels[static_cast<size_t>(i)]->write(values[i], thumbIndex, numValues);
    }
    const int64_t start = static_cast<int64_t>(thumbIndex) * mSamplesPerThumbSample;
    const int64_t end = (static_cast<int64_t>(thumbIndex) + numValues) * mSamplesPerThumbSample;
    // The count moves on only when the new levels join up with it. With N = 512 and 1024 samples
    // finished, 4 values at index 2 cover 1024 to 3072 and raise it to 3072; values at index 4
    // start at 2048, leave a gap, and are stored without being counted.
    if (start <= mNumSamplesFinished && mNumSamplesFinished < end) {
        mNumSamplesFinished = end;
    }
    // The total grows when the levels run past it, as after a reset with a total of 0.
    mTotalSamples = std::max(mNumSamplesFinished.load(), mTotalSamples.load());
    sendChangeMessage();
}

void AudioThumbnail::addBlock(int64_t startSample, const AudioBuffer<float>& block, int startOffsetInBuffer,
                              int numSamples) {
    const int64_t n = mSamplesPerThumbSample;
    const int firstThumbIndex = static_cast<int>(startSample / n);
    // Rounds up so that a partial last run gets an entry: with N = 512, 1000 samples from 1024 on
    // give indexes 2 up to but not including 4.
    const int lastThumbIndex = static_cast<int>((startSample + numSamples + n - 1) / n);
    const int numToDo = lastThumbIndex - firstThumbIndex;
    if (numToDo <= 0) {
        return;
    }
    const ScopedLock lock(mLock);
    const int numChans = std::min(static_cast<int>(mChannels.size()), block.getNumChannels());
    // One allocation holds the channels one after another, and rows points to the start of each.
    // It must not be resized once rows is filled.
    std::vector<MinMaxValue> levels(static_cast<size_t>(numToDo) * static_cast<size_t>(numChans));
    std::vector<const MinMaxValue*> rows(static_cast<size_t>(numChans));
    for (int chan = 0; chan < numChans; ++chan) {
        const float* samples = block.getReadPointer(chan, startOffsetInBuffer);
        MinMaxValue* row = levels.data() + static_cast<size_t>(chan) * static_cast<size_t>(numToDo);
        rows[static_cast<size_t>(chan)] = row;
        for (int j = 0; j < numToDo; ++j) {
            // Runs are counted from the start of the block, so startSample has to be a multiple of
            // N for them to match the map's entries. In a block of 1000 samples the second run has
            // 488.
            const int64_t first = j * n;
            const int count = static_cast<int>(std::min<int64_t>(n, numSamples - first));
            row[j].setFloat(FloatVectorOperations::findMinAndMax(samples + first, count));
        }
    }
    setLevels(rows.data(), firstThumbIndex, numChans, numToDo);
}

// Reads and checks the whole input before taking the lock, so a rejected map leaves the present
// one untouched and a slow stream does not hold up other threads.
bool AudioThumbnail::loadFrom(InputStream& rawInput) {
    BufferedInputStream input(rawInput, 4096);
    for (const char expected : kMagic) {
        if (input.readByte() != expected) {
            return false;
        }
    }
    uint8_t header[kHeaderBytesAfterMagic];
    if (input.read(header, kHeaderBytesAfterMagic) != kHeaderBytesAfterMagic) {
        return false;
    }
    const int samplesPerThumbSample = readLe32(header);
    const int64_t totalSamples = readLe64(header + 4);
    const int64_t samplesFinished = readLe64(header + 12);
    const int numEntries = readLe32(header + 20);
    const int numChannels = readLe32(header + 24);
    const int sampleRate = readLe32(header + 28);
    // A map without channels has no entries (saveTo writes it so): entries
    // of no channel would hold no bytes of the input, and their count alone
    // would size the rows.
    if (samplesPerThumbSample < 1 || numEntries < 0 || numChannels < 0 || numChannels > kMaxStoredChannels ||
        (numChannels == 0 && numEntries != 0)) {
        return false;
    }
    // Each entry has a minimum and a maximum byte per channel, so 1000 entries of 2 channels take
    // 4000 bytes. The 64-bit product cannot overflow with the channel count limited above.
    const int64_t entryBytes = 2 * static_cast<int64_t>(numEntries) * numChannels;
    const int64_t remaining = input.getNumBytesRemaining();
    // Turns down a short input before reading it. A stream that reports a negative length gets
    // past this, and readExactly notices the early end instead.
    if (input.getTotalLength() >= 0 && remaining < entryBytes) {
        return false;
    }
    std::vector<int8_t> bytes;
    if (!readExactly(input, entryBytes, bytes)) {
        return false;
    }

    const ScopedLock lock(mLock);
    // The change message goes out here, while the map is empty; setDataSource sends another once
    // it accepts a finished map.
    clearChannelData();
    mSamplesPerThumbSample = samplesPerThumbSample;
    mTotalSamples = totalSamples;
    mNumSamplesFinished = samplesFinished;
    mNumChannels = numChannels;
    mSampleRate = sampleRate;
    createChannels(numEntries);
    std::vector<MinMaxValue> row(static_cast<size_t>(numEntries));
    for (int chan = 0; chan < numChannels; ++chan) {
        for (int entry = 0; entry < numEntries; ++entry) {
            // Entries are stored in time order with their channels side by side: with 2 channels,
            // entry 3 of channel 1 is at 2 * (3 * 2 + 1) = 14, its maximum at 15.
            const size_t at = 2 * (static_cast<size_t>(entry) * static_cast<size_t>(numChannels) + chan);
            row[static_cast<size_t>(entry)].minValue = bytes[at];
            row[static_cast<size_t>(entry)].maxValue = bytes[at + 1];
        }
        mChannels[static_cast<size_t>(chan)]->write(row.data(), 0, numEntries);
    }
    return true;
}

void AudioThumbnail::saveTo(OutputStream& output) const {
    const ScopedLock lock(mLock);
    // The first channel's size stands for all of them in the header.
    const int numEntries = mChannels.empty() ? 0 : mChannels[0]->getSize();
    output.write(kMagic, sizeof(kMagic));
    output.writeInt(mSamplesPerThumbSample);
    output.writeInt64(mTotalSamples);
    output.writeInt64(mNumSamplesFinished);
    output.writeInt(numEntries);
    output.writeInt(mNumChannels);
    output.writeInt(truncateToInt(mSampleRate));
    output.writeInt64(0);
    output.writeInt64(0);
    std::vector<int8_t> bytes;
    bytes.reserve(2 * static_cast<size_t>(numEntries) * static_cast<size_t>(std::max(0, mNumChannels)));
    for (int entry = 0; entry < numEntries; ++entry) {
        for (int chan = 0; chan < mNumChannels; ++chan) {
            // A channel that is counted but not present is written with default values, so the
            // number of bytes still matches the header, which loadFrom relies on.
            const MinMaxValue value = chan < static_cast<int>(mChannels.size())
                                          ? mChannels[static_cast<size_t>(chan)]->getData(entry)
                                          : MinMaxValue();
            bytes.push_back(value.minValue);
            bytes.push_back(value.maxValue);
        }
    }
    if (!bytes.empty()) {
        output.write(bytes.data(), bytes.size());
    }
}

int AudioThumbnail::getNumChannels() const noexcept {
    const ScopedLock lock(mLock);
    return mNumChannels;
}

double AudioThumbnail::getSampleRate() const noexcept {
    const ScopedLock lock(mLock);
    return mSampleRate;
}

double AudioThumbnail::getTotalLength() const noexcept {
    const double rate = getSampleRate();
    return rate > 0 ? static_cast<double>(mTotalSamples.load()) / rate : 0.0;
}

bool AudioThumbnail::isFullyLoaded() const noexcept {
    // A failed load leaves a total of 0, which must not count as a finished
    // map.
    const int64_t total = mTotalSamples.load();
    // The margin of one run covers the incomplete end: with a total of 1300 and N = 512, two whole
    // runs make 1024, which is at least 788 and counts as finished.
    return total > 0 && mNumSamplesFinished.load() >= total - mSamplesPerThumbSample;
}

double AudioThumbnail::getProportionComplete() const noexcept {
    // Only whole runs are computed, so the counted samples of a finished map
    // stop short of the total by up to N.
    if (isFullyLoaded()) {
        return 1.0;
    }
    const double proportion = static_cast<double>(mNumSamplesFinished.load()) /
                              static_cast<double>(std::max<int64_t>(1, mTotalSamples.load()));
    return std::clamp(proportion, 0.0, 1.0);
}

int64_t AudioThumbnail::getHashCode() const { return mSource == nullptr ? 0 : mSource->hashCode; }

float AudioThumbnail::getApproximatePeak() const {
    const ScopedLock lock(mLock);
    int peak = 0;
    for (const auto& channel : mChannels) {
        peak = std::max(peak, channel->getPeak());
    }
    // Divides by 127 so that the largest positive level gives exactly 1; a magnitude of 128 is
    // clamped to it.
    return static_cast<float>(std::clamp(peak, 0, 127)) / 127.0f;
}

void AudioThumbnail::getApproximateMinMax(double startTime, double endTime, int channelIndex, float& minValue,
                                          float& maxValue) const {
    const ScopedLock lock(mLock);
    MinMaxValue result;
    if (channelIndex >= 0 && channelIndex < static_cast<int>(mChannels.size()) && mSampleRate > 0) {
        const double n = mSamplesPerThumbSample;
        const double first = startTime * mSampleRate / n;
        // The start is rounded down and the end up, so runs touched only in part are included: at
        // 44100 with N = 512, 1 s to 2 s gives 86 and 173.
        const double last = (endTime * mSampleRate + n - 1) / n;
        // truncateToInt would turn NaN into 0 and so ask for the first entry; skipping the query
        // leaves the default result.
        if (!std::isnan(first) && !std::isnan(last)) {
            mChannels[static_cast<size_t>(channelIndex)]->getMinMax(std::max(0, truncateToInt(first)),
                                                                   truncateToInt(last), result);
        }
    }
    // Divides by 128, so -128 becomes exactly -1 while 127 stays just below 1.
    minValue = static_cast<float>(result.minValue) / 128.0f;
    maxValue = static_cast<float>(result.maxValue) / 128.0f;
}

} // namespace Audio
} // namespace Orvane
