#include "text/AnimationData.h"

namespace Orvane {
namespace Core {

AnimationData::AnimationData() {
    reset();
}

void AnimationData::reset() {
    mAnchor.setZero();
    mPosition.setZero();
    mScale.set(1.0f, 1.0f);
    mSkew.setZero();
    mRotation = 0.0f;
    mOpacity = 1.0f;
    mFillColor.setNil();
    mStrokeColor.setNil();
    mTracking.setZero();
    mLineSpacing.setZero();
}

} // namespace Core
} // namespace Orvane
