/*
 * Keeps one audio track's timing and sound settings, and mirrors them in a mixer description. O
 * and D count source seconds, while the description's start, in and out points are timeline
 * seconds at the speed v: in = S + O, start = in − O / v, out = in + D / v. The setters for times
 * and sound check a value, drop it when nothing would change, and otherwise rewrite the
 * description and raise the changed flag; takeChangedInfo hands the result over and clears the
 * flag. The lock is not recursive, so a method that holds it must not call another that takes it.
 * Loading places the times first and applies the speed last, and toJson writes S, O and D back.
 */
#include "edit/audio/QZAudioTrackImpl.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "audio/PlaybackFactors.h"
#include "audio/TrackLevels.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZMediaFilePackage.h"
#include "edit/values/QZJWTimeBounds.h"
#include "edit/values/QZSkippedMember.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"

namespace QZEdit {

namespace Json = Orvane::Core::Json;

using Orvane::Audio::AudioTrackInfo;

namespace {

constexpr double kTolerance = 1e-6;

// Both sides are narrowed to float because the description stores floats: 1000.1 is kept about
// 0.00002 too low, so compared as doubles the same time set twice would look like a change. From
// 16 upwards neighbouring floats lie further apart than the tolerance, so only identical floats
// match there. NaN matches nothing, which is why the setters check the value before comparing.
bool sameValue(double a, double b) {
    return std::fabs(static_cast<double>(static_cast<float>(a) - static_cast<float>(b))) <= kTolerance;
}

// Values a float cannot hold are refused as they always were; the others
// are held to their range.
bool usable(double value) { return std::isfinite(value) && std::isfinite(static_cast<float>(value)); }

} // namespace

QZAudioTrackImpl::QZAudioTrackImpl(QZCompositeImpl* composite, const QZJWResource& resource, double duration)
    : mComposite(composite), mResource(resource), mPackText(resource.resourcePath()) {
    // Must come before setDuration, since it replaces the whole description, out point included.
    buildInfo();
    // A duration within the tolerance of 0 means the resource's full length.
    setDuration(std::fabs(duration) <= kTolerance ? mResource.duration() : duration);
    // Enabled without waiting for a group; the next setEnable or setInternalEnable works the value
    // out again from both flags.
    mInfo.enabled = true;
}

// The group id and the group flag are not copied, so the copy belongs to no group, and its changed
// flag starts raised whatever the source's was.
QZAudioTrackImpl::QZAudioTrackImpl(QZCompositeImpl* composite, const QZAudioTrackImpl& source)
    : mComposite(composite) {
    // The source may be edited while it is copied; holding its lock keeps S, O, D and the
    // description from the same moment.
    std::lock_guard<std::mutex> lock(source.mMutex);
    mStart = source.mStart;
    mOffset = source.mOffset;
    mSourceDuration = source.mSourceDuration;
    mResource = source.mResource;
    mPackText = source.mPackText;
    mOwnEnable = source.mOwnEnable;
    mInfo = source.mInfo;
    // Replaces the id that came along with the source's description, so that the two tracks stay
    // distinct.
    mInfo.id = Orvane::Core::Unique::GenerateID();
    mInfo.enabled = false;
}

QZAudioTrackImpl::QZAudioTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value)
    : mComposite(composite) {
    loadFromJson(value);
    mChanged = true;
    // Agrees with the group flag, which starts false; addToGroup turns the sound on if the track's
    // own flag allows it.
    mInfo.enabled = false;
}

// Starts a fresh description from the resource, with a new id. Speed, fades, volume and times held
// in the old one are lost, so it has to run before any of them is set.
void QZAudioTrackImpl::buildInfo() {
    mInfo = AudioTrackInfo();
    if (mResource.fileType() == QZJWFileTypeVideoSequence) {
        QZMediaFilePackage package(mResource.resourcePath(), mResource.videoSequenceDelegate());
        // With no sequence data the list stays empty, and the track still gets its id, path and
        // duration below.
        if (Orvane::Core::VideoSequenceData* sequence = package.videoSequenceData()) {
            mInfo.sequenceData.sampleRate = sequence->mSampleRate;
            mInfo.sequenceData.numChannels = sequence->mChannels;
            for (const auto& clip : sequence->mVideos) {
                Orvane::Audio::AudioSequenceData::AudioData piece;
                piece.duration = clip.mDuration;
                piece.path = clip.mPath;
                mInfo.sequenceData.audioList.push_back(piece);
            }
        }
    }
    mInfo.id = Orvane::Core::Unique::GenerateID();
    mInfo.path = mResource.resourcePath();
    mInfo.duration = static_cast<float>(mResource.duration());
}

// Runs only during construction and without the lock, because the setters it calls take that lock
// themselves. A member of the wrong kind is skipped and leaves its default, so a damaged entry
// still gives a track.
void QZAudioTrackImpl::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        buildInfo();
        return;
    }
    // Takes the id straight from the document, as the description has none until buildInfo has
    // run.
    const std::string owner = "Audio track " + Json::stringOr(value, "id");
    const rapidjson::Value* pack = Json::member(value, "pack");
    if (pack != nullptr && pack->IsObject()) {
        // The media tracks' form: a sound file of "type" 4 by its "path".
        int32_t kind = 0;
        const rapidjson::Value* path = Json::member(*pack, "path");
        if (Json::exactIntMember(*pack, "type", kind) && kind == QZJWResourceTypeMedia && path != nullptr &&
            path->IsString()) {
            // From here both forms are a plain string; toJson therefore writes the object form
            // back as its bare path.
            pack = path;
        } else {
            warnSkippedMember(owner, "pack", *pack, "a path, a clip sequence or {\"type\": 4, \"path\": ...}");
            pack = nullptr;
        }
    } else if (pack != nullptr && !pack->IsString()) {
        warnSkippedMember(owner, "pack", *pack, "a path, a clip sequence or {\"type\": 4, \"path\": ...}");
        pack = nullptr;
    }
    if (pack != nullptr) {
        mPackText.assign(pack->GetString(), pack->GetStringLength());
        // A video sequence's sound is saved as its sequence text.
        mResource = QZMediaFilePackage::isSequenceText(mPackText) ? QZJWResource(mPackText, nullptr)
                                                                  : QZJWResource(QZJWResourceTypeAudio, mPackText);
    }
    // Also generates an id, which stays unless a saved one replaces it below.
    buildInfo();
    if (!mResource.isValid()) {
        // Keeps the saved path in the description even though the resource could not be used.
        mInfo.path = mPackText;
    }
    QZEditManagerInternal* manager = mComposite != nullptr ? mComposite->internalEditManager() : nullptr;
    // When new ids are wanted the generated one stays, as it does for an id that is missing, empty
    // or not a string.
    const bool newIds = manager != nullptr && manager->jsonLoadAttr().keepNewIds;
    auto id = value.FindMember("id");
    if (!newIds && id != value.MemberEnd() && id->value.IsString() && id->value.GetStringLength() > 0) {
        mInfo.id.assign(id->value.GetString(), id->value.GetStringLength());
    }
    // A true or false written otherwise ("yes", 1) is skipped with a line.
    auto readBoolean = [this, &value](const char* key, bool& out) {
        const rapidjson::Value* member = Json::member(value, key);
        if (member != nullptr && !Json::boolean(*member, out)) {
            warnSkippedMember("Audio track " + mInfo.id, key, *member, "true or false");
        }
    };
    readBoolean("c_enable", mOwnEnable);
    // Read second, so it wins when both are present: "c_enable" true with "enable" false gives a
    // disabled track.
    readBoolean("enable", mOwnEnable);
    float speed = 1.0f;
    for (const auto& member : value.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        // Warns here for the sound settings too, although their numbers are read further down;
        // unknown members pass without a line.
        if (!member.value.IsNumber()) {
            if (key == "start" || key == "offset" || key == "dur" || key == "vol" || key == "fade_in" ||
                key == "fade_out" || key == "speed" || key == "pitch") {
                warnSkippedMember("Audio track " + mInfo.id, key.c_str(), member.value, "a number");
            }
            continue;
        }
        const float number = member.value.GetFloat();
        // These three may come in any order, since each setter recomputes the points from the
        // stored O and D. At a speed of 1, start 1, offset 4 and dur 10 give in 5 and out 15.
        if (key == "start") {
            setStartTime(number);
        } else if (key == "offset") {
            setOffsetTime(number);
        } else if (key == "dur") {
            setDuration(number);
        }
    }
    // Read as doubles: a float would turn 1e40 into infinity and 1e-46 into 0.
    double factor = 0.0;
    const rapidjson::Value* member = Json::member(value, "pitch");
    if (member != nullptr && Json::number(*member, factor) &&
        Orvane::Audio::holdPlaybackFactor(factor, "Audio track " + mInfo.id, "\"pitch\"")) {
        mInfo.pitch = static_cast<float>(factor);
    }
    member = Json::member(value, "speed");
    if (member != nullptr && Json::number(*member, factor) &&
        Orvane::Audio::holdPlaybackFactor(factor, "Audio track " + mInfo.id, "\"speed\"")) {
        speed = static_cast<float>(factor);
    }
    // Read as doubles and held: after "dur", so that a fade is held to the
    // track's length.
    double level = 0.0;
    member = Json::member(value, "vol");
    if (member != nullptr && Json::number(*member, level) && usable(level) &&
        Orvane::Audio::holdTrackVolume(level, "Audio track " + mInfo.id, "\"vol\"")) {
        mInfo.volume = static_cast<float>(level);
    }
    member = Json::member(value, "fade_in");
    if (member != nullptr && Json::number(*member, level) && usable(level) &&
        holdFadeLocked(level, "\"fade_in\"")) {
        mInfo.fadeIn = static_cast<float>(level);
    }
    member = Json::member(value, "fade_out");
    if (member != nullptr && Json::number(*member, level) && usable(level) &&
        holdFadeLocked(level, "\"fade_out\"")) {
        mInfo.fadeOut = static_cast<float>(level);
    }
    readBoolean("loop", mInfo.loop);
    // Comes last because "start", "offset" and "dur" are saved independently of the speed. With S
    // 1, O 4, D 10 and a speed of 2, the in point stays at 5, the start becomes 3 and the out
    // point 10.
    setSpeed(speed);
}

// The resource is set only during construction, so it is read without the lock.
bool QZAudioTrackImpl::isValid() { return mResource.isValid(); }

bool QZAudioTrackImpl::enabled() {
    std::lock_guard<std::mutex> lock(mMutex);
    // The track's own choice, not whether it sounds: a track outside a group can answer true while
    // its description is disabled.
    return mOwnEnable;
}

// Call with the lock held. The mixer sees a track as enabled only when its own flag and the
// group's are both true, and the changed flag is raised only when that result flips.
void QZAudioTrackImpl::setEffectiveEnable() {
    const bool effective = mOwnEnable && mGroupEnable;
    if (effective != mInfo.enabled) {
        mInfo.enabled = effective;
        mChanged = true;
    }
}

void QZAudioTrackImpl::setEnable(bool enable) {
    std::lock_guard<std::mutex> lock(mMutex);
    mOwnEnable = enable;
    setEffectiveEnable();
}

void QZAudioTrackImpl::setInternalEnable(bool enable) {
    std::lock_guard<std::mutex> lock(mMutex);
    mGroupEnable = enable;
    setEffectiveEnable();
}

bool QZAudioTrackImpl::loop() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.loop;
}

void QZAudioTrackImpl::setLoop(bool loop) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mInfo.loop != loop) {
        mInfo.loop = loop;
        mChanged = true;
    }
}

// The exact text "duration" selects the length rule, under which 0 is allowed; any other text gets
// the rule for times, which may be negative. Changing that word at a call changes the check as
// well as the log. Needs the lock held, as it reads the id.
bool QZAudioTrackImpl::timeFits(double seconds, const char* what) const {
    const bool length = std::strcmp(what, "duration") == 0;
    if (length ? timelineLength(seconds) : timelineTime(seconds)) {
        return true;
    }
    if (length) {
        Orvane::Core::JWLogWarn("Audio track %s: %s %g refused, not 0 or a number from %g to %g", mInfo.id.c_str(),
                                what, seconds, kMinTimelineLength, kMaxTimelineSeconds);
    } else {
        Orvane::Core::JWLogWarn("Audio track %s: %s %g refused, not a number from %g to %g", mInfo.id.c_str(), what,
                                seconds, -kMaxTimelineSeconds, kMaxTimelineSeconds);
    }
    return false;
}

// S differs from the description's start unless the speed is 1 or O is 0: with in 5, O 4 and a
// speed of 2, S is 1 while the start is 3.
void QZAudioTrackImpl::anchorStart() { mStart = static_cast<double>(mInfo.inPoint) - mOffset; }

// Shifts the track so that the source's beginning falls at the given time; O and D stay. With O 4,
// D 10 and a speed of 2, a start of 3 gives in 5 and out 10.
void QZAudioTrackImpl::setStartTime(double seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!timeFits(seconds, "start time") || sameValue(seconds, mInfo.start)) {
        return;
    }
    const double v = mInfo.speed;
    mInfo.start = static_cast<float>(seconds);
    mInfo.inPoint = static_cast<float>(seconds + mOffset / v);
    mInfo.outPoint = static_cast<float>(seconds + (mOffset + mSourceDuration) / v);
    anchorStart();
    mChanged = true;
}

// Takes the offset in timeline seconds and stores it in source seconds: 2 at a speed of 2 makes O
// 4. The start stays, so the in point moves, and the out point moves with it to keep the length.
void QZAudioTrackImpl::setOffsetTime(double seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!timeFits(seconds, "offset") || sameValue(seconds, static_cast<double>(mInfo.inPoint) - mInfo.start)) {
        return;
    }
    const double v = mInfo.speed;
    mOffset = seconds * v;
    const double in = static_cast<double>(mInfo.start) + seconds;
    mInfo.inPoint = static_cast<float>(in);
    mInfo.outPoint = static_cast<float>(in + mSourceDuration / v);
    anchorStart();
    mChanged = true;
}

void QZAudioTrackImpl::setDuration(double seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!timeFits(seconds, "duration") || sameValue(seconds, static_cast<double>(mInfo.outPoint) - mInfo.inPoint)) {
        return;
    }
    // The argument is a timeline length and D a source length: 5 seconds at a speed of 2 use 10
    // seconds of source. The in point does not move.
    mSourceDuration = seconds * mInfo.speed;
    mInfo.outPoint = static_cast<float>(static_cast<double>(mInfo.inPoint) + seconds);
    anchorStart();
    mChanged = true;
}

// Moves the in point, where setStartTime places the source's beginning. With O 4, D 10 and a speed
// of 2, moving to 20 gives start 18, out 25 and S 16.
void QZAudioTrackImpl::moveToTime(double seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!timeFits(seconds, "move to") || sameValue(seconds, mInfo.inPoint)) {
        return;
    }
    const double v = mInfo.speed;
    mStart = seconds - mOffset;
    mInfo.inPoint = static_cast<float>(seconds);
    mInfo.start = static_cast<float>(seconds - mOffset / v);
    mInfo.outPoint = static_cast<float>(seconds + mSourceDuration / v);
    mChanged = true;
}

void QZAudioTrackImpl::setSpeed(float speed) { setSpeedInternal(speed, true); }

// O and D are source seconds and stay as they are, so a new speed stretches or shrinks the track
// around a fixed in point: a D of 10 lasts 10 seconds at a speed of 1 and 5 at a speed of 2.
void QZAudioTrackImpl::setSpeedInternal(float newSpeed, bool retime) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Times are divided by the speed.
    double held = newSpeed;
    // The check may adjust the value, so the held one is compared and stored, not the argument.
    if (!Orvane::Audio::holdPlaybackFactor(held, "Audio track " + mInfo.id, "speed") ||
        sameValue(held, mInfo.speed)) {
        return;
    }
    const float speed = static_cast<float>(held);
    mInfo.speed = speed;
    if (retime) {
        const double in = mStart + mOffset;
        mInfo.inPoint = static_cast<float>(in);
        mInfo.start = static_cast<float>(in - mOffset / speed);
        mInfo.outPoint = static_cast<float>(in + mSourceDuration / speed);
    }
    mChanged = true;
}

double QZAudioTrackImpl::trackStartTime() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Where the source's beginning would fall on the timeline, not the stored S.
    return mInfo.start;
}

double QZAudioTrackImpl::trackDisplayTime() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.inPoint;
}

double QZAudioTrackImpl::trackOffsetTime() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // In timeline seconds, that is O divided by the speed.
    return static_cast<double>(mInfo.inPoint) - mInfo.start;
}

double QZAudioTrackImpl::trackDuration() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<double>(mInfo.outPoint) - mInfo.inPoint;
}

double QZAudioTrackImpl::trackSourceDuration() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // The whole file's length at the current speed, whatever part the track uses: a 30 second file
    // at a speed of 2 gives 15. D plays no part.
    return static_cast<double>(mInfo.duration) / mInfo.speed;
}

// The in point counts as inside and the out point as outside, so of two tracks that meet at 10
// only the later one is visible there. Takes no lock of its own, because both getters do.
bool QZAudioTrackImpl::visibleAtTime(double seconds) {
    const double in = trackDisplayTime();
    const double duration = trackDuration();
    return seconds > in - kTolerance && seconds < in + duration - kTolerance;
}

std::string QZAudioTrackImpl::trackId() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.id;
}

void QZAudioTrackImpl::setTrackId(const std::string& id) {
    std::lock_guard<std::mutex> lock(mMutex);
    mInfo.id = id;
}

std::string QZAudioTrackImpl::groupId() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mGroupId;
}

QZJWComposite* QZAudioTrackImpl::composite() const { return mComposite; }

// The lock is released before setInternalEnable, which takes it again. Joining makes the track
// sound only if its own flag is set.
void QZAudioTrackImpl::addToGroup(const std::string& groupId) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mGroupId = groupId;
    }
    setInternalEnable(true);
}

// Silences the track but leaves its own flag alone, so joining a group later brings back the
// earlier choice.
void QZAudioTrackImpl::removeFromGroup() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mGroupId.clear();
    }
    setInternalEnable(false);
}

// The new track is handed over as a bare pointer and is registered nowhere here.
QZJWTrack* QZAudioTrackImpl::copyInto(QZCompositeImpl* target) { return new QZAudioTrackImpl(target, *this); }

QZAudioTrackImpl* QZAudioTrackImpl::clone() { return new QZAudioTrackImpl(mComposite, *this); }

// Call with the lock held, except during construction. The limit is in timeline seconds: in 5 and
// out 10 allow a fade of 5.
bool QZAudioTrackImpl::holdFadeLocked(double& seconds, const char* name) const {
    // Without an out point the track sounds to its file's end; while the
    // file's length is unknown (the file away) the timeline's reach bounds
    // it, and the mixer holds the fade to what the track turns out to be.
    double length = kMaxTimelineSeconds;
    if (mInfo.outPoint > 0) {
        length = static_cast<double>(mInfo.outPoint) - mInfo.inPoint;
    } else if (mInfo.duration > 0) {
        length = static_cast<double>(mInfo.duration) / mInfo.speed;
    }
    return Orvane::Audio::holdTrackFade(seconds, length, "Audio track " + mInfo.id, name);
}

void QZAudioTrackImpl::setFadeInDuration(double seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The fade is held before it is compared: 100 asked of a 5 second track becomes 5, and asking
    // again changes nothing. The changed flag then stays as it was.
    if (usable(seconds) && holdFadeLocked(seconds, "fade in") && !sameValue(seconds, mInfo.fadeIn)) {
        mInfo.fadeIn = static_cast<float>(seconds);
        mChanged = true;
    }
}

void QZAudioTrackImpl::setFadeOutDuration(double seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (usable(seconds) && holdFadeLocked(seconds, "fade out") && !sameValue(seconds, mInfo.fadeOut)) {
        mInfo.fadeOut = static_cast<float>(seconds);
        mChanged = true;
    }
}

void QZAudioTrackImpl::setVolume(float volume) {
    std::lock_guard<std::mutex> lock(mMutex);
    double held = volume;
    if (usable(held) && Orvane::Audio::holdTrackVolume(held, "Audio track " + mInfo.id, "volume") &&
        !sameValue(held, mInfo.volume)) {
        mInfo.volume = static_cast<float>(held);
        mChanged = true;
    }
}

void QZAudioTrackImpl::setPitch(float pitch) {
    std::lock_guard<std::mutex> lock(mMutex);
    double held = pitch;
    if (Orvane::Audio::holdPlaybackFactor(held, "Audio track " + mInfo.id, "pitch") &&
        !sameValue(held, mInfo.pitch)) {
        mInfo.pitch = static_cast<float>(held);
        mChanged = true;
    }
}

double QZAudioTrackImpl::fadeInDuration() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.fadeIn;
}

double QZAudioTrackImpl::fadeOutDuration() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.fadeOut;
}

float QZAudioTrackImpl::volume() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.volume;
}

float QZAudioTrackImpl::pitch() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.pitch;
}

float QZAudioTrackImpl::speed() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo.speed;
}

QZJWResource QZAudioTrackImpl::resource() { return mResource; }

// Leaves the changed flag alone, unlike takeChangedInfo.
AudioTrackInfo QZAudioTrackImpl::audioTrackInfo() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInfo;
}

bool QZAudioTrackImpl::isDirty() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mChanged;
}

// Passing true makes the next takeChangedInfo deliver the description even if no setting was
// altered.
void QZAudioTrackImpl::markDirty(bool dirty) {
    std::lock_guard<std::mutex> lock(mMutex);
    mChanged = dirty;
}

// On false the argument is left untouched. On true the caller has to use what it got, since the
// next call answers false until something changes again.
bool QZAudioTrackImpl::takeChangedInfo(AudioTrackInfo& info) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mChanged) {
        return false;
    }
    info = mInfo;
    mChanged = false;
    return true;
}

// Writes S, O and D rather than the description's points, so that loading can rebuild those points
// at any speed. Group membership is not written.
void QZAudioTrackImpl::toJson(QZJsonWriter& writer) {
    std::lock_guard<std::mutex> lock(mMutex);
    writer.StartObject();
    writer.Key("type");
    writer.Int(QZJWTrackTypeAudio);
    writer.Key("pack");
    writer.String(mPackText.c_str(), static_cast<rapidjson::SizeType>(mPackText.size()));
    writer.Key("id");
    writer.String(mInfo.id.c_str(), static_cast<rapidjson::SizeType>(mInfo.id.size()));
    writer.Key("enable");
    // The track's own flag; the effective one would save a track outside a group as disabled.
    writer.Bool(mOwnEnable);
    writer.Key("start");
    writer.Double(mStart);
    writer.Key("offset");
    writer.Double(mOffset);
    writer.Key("dur");
    // Source seconds, not what trackDuration answers: a track lasting 5 seconds at a speed of 2 is
    // written as 10.
    writer.Double(mSourceDuration);
    writer.Key("vol");
    writer.Double(mInfo.volume);
    writer.Key("fade_in");
    writer.Double(mInfo.fadeIn);
    writer.Key("fade_out");
    writer.Double(mInfo.fadeOut);
    writer.Key("speed");
    writer.Double(mInfo.speed);
    writer.Key("pitch");
    writer.Double(mInfo.pitch);
    writer.Key("loop");
    writer.Bool(mInfo.loop);
    writer.EndObject();
}

} // namespace QZEdit
