/*
 * Builds a waveform thumbnail for one file path and serves it as level pairs per channel. create
 * joins an AudioThumbnail on the given cache, a listener and a file reader. Change messages then
 * run from the thumbnail through the listener to callback, which tells the delegate, while
 * getThumbDataStartTime copies entries out under the thumbnail's lock.
 */
#include "audio/QZAudioThumbnail.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioFiles.h"
#include "audio/QZAudioThumbnailCache.h"
#include "audio/ScopedLock.h"

namespace Orvane {
namespace Audio {

class QZAudioThumbnail::ThumbnailChangeListener : public ChangeListener {
public:
    explicit ThumbnailChangeListener(std::function<void()> callable) : mCallable(std::move(callable)) {}
    void changeListenerCallback(AudioThumbnail*) override { mCallable(); }

private:
    std::function<void()> mCallable;
};

QZAudioThumbnail::QZAudioThumbnail(const std::string& path) : mPath(path) {}

std::unique_ptr<QZAudioThumbnail> QZAudioThumbnail::create(const std::string& path, QZAudioThumbnailCache* cache,
                                                           int samplesPerEntry) {
    if (path.empty() || cache == nullptr || cache->getAudioThumbnailCache() == nullptr || samplesPerEntry < 1) {
        return nullptr;
    }
    std::unique_ptr<QZAudioThumbnail> thumbnail(new QZAudioThumbnail(path));
    QZAudioThumbnail* self = thumbnail.get();
    self->mThumbnail = std::make_unique<AudioThumbnail>(samplesPerEntry, *cache->getAudioThumbnailCache());
    // The lambda holds a raw pointer, which stays good because the object lives on the heap and
    // owns the listener; returning the unique_ptr does not move it.
    self->mListener = std::make_unique<ThumbnailChangeListener>([self] { self->callback(); });
    // Attached before the reader is set, so that changes reported from setReader onwards reach
    // callback.
    self->mThumbnail->setChangeListener(self->mListener.get());
    self->mThumbnail->setReader(new AudioFFmpegReader(path.c_str()), HashCode(path));
    return thumbnail;
}

QZAudioThumbnail::~QZAudioThumbnail() {
    // Nothing reaches the delegate from the teardown (the clear would report
    // progress 0 to an object the host may already have let go).
    mThumbnail->setChangeListener(nullptr);
    // The thumbnail was given the listener as a raw pointer, so it goes first.
    mThumbnail.reset();
    mListener.reset();
}

void QZAudioThumbnail::setDelegate(QZAudioThumbDelegate* delegate) {
    mDelegate = delegate;
    if (progress() > 0) {
        callback();
    }
}

double QZAudioThumbnail::progress() const noexcept {
    return mThumbnail == nullptr ? 0.0 : mThumbnail->getProportionComplete();
}

void QZAudioThumbnail::callback() {
    // Loaded once, so the null test and the call use the same pointer even if setDelegate runs in
    // between.
    QZAudioThumbDelegate* target = mDelegate.load();
    if (mThumbnail != nullptr && target != nullptr) {
        target->analysisProgress(mThumbnail->getProportionComplete());
    }
}

QZAudioThumbnail::ThumbWindow QZAudioThumbnail::getThumbDataStartTime(double start, double duration) const {
    ThumbWindow result;
    if (mThumbnail == nullptr) {
        return result;
    }
    // The builder grows the lists on its thread.
    const GenericScopedLock<CriticalSection> lock(mThumbnail->getLock());
    const double rate = mThumbnail->getSampleRate();
    const int wholeRate = rate >= 1 && rate <= 2147483647.0 ? static_cast<int>(rate) : 0;
    // The integer division drops the fraction: 44100 Hz at 512 samples per entry gives 86, so 0.5
    // s from 2 s covers entries 172 to 214.
    const double perSecond = static_cast<double>(wholeRate / mThumbnail->getSamplesPerThumbSample());
    const double first = start * perSecond;
    const double end = (start + duration) * perSecond;
    for (const auto& channel : mThumbnail->getThumbData()) {
        std::vector<std::array<int8_t, 2>> entries;
        const int size = channel->getSize();
        if (perSecond > 0 && !std::isnan(first) && !std::isnan(end)) {
            // Limited to size before the cast, because a double beyond int's range cannot be
            // converted.
            const int begin = first <= 0 ? 0 : static_cast<int>(std::min<double>(first, size));
            for (int i = begin; i < size && i < end; ++i) {
                const MinMaxValue value = channel->getData(i);
                entries.push_back({value.minValue, value.maxValue});
            }
        }
        result.push_back(std::move(entries));
    }
    return result;
}

} // namespace Audio
} // namespace Orvane
