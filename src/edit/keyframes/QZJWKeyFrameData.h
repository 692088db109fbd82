// The public copy of one keyframe handed to callers.
#pragma once

#include <cstdint>

#include "edit/values/QZJWSegmentPath.h"
#include "edit/values/QZJWVariant.h"

namespace QZEdit {

// 0 to 31: the standard easing kinds (0 hold, 1 linear, ...); 32 a custom
// curve given as a segment path.
enum QZJWProgressInterpolatorType : int32_t {
    QZJWProgressInterpolatorTypeHold = 0,
    QZJWProgressInterpolatorTypeLinear = 1,
    QZJWProgressInterpolatorTypeLastStandard = 31,
    QZJWProgressInterpolatorTypeCustom = 32,
};

struct QZJWKeyFrameData {
    QZJWProgressInterpolatorType type = QZJWProgressInterpolatorTypeLinear;
    QZJWVariant value;
    QZJWSegmentPath path;
};

} // namespace QZEdit
