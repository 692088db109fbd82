/*
 * Holds one process-wide maker pointer in a function-local atomic, so it can be installed during
 * static initialisation and read from another thread.
 */
#include "composition/tree/OverlayManager.h"

#include <atomic>

namespace Orvane {
namespace Core {

namespace {

std::atomic<OverlayManager::Maker>& slot() {
    static std::atomic<OverlayManager::Maker> maker{nullptr};
    return maker;
}

} // namespace

OverlayManager::Maker OverlayManager::installedMaker() {
    return slot().load();
}

void OverlayManager::installMaker(Maker maker) {
    slot().store(maker);
}

} // namespace Core
} // namespace Orvane
