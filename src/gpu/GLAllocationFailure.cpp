#include "gpu/GLAllocationFailure.h"

#include "foundation/Log.h"
#include "gpu/Driver.h"

namespace Orvane {
namespace Core {
namespace GLAllocationFailure {

namespace {

thread_local std::string tFailure;

} // namespace

bool note(const std::string& what) {
    if (!tFailure.empty()) {
        return false;
    }
    tFailure = what.empty() ? std::string("a GL object") : what;
    return true;
}

void checkTexture(const char* kind, int width, int height) {
    const GLenum error = Driver::GL()->glGetError();
    if (error != GL_OUT_OF_MEMORY && error != GL_INVALID_VALUE) {
        return;
    }
    const std::string what = "a " + std::to_string(width) + "x" + std::to_string(height) + " " + kind;
    if (note(what)) {
        JWLogInfo("GL: %s could not be made (%s)", what.c_str(), glErrorString(error));
    }
}

std::string peek() {
    return tFailure;
}

std::string take() {
    std::string what;
    what.swap(tFailure);
    return what;
}

std::string message(const std::string& what) {
    return "the frame could not be drawn: no memory for " + what;
}

} // namespace GLAllocationFailure
} // namespace Core
} // namespace Orvane
