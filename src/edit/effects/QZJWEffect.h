// The public effect interfaces of a render track's five effect lists and of
// its transition. Effect kinds implement them; the host reaches effects only
// through them.
#pragma once

#include <cstdint>
#include <string>

#include "edit/values/QZJWTypes.h"

namespace QZEdit {

// Kinds of generic adjustments; types outside 0 to 5 make no effect.
enum QZJWGenericEffectType : int32_t {
    QZJWGenericEffectTypeFirst = 0,
    QZJWGenericEffectTypeLast = 5,
};

class QZJWEffect : public QZJWNoneCopyable {
public:
    // Unique within the edit; what the tracks' lookups take.
    virtual std::string uuid() const = 0;
    virtual bool isValid() = 0;
    virtual double duration() = 0;
    virtual void setDuration(double seconds) = 0;
};

class QZJWFilterEffect : public virtual QZJWEffect {};
class QZJWAnimationEffect : public virtual QZJWEffect {};
class QZJWVideoEffect : public virtual QZJWEffect {};
class QZJWGenericEffect : public virtual QZJWEffect {};
class QZJWTrackAnimationEffect : public virtual QZJWEffect {};
class QZJWTransitionEffect : public virtual QZJWEffect {};

} // namespace QZEdit
