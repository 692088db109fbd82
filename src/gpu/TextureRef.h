#pragma once

#include <utility>

#include "gpu/GLObject.h"
#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {

// A texture (name and orientation) that its holder either owns, deleting it
// on the context that made it when the holder lets go of it, or borrows from
// another owner, which deletes it. For holders whose texture comes now from
// an upload of their own, now from a provider or a cache that keeps its own:
// whether to delete is decided when the texture is taken, not when it goes.
// Move only.
class TextureRef {
public:
    TextureRef() = default;
    TextureRef(const TextureRef&) = delete;
    TextureRef& operator=(const TextureRef&) = delete;
    TextureRef(TextureRef&& other) noexcept
        : mTexture(std::exchange(other.mTexture, GLTexture())), mOwned(std::move(other.mOwned)) {}
    TextureRef& operator=(TextureRef&& other) noexcept {
        if (this != &other) {
            mOwned = std::move(other.mOwned);
            mTexture = std::exchange(other.mTexture, GLTexture());
        }
        return *this;
    }

    // Holds `texture`: owned (made on the current context) or borrowed. The
    // texture held before is deleted when it was owned, unless it is this
    // one: a holder never deletes the texture it is given. Given as borrowed,
    // a name it owned is let go undeleted (its owner is now another).
    void set(GLTexture texture, bool owns) {
        if (mOwned && mOwned.get() == texture.id) {
            if (!owns) {
                mOwned.release();
            }
        } else {
            mOwned.reset(owns ? texture.id : 0u);
        }
        mTexture = texture;
    }
    void own(GLTexture texture) { set(texture, true); }
    void borrow(GLTexture texture) { set(texture, false); }
    // Deletes the texture when owned; holds none after.
    void reset() { set(GLTexture(), false); }

    const GLTexture& get() const { return mTexture; }
    unsigned int id() const { return mTexture.id; }
    bool owns() const { return static_cast<bool>(mOwned); }

private:
    GLTexture mTexture;
    // mTexture's name while owned, else empty.
    OwnedTexture mOwned;
};

} // namespace Core
} // namespace Orvane
