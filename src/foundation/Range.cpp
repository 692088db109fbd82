/*
 * Constructs the interval from 0, whose end still fits an int.
 */
#include "foundation/Range.h"

#include <limits>

namespace Orvane {
namespace Core {

Range::Range(bool unbounded) : start(0), size(unbounded ? std::numeric_limits<int>::max() : 0) {}

} // namespace Core
} // namespace Orvane
