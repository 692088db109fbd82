#pragma once

#include <memory>

#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// The full-screen quad the colour overlay and the stroke draw with: the
// standard effect quad in a vertex buffer of the style's own.
class LayerStyleQuad {
public:
    LayerStyleQuad() = delete;

    // Makes and fills the buffer when `buffer` is empty.
    static void makeBuffer(OwnedBuffer& buffer);
    // Binds the buffer to attributes 0 and 1 of the shader in use, draws the
    // fan, disables both attributes and unbinds the buffer.
    static void draw(GLShader& shader, unsigned int buffer);
    // Deletes the shader and the buffer; both become none.
    static void release(std::unique_ptr<GLShader>& shader, OwnedBuffer& buffer);
};

} // namespace Core
} // namespace Orvane
