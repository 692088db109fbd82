/*
 * Objects on one thread share the state of the outermost one through a thread-local pointer, so
 * what one notes the others see.
 */
#include "composition/sources/SourceTimeRequest.h"

#include "foundation/TimeUnit.h"

namespace Orvane {
namespace Core {

namespace {

// Untyped because State is private to the class and cannot be named here.
thread_local void* tRunningSourceTimeRequest = nullptr;

} // namespace

SourceTimeRequest::SourceTimeRequest()
    : mState(tRunningSourceTimeRequest != nullptr ? static_cast<State*>(tRunningSourceTimeRequest) : &mOwn) {
    tRunningSourceTimeRequest = mState;
}

SourceTimeRequest::~SourceTimeRequest() {
    // Only the object whose own state is shared clears the pointer, so it must outlive those that
    // joined.
    if (mState == &mOwn) {
        tRunningSourceTimeRequest = nullptr;
    }
}

bool SourceTimeRequest::firstVisit(const void* node, double seconds) {
    return mState->visited.emplace(node, JwSecondsStep(seconds)).second;
}

int SourceTimeRequest::countTime(const void* node) {
    return ++mState->times[node];
}

int SourceTimeRequest::depth() const {
    return mState->depth;
}

void SourceTimeRequest::enter() {
    ++mState->depth;
}

void SourceTimeRequest::leave() {
    --mState->depth;
}

} // namespace Core
} // namespace Orvane
