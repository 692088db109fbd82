// The public effect interfaces of a render track's effect lists. Effect
// kinds implement them; the host reaches effects only through them. Each
// names the effect type its kind is built with.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "edit/effects/QZJWBaseEffect.h"
#include "edit/resources/QZJWResource.h"
#include "edit/values/QZJWVariant.h"

namespace QZEdit {

// Kinds of generic adjustments; types outside 0 to 5 make no effect.
enum QZJWGenericEffectType : int32_t {
    QZJWGenericEffectTypeFirst = 0,
    QZJWGenericEffectTypeColorAdjustment = 0,
    QZJWGenericEffectTypeChromaKey = 1,
    QZJWGenericEffectTypeGaussianBlur = 2,
    QZJWGenericEffectTypeFaceBeauty = 3,
    QZJWGenericEffectTypeMultipleColorKey = 4,
    QZJWGenericEffectTypeTrackMatte = 5,
    QZJWGenericEffectTypeLast = 5,
};

class QZJWFilterEffect : public virtual QZJWBaseEffect {
public:
    static constexpr QZJWEffectType kEffectType = QZJWEffectTypeFilter;
};
class QZJWAnimationEffect : public virtual QZJWBaseEffect {
public:
    static constexpr QZJWEffectType kEffectType = QZJWEffectTypeAnimation;
};
class QZJWVideoEffect : public virtual QZJWBaseEffect {
public:
    static constexpr QZJWEffectType kEffectType = QZJWEffectTypeVideoEffect;
};
// A built-in adjustment driven by named attributes, each stored and pushed
// into the drawing at once.
class QZJWGenericEffect : public virtual QZJWBaseEffect {
public:
    static constexpr QZJWEffectType kEffectType = QZJWEffectTypeGeneric;

    virtual QZJWGenericEffectType genericEffectType() const = 0;
    // Every attribute back to its kind's default, stored and pushed.
    virtual void resetAttributes() = 0;
    // False, and nothing changes, for a name the kind does not have or a
    // value its attribute cannot take.
    virtual bool setAttribute(const std::string& name, QZJWVariant value) = 0;
    virtual bool setAttributeFloat(const std::string& name, float value) = 0;
    // "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB"; other text is opaque white.
    virtual bool setAttributeColor(const std::string& name, const std::string& text) = 0;
    virtual bool attribute(const std::string& name, QZJWVariant& out) = 0;
    // By name; the names are fixed per kind. Read on the host's thread.
    virtual const std::map<std::string, QZJWVariant>& getAttributes() = 0;
};
class QZJWTrackAnimationEffect : public virtual QZJWBaseEffect {
public:
    static constexpr QZJWEffectType kEffectType = QZJWEffectTypeTrackAnimation;
};
class QZJWTextAnimationEffect : public virtual QZJWBaseEffect {
public:
    static constexpr QZJWEffectType kEffectType = QZJWEffectTypeTextAnimation;
    // -201 for an invalid resource, -202 for one that is no text animation;
    // `error` may be null.
    virtual bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) = 0;
    // The template's resource; null without one.
    virtual QZJWResource* resource() = 0;
};

} // namespace QZEdit
