#pragma once

#include <map>
#include <memory>

#include <rapidjson/document.h>

#include "text/SelectorMixer.h"
#include "text/animation/BaseAnimation.h"

namespace Orvane {
namespace Core {

// One entry of a text animation: selectors that weigh every character and
// the properties applied to the characters by those weights.
class TextAnimator {
public:
    using PropertyMap = std::map<BaseAnimation::AnimationType, std::unique_ptr<BaseAnimation>>;

    explicit TextAnimator(const rapidjson::Value& value);
    TextAnimator(const TextAnimator&) = delete;
    TextAnimator& operator=(const TextAnimator&) = delete;

    // Drops the properties and reads an animator object; the selectors are
    // replaced only when the object has a "selector" array.
    void parse(const rapidjson::Value& value);
    void prepareForFrame(long long frame);
    void prepareForFloatFrame(double frame);
    bool changed() const;
    // True when the animator animates at least one property.
    bool isValid() const { return !mProperties.empty(); }

    SelectorMixer& mixer() { return mMixer; }
    // In ascending type order, at most one per type.
    const PropertyMap& properties() const { return mProperties; }

private:
    SelectorMixer mMixer;
    PropertyMap mProperties;
};

} // namespace Core
} // namespace Orvane
