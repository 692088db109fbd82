#pragma once

#include <mutex>
#include <vector>

namespace Orvane {
namespace Core {

// Process-wide pool of OpenGL ES contexts (ES 3, else ES 2) on one headless
// EGL display. Contexts are made current without a surface, so there is no
// default frame buffer: callers draw into frame buffers they make. A context
// handed back waits idle for the next user and is never destroyed unless the
// pool is drained. Contexts share nothing with each other.
//
// A context is an opaque pointer (the EGL context handle).
class GLContextPool {
public:
    // The process-wide pool, made once on first call.
    static GLContextPool* shared();

    // The last idle context, or a new one. Null (and a log line) only when no
    // context can be made at all; null never enters the working list.
    void* getContext();
    // Moves a context that the pool handed out back to the idle stack; any
    // other pointer, or a context given back twice, is ignored.
    void releaseContext(void* context);
    // Destroys every idle context (EGL finishes the destruction once no thread
    // has it current). Contexts in use are not touched.
    void drainPool();

    // Copies of the two lists, for inspection.
    std::vector<void*> workingContexts();
    std::vector<void*> idleContexts();

    // The EGL display the contexts live on (an EGLDisplay), or null when the
    // display could not be opened.
    void* display();

private:
    GLContextPool();
    void* createContext();

    std::mutex mMutex;
    std::vector<void*> mWorkingContexts;
    std::vector<void*> mContextPool;
};

// Takes a context from the shared pool. The arguments are ignored.
void* GLContextGet(int width, int height, void* share);
// Makes the context current on the calling thread, without a surface.
void GLContextMakeCurrent(void* context);
// Clears the calling thread's current context, then gives the context back.
void GLContextDoneUse(void* context);
// The calling thread's current context, or null.
void* GLContextGetCurrentContext();
// Drains the shared pool.
void DrainGLContextPool();

} // namespace Core
} // namespace Orvane
