/*
 * Reads one animator object into a map of properties, keyed by type, and a mixer holding its
 * selectors. Most property keys are matched against a table that pairs each with its type and a
 * function creating the animation; unknown keys are ignored. Both prepare calls go to the
 * properties and the mixer alike, so that values and weights stand at the same frame, and a change
 * in either counts as a change of the animator.
 */
#include "text/TextAnimator.h"

#include <cstring>

#include "text/animation/AnimateAnchor.h"
#include "text/animation/AnimateFillColor.h"
#include "text/animation/AnimateLineSpace.h"
#include "text/animation/AnimateOpacity.h"
#include "text/animation/AnimatePosition.h"
#include "text/animation/AnimateRotation.h"
#include "text/animation/AnimateScale.h"
#include "text/animation/AnimateSkew.h"
#include "text/animation/AnimateStrokeColor.h"
#include "text/animation/AnimateTracking.h"

namespace Orvane {
namespace Core {

namespace {

// A constructor has no address to store, so the table holds instances of this function, which also
// give all the animations one common return type.
template <typename T>
std::unique_ptr<BaseAnimation> make(const rapidjson::Value& value) {
    return std::make_unique<T>(value);
}

// The animator keys of the single-object properties. "skew" is read apart:
// it also takes its "skew_axis" sibling.
struct PropertyKey {
    const char* key;
    BaseAnimation::AnimationType type;
    std::unique_ptr<BaseAnimation> (*create)(const rapidjson::Value&);
};

// The types have to differ from one another: the map holds one property per type, and a second key
// with the same type would be dropped as a repeat.
constexpr PropertyKey kPropertyKeys[] = {
    {"anchor", BaseAnimation::Anchor, make<AnimateAnchor>},
    {"position", BaseAnimation::Position, make<AnimatePosition>},
    {"scale", BaseAnimation::Scale, make<AnimateScale>},
    {"rotate", BaseAnimation::Rotation, make<AnimateRotation>},
    {"opacity", BaseAnimation::Opacity, make<AnimateOpacity>},
    {"text_fill", BaseAnimation::FillColor, make<AnimateFillColor>},
    {"text_stroke", BaseAnimation::StrokeColor, make<AnimateStrokeColor>},
    {"text_track", BaseAnimation::Tracking, make<AnimateTracking>},
    {"line_spacing", BaseAnimation::LineSpacing, make<AnimateLineSpace>},
};

} // namespace

TextAnimator::TextAnimator(const rapidjson::Value& value) {
    parse(value);
}

void TextAnimator::parse(const rapidjson::Value& value) {
    // Cleared before the check, so parsing anything but an object leaves the animator without
    // properties and isValid() false.
    mProperties.clear();
    if (!value.IsObject()) {
        return;
    }
    // Looked up before the loop because the axis may stand before or after "skew" in the object;
    // null when it is absent.
    const auto axis = value.FindMember("skew_axis");
    const rapidjson::Value* axisValue = axis == value.MemberEnd() ? nullptr : &axis->value;
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        const char* name = it->name.GetString();
        if (std::strcmp(name, "selector") == 0) {
            if (it->value.IsArray()) {
                // A repeated "selector" array replaces the one before it, whereas a repeated
                // property key keeps the first.
                mMixer.loadFromJson(it->value);
            }
            continue;
        }
        // From here on a value is an object, so the creating functions are never handed anything
        // else.
        if (!it->value.IsObject()) {
            continue;
        }
        // A repeated key keeps its first property.
        if (std::strcmp(name, "skew") == 0) {
            if (mProperties.count(BaseAnimation::Skew) == 0) {
                mProperties[BaseAnimation::Skew] = std::make_unique<AnimateSkew>(it->value, axisValue);
            }
            continue;
        }
        for (const PropertyKey& key : kPropertyKeys) {
            if (std::strcmp(name, key.key) == 0 && mProperties.count(key.type) == 0) {
                mProperties[key.type] = key.create(it->value);
            }
        }
    }
}

void TextAnimator::prepareForFrame(long long frame) {
    for (auto& property : mProperties) {
        property.second->prepareForFrame(frame);
    }
    mMixer.prepareForFrame(frame);
}

void TextAnimator::prepareForFloatFrame(double frame) {
    for (auto& property : mProperties) {
        property.second->prepareForFloatFrame(frame);
    }
    mMixer.prepareForFloatFrame(frame);
}

bool TextAnimator::changed() const {
    for (const auto& property : mProperties) {
        if (property.second->changed()) {
            return true;
        }
    }
    // Moving selectors alone count as well: the weights shift even when the property values stand
    // still.
    return mMixer.changed();
}

} // namespace Core
} // namespace Orvane
