// The render track's part of its track object in the project document:
// "type" and "base", and the rescaling of positions and scales saved at
// another edit size.

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "edit/effects/QZAnimationManager.h"
#include "edit/effects/QZFilterManager.h"
#include "edit/effects/QZGenericEffectManager.h"
#include "edit/effects/QZTrackAnimationManager.h"
#include "edit/effects/QZVideoEffectManager.h"
#include "edit/keyframes/QZKeyframeManagerImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "edit/values/QZSkippedMember.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"

using Orvane::Core::JWLogWarn;

namespace QZEdit {

// The braces of the track object belong to this caller: writeBase only adds members between them,
// so another writer can open the object, call writeBase and put members of its own beside these
// before closing it.
void QZRenderTrackImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writeBase(writer);
    writer.EndObject();
}

// Needs an object already open in the writer and leaves it open. The order of the members matters
// on loading, because readBase applies them as they come: with "id" first, warnings about later
// members name the track by its saved id.
void QZRenderTrackImpl::writeBase(QZJsonWriter& writer) {
    writer.Key("type");
    writer.Int(trackType());
    writer.Key("base");
    writer.StartObject();
    const std::string id = trackId();
    writer.Key("id");
    writer.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    writer.Key("enable");
    writer.Bool(enabled());
    writer.Key("loop");
    writer.Bool(loop());
    double start = 0.0;
    double offset = 0.0;
    double duration = 0.0;
    {
        // One lock spans the three reads, so no setter can change one of them in between. These
        // are the stored fields, with offset and duration in content time. The block ends before
        // the getters below are called, since the mutex is not recursive and a getter that locks
        // it would hang.
        std::lock_guard<std::mutex> lock(mTrackMutex);
        start = mStartTime;
        offset = mOffsetTime;
        duration = mDuration;
    }
    writer.Key("t_sta");
    writer.Double(start);
    writer.Key("t_off");
    writer.Double(offset);
    writer.Key("t_dur");
    writer.Double(duration);
    writer.Key("h_flip");
    writer.Bool(horizontalFlippedTrack());
    writer.Key("v_flip");
    writer.Bool(verticalFlippedTrack());
    const QZJWVec2 position = trackPosition();
    const QZJWVec2 scale = trackScale();
    // readMat finds these six numbers by position alone: x, y, x scale, y scale, rotation,
    // opacity. A new value can only go at the end without changing the meaning of documents
    // already saved.
    writer.Key("mat");
    writer.StartArray();
    writer.Double(position.x);
    writer.Double(position.y);
    writer.Double(scale.x);
    writer.Double(scale.y);
    writer.Double(trackRotation());
    writer.Double(trackOpacity());
    writer.EndArray();
    {
        std::lock_guard<std::mutex> lock(mManagerMutex);
        // A list that was never created or is empty writes no key. That matters on loading, where
        // the mere presence of the key makes readBase create the manager.
        if (mGenericEffectManager != nullptr && mGenericEffectManager.load()->numGenericEffects() > 0) {
            writer.Key("g_eff");
            mGenericEffectManager.load()->toJson(writer);
        }
        if (mFilterManager != nullptr && mFilterManager.load()->numFilters() > 0) {
            writer.Key("f_eff");
            mFilterManager.load()->toJson(writer);
        }
        if (mVideoEffectManager != nullptr && mVideoEffectManager.load()->numVideoEffects() > 0) {
            writer.Key("v_eff");
            mVideoEffectManager.load()->toJson(writer);
        }
        if (mAnimationManager != nullptr && mAnimationManager.load()->numAnimations() > 0) {
            writer.Key("va_eff");
            mAnimationManager.load()->toJson(writer);
        }
        if (mTrackAnimationManager != nullptr && mTrackAnimationManager.load()->numTrackAnimations() > 0) {
            writer.Key("ta_eff");
            mTrackAnimationManager.load()->toJson(writer);
        }
    }
    // The index in this array is the keyframe type, so a type without a store still writes a null
    // to hold its place. With only scale keyed, entries 0 and 1 are null and the store stands at
    // entry 2, where readKeyframes looks for scale.
    writer.Key("keyframe");
    writer.StartArray();
    {
        std::lock_guard<std::mutex> lock(mKeyframeMutex);
        for (const auto& store : mKeyframeManagers) {
            if (store != nullptr) {
                store->toJson(writer);
            } else {
                writer.Null();
            }
        }
    }
    writer.EndArray();
    writer.EndObject();
}

// Returns false with the four outputs untouched, so callers must start the ratios at 1. The track
// needs its parent composition before it is loaded, otherwise saved positions and scales are taken
// as they stand.
bool QZRenderTrackImpl::rescaleOnLoad(float& widthRatio, float& heightRatio, float& savedWidth,
                                      float& savedHeight) {
    QZEditManagerInternal* manager = editManager();
    if (manager == nullptr || mComposite == nullptr || mParentComp == nullptr || !mComposite->needRescale()) {
        return false;
    }
    const int W = manager->jsonLoadAttr().savedWidth;
    const int H = manager->jsonLoadAttr().savedHeight;
    // Without a saved size there is nothing to scale from.
    if (W <= 0 || H <= 0) {
        return false;
    }
    if (mParentComp->width(false) == W && mParentComp->height(false) == H) {
        return false;
    }
    savedWidth = static_cast<float>(W);
    savedHeight = static_cast<float>(H);
    // New size over saved size: a document saved at 1000 x 500 and loaded into a 1500 x 1000
    // composite gives ratios 1.5 and 2. The check above keeps the divisors greater than zero.
    widthRatio = static_cast<float>(mComposite->width()) / savedWidth;
    heightRatio = static_cast<float>(mComposite->height()) / savedHeight;
    return true;
}

// "type" is applied before "base" whichever comes first in the document. A value that is not an
// object changes nothing, and a missing or unusable member leaves what the constructor set.
void QZRenderTrackImpl::loadTrackFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    int kind = 0;
    if (Orvane::Core::Json::wholeMember(value, "type", kind)) {
        // The range is checked before the cast, so an unknown number never becomes a track type;
        // the track then keeps the type it has.
        if (kind >= QZJWTrackTypeMedia && kind <= QZJWTrackTypeText) {
            mTrackType = static_cast<QZJWTrackType>(kind);
        }
    }
    auto base = value.FindMember("base");
    if (base != value.MemberEnd() && base->value.IsObject()) {
        readBase(base->value);
    }
}

std::string QZRenderTrackImpl::documentTrackId(const rapidjson::Value& track) const {
    QZEditManagerInternal* manager = editManager();
    const rapidjson::Value* base = Orvane::Core::Json::member(track, "base");
    const rapidjson::Value* id = base != nullptr ? Orvane::Core::Json::member(*base, "id") : nullptr;
    // These are the conditions under which readBase takes the id: a string, not empty, and no
    // request to keep new ids. The two must change together, or lines logged before "base" is read
    // would name a different track than those after it.
    if (id != nullptr && id->IsString() && id->GetStringLength() > 0 &&
        !(manager != nullptr && manager->jsonLoadAttr().keepNewIds)) {
        return std::string(id->GetString(), id->GetStringLength());
    }
    return trackId();
}

namespace {

// The JSON type each member of a visual track's "base" takes.
enum class BaseMemberKind { kString, kBoolean, kNumber, kArray, kObject };
// A row only states the type to check. The member is applied by the branch of the same name in
// readBase, so a new member needs both.
struct BaseMemberRow {
    const char* key;
    BaseMemberKind kind;
};
// readBase calls GetBool, GetDouble and the like without testing again, and rapidjson requires the
// value to have the matching type. A branch there without a row here would reach those calls
// unchecked.
constexpr BaseMemberRow kBaseMembers[] = {
    {"id", BaseMemberKind::kString},      {"enable", BaseMemberKind::kBoolean}, {"loop", BaseMemberKind::kBoolean},
    {"t_sta", BaseMemberKind::kNumber},   {"t_off", BaseMemberKind::kNumber},   {"t_dur", BaseMemberKind::kNumber},
    {"h_flip", BaseMemberKind::kBoolean}, {"v_flip", BaseMemberKind::kBoolean}, {"mat", BaseMemberKind::kArray},
    {"g_eff", BaseMemberKind::kObject},   {"f_eff", BaseMemberKind::kObject},   {"v_eff", BaseMemberKind::kObject},
    {"va_eff", BaseMemberKind::kObject},  {"ta_eff", BaseMemberKind::kObject},  {"keyframe", BaseMemberKind::kArray},
};

// Whether `v` is of the kind a known "base" member takes; for one that is
// not, what it should have been. Unknown members pass.
bool baseMemberFits(const std::string& key, const rapidjson::Value& v, const char*& wanted) {
    // `wanted` is set for a known key even when the value fits, and left alone for an unknown one,
    // so it means something only when the result is false.
    for (const BaseMemberRow& row : kBaseMembers) {
        if (key != row.key) {
            continue;
        }
        switch (row.kind) {
        case BaseMemberKind::kString:
            wanted = "a string";
            return v.IsString();
        case BaseMemberKind::kBoolean:
            wanted = "true or false";
            return v.IsBool();
        case BaseMemberKind::kNumber:
            wanted = "a number";
            return v.IsNumber();
        case BaseMemberKind::kArray:
            wanted = "an array";
            return v.IsArray();
        case BaseMemberKind::kObject:
            wanted = "an object";
            return v.IsObject();
        }
    }
    return true;
}

} // namespace

// Goes through the members in document order and applies them mostly through the public setters,
// so a saved value is treated like one set by the host. When a simple member such as "loop"
// appears twice, the last one wins.
void QZRenderTrackImpl::readBase(const rapidjson::Value& base) {
    QZEditManagerInternal* manager = editManager();
    const bool keepNewIds = manager != nullptr && manager->jsonLoadAttr().keepNewIds;
    for (const auto& member : base.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& v = member.value;
        const char* wanted = "";
        // A value of the wrong type costs only its own member: with "enable": 1, a number where a
        // boolean belongs, the track keeps its current state, a warning is logged and reading goes
        // on.
        if (!baseMemberFits(key, v, wanted)) {
            warnSkippedMember("Track " + trackId(), key.c_str(), v, wanted);
            continue;
        }
        if (key == "id") {
            // An empty id is passed over without a warning and the track keeps the one it has, as
            // it does when the load asks for new ids.
            if (!keepNewIds && v.GetStringLength() > 0) {
                std::lock_guard<std::mutex> lock(mTrackMutex);
                mTrackId.assign(v.GetString(), v.GetStringLength());
            }
        } else if (key == "enable") {
            setEnable(v.GetBool());
        } else if (key == "loop") {
            setLoop(v.GetBool());
        } else if (key == "t_sta") {
            setStartTime(v.GetDouble());
        } else if (key == "t_off") {
            setOffsetTime(v.GetDouble());
        } else if (key == "t_dur") {
            setDuration(v.GetDouble());
        } else if (key == "h_flip") {
            setTrackHorizontalFlip(v.GetBool());
        } else if (key == "v_flip") {
            setTrackVerticalFlip(v.GetBool());
        } else if (key == "mat") {
            readMat(v);
        } else if (key == "g_eff") {
            genericEffectManager()->loadFromJson(v);
        } else if (key == "f_eff") {
            filterManager()->loadFromJson(v);
        } else if (key == "v_eff") {
            videoEffectManager()->loadFromJson(v);
        } else if (key == "va_eff") {
            animationManager()->loadFromJson(v);
        } else if (key == "ta_eff") {
            trackAnimationManager()->loadFromJson(v);
        } else if (key == "keyframe") {
            readKeyframes(v);
        }
    }
}

void QZRenderTrackImpl::readMat(const rapidjson::Value& mat) {
    // A short or partly non-numeric array sets the numbers it leads with.
    float m[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    rapidjson::SizeType count = 0;
    // Counting stops at the first entry that is not a number, even if numbers follow: [10, 20,
    // "x", 2, 0, 1] gives a count of 2, so only the position is set. The size is tested first
    // because indexing past the end is not allowed in rapidjson.
    for (; count < mat.Size() && count < 6 && mat[count].IsNumber(); ++count) {
        m[count] = mat[count].GetFloat();
    }
    if (count < 6) {
        JWLogWarn("Track %s: \"mat\" has %u usable numbers of 6", trackId().c_str(),
                  static_cast<unsigned>(count));
    }
    // The current values fill in for the half of a pair the array lacks: [10] moves x to 10 and
    // passes the present y back unchanged. Such a value is not rescaled below, since it did not
    // come from the document.
    const QZJWVec2 position = trackPosition();
    const QZJWVec2 scale = trackScale();
    float px = count > 0 ? m[0] : position.x;
    float py = count > 1 ? m[1] : position.y;
    float sx = count > 2 ? m[2] : scale.x;
    float sy = count > 3 ? m[3] : scale.y;
    float rw = 1.0f;
    float rh = 1.0f;
    float W = 0.0f;
    float H = 0.0f;
    // With ratios 1.5 and 2, a saved position (100, 50) becomes (150, 100), while a scale of (1,
    // 1) becomes (1.5, 1.5). Rotation and opacity do not depend on the edit size and are left out.
    if (rescaleOnLoad(rw, rh, W, H)) {
        if (count > 0) {
            px = px * rw;
        }
        if (count > 1) {
            py = py * rh;
        }
        // Both axes follow the width, so a track keeps its aspect.
        if (count > 2) {
            sx *= rw;
        }
        if (count > 3) {
            sy *= rw;
        }
    }
    if (count > 0) {
        setTrackPosition(px, py);
    }
    if (count > 2) {
        setTrackScale(sx, sy);
    }
    if (count > 4) {
        setTrackRotation(m[4]);
    }
    if (count > 5) {
        setTrackOpacity(m[5]);
    }
}

// Opacity keys outside 0 to 1 (50 written for 50 %) are held to the range
// as "mat"'s opacity is, with one line for the store.
void QZRenderTrackImpl::holdKeyframedOpacity(QZKeyframeManagerImpl& store) {
    size_t held = 0;
    double first = 0.0;
    for (auto& entry : store.internalKeyframes()) {
        QZJWVariant& value = entry.second.value;
        // A value that is no number counts as 0, which is in range, so the test below passes over
        // it and it stays as written.
        const double written = value.isNumber() ? value.getDouble() : 0.0;
        if (!(written < 0.0 || written > 1.0)) {
            continue; // in range, no number, or NaN (refused where it is applied)
        }
        // Keeps the first value held, for the log line, and counts them all. Keys of 0.5, 50 and
        // -1 become 0.5, 1 and 0, and the line reports 50 held to 1 and 1 more keyframe.
        first = held++ == 0 ? written : first;
        const double bound = written < 0.0 ? 0.0 : 1.0;
        // A double stays a double; any other number is stored as a float.
        value = value.isDouble() ? QZJWVariant(bound) : QZJWVariant(static_cast<float>(bound));
    }
    if (held != 0) {
        const std::string more =
            held > 1 ? " (and " + std::to_string(held - 1) + (held > 2 ? " more keyframes)" : " more keyframe)")
                     : std::string();
        JWLogWarn("Track %s keyframes of opacity: \"value\" %g held to %g%s; opacity runs from 0 to 1",
                  trackId().c_str(), first, first < 0.0 ? 0.0 : 1.0, more.c_str());
    }
}

void QZRenderTrackImpl::readKeyframes(const rapidjson::Value& list) {
    float rw = 1.0f;
    float rh = 1.0f;
    float W = 0.0f;
    float H = 0.0f;
    const bool rescale = rescaleOnLoad(rw, rh, W, H);
    // Held until the last store is corrected, so a thread that takes this mutex never meets
    // opacities still out of range or positions still in the saved size.
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    for (rapidjson::SizeType i = 0;
         i < list.Size() && i < static_cast<rapidjson::SizeType>(QZJWKeyframeTypeCount); ++i) {
        // A null is the normal mark of a type without keyframes and passes silently; anything else
        // that is not an object is warned about. Either way a store already present for that type
        // stays.
        if (!list[i].IsObject()) {
            if (!list[i].IsNull()) {
                warnSkippedMember("Track " + trackId(), "keyframe", list[i], "an array of keyframe stores or nulls");
            }
            continue;
        }
        // Indexed by keyframe type, so the names must follow the order of the enum and there must
        // be one for each type the loop can reach.
        static const char* const kNames[] = {"opacity", "position", "scale", "rotation"};
        // Replaces and destroys the store held for this type, so pointers taken to it earlier are
        // no longer valid. The vector is not grown here and must already have a slot for the
        // index.
        mKeyframeManagers[i] =
            std::make_unique<QZKeyframeManagerImpl>(this, list[i], "Track " + trackId() + " keyframes of " + kNames[i]);
        QZKeyframeManagerImpl* store = mKeyframeManagers[i].get();
        if (i == QZJWKeyframeTypeOpacity) {
            holdKeyframedOpacity(*store);
        }
        if (!rescale || (i != QZJWKeyframeTypePosition && i != QZJWKeyframeTypeScale)) {
            continue;
        }
        for (auto& entry : store->internalKeyframes()) {
            if (!entry.second.value.isVec2()) {
                continue;
            }
            // Works on a copy, which takes effect only when it is written back at the end of the
            // loop. Only values change; keyframe times do not depend on the edit size.
            QZJWVec2 v = entry.second.value.getVec2();
            if (i == QZJWKeyframeTypePosition) {
                v.x *= rw;
                v.y *= rh;
            } else {
                // Scale follows the width ratio on both axes as in readMat, so keyframed and plain
                // scale agree after loading.
                v.x *= rw;
                v.y *= rw;
            }
            entry.second.value = QZJWVariant(v);
        }
    }
}

} // namespace QZEdit
