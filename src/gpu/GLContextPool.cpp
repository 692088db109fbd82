/*
 * Lends OpenGL ES contexts on one headless EGL display and takes them back for reuse.
 * GLContextGet() moves a context from the idle list, or a new one, to the working list;
 * GLContextMakeCurrent() binds it to the calling thread, and GLContextDoneUse() unbinds it and
 * returns it to the idle list. DrainGLContextPool() destroys the idle ones. One mutex guards both
 * lists, while the display is set up once, when the pool is made.
 */
#include "gpu/GLContextPool.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "gpu/GLProgramCache.h"

namespace Orvane {
namespace Core {

namespace {

// Finds a whole name in a space-separated list. A bare strstr would accept EGL_EXT_foo inside
// EGL_EXT_foobar; here the character after the match is neither a space nor the end, so the search
// goes on behind it. A null list counts as empty.
bool hasExtension(const char* extensions, const char* name) {
    if (extensions == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(extensions, name); p != nullptr; p = std::strstr(p + length, name)) {
        const bool startsWord = p == extensions || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

// The one headless display of the process and what is needed to make
// contexts on it.
struct EGLHeadless {
    EGLDisplay display = EGL_NO_DISPLAY;
    bool noConfigContext = false;

    EGLHeadless() {
        // Asked without a display, EGL lists the client extensions, which have to be known before
        // a display is chosen. The result may be null where EGL cannot answer this.
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display == EGL_NO_DISPLAY) {
                // Second try through the extension's entry point, looked up at run time because an
                // EGL may lack it.
                auto getPlatformDisplayEXT = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                    eglGetProcAddress("eglGetPlatformDisplayEXT"));
                if (getPlatformDisplayEXT != nullptr) {
                    display = getPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                }
            }
        }
        if (display == EGL_NO_DISPLAY) {
            // Without the surfaceless platform, the default display (its
            // platform then comes from EGL_PLATFORM).
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        }
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
            JWLogError("GLContextPool: no EGL display (error 0x%x)", static_cast<unsigned>(eglGetError()));
            // Marks the failure for good: the object is built once, so there is no retry, and
            // createContext() then returns null each time.
            display = EGL_NO_DISPLAY;
            return;
        }
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        if (!hasExtension(extensions, "EGL_KHR_surfaceless_context")) {
            JWLogWarn("GLContextPool: EGL_KHR_surfaceless_context missing; contexts may not become current");
        }
        // Lets create() go on when no config matches.
        noConfigContext = hasExtension(extensions, "EGL_KHR_no_config_context");
    }

    EGLConfig chooseConfig(EGLint renderableBit) const {
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, renderableBit, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                     EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // The call can succeed with no match, so the count is tested too. The sizes are minimums,
        // and only the first match is taken.
        if (eglChooseConfig(display, attributes, &config, 1, &count) == EGL_TRUE && count > 0) {
            return config;
        }
        return nullptr;
    }

    // Makes a context that shares no objects with others. Without a matching config it needs the
    // no-config extension, and otherwise gives EGL_NO_CONTEXT so that the caller can try a lower
    // version.
    EGLContext create(EGLint clientVersion, EGLint renderableBit) const {
        EGLConfig config = chooseConfig(renderableBit);
        if (config == nullptr) {
            if (!noConfigContext) {
                return EGL_NO_CONTEXT;
            }
            config = EGL_NO_CONFIG_KHR;
        }
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, clientVersion, EGL_NONE};
        return eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    }
};

EGLHeadless& headless() {
    // Initialised on first use, and only once even when threads race for it.
    static EGLHeadless sHeadless;
    return sHeadless;
}

} // namespace

GLContextPool* GLContextPool::shared() {
    // Made once, even when two threads ask at the same time; never released.
    static GLContextPool* const sPool = new GLContextPool();
    return sPool;
}

GLContextPool::GLContextPool() {
    headless();
}

void* GLContextPool::display() {
    EGLDisplay d = headless().display;
    return d == EGL_NO_DISPLAY ? nullptr : static_cast<void*>(d);
}

void* GLContextPool::createContext() {
    const EGLHeadless& egl = headless();
    if (egl.display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // The API is per thread; contexts are always OpenGL ES.
    eglBindAPI(EGL_OPENGL_ES_API);
    // ES 3 is preferred; ES 2 is tried when either the config or the context for ES 3 cannot be
    // had.
    EGLContext context = egl.create(3, EGL_OPENGL_ES3_BIT);
    if (context == EGL_NO_CONTEXT) {
        context = egl.create(2, EGL_OPENGL_ES2_BIT);
    }
    if (context == EGL_NO_CONTEXT) {
        JWLogError("GLContextPool: no OpenGL ES context (error 0x%x)", static_cast<unsigned>(eglGetError()));
        return nullptr;
    }
    return context;
}

void* GLContextPool::getContext() {
    std::lock_guard<std::mutex> lock(mMutex);
    void* context = nullptr;
    if (!mContextPool.empty()) {
        // The context returned last is lent first. Its GL state is not reset here, so a borrower
        // may find the settings of the one before.
        context = mContextPool.back();
        mContextPool.pop_back();
    } else {
        context = createContext();
    }
    // A failed creation leaves both lists as they were, and the next call tries again.
    if (context != nullptr) {
        mWorkingContexts.push_back(context);
    }
    return context;
}

void GLContextPool::releaseContext(void* context) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = std::find(mWorkingContexts.begin(), mWorkingContexts.end(), context);
    // Null, unknown and already returned contexts are ignored. A second release therefore cannot
    // put one handle in the idle list twice, which would lend it to two borrowers.
    if (context == nullptr || it == mWorkingContexts.end()) {
        return;
    }
    mWorkingContexts.erase(it);
    mContextPool.push_back(context);
}

void GLContextPool::drainPool() {
    // The lock is held through forgetContext() as well; the mutex is not recursive, so nothing
    // called from the loop may call back into the pool. Contexts on loan are not touched.
    std::lock_guard<std::mutex> lock(mMutex);
    EGLDisplay d = headless().display;
    for (void* context : mContextPool) {
        // EGL defers the destruction while a thread still has it current.
        eglDestroyContext(d, static_cast<EGLContext>(context));
        // Its programs go with it; a later context may get the same handle.
        GLProgramCache::shared().forgetContext(context);
    }
    mContextPool.clear();
}

std::vector<void*> GLContextPool::workingContexts() {
    // Returns a copy made under the lock, a snapshot that may be out of date once the caller reads
    // it.
    std::lock_guard<std::mutex> lock(mMutex);
    return mWorkingContexts;
}

std::vector<void*> GLContextPool::idleContexts() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mContextPool;
}

// Contexts have no surface and share nothing, so the size and share arguments have no effect.
void* GLContextGet(int /*width*/, int /*height*/, void* /*share*/) {
    return GLContextPool::shared()->getContext();
}

void GLContextMakeCurrent(void* context) {
    EGLDisplay d = static_cast<EGLDisplay>(GLContextPool::shared()->display());
    if (d == nullptr) {
        return;
    }
    // No surface is bound, so drawing has to go to frame buffer objects. A null context unbinds
    // the thread's current one.
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, context != nullptr ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT);
}

void GLContextDoneUse(void* context) {
    EGLDisplay d = static_cast<EGLDisplay>(GLContextPool::shared()->display());
    if (d != nullptr) {
        // Unbinding comes before the release: once in the idle list the context may be lent to
        // another thread, and it can be current on only one. This acts on the calling thread, so
        // call it on the thread that used the context.
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    GLContextPool::shared()->releaseContext(context);
}

void* GLContextGetCurrentContext() {
    // Reports whatever is current on the calling thread, even a context that did not come from the
    // pool.
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : static_cast<void*>(context);
}

void DrainGLContextPool() {
    GLContextPool::shared()->drainPool();
}

} // namespace Core
} // namespace Orvane
