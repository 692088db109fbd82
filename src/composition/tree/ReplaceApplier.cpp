/*
 * Keeps the installed applier in one atomic pointer inside a function, so it is ready even when a
 * library installs during static initialisation.
 */
#include "composition/tree/ReplaceApplier.h"

#include <atomic>

namespace Orvane {
namespace Core {

namespace {

std::atomic<ReplaceApplier*>& applierSlot() {
    static std::atomic<ReplaceApplier*> applier{nullptr};
    return applier;
}

} // namespace

ReplaceApplier* ReplaceApplier::installed() {
    return applierSlot().load();
}

void ReplaceApplier::install(ReplaceApplier* applier) {
    applierSlot().store(applier);
}

} // namespace Core
} // namespace Orvane
