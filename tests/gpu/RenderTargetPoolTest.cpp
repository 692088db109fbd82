// The free targets a renderer's pool keeps count in the job's frame keeper:
// past its budget they go like any item kept between frames, and a target
// taken back from the pool is the keeper's no more.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/FrameKeeper.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/RenderTargetPool.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::FrameKeeper;
using Core::GLRenderDestination;
using Core::RenderTargetPool;

class RenderTargetPoolTest : public GLTestFixture {};

TEST_F(RenderTargetPoolTest, FreeTargetsAreKeptWithinTheKeepersBudget) {
    // Room for two free targets of 16 x 16 (1 KiB each).
    auto keeper = std::make_shared<FrameKeeper>(2048);
    RenderTargetPool pool;
    pool.setKeeper(keeper);
    for (int i = 0; i < 3; ++i) {
        pool.giveBack(std::make_unique<GLRenderDestination>(16, 16, -1, true, -1));
    }
    keeper->trim();
    EXPECT_EQ(pool.freeCount(), 2u);
    EXPECT_EQ(keeper->heldBytes(), 2048);

    // Taken back: drawn into by its new user, not the keeper's.
    std::unique_ptr<GLRenderDestination> taken = pool.take(16, 16);
    ASSERT_NE(taken, nullptr);
    EXPECT_GT(taken->texture(), 0);
    EXPECT_EQ(pool.freeCount(), 1u);
    EXPECT_EQ(keeper->heldBytes(), 1024);
    expectNoGLError("after the pool's targets went");
}

} // namespace
} // namespace Test
} // namespace Orvane
