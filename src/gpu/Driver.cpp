/*
 * Keeps one process-wide table of GL function pointers and hands it out. The first static call
 * that needs the driver goes through CurrentDriver(), which builds it and fills an OpenGLSuite
 * with the linked system functions. GL() then reads mGL, a pointer that normally equals mOpenGL
 * but can be swapped by a test.
 */
#include "gpu/Driver.h"

#include "foundation/Log.h"

namespace Orvane {
namespace Core {

EGLSuite::EGLSuite(const char* /*libraryPath*/) {}

OpenGLSuite::OpenGLSuite(const char* libraryPath) : mLibraryHandle(nullptr) {
// Clears the entries through the same list macro that declares and loads them, so the three cannot
// fall out of step.
#define ORVANE_GL_CLEAR_ENTRY(name) name = nullptr;
    ORVANE_GL_FUNCTIONS(ORVANE_GL_CLEAR_ENTRY)
#undef ORVANE_GL_CLEAR_ENTRY
    if (libraryPath != nullptr && libraryPath[0] != '\0') {
        loadFunctionsFromDll(libraryPath);
    }
    // The handle is still null after loadFunctionsFromDll(), which only resets it, so the system
    // functions are loaded whatever path was given.
    if (mLibraryHandle == nullptr) {
        loadFunctionsFromSystem();
    }
}

OpenGLSuite::~OpenGLSuite() = default;

void OpenGLSuite::loadFunctionsFromDll(const char* /*libraryPath*/) {
    mLibraryHandle = nullptr;
}

void OpenGLSuite::loadFunctionsFromSystem() {
    mLibraryHandle = nullptr;
    // The engine links the system GLESv2, so every entry is the linked symbol.
#define ORVANE_GL_LOAD_ENTRY(name) name = &::name;
    // The leading :: in the macro picks the global GL function; without it, the member of the same
    // name would be found instead.
    ORVANE_GL_FUNCTIONS(ORVANE_GL_LOAD_ENTRY)
#undef ORVANE_GL_LOAD_ENTRY
}

Driver::Driver(GLDevice device) : mEGL(nullptr), mOpenGL(nullptr), mDevice(device), mGL(nullptr) {
    mEGL = new EGLSuite(DefaultEGLLibraryPath(device).c_str());
    mOpenGL = new OpenGLSuite(DefaultOpenGLLibraryPath(device).c_str());
    mGL = mOpenGL;
}

Driver* Driver::CurrentDriver() {
    // Made once and kept for the life of the process.
    static Driver* const sDriver = new Driver(GLDeviceOpenGLES);
    return sDriver;
}

EGLSuite* Driver::EGL() {
    return CurrentDriver()->mEGL;
}

GLDevice Driver::Device() {
    return CurrentDriver()->mDevice;
}

void Driver::SetDriverDevice(GLDevice /*device*/) {
    // Only device 0 is supported, so the driver is always made for it.
    CurrentDriver();
}

bool Driver::IsDeviceSupported(GLDevice device) {
    return device == GLDeviceOpenGLES;
}

std::string Driver::DefaultEGLLibraryPath(GLDevice /*device*/) {
    return std::string();
}

std::string Driver::DefaultOpenGLLibraryPath(GLDevice /*device*/) {
    return std::string();
}

OpenGLSuite* Driver::ReplaceGLForTesting(OpenGLSuite* suite) {
    Driver* driver = CurrentDriver();
    OpenGLSuite* previous = driver->mGL;
    // A null suite falls back to mOpenGL. Passing back the returned pointer also restores the
    // earlier table, so replacements can be nested.
    driver->mGL = suite != nullptr ? suite : driver->mOpenGL;
    return previous;
}

const char* glErrorString(unsigned int code) {
    switch (code) {
    case GL_NO_ERROR:
        return "GL_NO_ERROR";
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return "Unknown GL Error";
    }
}

void QZGetGlError(const char* label) {
    // glGetError() clears the flag it returns, so code that checks for errors after this call no
    // longer sees that one.
    const GLenum error = Driver::GL()->glGetError();
    JWLogInfo("%s-->%s", label != nullptr ? label : "", glErrorString(error));
}

} // namespace Core
} // namespace Orvane
