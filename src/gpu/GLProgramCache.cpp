/*
 * Shares linked programs between shaders by counting their users, with one table per GL context.
 * The mutex guards the tables and the user counts, while GL calls that build or delete programs
 * run outside it. A program whose last user leaves on the wrong context is queued, and the next
 * acquire on its own context deletes it.
 */
#include "gpu/GLProgramCache.h"

#include <tuple>

#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"

namespace Orvane {
namespace Core {

bool GLProgramCache::Key::operator<(const Key& other) const {
    // Two keys match only when both texts and all bindings are equal, so different sources can't
    // share a program by accident.
    return std::tie(vertex, fragment, bindings) < std::tie(other.vertex, other.fragment, other.bindings);
}

GLProgramCache& GLProgramCache::shared() {
    // Never destroyed: shaders may be released during static destruction.
    static GLProgramCache* cache = new GLProgramCache();
    return *cache;
}

void GLProgramCache::deletePrograms(const std::vector<unsigned int>& ids) {
    if (ids.empty()) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    GLint current = 0;
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    for (unsigned int id : ids) {
        // GL only marks a program for deletion while it is current, so it is unbound first to let
        // it go at once.
        if (static_cast<GLuint>(current) == id) {
            gl->glUseProgram(0);
        }
        gl->glDeleteProgram(id);
    }
}

std::shared_ptr<GLProgramCache::Program> GLProgramCache::acquire(const Key& key, Builder build) {
    void* context = GLContextGetCurrentContext();
    if (context == nullptr) {
        return nullptr;
    }
    std::vector<unsigned int> unused;
    std::shared_ptr<Program> found;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ContextPrograms& programs = mContexts[context];
        // The queue is emptied under the lock, but its ids are deleted after it, now that their
        // context is current.
        unused.swap(programs.unusedIds);
        auto it = programs.programs.find(key);
        if (it != programs.programs.end()) {
            found = it->second;
            ++found->users;
        }
    }
    deletePrograms(unused);
    if (found) {
        return found;
    }
    // Built outside the lock: other threads work on other contexts, and only
    // this thread has this context current.
    const unsigned int id = build(key);
    if (id == 0) {
        return nullptr;
    }
    auto program = std::make_shared<Program>();
    program->context = context;
    program->id = id;
    program->key = key;
    program->users = 1;
    std::lock_guard<std::mutex> lock(mMutex);
    // The table is looked up again because the lock was open during the build. No other thread can
    // have added the same key for this context meanwhile.
    mContexts[context].programs.emplace(key, program);
    return program;
}

void GLProgramCache::release(const std::shared_ptr<Program>& program) {
    if (!program) {
        return;
    }
    bool deleteNow = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A program whose context was destroyed needs no GL call and has already left the table.
        if (--program->users > 0 || !program->alive) {
            return;
        }
        auto context = mContexts.find(program->context);
        if (context == mContexts.end()) {
            return;
        }
        // The entry goes before the id is deleted, so no later acquire can find a dead program.
        // The caller's pointer keeps the record itself alive.
        context->second.programs.erase(program->key);
        deleteNow = GLContextGetCurrentContext() == program->context;
        if (!deleteNow) {
            context->second.unusedIds.push_back(program->id);
        }
    }
    if (deleteNow) {
        deletePrograms({program->id});
    }
}

size_t GLProgramCache::programCount(void* context) {
    if (context == nullptr) {
        context = GLContextGetCurrentContext();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Uses find, since indexing would add an empty table for an unknown context.
    auto it = mContexts.find(context);
    return it == mContexts.end() ? 0 : it->second.programs.size();
}

void GLProgramCache::forgetContext(void* context) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mContexts.find(context);
    if (it == mContexts.end()) {
        return;
    }
    for (auto& entry : it->second.programs) {
        // Shaders may still hold these records; the flag makes their later release skip both
        // deletion and queue.
        entry.second->alive = false;
    }
    // Queued ids go as well, so a later context with the same handle starts with nothing.
    mContexts.erase(it);
}

} // namespace Core
} // namespace Orvane
