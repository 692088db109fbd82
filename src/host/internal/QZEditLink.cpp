/*
 * Hands out scoped access to an engine edit: `use` takes the link's mutex shared and then the draw
 * lock, while `invalidate` takes that mutex exclusively and so waits until the outstanding Uses
 * are gone.
 */
#include "host/internal/QZEditLink.h"

#include <mutex>

#include "edit/model/QZJWEditManager.h"

void QZEditLink::invalidate() {
    std::unique_lock<std::shared_mutex> lock(mMutex);
    mEngine = nullptr;
}

QZEditLink::Use QZEditLink::use(const std::shared_ptr<QZEditLink>& link) {
    Use use;
    if (link == nullptr) {
        return use;
    }
    use.mLock = std::shared_lock<std::shared_mutex>(link->mMutex);
    use.mEngine = link->mEngine;
    if (use.mEngine == nullptr) {
        // An empty Use has nothing to guard, so it gives the shared lock back at once.
        use.mLock.unlock();
        return use;
    }
    use.mDrawLock = std::unique_lock<std::recursive_mutex>(use.mEngine->internal()->drawMutex());
    return use;
}

QZEdit::QZEditManagerInternal* QZEditLink::Use::internal() const {
    return mEngine != nullptr ? mEngine->internal() : nullptr;
}

QZEdit::QZJWComposite* QZEditLink::Use::composite(const std::string& id) const {
    if (mEngine == nullptr) {
        return nullptr;
    }
    if (id == mEngine->uuid()) {
        return mEngine;
    }
    return mEngine->composite(id);
}
