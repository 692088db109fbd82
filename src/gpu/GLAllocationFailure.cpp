#include "gpu/GLAllocationFailure.h"

#include "foundation/Log.h"
#include "gpu/Driver.h"

namespace Orvane {
namespace Core {
namespace GLAllocationFailure {

namespace {

thread_local std::string tFailure;

// Kept whole: "no memory for <what>", or why a texture cannot be made at
// any memory.
bool noteReason(const std::string& reason) {
    if (!tFailure.empty()) {
        return false;
    }
    tFailure = reason;
    return true;
}

} // namespace

bool note(const std::string& what) {
    return noteReason("no memory for " + (what.empty() ? std::string("a GL object") : what));
}

void noteTexture(const char* kind, int width, int height, unsigned int error) {
    if (error != GL_OUT_OF_MEMORY && error != GL_INVALID_VALUE) {
        return;
    }
    const std::string what = "a " + std::to_string(width) + "x" + std::to_string(height) + " " + kind;
    // A side past the GL's largest is refused whatever memory there is.
    GLint largest = 0;
    if (error == GL_INVALID_VALUE) {
        Driver::GL()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    }
    const bool tooLarge = largest > 0 && (width > largest || height > largest);
    const bool first =
        tooLarge
            ? noteReason(what + " is past the largest texture side, " + std::to_string(largest) + " pixels")
            : note(what);
    if (first) {
        JWLogInfo("GL: %s could not be made (%s)", what.c_str(), glErrorString(error));
    }
}

void checkTexture(const char* kind, int width, int height) {
    noteTexture(kind, width, height, Driver::GL()->glGetError());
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
    return "the frame could not be drawn: " + what;
}

} // namespace GLAllocationFailure
} // namespace Core
} // namespace Orvane
