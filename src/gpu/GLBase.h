#pragma once

namespace Orvane {
namespace Core {

// Base of every object that owns GL resources.
class GLBase {
public:
    virtual ~GLBase();

    // Version code of the current context: 0 without a context; for OpenGL ES
    // 1 (1.x), 2 (2.x), 3 (3.0), 4 (3.1), 5 (3.2 or an unknown ES version);
    // for desktop GL 20 ("1.0") to 33 ("4.1"), 34 for anything else.
    // Callers compare it with 3 to choose between ES 2.0 and 3.0 paths.
    static int getOpenGLVersion();
};

} // namespace Core
} // namespace Orvane
