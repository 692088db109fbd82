// The public effect interfaces of a render track's effect lists. Effect
// kinds implement them; the host reaches effects only through them. Each
// names the effect type its kind is built with.
#pragma once

#include <cstdint>

#include "edit/effects/QZJWBaseEffect.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

// Kinds of generic adjustments; types outside 0 to 5 make no effect.
enum QZJWGenericEffectType : int32_t {
    QZJWGenericEffectTypeFirst = 0,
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
class QZJWGenericEffect : public virtual QZJWBaseEffect {
public:
    static constexpr QZJWEffectType kEffectType = QZJWEffectTypeGeneric;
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
