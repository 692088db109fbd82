#pragma once

#include <utility>

namespace Orvane {
namespace Core {

// The kinds of GL object an owner can hold; each has its own glGen*/glDelete*
// pair (programs and shaders: glCreate*/glDelete*).
enum class GLObjectKind {
    kTexture,
    kFrameBuffer,
    kRenderBuffer,
    kBuffer,
    kVertexArray,
    kProgram,
    kShader,
    kQuery,
};

namespace GLObjectDetail {
// One new name of the kind on the current context, or 0. Shaders need a
// type: use GLObject's adopting constructor with glCreateShader's result.
unsigned int generate(GLObjectKind kind);
// Deletes `name` when `context` is the current context. Contexts share no
// objects, so on another context (or none) the name would mean nothing or
// another object: it is left alone (a leak, never a wrong deletion).
void destroy(GLObjectKind kind, unsigned int name, void* context);
// The calling thread's current GL context, or null.
void* currentContext();
} // namespace GLObjectDetail

// Owns one GL object name, made on the context current when the owner took
// it, and deletes it on that context when the owner dies or is reset. Move
// only: the name has one owner. An empty owner holds 0.
template <GLObjectKind Kind> class GLObject {
public:
    GLObject() = default;
    // Takes ownership of `name`, made on the current context (0: empty).
    explicit GLObject(unsigned int name)
        : mName(name), mContext(name != 0 ? GLObjectDetail::currentContext() : nullptr) {}
    ~GLObject() { reset(); }

    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;
    GLObject(GLObject&& other) noexcept : mName(other.mName), mContext(other.mContext) {
        other.mName = 0;
        other.mContext = nullptr;
    }
    GLObject& operator=(GLObject&& other) noexcept {
        if (this != &other) {
            reset();
            std::swap(mName, other.mName);
            std::swap(mContext, other.mContext);
        }
        return *this;
    }

    // A new object of the kind on the current context (empty when GL makes none).
    static GLObject generate() { return GLObject(GLObjectDetail::generate(Kind)); }

    unsigned int get() const { return mName; }
    explicit operator bool() const { return mName != 0; }
    // The context the name belongs to (null for an empty owner).
    void* context() const { return mContext; }

    // Deletes the held object (on its own context), then holds nothing.
    void reset() {
        if (mName != 0) {
            GLObjectDetail::destroy(Kind, mName, mContext);
        }
        mName = 0;
        mContext = nullptr;
    }
    // Deletes the held object, then takes `name`, made on the current context.
    void reset(unsigned int name) { *this = GLObject(name); }
    // Gives the name up without deleting it; the caller owns it from now on.
    unsigned int release() {
        const unsigned int name = mName;
        mName = 0;
        mContext = nullptr;
        return name;
    }

private:
    unsigned int mName = 0;
    void* mContext = nullptr;
};

using OwnedTexture = GLObject<GLObjectKind::kTexture>;
using OwnedFrameBuffer = GLObject<GLObjectKind::kFrameBuffer>;
using OwnedRenderBuffer = GLObject<GLObjectKind::kRenderBuffer>;
using OwnedBuffer = GLObject<GLObjectKind::kBuffer>;
using OwnedVertexArray = GLObject<GLObjectKind::kVertexArray>;
using OwnedProgram = GLObject<GLObjectKind::kProgram>;
using OwnedShader = GLObject<GLObjectKind::kShader>;
using OwnedQuery = GLObject<GLObjectKind::kQuery>;

} // namespace Core
} // namespace Orvane
