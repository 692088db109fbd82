#pragma once

namespace Orvane {
namespace Core {

// A texture as it crosses the renderer's interfaces: its GL name and whether
// its content is stored upside down (first row at the bottom).
class GLTexture {
public:
    GLTexture() : id(0), flipped(false) {}
    GLTexture(unsigned int textureId, bool isFlipped) : id(textureId), flipped(isFlipped) {}

    bool operator==(const GLTexture& o) const { return id == o.id && flipped == o.flipped; }
    bool operator!=(const GLTexture& o) const { return !(*this == o); }

    // 0 means no texture.
    unsigned int id;
    bool flipped;
};

} // namespace Core
} // namespace Orvane
