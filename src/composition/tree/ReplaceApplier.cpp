#include "composition/tree/ReplaceApplier.h"

#include <atomic>

namespace Orvane {
namespace Core {

namespace {

std::atomic<ReplaceApplier*>& slot() {
    static std::atomic<ReplaceApplier*> applier{nullptr};
    return applier;
}

} // namespace

ReplaceApplier* ReplaceApplier::installed() {
    return slot().load();
}

void ReplaceApplier::install(ReplaceApplier* applier) {
    slot().store(applier);
}

} // namespace Core
} // namespace Orvane
