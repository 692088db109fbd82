#pragma once

#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

// GL texture helpers shared by the frame providers. Everything goes through
// Driver::GL() in the context current on the calling thread.
class MediaTexture {
public:
    // Generates a texture name on unit 0 and sets linear filtering and
    // clamping to edge; the texture is left bound to GL_TEXTURE_2D. Empty
    // when no name could be made (no current context).
    static OwnedTexture create();

    // Uploads width x height tightly packed pixels (first row first) into
    // the texture on unit 0: allocating its storage when `allocate` is set,
    // otherwise replacing its content. Leaves GL_TEXTURE_2D unbound. Returns
    // the first GL error the upload raised (0 when it succeeded). `format`
    // (GL_RGBA, or 0x80E1 BGRA where GL_EXT_texture_format_BGRA8888 allows)
    // is both the pixels' order and the storage's.
    static unsigned int upload(unsigned int name, int width, int height, const void* pixels, bool allocate,
                               unsigned int format = 0x1908);
};

} // namespace Core
} // namespace Orvane
