#pragma once

#include <cstddef>
#include <list>
#include <memory>

#include "foundation/FrameKeeper.h"

namespace Orvane {
namespace Core {

class GLRenderDestination;

// Render targets (frame buffer and RGBA texture) of one renderer that are
// not in use, for the passes that need one only while they draw or until
// the next pass has read it: an effect chain then holds a couple of targets
// at a time, whatever its length. A target is taken by exact size and given
// back when done; the pool keeps at most kMaxFree of them, the oldest given
// back going first. With a keeper, each free target is also an item of it,
// so that what the pool keeps between frames counts in the job's budget.
// Its targets are deleted with it, on its context.
class RenderTargetPool {
public:
    static constexpr size_t kMaxFree = 4;

    RenderTargetPool();
    ~RenderTargetPool();
    RenderTargetPool(const RenderTargetPool&) = delete;
    RenderTargetPool& operator=(const RenderTargetPool&) = delete;

    // A free target of exactly width x height with its texture's filtering
    // and wrapping set back to what a new one has (linear, clamped to the
    // edge), else a new one. Its pixels are whatever its last user left.
    std::unique_ptr<GLRenderDestination> take(int width, int height);
    // Keeps the target for a later take; null is ignored, and one with
    // depth or stencil attachments, or not owning its texture and frame
    // buffer, is deleted instead.
    void giveBack(std::unique_ptr<GLRenderDestination> target);
    size_t freeCount() const { return mFree.size(); }
    // The keeper the free targets are kept by from now on (null: none).
    void setKeeper(std::shared_ptr<FrameKeeper> keeper) { mKeeper = std::move(keeper); }

private:
    // A free target; letting it go deletes it.
    class FreeTarget : public KeptItem {
    public:
        FreeTarget(RenderTargetPool* pool, std::unique_ptr<GLRenderDestination> target);
        ~FreeTarget() override;
        void letGo() override;
        std::unique_ptr<GLRenderDestination> target;

    private:
        RenderTargetPool* mPool;
    };

    std::shared_ptr<FrameKeeper> mKeeper;
    // The oldest given back first.
    std::list<std::unique_ptr<FreeTarget>> mFree;
};

} // namespace Core
} // namespace Orvane
