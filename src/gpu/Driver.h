#pragma once

#include <GLES3/gl31.h>

#include <string>

#include "gpu/GLFunctionList.h"

namespace Orvane {
namespace Core {

// GL back ends. Only the platform's OpenGL ES library (0) is supported.
enum GLDevice {
    GLDeviceOpenGLES = 0,
    GLDeviceUnsupported = 1,
};

// The EGL table: nothing in the engine calls EGL through it, so it is empty.
class EGLSuite {
public:
    explicit EGLSuite(const char* libraryPath);
};

// Function pointers to every OpenGL ES 2.0 and 3.0 entry point, each named
// and typed as the GL function it points to (see GLFunctionList.h for the
// order). The engine reaches GL only as Driver::GL()->glXxx(...).
class OpenGLSuite {
public:
    explicit OpenGLSuite(const char* libraryPath);
    OpenGLSuite(const OpenGLSuite& other) = default;
    OpenGLSuite& operator=(const OpenGLSuite& other) = default;
    // Frees nothing: the entries belong to the GL library.
    virtual ~OpenGLSuite();

    // Named libraries are not offered: loads nothing and leaves the handle null.
    void loadFunctionsFromDll(const char* libraryPath);
    // Stores the system GLESv2 function of the same name in every entry.
    void loadFunctionsFromSystem();

    // Null when the entries are the system's.
    void* mLibraryHandle;

#define ORVANE_GL_DECLARE_ENTRY(name) decltype(&::name) name;
    ORVANE_GL_FUNCTIONS(ORVANE_GL_DECLARE_ENTRY)
#undef ORVANE_GL_DECLARE_ENTRY
};

// The process-wide owner of the GL table. Made on first use, never destroyed.
class Driver {
public:
    explicit Driver(GLDevice device);

    static Driver* CurrentDriver();
    // The table through which the engine calls GL.
    static OpenGLSuite* GL() { return CurrentDriver()->mGL; }
    static EGLSuite* EGL();
    static GLDevice Device();
    // Creates the driver (for device 0) when none exists; otherwise does nothing.
    static void SetDriverDevice(GLDevice device);
    static bool IsDeviceSupported(GLDevice device);
    static std::string DefaultEGLLibraryPath(GLDevice device);
    static std::string DefaultOpenGLLibraryPath(GLDevice device);

    // Test-only: makes GL() return `suite` (null restores the system table) and
    // returns the table that was in use. The caller keeps ownership of `suite`
    // and must restore the previous table before it dies. Not thread-safe:
    // call it while no other thread makes GL calls.
    static OpenGLSuite* ReplaceGLForTesting(OpenGLSuite* suite);

private:
    EGLSuite* mEGL;
    OpenGLSuite* mOpenGL;
    GLDevice mDevice;
    // The table GL() hands out: mOpenGL unless a test replaced it.
    OpenGLSuite* mGL;
};

// Name of a GL error code ("GL_INVALID_ENUM", ..., "Unknown GL Error").
const char* glErrorString(unsigned int code);

// Reads glGetError() once and logs "<label>--><error name>" at info level.
void QZGetGlError(const char* label);

} // namespace Core
} // namespace Orvane
