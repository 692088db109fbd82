// Time mapping and the source times a source needs for preloading.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"

namespace Orvane {
namespace Core {

namespace {

// Appends a time under the source's key.
void InputData(AVSource* source, std::map<std::string, std::vector<double>>& times, double seconds,
               const TimeUnit& compTime) {
    // A composition has no entry of its own in the map. It passes compTime on to its own
    // generateSourceTime, which is given the same map, and seconds goes unused in that case.
    if (source->sourceType() == kAVSourceTypeComposition && source->sourceComp() != nullptr) {
        source->sourceComp()->generateSourceTime(compTime, times);
        return;
    }
    // The list is created at the first use of a key. Times are appended as they come, unsorted and
    // with duplicates, and sources with the same key share one list.
    times[source->key()].push_back(seconds);
}

} // namespace

bool AVSource::rateUnset(double rate) {
    // Compared with a tolerance instead of with zero, so a tiny rate such as 0.0000005 also counts
    // as not set and is not used as a divisor or a ratio.
    return std::fabs(static_cast<float>(rate)) < 1e-6f;
}

// ---------------------------------------------------------------------------
// Time mapping

TimeUnit AVSource::mediaTimeOf(double layerSeconds, const MediaTimeParams& params) {
    // The ratio plays a medium at a declared rate: 60 declared over 30 in the medium gives 2, so 4
    // layer seconds reach 8 media seconds. With a looping clip window of 2 to 5 that is 8 mod 3 =
    // 2, plus the start, giving 4.
    double ratio = 1.0;
    if (!rateUnset(params.declaredFrameRate) && params.mediaFrameRate > 0.0) {
        ratio = params.declaredFrameRate / params.mediaFrameRate;
    }
    double start = 0.0;
    double length = params.mediaDuration;
    if (params.attribute.clipEnabled()) {
        start = params.attribute.clipStart;
        length = params.attribute.clipEnd - params.attribute.clipStart;
    }
    // A layer running backwards is moved a hair earlier, so that a time exactly on a boundary
    // belongs to what lies before it. In a loop of 3 seconds, layer time 3 would wrap to the
    // start; with the shift it stays at the end, 2.99999.
    const double e = params.backwardLayer ? 1e-5 : 0.0;
    double m = start;
    if (params.attribute.loopEnabled()) {
        // An empty or inverted window has nothing to loop over, and m stays at its start.
        if (length > 0.0) {
            m = JwSecondsMod(layerSeconds * ratio - e, length, true) + start;
        }
    } else {
        // The inner maximum keeps the upper bound from falling below the lower one when the window
        // is inverted.
        m = JwSecondsClamp(layerSeconds - e, 0.0, std::max(length, 0.0)) + start;
    }
    // Mirrors the time within the window. For a window of 2 to 5 the length is 3, so 2 becomes 3 -
    // 2 + 4 = 5 and 4 becomes 3.
    if (params.reverse) {
        m = length - m + 2.0 * start;
    }
    return TimeUnit(m, params.mediaFrameRate);
}

long long AVSource::imageSequenceIndex(double layerSeconds, double rate, long long fileCount, bool loop,
                                       bool reverse, bool backwardLayer) {
    // Written as a negated comparison so that a rate that is not a number is turned away along
    // with zero and negative ones.
    if (fileCount <= 0 || !(rate > 0.0)) {
        return 0;
    }
    const double length = static_cast<double>(fileCount) / rate;
    const double e = backwardLayer ? 1e-5 : 0.0;
    double s = 0.0;
    if (loop) {
        s = JwSecondsMod(layerSeconds - e, length, true);
    } else {
        // The end is held just inside the last file: 10 files at 25 per second last 0.4 seconds,
        // and 0.4 * 25 = 10 would wrap to the first file, while 0.399 gives 9.
        s = JwSecondsClamp(layerSeconds - e, 0.0, length - 0.001);
    }
    // The tolerance lifts a product that rounding left just below a whole number. It is smaller
    // for a backward layer, or it would undo the shift by e: at 0.12 seconds and 25 files per
    // second the product is 2.99975, which must stay 2, while adding 0.001 would make it 3.
    long long i = backwardLayer ? static_cast<long long>(s * rate + 1e-5)
                                : static_cast<long long>(std::floor(s * rate + 0.001));
    // The tolerance can push a looping time at the very end up to fileCount, which wraps to 0
    // here.
    i %= fileCount;
    if (i < 0) {
        i += fileCount;
    }
    if (reverse) {
        i = fileCount - 1 - i;
    }
    return i;
}

// Gathers what mediaTimeOf needs, so the preload times and the per-frame update map time in the
// same way. Without a layer the time runs forwards.
MediaTimeParams AVSource::mediaTimeParams(RenderAVLayer* layer, VideoSourceMetadata& metadata) const {
    MediaTimeParams params;
    params.declaredFrameRate = mFrameRate;
    params.mediaFrameRate = metadata.getFrameRate();
    params.mediaDuration = metadata.getDurationInSeconds();
    params.attribute = mExtraAttribute;
    params.reverse = mPlayback;
    params.backwardLayer = layer != nullptr && layer->isTimeInverseLayer();
    return params;
}

// Both generateSourceTime and update add the offset once, at their start; the functions they call
// receive the shifted time and must not add it again.
TimeUnit AVSource::offsetTime(const TimeUnit& time) const {
    return TimeUnit(time.seconds() + mOffsetTime, time.fps());
}

// mSourceComp must not be null; both callers test it first. A declared rate of 60 on a composition
// of 30 gives a ratio of 2, so 2 seconds become 4. Reversed in a composition of 10 seconds, that
// is 6.
TimeUnit AVSource::compTimeAt(const TimeUnit& time) const {
    const RenderComp* comp = mSourceComp;
    const double compRate = comp->frameRate();
    const double ratio = (rateUnset(mFrameRate) || !(compRate > 0.0)) ? 1.0 : mFrameRate / compRate;
    TimeUnit c(time.seconds() * ratio, compRate);
    const double compDuration = comp->duration();
    if (mExtraAttribute.loopEnabled() && compDuration > 0.0) {
        c = TimeUnit(JwSecondsMod(c.seconds(), compDuration, true), compRate);
    }
    if (mPlayback) {
        c.setTime(compDuration - c.seconds());
    }
    return c;
}

// ---------------------------------------------------------------------------
// Source times

void AVSource::generateSourceTime(RenderAVLayer* layer, const TimeUnit& time,
                                  std::map<std::string, std::vector<double>>& times) {
    if (!mValid) {
        return;
    }
    const TimeUnit t = offsetTime(time);
    switch (mSourceType) {
    case kAVSourceTypeFile:
        switch (mFileType) {
        case kAVFileTypeVideo:
        case kAVFileTypeVideoSequence: {
            VideoSourceMetadata metadata = videoMetadata();
            InputData(this, times, mediaTimeOf(t.seconds(), mediaTimeParams(layer, metadata)).seconds(), t);
            break;
        }
        case kAVFileTypeImage:
            // A still has one picture, entered under time 0 whatever the layer's time.
            InputData(this, times, 0.0, t);
            break;
        case kAVFileTypeImageSequence: {
            double rate = mFrameRate;
            // Without a declared rate the layer's composition sets the pace, and failing that the
            // manager. updateImageSequence picks its rate in the same way; if the two differed,
            // the index listed here would not be the one asked for when drawing.
            if (rateUnset(rate)) {
                rate = (layer != nullptr && layer->parentComp() != nullptr) ? layer->parentComp()->frameRate()
                                                                             : managerFrameRate();
            }
            const long long index =
                imageSequenceIndex(t.seconds(), rate, static_cast<long long>(mImageSequenceFiles.size()),
                                   mExtraAttribute.loopEnabled(), mPlayback,
                                   layer != nullptr && layer->isTimeInverseLayer());
            // For a sequence the value is a file index, not seconds; updateImageSequence fetches
            // its frame with the same index.
            InputData(this, times, static_cast<double>(index), t);
            break;
        }
        case kAVFileTypeGif: {
            if (mManager == nullptr) {
                break;
            }
            VideoSourceMetadata metadata = mManager->getRenderSettings().findGifMetaData(mMainFile);
            InputData(this, times, mediaTimeOf(t.seconds(), mediaTimeParams(layer, metadata)).seconds(), t);
            break;
        }
        default:
            break;
        }
        break;
    case kAVSourceTypeComposition: {
        RenderComp* comp = mSourceComp;
        if (comp == nullptr) {
            break;
        }
        // The composition is moved to the wanted time just to read back how it normalises it, and
        // is then put back, so that collecting times does not change where it stands for drawing.
        const TimeUnit saved = comp->currentLocalTime();
        comp->setCurrentCompTime(compTimeAt(t));
        const TimeUnit normalised = comp->currentLocalTime();
        comp->setCurrentCompTime(saved);
        InputData(this, times, normalised.seconds(), normalised);
        break;
    }
    default:
        break;
    }
}

} // namespace Core
} // namespace Orvane
