/*
 * Gives the shorter signed way round a cycle: a 10, b 350, period 360 gives -340, then 20.
 */
#include "foundation/MathUtils.h"

namespace Orvane {
namespace Core {

float cyclicDifference(float a, float b, float period) {
    float d = a - b;
    float half = period / 2.0f;
    if (d > half) {
        return d - period;
    }
    if (d < -half) {
        return d + period;
    }
    return d;
}

} // namespace Core
} // namespace Orvane
