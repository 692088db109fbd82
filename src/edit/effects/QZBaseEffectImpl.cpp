/*
 * Keeps an effect's placement and speed on its track and turns them into visibility and template
 * time. Setters take seconds of the track's speed-adjusted timeline and store local track seconds;
 * the getters convert back, while rawStartTime and rawDuration resolve the stored pair against the
 * track by follow type. visibleAtTime builds on these two, and templateTime maps the time since
 * the effect's start into the template by extend type. The JSON carries the stored local values as
 * they are. One mutex guards the uuid and the kept pack text.
 */
#include "edit/effects/QZBaseEffectImpl.h"

#include <algorithm>
#include <cmath>

#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZPackage.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "edit/values/QZJWTimeBounds.h"
#include "edit/values/QZSkippedMember.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"

namespace QZEdit {

namespace {

std::string newEffectId() {
    return "effect_" + Orvane::Core::Unique::GenerateID();
}

// Also tests the cycle length in setDurationOfOneCycle: NaN, infinity, zero and negative numbers
// all fail, so the value can be a divisor.
bool usableSpeed(double speed) {
    return std::isfinite(speed) && speed > 0.0;
}

bool knownFollowType(int type) {
    return type >= QZJWEffectTimeFollowTypeAbsolute && type <= QZJWEffectTimeFollowTypeWhole;
}

bool knownExtendType(int type) {
    return type >= QZJWEffectTimeExtendTypeLoopBySpeed && type <= QZJWEffectTimeExtendTypeOnce;
}

} // namespace

QZBaseEffectImpl::QZBaseEffectImpl(QZRenderTrackImpl* track, QZJWEffectType type)
    : mTrack(track), mType(type), mUuid(newEffectId()) {}

// Atomics cannot be copied, so each is loaded on its own. The source's uuid is not read, as the
// copy gets a new one. With the pack text taken over, a copy of an effect whose package did not
// load still writes that pack.
QZBaseEffectImpl::QZBaseEffectImpl(QZRenderTrackImpl* track, const QZBaseEffectImpl& other)
    : mTrack(track), mType(other.mType.load()), mSpeed(other.mSpeed.load()),
      mStartTime(other.mStartTime.load()), mDuration(other.mDuration.load()),
      mFollowType(other.mFollowType.load()), mExtendType(other.mExtendType.load()), mUuid(newEffectId()) {
    std::lock_guard<std::mutex> lock(other.mMutex);
    mUnusablePack = other.mUnusablePack;
}

double QZBaseEffectImpl::trackOffset() const {
    return mTrack != nullptr ? mTrack->sourceOffset() : 0.0;
}

double QZBaseEffectImpl::trackLength() const {
    return mTrack != nullptr ? mTrack->localDuration() : 0.0;
}

double QZBaseEffectImpl::toLocal(double seconds) const {
    return mTrack != nullptr ? mTrack->speedTimeToLocal(seconds) : seconds;
}

double QZBaseEffectImpl::toSpeed(double seconds) const {
    return mTrack != nullptr ? mTrack->localTimeToSpeed(seconds) : seconds;
}

// Gives the stored distance, not the resolved position: under End it is the gap between the
// effect's end and the track's end. Whole ignores the stored value, which stays for a later change
// of type.
double QZBaseEffectImpl::startTime() const {
    if (mFollowType.load() == QZJWEffectTimeFollowTypeWhole) {
        return 0.0;
    }
    return toSpeed(mStartTime.load());
}

double QZBaseEffectImpl::duration() const {
    if (mFollowType.load() == QZJWEffectTimeFollowTypeWhole) {
        return mTrack != nullptr ? mTrack->trackDuration() : 0.0;
    }
    return toSpeed(mDuration.load());
}

// Returns a copy made under the lock, because loadFromJson can replace the id.
std::string QZBaseEffectImpl::uuid() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mUuid;
}

void QZBaseEffectImpl::setStartTime(double seconds) {
    // A non-finite time would make the project document unreadable.
    if (!QZEdit::timelineTime(seconds)) {
        Orvane::Core::JWLogWarn("Effect %s: start time %f refused", uuid().c_str(), seconds);
        return;
    }
    mStartTime = toLocal(seconds);
    updateTimeLine();
}

void QZBaseEffectImpl::setDuration(double seconds) {
    if (!QZEdit::timelineLength(seconds)) {
        Orvane::Core::JWLogWarn("Effect %s: duration %f refused", uuid().c_str(), seconds);
        return;
    }
    // Under Absolute, Start and End the second store puts back the value just written. Under Whole
    // it stores the track's local length instead, so the requested length is lost and a later
    // switch of type starts from the track's length.
    mDuration = toLocal(seconds);
    // Follow types that fix the length store that length instead.
    mDuration = rawDuration();
    updateTimeLine();
}

// Keeps the stored start and duration and changes only what they are measured from: a start of 1
// means 1 s after the track's beginning under Start, but 1 s before its end under End.
void QZBaseEffectImpl::setEffectFollowType(QZJWEffectTimeFollowType type) {
    mFollowType = type;
    updateTimeLine();
}

void QZBaseEffectImpl::setEffectExtendType(QZJWEffectTimeExtendType type) {
    mExtendType = type;
    updateTimeLine();
}

void QZBaseEffectImpl::setSpeed(float speed) {
    // The template time divides by the speed and loops by it.
    if (!usableSpeed(speed)) {
        Orvane::Core::JWLogWarn("Effect %s: speed %f refused", uuid().c_str(), static_cast<double>(speed));
        return;
    }
    mSpeed = speed;
    updateTimeLine();
}

// Works through the speed: a 4 s template with a cycle of 2 s local gets speed 4 / 2 = 2. A
// template of zero length would give speed 0, which setSpeed refuses, so the old speed stays.
void QZBaseEffectImpl::setDurationOfOneCycle(double seconds) {
    QZPackage* pack = package();
    if (pack == nullptr) {
        return;
    }
    const double local = toLocal(seconds);
    if (!usableSpeed(local)) {
        Orvane::Core::JWLogWarn("Effect %s: cycle of %f s refused", uuid().c_str(), seconds);
        return;
    }
    setSpeed(static_cast<float>(pack->resource().duration() / local));
}

double QZBaseEffectImpl::durationOfOneCycle() {
    QZPackage* pack = package();
    if (pack == nullptr) {
        return 0.0;
    }
    return toSpeed(pack->resource().duration() / static_cast<double>(mSpeed.load()));
}

// For End, with offset 2, local length 10, start 1 and duration 3, the result is 2 + 10 - 1 - 3 =
// 8: the effect ends at 11, 1 s before the track's end at 12. A new duration there moves the start
// and leaves the end in place.
double QZBaseEffectImpl::rawStartTime() const {
    switch (mFollowType.load()) {
    case QZJWEffectTimeFollowTypeAbsolute:
        return mStartTime.load();
    case QZJWEffectTimeFollowTypeStart:
        return trackOffset() + mStartTime.load();
    case QZJWEffectTimeFollowTypeEnd:
        return trackOffset() + trackLength() - mStartTime.load() - mDuration.load();
    case QZJWEffectTimeFollowTypeWhole:
        return trackOffset();
    }
    return 0.0;
}

double QZBaseEffectImpl::rawDuration() const {
    switch (mFollowType.load()) {
    case QZJWEffectTimeFollowTypeAbsolute:
    case QZJWEffectTimeFollowTypeStart:
    case QZJWEffectTimeFollowTypeEnd:
        return mDuration.load();
    case QZJWEffectTimeFollowTypeWhole:
        return trackLength();
    }
    return 0.0;
}

// The range is half-open: the start belongs to the effect and the end does not, so two effects
// placed end to end do not both claim the boundary.
bool QZBaseEffectImpl::visibleAtTime(const double& t) {
    const double start = rawStartTime();
    return Orvane::Core::JwSecondsGEqualThan(t, start, true) &&
           Orvane::Core::JwSecondsLessThan(t, start + rawDuration(), true);
}

// Expects `t` counted from the effect's start, not track time. When it returns false, `out` has
// not been written.
bool QZBaseEffectImpl::templateTime(double t, double length, double& out) const {
    const QZJWEffectTimeExtendType extend = mExtendType.load();
    if (extend < QZJWEffectTimeExtendTypeLoopBySpeed || extend > QZJWEffectTimeExtendTypeOnce) {
        return false;
    }
    // Looping or stretching over no length would divide by zero.
    if (!std::isfinite(length) || length <= 0.0) {
        out = 0.0;
        return true;
    }
    switch (extend) {
    case QZJWEffectTimeExtendTypeLoopBySpeed:
        // At speed 2 over a 4 s template, t 3 gives 6 mod 4 = 2; Loop below ignores the speed and
        // gives 3.
        out = Orvane::Core::JwSecondsMod(t * static_cast<double>(mSpeed.load()), length, true);
        break;
    case QZJWEffectTimeExtendTypeLoop:
        out = Orvane::Core::JwSecondsMod(t, length, true);
        break;
    case QZJWEffectTimeExtendTypeStretch: {
        // One pass fills the whole effect: t 2 of an 8 s effect with a 4 s template gives 2 / 8 *
        // 4 = 1. An effect without length stays at 0 instead of dividing by zero.
        const double raw = rawDuration();
        out = raw > 0.0 ? t / raw * length : 0.0;
        break;
    }
    case QZJWEffectTimeExtendTypeOnce:
        out = std::min(t, length);
        break;
    }
    return true;
}

// Writes the fields directly, not through the setters, so times are taken as local seconds and
// updateTimeLine does not run. Absent or refused members leave the current value, and of a
// repeated key the last usable one wins.
void QZBaseEffectImpl::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    auto base = value.FindMember("base");
    if (base == value.MemberEnd() || !base->value.IsObject()) {
        return;
    }
    QZEditManagerInternal* manager = mTrack != nullptr ? mTrack->editManager() : nullptr;
    const bool keepNewIds = manager != nullptr && manager->jsonLoadAttr().keepNewIds;
    for (const auto& member : base->value.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& v = member.value;
        int n = 0;
        // Members of the wrong type are skipped, each with a line: a
        // "fo_type" written as a name would otherwise keep the default.
        const bool whole = key == "type" || key == "fo_type" || key == "ext_type";
        const bool number = key == "start" || key == "dur" || key == "speed";
        if ((key == "uuid" && !v.IsString()) || (whole && !Orvane::Core::Json::whole(v, n)) ||
            (number && !v.IsNumber())) {
            warnSkippedMember("Effect " + uuid(), key.c_str(), v,
                              key == "uuid" ? "a string" : (whole ? "a whole number" : "a number"));
        } else if (key == "uuid") {
            // With keepNewIds the id made by the constructor stays and the document's id is passed
            // over.
            if (!keepNewIds) {
                std::lock_guard<std::mutex> lock(mMutex);
                mUuid.assign(v.GetString(), v.GetStringLength());
            }
        } else if (key == "type" && Orvane::Core::Json::whole(v, n)) {
            mType = static_cast<QZJWEffectType>(n);
        } else if (key == "start" && v.IsNumber()) {
            if (QZEdit::timelineTime(v.GetDouble())) {
                mStartTime = v.GetDouble();
            } else {
                Orvane::Core::JWLogWarn("Effect %s: \"start\" %g refused", uuid().c_str(), v.GetDouble());
            }
        } else if (key == "dur" && v.IsNumber()) {
            if (QZEdit::timelineLength(v.GetDouble())) {
                mDuration = v.GetDouble();
            } else {
                Orvane::Core::JWLogWarn("Effect %s: \"dur\" %g refused", uuid().c_str(), v.GetDouble());
            }
        } else if (key == "fo_type" && Orvane::Core::Json::whole(v, n)) {
            if (knownFollowType(n)) {
                mFollowType = static_cast<QZJWEffectTimeFollowType>(n);
            } else {
                Orvane::Core::JWLogWarn("Effect %s: \"fo_type\" %d refused, not 0 to 3", uuid().c_str(), n);
            }
        } else if (key == "ext_type" && Orvane::Core::Json::whole(v, n)) {
            if (knownExtendType(n)) {
                mExtendType = static_cast<QZJWEffectTimeExtendType>(n);
            } else {
                Orvane::Core::JWLogWarn("Effect %s: \"ext_type\" %d refused, not 0 to 3", uuid().c_str(), n);
            }
        } else if (key == "speed" && v.IsNumber()) {
            // Narrowed before the test, since a double such as 1e-60 is positive but becomes 0 as
            // a float.
            const float speed = static_cast<float>(v.GetDouble());
            if (usableSpeed(speed)) {
                mSpeed = speed;
            } else {
                Orvane::Core::JWLogWarn("Effect %s: \"speed\" %f ignored", uuid().c_str(), v.GetDouble());
            }
        }
    }
}

void QZBaseEffectImpl::toJson(QZJsonWriter& writer) {
    const std::string id = uuid();
    writer.Key("base");
    writer.StartObject();
    writer.Key("uuid");
    writer.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    writer.Key("type");
    writer.Int(mType.load());
    writer.Key("start");
    writer.Double(mStartTime.load());
    writer.Key("dur");
    writer.Double(mDuration.load());
    writer.Key("fo_type");
    writer.Int(mFollowType.load());
    writer.Key("ext_type");
    writer.Int(mExtendType.load());
    writer.Key("speed");
    writer.Double(static_cast<double>(mSpeed.load()));
    writer.EndObject();
}

Orvane::Core::GLTexture QZBaseEffectImpl::process(Orvane::Core::GLTexture input,
                                                  const Orvane::Core::TimeUnit&) {
    return input;
}

// The pack becomes text before the lock is taken, so the lock covers only the assignment, and the
// text outlives the document. A value that is not an object leaves an earlier kept pack in place.
void QZBaseEffectImpl::keepUnusablePack(const rapidjson::Value& pack) {
    if (!pack.IsObject()) {
        return;
    }
    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    pack.Accept(writer);
    std::lock_guard<std::mutex> lock(mMutex);
    mUnusablePack.assign(buffer.GetString(), buffer.GetSize());
}

void QZBaseEffectImpl::dropUnusablePack() {
    std::lock_guard<std::mutex> lock(mMutex);
    mUnusablePack.clear();
}

bool QZBaseEffectImpl::hasUnusablePack() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return !mUnusablePack.empty();
}

void QZBaseEffectImpl::writeUnusablePack(QZJsonWriter& writer) const {
    std::string pack;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        pack = mUnusablePack;
    }
    if (!pack.empty()) {
        writer.Key("pack");
        // RawValue inserts the text without checking it, so it has to be one complete JSON object;
        // keepUnusablePack stores nothing else.
        writer.RawValue(pack.c_str(), pack.size(), rapidjson::kObjectType);
    }
}

// A kept pack stays untouched when the path to "pack" is missing or not made of objects. `use`
// also runs without a track; the resource is then built with a null manager.
void QZBaseEffectImpl::loadPack(const rapidjson::Value& value, const char* key,
                                const std::function<bool(const QZJWResource&)>& use) {
    if (!value.IsObject()) {
        return;
    }
    auto kind = value.FindMember(key);
    if (kind == value.MemberEnd() || !kind->value.IsObject()) {
        return;
    }
    auto pack = kind->value.FindMember("pack");
    if (pack == kind->value.MemberEnd() || !pack->value.IsObject()) {
        return;
    }
    QZEditManagerInternal* manager = mTrack != nullptr ? mTrack->editManager() : nullptr;
    if (use(QZPackage::createResourceFromJson(pack->value, manager,
                                              mTrack != nullptr ? "Track " + mTrack->trackId() : std::string()))) {
        dropUnusablePack();
    } else {
        keepUnusablePack(pack->value);
    }
}

void QZBaseEffectImpl::writePack(QZJsonWriter& writer, QZPackage* package) const {
    if (package != nullptr) {
        writer.Key("pack");
        package->toJson(writer);
    } else {
        writeUnusablePack(writer);
    }
}

// Ownership moves on to releaseOnRenderThread, so the effect must already be out of its list; a
// missing track is passed on as a null manager.
void QZDeferEffectDeletion(QZRenderTrackImpl* track, std::unique_ptr<QZBaseEffectImpl> effect) {
    releaseOnRenderThread(track != nullptr ? track->editManager() : nullptr, std::move(effect));
}

} // namespace QZEdit
