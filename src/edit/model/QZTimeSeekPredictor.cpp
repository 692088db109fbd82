/*
 * Turns the frame values given to update into a guess of direction and next index. update appends
 * a sample to a bounded history, with its step from the sample before, and marks the history
 * dirty. predict classifies those steps when the history is dirty, and otherwise answers from the
 * mode and index it remembered last. The remembered mode feeds back into both: it decides whether
 * a new sample counts as first and whether a change of direction drops the history.
 */
#include "edit/model/QZTimeSeekPredictor.h"

#include <cmath>

using Orvane::Core::JwAssetTimeSeekPredictMode;

namespace QZEdit {

namespace {

bool countsAsForward(JwAssetTimeSeekPredictMode mode) {
    return mode == Orvane::Core::kJwPredictForward || mode == Orvane::Core::kJwPredictForwardSlow ||
           mode == Orvane::Core::kJwPredictForwardJump;
}

} // namespace

QZTimeSeekPredictor::QZTimeSeekPredictor(float fps, bool realTimeMode)
    : mRealTimeMode(realTimeMode), mFrameRate(fps), mFrameDuration(GetFrameDurationFromFrameRate(fps)) {}

int64_t QZTimeSeekPredictor::GetFrameDurationFromFrameRate(float fps) {
    // 30 fps gives 33 and 24 fps gives 42; the fraction is lost.
    return static_cast<int64_t>(std::lround(1.0f / fps * 1000.0f));
}

int64_t QZTimeSeekPredictor::GetFrameCountFromMilliseconds(int64_t ms, double fps) {
    // Rounds to the nearest frame, not down: 60 ms at 30 fps is 1.8 frames and gives 2.
    return static_cast<int64_t>(std::llround(static_cast<double>(ms) / 1000.0 * fps));
}

void QZTimeSeekPredictor::clearSamples(size_t n) {
    while (mSamples.size() > n) {
        mSamples.pop_front();
    }
}

void QZTimeSeekPredictor::update(int64_t frame) {
    // Trimming comes before the push, so up to ceil(fps) + 1 samples are held, 31 at 30 fps.
    clearSamples(static_cast<size_t>(std::ceil(mFrameRate)));
    TimeSample sample;
    sample.value = frame;
    sample.time = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    sample.predictor = this;
    if (mSamples.empty()) {
        // Only a sample without history and without an earlier prediction is first. The one that
        // follows a dropped history is not first and keeps step 0, which the slow and jump tests
        // below treat as neutral.
        sample.first = mLastMode == Orvane::Core::kJwPredictNone;
    } else {
        const TimeSample& previous = mSamples.back();
        sample.step = frame - previous.value;
        sample.elapsed = (sample.time - previous.time).count();
        // In real-time mode the change of step is taken per microsecond. Two updates within one
        // microsecond have elapsed 0 and get acceleration 0 instead of a division by zero.
        const double divisor = mRealTimeMode ? static_cast<double>(sample.elapsed) : 1.0;
        sample.acceleration =
            divisor != 0.0 ? static_cast<double>(sample.step - previous.step) / divisor : 0.0;
    }
    mSamples.push_back(sample);
    mDirty = true;
}

int64_t QZTimeSeekPredictor::samplePrediction(const TimeSample& sample) const {
    if (sample.first) {
        return sample.value + mFrameDuration;
    }
    // The cast drops the fraction, so an acceleration between -1 and 1 adds nothing.
    return sample.value + sample.step + static_cast<int64_t>(sample.acceleration);
}

void QZTimeSeekPredictor::predict(JwAssetTimeSeekPredictMode& mode, int64_t& index) {
    mode = Orvane::Core::kJwPredictNone;
    index = 0;
    const int64_t d = mFrameDuration;
    if (mDirty && !mSamples.empty()) {
        const TimeSample& newest = mSamples.back();
        // Uniform play: the last (up to four) steps all exactly +D or -D.
        bool forward = true;
        bool backward = true;
        int looked = 0;
        // Goes from newest to oldest and skips a first sample, which has no step. At 25 fps D is
        // 40: values 0, 40, 80 have steps 40 and 40, so the mode is forward and the index 120.
        for (auto it = mSamples.rbegin(); it != mSamples.rend() && looked < 4; ++it) {
            if (it->first) {
                continue;
            }
            ++looked;
            forward = forward && it->step == d;
            backward = backward && it->step == -d;
            if (!forward && !backward) {
                break;
            }
        }
        if (looked > 0 && (forward || backward)) {
            mode = forward ? Orvane::Core::kJwPredictForward : Orvane::Core::kJwPredictBackward;
            index = newest.value + (forward ? d : -d);
        } else {
            // The border between slow and jump steps: at 30 fps it is 33 * 30 * 0.5 = 495.
            const int64_t t = static_cast<int64_t>(static_cast<double>(d) * mFrameRate * 0.5);
            bool smallForward = true;
            bool largeForward = true;
            bool smallBackward = true;
            bool largeBackward = true;
            int seen = 0;
            // Looks at the whole history, not just four steps. Steps of both signs rule out all
            // four modes, while zero steps change no flag, so a history of zeros ends as slow
            // forward. Without real-time mode at 25 fps, values 0, 10, 30 give slow forward and 30
            // + 20 + 10 = 60.
            for (auto it = mSamples.rbegin(); it != mSamples.rend(); ++it) {
                if (it->first) {
                    continue;
                }
                ++seen;
                if (it->step > 0) {
                    smallForward = smallForward && it->step <= t;
                    largeForward = largeForward && it->step > t;
                    smallBackward = largeBackward = false;
                } else if (it->step < 0) {
                    smallBackward = smallBackward && it->step >= -t;
                    largeBackward = largeBackward && it->step < -t;
                    smallForward = largeForward = false;
                }
                if (!smallForward && !largeForward && !smallBackward && !largeBackward) {
                    break;
                }
            }
            if (seen > 0 && (smallForward || largeForward || smallBackward || largeBackward)) {
                mode = smallForward    ? Orvane::Core::kJwPredictForwardSlow
                       : largeForward  ? Orvane::Core::kJwPredictForwardJump
                       : smallBackward ? Orvane::Core::kJwPredictBackwardSlow
                                       : Orvane::Core::kJwPredictBackwardJump;
                index = samplePrediction(newest);
            }
        }
        // A change between forward and backward starts a new history (the
        // "nothing" mode counts as backward).
        if (countsAsForward(mode) != countsAsForward(mLastMode)) {
            // Destroys the sample that newest refers to, so index must be computed before this.
            mSamples.clear();
        }
        mDirty = false;
    }
    if (mode == Orvane::Core::kJwPredictNone) {
        // Reached without new samples, without steps or with mixed directions. If nothing was
        // predicted before, a lone first sample of 0 at 25 fps gives forward and 40; otherwise the
        // last answer is repeated.
        if (mLastMode == Orvane::Core::kJwPredictNone) {
            if (mSamples.empty()) {
                index = 0;
            } else {
                const TimeSample& newest = mSamples.back();
                mode = Orvane::Core::kJwPredictForward;
                index = newest.first ? newest.value + d : newest.value + newest.step;
            }
        } else {
            mode = mLastMode;
            index = mLastIndex;
        }
    }
    mLastMode = mode;
    mLastIndex = index;
}

} // namespace QZEdit
