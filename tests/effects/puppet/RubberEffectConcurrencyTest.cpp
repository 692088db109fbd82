/*
 * Runs a RubberEffect from two threads at once: a host thread keeps dragging points while the
 * test's own thread draws 200 frames. A deadlock shows as a test that does not end; the checks
 * after the join cover GL errors and the number of points.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "composition/CompositionTestSupport.h"
#include "effects/puppet/RubberEffect.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;

namespace {

class RubberEffectConcurrency : public Orvane::Test::GLTestFixture {
protected:
    RubberEffectConcurrency() : GLTestFixture(64, 64) {}
};

} // namespace

// A host thread drags, poses and moves points while the render thread draws
// frames: every change waits for the frame in progress, none deadlocks.
TEST_F(RubberEffectConcurrency, HostThreadAgainstRenderThread) {
    Orvane::Test::ScopedTempDir images("orvane-rubber-image");
    const std::string image = images.file("puppet.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(image, Orvane::Test::TestImageFormat::PNG32, 64, 64,
                                             [](int x, int y) { return Orvane::Test::Rgba8(x * 4, y * 4, 0, 255); }));
    Orvane::Test::TemplateFolder folder(
        R"({"type":1,"version":"1.4.0","fps":30,"main":"main","comps":[{"name":"main","size":[64,64],)"
        R"("duration":300,"layers":[{"type":1,"uuid":"puppet","ui_key":"puppet","transform":{"a":[32,32,0],)"
        R"("p":[32,32,0]}}]}]})");
    RenderManager* manager = folder.manager.get();
    // The counts passed with these arrays are floats, not points: four x, y corners make 8, and
    // three triples of index, x and y make 9.
    float outline[] = {8, 8, 56, 8, 56, 56, 8, 56};
    float points[] = {0, 24, 32, 1, 40, 32, 2, 32, 24};
    RubberEffect* effect = RubberEffect::SetupRubberEffect(manager, image.c_str(), outline, 8, points, 9);
    ASSERT_NE(effect, nullptr);

    std::atomic<bool> done(false);
    // The lambda captures effect and done by reference, so the thread must be joined before they
    // go out of scope; an ASSERT added before the join could return with it still running.
    std::thread host([&] {
        for (int i = 0; !done.load(); ++i) {
            const int point = i % 3;
            effect->startDrag(point);
            effect->updateRubberPoint(point, Vec2(20.0f + i % 20, 30.0f));
            effect->endDrag(point);
            if (i % 7 == 0) {
                effect->startPosing();
                effect->endPosing();
            }
            std::this_thread::yield();
        }
    });
    for (long long f = 0; f < 200; ++f) {
        manager->draw(GLTexture(), TimeUnit(f, 30.0));
    }
    // The host reads the flag only between passes, so its last drag has ended before join returns.
    done = true;
    host.join();
    expectNoGLError("rubber frames");
    EXPECT_EQ(effect->rubberPointCount(), 3u);
}
