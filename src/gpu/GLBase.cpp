#include "gpu/GLBase.h"

#include <cstring>

#include "gpu/Driver.h"

namespace Orvane {
namespace Core {

namespace {

struct VersionPrefix {
    const char* text;
    int code;
};

// Tested in this order; the first substring found decides.
const VersionPrefix kESVersions[] = {
    {"OpenGL ES 3.2", 5}, {"OpenGL ES 3.1", 4}, {"OpenGL ES 3.0", 3}, {"OpenGL ES 2.", 2}, {"OpenGL ES 1.", 1},
};

// Desktop GL: the first three characters of the version string.
const VersionPrefix kDesktopVersions[] = {
    {"1.0", 20}, {"1.1", 21}, {"1.2", 22}, {"1.3", 23}, {"1.4", 24}, {"1.5", 25}, {"2.0", 26},
    {"2.1", 27}, {"3.0", 28}, {"3.1", 29}, {"3.2", 30}, {"3.3", 31}, {"4.0", 32}, {"4.1", 33},
};

} // namespace

GLBase::~GLBase() = default;

int GLBase::getOpenGLVersion() {
    const GLubyte* raw = Driver::GL()->glGetString(GL_VERSION);
    if (raw == nullptr) {
        return 0;
    }
    const char* version = reinterpret_cast<const char*>(raw);
    if (std::strstr(version, "OpenGL ES") != nullptr) {
        for (const VersionPrefix& v : kESVersions) {
            if (std::strstr(version, v.text) != nullptr) {
                return v.code;
            }
        }
        return 5;
    }
    // The first three characters in a zeroed buffer; a shorter string keeps
    // its terminator, so it matches no entry.
    char prefix[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3 && version[i] != '\0'; ++i) {
        prefix[i] = version[i];
    }
    for (const VersionPrefix& v : kDesktopVersions) {
        if (std::strcmp(prefix, v.text) == 0) {
            return v.code;
        }
    }
    return 34;
}

} // namespace Core
} // namespace Orvane
