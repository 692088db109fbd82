/*
 * Turns local time into source time in one of three ways, picked by mRemapType: a frozen time, a
 * per-frame table, or the time unchanged. In the table modes entry k of mTable is the source time
 * of local frame mStartFrame + k, and map2Seconds blends neighbouring entries. The freeze setters
 * and table builders go through resetRemap before they store anything, so nothing of the former
 * mode survives. A speed curve is used twice: summing 1 / speed over the source frames gives the
 * played length, then summing speed over the played frames gives the table.
 */
#include "composition/animation/TimeRemapper.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Rect.h"
#include "foundation/TimeUnit.h"
#include "shape/Bezier.h"
#include "shape/Line.h"
#include "shape/Path.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// Sample count of a curved segment's search for the parameter of an x.
constexpr int kRemapCurvePrecision = 200;
// Chords per curved segment when a speed curve is sampled.
constexpr int kLutSteps = 50;

// Parameter of x on a straight piece. A vertical piece standing at x gives
// no parameter; its start point, which lies at x, answers instead.
float straightTForX(Line& segment, float x) {
    const float t = segment.getTForX(x, kRemapCurvePrecision);
    return std::isnan(t) ? 0.0f : t;
}

// A speed curve that reaches 0 makes the played duration infinite; no table
// can be built then.
bool playableDuration(double out) {
    if (std::isfinite(out)) {
        return true;
    }
    JWLogWarn("TimeRemapper: speed curve gives no finite duration (a speed of 0?), table left empty");
    return false;
}

} // namespace

// Starts as the identity. The rate divides frame numbers throughout and is not checked, so it has
// to be above 0.
TimeRemapper::TimeRemapper(double fps) : mFps(fps) {}

// The curve is held by a unique_ptr, so the copy gets a duplicate of its own and either object can
// be reset or destroyed without touching the other.
TimeRemapper::TimeRemapper(const TimeRemapper& other)
    : mRemapType(other.mRemapType),
      mFreezeTime(other.mFreezeTime),
      mSpeedCurve(other.mSpeedCurve != nullptr ? other.mSpeedCurve->duplicate() : nullptr),
      mFps(other.mFps),
      mDuration(other.mDuration),
      mStartFrame(other.mStartFrame),
      mTable(other.mTable) {}

// Unlike resetRemap this also takes over the frame rate, because the start frame and the table
// entries are counted in it.
TimeRemapper& TimeRemapper::operator=(const TimeRemapper& other) {
    if (this == &other) {
        return *this;
    }
    mSpeedCurve.reset(other.mSpeedCurve != nullptr ? other.mSpeedCurve->duplicate() : nullptr);
    mRemapType = other.mRemapType;
    mFreezeTime = other.mFreezeTime;
    mFps = other.mFps;
    mDuration = other.mDuration;
    mStartFrame = other.mStartFrame;
    mTable = other.mTable;
    return *this;
}

// Defined here, where Path is a complete type; the header only forward-declares it, and unique_ptr
// needs the full type to delete it.
TimeRemapper::~TimeRemapper() = default;

// Destroys the owned curve, so a pointer obtained from getSpeedCurve dangles afterwards. The curve
// builders reset before they duplicate their argument, hence that argument must not be the owned
// curve itself.
void TimeRemapper::resetRemap() {
    mSpeedCurve.reset();
    mRemapType = RemapTypeNone;
    mFreezeTime = 0.0;
    mDuration = 0.0;
    mStartFrame = 0;
    mTable.clear();
}

double TimeRemapper::map2Seconds(const double& t) {
    switch (mRemapType) {
    case RemapTypeFreeze:
        return mFreezeTime;
    case RemapTypeFreezeBefore:
        // With a freeze time of 2 s, t = 1 gives 2 and t = 3 gives 3; the next case mirrors this
        // and gives 1 and 2.
        return JwSecondsLessThan(t, mFreezeTime, true) ? mFreezeTime : t;
    case RemapTypeFreezeAfter:
        return JwSecondsGreaterThan(t, mFreezeTime, true) ? mFreezeTime : t;
    case RemapTypeSpeedCurve:
    case RemapTypeValues:
        break;
    default:
        return t;
    }

    // An empty table, left for instance by data that misses the layer or by a curve of infinite
    // duration, means identity. The code below needs at least one entry for front(), back() and
    // size() - 1.
    if (mTable.empty()) {
        return t;
    }
    const double start = static_cast<double>(mStartFrame) / mFps;
    const double end = start + static_cast<double>(mTable.size()) / mFps;
    // Outside the table its first or last entry holds. At 25 fps, start frame 10 and 5 entries
    // span 0.4 s to 0.6 s, so 0.3 s gives entry 0 and 0.7 s gives entry 4.
    if (JwSecondsLEqualThan(t, start, true)) {
        return mTable.front();
    }
    if (JwSecondsGEqualThan(t, end, true)) {
        return mTable.back();
    }
    // Continuing with that table, t = 0.5 s and f = 12 give u = 0.5 and i = 2, so the result lies
    // halfway between entries 2 and 3.
    const long long f = JwSeconds2Frames(t, mFps, false);
    // Position within the frame; a hair below 0 just before a boundary.
    const double u = (t - static_cast<double>(f) / mFps) * mFps;
    const long long i = f - mStartFrame;
    // Unsigned: a frame before the table also takes the last entry.
    if (static_cast<unsigned long long>(i) < static_cast<unsigned long long>(mTable.size() - 1)) {
        const size_t k = static_cast<size_t>(i);
        return mTable[k] * (1.0 - u) + mTable[k + 1] * u;
    }
    // The table's last frame has no next entry to blend with, so it holds its value; a one-entry
    // table ends up here for the same reason.
    return mTable.back();
}

// The result counts frames at the remapper's own rate, whatever rate the source has.
long long TimeRemapper::map2Frame(const double& t) {
    return JwSeconds2Frames(map2Seconds(t), mFps, false);
}

// Mode and time are set after the reset, which would otherwise wipe them. The same order holds in
// the two setters below.
void TimeRemapper::freezeFrame(const double& t) {
    resetRemap();
    mRemapType = RemapTypeFreeze;
    mFreezeTime = t;
}

void TimeRemapper::freezeBeginning(const double& t) {
    resetRemap();
    mRemapType = RemapTypeFreezeBefore;
    mFreezeTime = t;
}

void TimeRemapper::freezeEnd(const double& t) {
    resetRemap();
    mRemapType = RemapTypeFreezeAfter;
    mFreezeTime = t;
}

// The duration runs from local time 0 to the table's end, not just over the table: start frame 10
// with 15 values at 25 fps gives 1 s. The values must not be this object's own getTable(), which
// the reset empties before the copy.
void TimeRemapper::updateAnimationData(const std::vector<double>& values, long long startFrame) {
    resetRemap();
    mRemapType = RemapTypeValues;
    mStartFrame = startFrame;
    mTable = values;
    mDuration = static_cast<double>(startFrame + static_cast<long long>(mTable.size())) / mFps;
}

bool TimeRemapper::readRemapObject(const rapidjson::Value& value, long long& index, std::vector<double>& values) {
    index = 0;
    values.clear();
    if (!value.IsObject()) {
        return false;
    }
    // The first frame the data covers: further out than any composition
    // runs, it reaches no frame, and its sums with the table's length would
    // overflow.
    int64_t first = 0;
    if (Json::wholeMember(value, "index", first)) {
        if (first < -kMaxCompositionFrames || first > kMaxCompositionFrames) {
            JWLogWarn("TimeRemapper: remap \"index\" %lld is past the limit of +-%lld frames; no remapping",
                      static_cast<long long>(first), static_cast<long long>(kMaxCompositionFrames));
            // The caller handles false like a value that is no object: the table stays empty and
            // the start frame 0.
            return false;
        }
        index = first;
    }
    auto valueMember = value.FindMember("value");
    if (valueMember != value.MemberEnd() && valueMember->value.IsArray()) {
        for (const rapidjson::Value& v : valueMember->value.GetArray()) {
            // An entry that is no number is dropped, not replaced, so later values move up: [0,
            // "x", 0.08] yields two values for frames index and index + 1.
            if (v.IsNumber()) {
                values.push_back(v.GetDouble());
            }
        }
    }
    return true;
}

// Runs for every outcome of the read, so even rejected data ends in mode 2; its empty table then
// maps as the identity.
void TimeRemapper::finishAnimationData() {
    mRemapType = RemapTypeValues;
    mDuration = static_cast<double>(mStartFrame + static_cast<long long>(mTable.size())) / mFps;
}

// Intersects the parent frames the data covers with the layer's in-to-out span, keeps the values
// inside it and converts only the start of the table to a local frame.
void TimeRemapper::updateAnimationData(const rapidjson::Value& value, RenderLayer* layer) {
    resetRemap();
    long long index = 0;
    std::vector<double> values;
    const bool isObject = readRemapObject(value, index, values);
    RenderComp* comp = layer != nullptr ? layer->parentComp() : nullptr;
    if (isObject && (comp == nullptr || values.empty())) {
        mStartFrame = index;
        mTable = std::move(values);
    } else if (isObject) {
        const long long duration = static_cast<long long>(comp->durationFrame());
        const auto clampFrame = [duration](long long f) { return std::max(0LL, std::min(f, duration)); };
        long long in = clampFrame(layer->layerInPoint().frame(false));
        long long out = clampFrame(layer->layerOutPoint().frame(false));
        // The in and out points may come in either order; the intersection below needs them
        // ascending.
        if (out < in) {
            std::swap(in, out);
        }
        const long long n = static_cast<long long>(values.size());
        // Both ends are inclusive. Index 5 with 10 values covers frames 5 to 14; a span of 8 to 20
        // leaves 8 to 14, which are values[3] to values[9].
        const long long first = std::max(index, in);
        const long long last = std::min(index + n - 1, out);
        const double rate = comp->frameRate();
        const auto localFrame = [layer, rate](long long parentFrame) {
            return layer->parentTimeToLocalTime(TimeUnit(parentFrame, rate)).frame(false);
        };
        if (first > last) {
            // The data does not reach the layer's span: identity mapping.
            JWLogWarn("TimeRemapper: remap data does not overlap layer %s, no remapping", layer->layerID().c_str());
        } else if (first == last) {
            // A single shared frame needs no direction, and map2Seconds returns its one entry at
            // every time.
            mStartFrame = localFrame(first);
            mTable.push_back(values[static_cast<size_t>(first - index)]);
        } else if (layer->isTimeInverseLayer()) {
            // Local time runs backwards: the table starts at the last parent
            // frame. Both ends are kept so that no frame shows its neighbour's
            // source time.
            mStartFrame = localFrame(last);
            // The counter is signed, so it can drop to -1 and end the loop when the first kept
            // frame is index itself.
            for (long long i = last - index; i >= first - index; --i) {
                mTable.push_back(values[static_cast<size_t>(i)]);
            }
        } else {
            mStartFrame = localFrame(first);
            for (long long i = first - index; i <= last - index; ++i) {
                mTable.push_back(values[static_cast<size_t>(i)]);
            }
        }
    }
    finishAnimationData();
}

// Builds the table in three steps: the played length from the curve, a running sum of tempered
// speeds over the played frames, then a scale and shift into source time.
void TimeRemapper::updateTimeStretchCurve(Path& curve, double strength, double duration, double start,
                                          double maxTime) {
    if (curve.getNumOfSegments() == 0) {
        return;
    }
    resetRemap();
    mRemapType = RemapTypeSpeedCurve;
    mDuration = duration;
    mSpeedCurve.reset(curve.duplicate());

    const double out = MapDurationWithStretchCurve(&curve, strength, duration, mFps);
    // The mode and the curve copy stay set after a failure, so setDuration can try again;
    // meanwhile the empty table maps as the identity.
    if (!playableDuration(out)) {
        return;
    }
    const double dt = 1.0 / mFps;
    const long long n = JwSeconds2Frames(out, mFps, false);
    // The source offset is stretched by the same ratio as the clip: start 2 s, duration 4 s and a
    // played length of 8 s put the table at 4 s, frame 100 at 25 fps.
    mStartFrame = JwSeconds2Frames(start * out / duration, mFps, false);

    const std::vector<float> samples = computeYForPath(&curve, n);
    double acc = 0.0;
    mTable.reserve(samples.size());
    for (float sample : samples) {
        // Stored before the speed is added, so an entry is the source time at which its frame
        // begins and the first one is 0.
        mTable.push_back(acc);
        double s = sample;
        // Only the part above normal speed is scaled: speed 3 at strength 0.5 becomes 2, and
        // strength 0 caps it at 1. MapDurationWithStretchCurve must temper the same way, or length
        // and table would disagree.
        if (s > 1.0) {
            s = 1.0 + (s - 1.0) * strength;
        }
        acc += s * dt;
    }
    // Scale so that the speeds integrate to the clip's source duration.
    const double k = duration / acc;
    // Samples that sum to 0 make the factor infinite or NaN. Without samples the sum is 0 too, but
    // there is nothing to scale and no warning is due.
    if (!mTable.empty() && !std::isfinite(k)) {
        JWLogWarn("TimeRemapper: speed curve samples sum to no time, table left empty");
        mTable.clear();
        return;
    }
    for (double& e : mTable) {
        // An entry of 1 s with k = 1.05 and start = 2 becomes 3.05 s, or 3 s if maxTime is 3.
        e = std::min(maxTime, e * k + start);
    }
}

// Sums the raw speeds with no final scaling. A constant speed of 2 over a 2 s clip at 25 fps plays
// for 1 s and gives 25 entries: 0, 0.08, up to 1.92.
void TimeRemapper::updateTimeStretchCurve(Path& curve, const double& duration) {
    if (curve.getNumOfSegments() == 0) {
        return;
    }
    resetRemap();
    mRemapType = RemapTypeSpeedCurve;
    mDuration = duration;
    mSpeedCurve.reset(curve.duplicate());

    const double out = MapDurationWithStretchCurve(&curve, duration, mFps);
    if (!playableDuration(out)) {
        return;
    }
    const double dt = 1.0 / mFps;
    const long long n = JwSeconds2Frames(out, mFps, false);
    // Checked before the box width is divided by n.
    if (n <= 0) {
        return;
    }
    const Rect box = curve.getBbox();
    const float step = static_cast<float>(box.z / static_cast<double>(n));
    float x = 0.0f;
    float speed = 1.0f;
    double acc = 0.0;
    mTable.reserve(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) {
        mTable.push_back(acc);
        curve.getYForX(box.x + x, &speed, kRemapCurvePrecision);
        acc += speed * dt;
        x += step;
    }
}

// Freeze modes and the identity have no table to fit and are left alone. A speed curve is rebuilt
// from its copy, while given values are only cut or extended.
void TimeRemapper::setDuration(const double& duration) {
    const long long frames = JwSeconds2Frames(duration, mFps, true);
    if (mRemapType == RemapTypeSpeedCurve) {
        if (mSpeedCurve == nullptr) {
            return;
        }
        // The build replaces the curve it is given, so it works on a copy.
        const std::unique_ptr<Path> copy(mSpeedCurve->duplicate());
        updateTimeStretchCurve(*copy, duration);
    } else if (mRemapType == RemapTypeValues && !mTable.empty()) {
        // The new end counts from local frame 0: start frame 10 and 40 frames leave 30 entries. A
        // longer table repeats its last value, a shorter one loses its tail.
        if (mStartFrame < frames) {
            mTable.resize(static_cast<size_t>(frames - mStartFrame), mTable.back());
        } else {
            mTable.resize(1);
            mStartFrame = 0;
        }
    }
}

// Each source frame lasts (1 / fps) / speed: 50 frames at 25 fps and speed 2 last 1 s with
// strength 1. A speed of 0 makes the result infinite, which callers must check for.
double TimeRemapper::MapDurationWithStretchCurve(Path* curve, double strength, const double& duration, double fps) {
    const long long n = JwSeconds2Frames(duration, fps, true);
    const std::vector<float> samples = computeYForPath(curve, n);
    double sum = 0.0;
    for (float sample : samples) {
        double s = sample;
        if (s > 1.0) {
            s = 1.0 + (s - 1.0) * strength;
        }
        sum += (1.0 / fps) / s;
    }
    return sum;
}

double TimeRemapper::MapDurationWithStretchCurve(Path* curve, const double& duration, double fps) {
    if (curve == nullptr) {
        return 0.0;
    }
    const double nf = duration * fps;
    const Rect box = curve->getBbox();
    const double step = static_cast<double>(box.z) / nf;
    float speed = 1.0f;
    double sum = 0.0;
    // Truncated, so a part frame at the end is not counted: 50.5 frames take 50 steps. With a
    // duration of 0 the step is not finite, but the loop does not run.
    const long long count = static_cast<long long>(nf);
    for (long long i = 0; i < count; ++i) {
        // Where no segment covers the point the speed keeps its last value.
        curve->getYForX(static_cast<float>(box.x + step * static_cast<double>(i)), &speed,
                        kRemapCurvePrecision);
        sum += (1.0 / fps) / speed;
    }
    return sum;
}

// Walks the segments once, in order; taken is both the number of samples so far and the index of
// the next x, so segments are expected to run from left to right. The right edge itself is not
// sampled: count 4 over a width of 100 asks for 0, 25, 50 and 75.
std::vector<float> TimeRemapper::computeYForPath(Path* curve, long count) {
    std::vector<float> samples;
    if (curve == nullptr || count <= 0) {
        return samples;
    }
    curve->updateCache();
    const Rect box = curve->getBbox();
    const double left = box.x;
    const double width = box.z;
    long taken = 0;
    auto xAt = [&](long i) {
        return static_cast<float>(left + width * static_cast<double>(i) / static_cast<double>(count));
    };

    for (Line* segment : curve->getSegments()) {
        if (taken >= count) {
            break;
        }
        Bezier* bezier = segment->isBezier() ? dynamic_cast<Bezier*>(segment) : nullptr;
        if (bezier != nullptr) {
            const std::vector<Vec2> lut = bezier->getLut(kLutSteps);
            // The chord index moves on only when the chord lies left of x, because several samples
            // may fall on one chord.
            for (size_t j = 1; j < lut.size() && taken < count;) {
                const Vec2& a = lut[j - 1];
                const Vec2& b = lut[j];
                const float x = xAt(taken);
                if (x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x)) {
                    Line piece(a, b);
                    samples.push_back(piece.get(straightTForX(piece, x)).y);
                    ++taken;
                } else if (a.x > x && b.x > x) {
                    // Both points lie right of x: the one further right answers.
                    samples.push_back(a.x > b.x ? a.y : b.y);
                    ++taken;
                } else {
                    ++j;
                }
            }
            continue;
        }
        while (taken < count) {
            const float t = straightTForX(*segment, xAt(taken));
            // Past this segment's end: the same sample is tried on the next one. On a line from x
            // = 0 to 50, x = 75 gives t = 1.5.
            if (t > 1.0f) {
                break;
            }
            samples.push_back(segment->get(t < 0.0f ? 0.0f : t).y);
            ++taken;
        }
    }
    // Holds fewer than count samples if the segments end before the last x, so callers loop over
    // its size.
    return samples;
}

} // namespace Core
} // namespace Orvane
