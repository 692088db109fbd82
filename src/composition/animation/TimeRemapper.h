#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <rapidjson/document.h>

namespace Orvane {
namespace Core {

class Path;
class RenderLayer;

// Maps a layer's local time to the time at which the layer shows its source:
// per-frame tables (template remap data or speed curves) and freeze frames.
// Times are seconds, frames are frames at the remapper's rate.
class TimeRemapper {
public:
    // Values of the mode (getRemapType).
    enum RemapType : int32_t {
        RemapTypeNone = 0,        // identity
        RemapTypeSpeedCurve = 1,  // table built from a speed curve
        RemapTypeValues = 2,      // table of given values
        RemapTypeFreeze = 3,      // the freeze time at every time
        RemapTypeFreezeBefore = 4, // the freeze time until it is reached
        RemapTypeFreezeAfter = 5, // the freeze time once it is passed
    };

    explicit TimeRemapper(double fps);
    TimeRemapper(const TimeRemapper& other);
    TimeRemapper& operator=(const TimeRemapper& other);
    virtual ~TimeRemapper();

    // Back to the identity; the frame rate stays.
    void resetRemap();

    int32_t getRemapType() const { return mRemapType; }
    double getFps() const { return mFps; }
    double getDuration() const { return mDuration; }
    Path* getSpeedCurve() const { return mSpeedCurve.get(); }
    long long getStartFrame() const { return mStartFrame; }
    const std::vector<double>& getTable() const { return mTable; }

    double map2Seconds(const double& t);
    long long map2Frame(const double& t);

    void freezeFrame(const double& t);
    void freezeBeginning(const double& t);
    void freezeEnd(const double& t);

    // A table of source times for local frames startFrame, startFrame + 1, ….
    void updateAnimationData(const std::vector<double>& values, long long startFrame);
    // Template remap data {"index": first frame, "value": [seconds, …]}.
    // With a layer the values are source times for consecutive frames of the
    // layer's parent composition ("index" standing for the parent frame of
    // the first value), mapped onto the layer's visible span, both ends kept.
    // Without a layer (or without values) the table is taken as it stands
    // from "index" on. Anything but an object leaves an empty table
    // (identity). A one-number table is written
    // updateAnimationData(std::vector<double>{v}, 0).
    void updateAnimationData(const rapidjson::Value& value, RenderLayer* layer);

    // Mode-1 table of a clip of `duration` source seconds starting at `start`
    // in its source, played under the speed curve; speeds above 1 are
    // tempered by `strength` and no entry passes `maxTime`. A curve without
    // segments changes nothing.
    void updateTimeStretchCurve(Path& curve, double strength, double duration, double start, double maxTime);
    // The simpler mode-1 build: no tempering, offset or limit.
    void updateTimeStretchCurve(Path& curve, const double& duration);

    // Fits the table to a new duration (modes 1 and 2).
    void setDuration(const double& duration);

    // Seconds a clip of `duration` lasts when played under the curve.
    static double MapDurationWithStretchCurve(Path* curve, double strength, const double& duration, double fps);
    static double MapDurationWithStretchCurve(Path* curve, const double& duration, double fps);
    // Up to `count` samples of the curve's y at evenly spaced x across its
    // bounding box.
    static std::vector<float> computeYForPath(Path* curve, long count);

private:
    // Reads "index" and the numbers of "value" of a remap object; false when
    // the value is not an object.
    static bool readRemapObject(const rapidjson::Value& value, long long& index, std::vector<double>& values);
    // Ends remap data reading: mode 2 and the duration of the table.
    void finishAnimationData();

    int32_t mRemapType = RemapTypeNone;
    double mFreezeTime = 0.0;
    std::unique_ptr<Path> mSpeedCurve;
    double mFps;
    double mDuration = 0.0;
    long long mStartFrame = 0;
    std::vector<double> mTable;
};

} // namespace Core
} // namespace Orvane
