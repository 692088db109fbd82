// The process-wide GL context pool on the headless EGL display.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "gpu/Driver.h"
#include "gpu/GLBase.h"
#include "gpu/GLContextPool.h"

using namespace Orvane::Core;

namespace {

// Answers a count, not a yes or no, so that a check for 1 fails on a duplicate entry as well as on
// a missing one.
size_t occurrences(const std::vector<void*>& list, void* context) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), context));
}

// Both contexts are held at the same time, because the pool reuses idle ones: giving the first
// back before the second request could make the two pointers equal.
TEST(GLContextPool, HandsOutReusesAndIgnoresStrangers) {
    GLContextPool* pool = GLContextPool::shared();
    ASSERT_EQ(pool, GLContextPool::shared());
    ASSERT_NE(pool->display(), nullptr);

    void* first = GLContextGet(640, 480, nullptr);
    void* second = GLContextGet(0, 0, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(occurrences(pool->workingContexts(), first), 1u);

    GLContextMakeCurrent(first);
    EXPECT_EQ(GLContextGetCurrentContext(), first);
    // One call has two effects, checked by the next three lines: the context stops being current
    // on this thread, and it moves from the working list to the idle list.
    GLContextDoneUse(first);
    EXPECT_EQ(GLContextGetCurrentContext(), nullptr);
    EXPECT_EQ(occurrences(pool->workingContexts(), first), 0u);
    EXPECT_EQ(occurrences(pool->idleContexts(), first), 1u);

    // Given back twice, or a pointer the pool never made: ignored.
    pool->releaseContext(first);
    // The address of a local is non-null and cannot equal a context the pool made, so it tests the
    // lookup and not just a null check.
    int stranger = 0;
    pool->releaseContext(&stranger);
    pool->releaseContext(nullptr);
    // A second entry for the same context would let two later callers receive it at once.
    EXPECT_EQ(occurrences(pool->idleContexts(), first), 1u);
    EXPECT_EQ(occurrences(pool->idleContexts(), &stranger), 0u);

    // The last idle context comes back first.
    EXPECT_EQ(GLContextGet(0, 0, nullptr), first);
    // The pool outlives the test, and the last test of this file expects no working contexts at
    // all, so whatever is taken must go back.
    GLContextDoneUse(first);
    GLContextDoneUse(second);
}

TEST(GLContextPool, DrainLeavesWorkingContextsAlone) {
    GLContextPool* pool = GLContextPool::shared();
    // Both gets come before the first DoneUse. In the other order the second get would answer the
    // context just given back, and nothing would be left idle to drain.
    void* idle = GLContextGet(0, 0, nullptr);
    void* held = GLContextGet(0, 0, nullptr);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(held, nullptr);
    GLContextDoneUse(idle);

    // Made current before the drain, so that the checks below also show that draining does not
    // change what is current on the calling thread.
    GLContextMakeCurrent(held);
    DrainGLContextPool();
    EXPECT_TRUE(pool->idleContexts().empty());
    EXPECT_EQ(occurrences(pool->workingContexts(), held), 1u);
    // The held context still works.
    EXPECT_EQ(GLContextGetCurrentContext(), held);
    Driver::GL()->glClearColor(0.f, 0.f, 0.f, 0.f);
    EXPECT_EQ(Driver::GL()->glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLContextDoneUse(held);
    EXPECT_EQ(occurrences(pool->idleContexts(), held), 1u);
    EXPECT_EQ(occurrences(pool->workingContexts(), held), 0u);
}

TEST(GLContextPool, ContextsAreOpenGLES3AndRenderWithoutASurface) {
    void* context = GLContextGet(0, 0, nullptr);
    ASSERT_NE(context, nullptr);
    GLContextMakeCurrent(context);
    EXPECT_GE(GLBase::getOpenGLVersion(), 3);
    // No default frame buffer: drawing goes into a frame buffer of our own.
    OpenGLSuite* gl = Driver::GL();
    GLuint texture = 0;
    GLuint frameBuffer = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // Null pixels allocate the 4 x 4 storage without an upload; the colour comes from the clear
    // below.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glGenFramebuffers(1, &frameBuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl->glViewport(0, 0, 4, 4);
    gl->glClearColor(1.f, 0.5f, 0.f, 1.f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {0, 0, 0, 0};
    gl->glReadPixels(1, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Deleted while their context is still current: the context is reused, and undeleted names
    // would stay in it.
    gl->glDeleteFramebuffers(1, &frameBuffer);
    gl->glDeleteTextures(1, &texture);
    GLContextDoneUse(context);
}

TEST(GLContextPool, ContextsMoveBetweenThreads) {
    // An edit takes a context on its task thread and gives it back there;
    // the next edit on another thread gets the same context.
    void* firstUse = nullptr;
    std::thread edit1([&] {
        firstUse = GLContextGet(0, 0, nullptr);
        GLContextMakeCurrent(firstUse);
        Driver::GL()->glFinish();
        GLContextDoneUse(firstUse);
    });
    // Joining before the second thread starts puts the context back in the idle list first, and
    // makes firstUse readable here without a lock.
    edit1.join();
    ASSERT_NE(firstUse, nullptr);
    void* secondUse = nullptr;
    void* currentThere = nullptr;
    std::thread edit2([&] {
        secondUse = GLContextGet(0, 0, nullptr);
        GLContextMakeCurrent(secondUse);
        // The current context is a per-thread state, so it has to be read inside the thread and
        // carried out.
        currentThere = GLContextGetCurrentContext();
        GLContextDoneUse(secondUse);
    });
    edit2.join();
    EXPECT_EQ(secondUse, firstUse);
    EXPECT_EQ(currentThere, firstUse);
    // Never current on this thread.
    EXPECT_EQ(GLContextGetCurrentContext(), nullptr);
}

TEST(GLContextPool, ConcurrentGetsGiveDistinctContexts) {
    const int kThreads = 4;
    // Sized up front: each thread writes only its own element and the vector never grows, so no
    // lock is needed.
    std::vector<void*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&got, i] { got[i] = GLContextGet(0, 0, nullptr); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // unique only finds equal neighbours, hence the sort. With A, B, B, C it would answer end - 1
    // and the check would fail. The unsorted list stays for giving the contexts back.
    std::vector<void*> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (void* context : got) {
        ASSERT_NE(context, nullptr);
        GLContextDoneUse(context);
    }
    // Counts the whole pool, so a context that an earlier test in this process failed to give back
    // shows up here too.
    EXPECT_EQ(GLContextPool::shared()->workingContexts().size(), 0u);
}

} // namespace
