#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Orvane {
namespace Core {

// Linked GLSL programs shared, per GL context, by every GLShader built from
// the same vertex text, fragment text and attribute bindings (everything
// that shapes the linked program). Building a program costs far more than
// drawing with it, above all on a software rasteriser, and a template may
// hold hundreds of instances of one effect or layer kind.
//
// A program lives while some shader uses it: the last release deletes it
// (at once when its context is current, else at the next acquire on that
// context). A program is only handed out on the context that built it.
// Programs of a context destroyed by the context pool are forgotten with it.
//
// Uniform values are program state, so a shared program holds the values of
// whichever shader set them last; GLShader restores its own before drawing
// (see GLShader::useProgram) with the help of the per-program records here.
class GLProgramCache {
public:
    struct Key {
        std::string vertex;
        std::string fragment;
        // Attribute name -> index, in name order.
        std::vector<std::pair<std::string, int>> bindings;

        bool operator<(const Key& other) const;
    };

    // The shape of a uniform as set through GLShader: its setter kind and
    // element count, enough to reset it to zero.
    struct UniformShape {
        int kind = 0;
        int count = 0;
    };

    // One linked program of one context.
    struct Program {
        void* context = nullptr;
        unsigned int id = 0;
        Key key;
        // Shaders using it (guarded by the cache's mutex).
        int users = 0;
        // False once the context was destroyed: the id means nothing.
        bool alive = true;
        // The serial of the shader whose uniform values the program holds;
        // 0 when unknown. Touched only on the thread that has the context
        // current.
        std::uint64_t valuesOf = 0;
        // Every uniform location any user has set, with the largest shape
        // set, so that a user that never set one can put it back to zero.
        std::map<int, UniformShape> setUniforms;
    };

    // Builds a program for the current context: the linked program id, or 0
    // after a failure (logged by the builder).
    using Builder = unsigned int (*)(const Key& key);

    static GLProgramCache& shared();

    // The program for `key` on the current context, built by `build` when
    // the context has none yet; one more user either way. Null without a
    // current context or when the build fails (nothing is kept then).
    std::shared_ptr<Program> acquire(const Key& key, Builder build);
    // One user fewer; the last one deletes the program. Null is ignored.
    void release(const std::shared_ptr<Program>& program);

    // Programs alive on `context` (the current one when null).
    size_t programCount(void* context = nullptr);
    // The context was destroyed: its programs went with it.
    void forgetContext(void* context);

private:
    GLProgramCache() = default;

    struct ContextPrograms {
        std::map<Key, std::shared_ptr<Program>> programs;
        // Released while another context (or none) was current.
        std::vector<unsigned int> unusedIds;
    };

    // Deletes the ids, leaving program 0 current if one of them was.
    static void deletePrograms(const std::vector<unsigned int>& ids);

    std::mutex mMutex;
    std::map<void*, ContextPrograms> mContexts;
};

} // namespace Core
} // namespace Orvane
