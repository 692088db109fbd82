// Watches the frames an edit applies and guesses where the playhead goes
// next, so that the frame preloader loads ahead in that direction.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>

#include "composition/sources/SourceManager.h"

namespace QZEdit {

class QZTimeSeekPredictor {
public:
    struct TimeSample {
        bool first = false;
        int64_t step = 0;
        int64_t value = 0;
        std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> time;
        int64_t elapsed = 0;
        double acceleration = 0.0;
        QZTimeSeekPredictor* predictor = nullptr;
    };

    // fps must be above 0.
    QZTimeSeekPredictor(float fps, bool realTimeMode);

    void update(int64_t frame);
    void predict(Orvane::Core::JwAssetTimeSeekPredictMode& mode, int64_t& index);
    // Drops the oldest samples until at most n remain.
    void clearSamples(size_t n);

    bool realTimeMode() const { return mRealTimeMode; }
    int64_t frameDuration() const { return mFrameDuration; }
    size_t sampleCount() const { return mSamples.size(); }

    // round(1000 / fps) in single precision: milliseconds of one frame.
    static int64_t GetFrameDurationFromFrameRate(float fps);
    static int64_t GetFrameCountFromMilliseconds(int64_t ms, double fps);

private:
    // What a sample predicts on its own: value + D for a first sample, else
    // value + step + acceleration.
    int64_t samplePrediction(const TimeSample& sample) const;

    bool mDirty = true;
    bool mRealTimeMode;
    float mFrameRate;
    // D: the step constant, compared with frame steps (it only steers
    // preloading, so the unit mix is harmless).
    int64_t mFrameDuration;
    std::list<TimeSample> mSamples;
    int64_t mLastIndex = 0;
    Orvane::Core::JwAssetTimeSeekPredictMode mLastMode = Orvane::Core::kJwPredictNone;
};

} // namespace QZEdit
