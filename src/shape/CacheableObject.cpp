/*
 * Rebuilds stale data on demand, clearing the flag only after cache() returns.
 */
#include "shape/CacheableObject.h"

namespace Orvane {
namespace Core {

bool CacheableObject::updateCache() {
    if (!mDirty) {
        return false;
    }
    cache();
    mDirty = false;
    return true;
}

} // namespace Core
} // namespace Orvane
