#pragma once

// A GL table that records every call made through Driver::GL(), for tests that
// check which GL calls code makes (or does not make) without reading pixels.
//
//     ScopedGLRecording rec;               // records and forwards to real GL
//     shader.setUniform1f("alpha", 1.f);   // before the first useProgram
//     EXPECT_EQ(rec->total(), 0u);
//     shader.useProgram();
//     EXPECT_EQ(rec->count("glLinkProgram"), 1u);
//
// Pointer arguments are recorded as addresses only (they may dangle later);
// what they point to is kept for input strings (GLCallArg::text), shader
// sources (GLCall::text) and name arrays of glGen*/glDelete* (GLCall::values).
//
// `ScopedGLRecording rec(nullptr)` records without calling GL at all: calls
// then return 0 / null and leave out-parameters untouched. To inject answers
// (a version string, an error code), copy the real table, replace entries and
// forward to the copy:
//
//     OpenGLSuite fake(*Driver::GL());
//     fake.glGetString = [](GLenum) -> const GLubyte* { return (const GLubyte*)"OpenGL ES 3.0 X"; };
//     ScopedGLRecording rec(&fake);

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gpu/Driver.h"

namespace Orvane {
namespace Test {

// One recorded argument. Integers (enums, names, sizes, booleans) are kept in
// `i`, floats in `f`, pointers in `p`; a `const char*` argument also keeps a
// copy of the text in `text` (null pointers give an empty text).
struct GLCallArg {
    enum Kind { kInt, kFloat, kPointer };
    Kind kind = kInt;
    int64_t i = 0;
    double f = 0.0;
    const void* p = nullptr;
    std::string text;
};

struct GLCall {
    std::string name;            // "glUniform1f"
    std::vector<GLCallArg> args; // in the order of the GL signature
    // glShaderSource: the source strings joined; otherwise empty.
    std::string text;
    // Calls taking (count, names): the names, read when the call is made for
    // glDelete*, glDrawBuffers..., and after it for glGen*.
    std::vector<int64_t> values;
    // The thread that made the call.
    std::thread::id thread;

    int64_t i(size_t k) const { return args.at(k).i; }
    double f(size_t k) const { return args.at(k).f; }
    const void* p(size_t k) const { return args.at(k).p; }
    const std::string& str(size_t k) const { return args.at(k).text; }
};

class RecordingGLSuite : public Core::OpenGLSuite {
public:
    // Every entry records, then calls the same entry of `target` when it is
    // not null. The target must outlive the recorder.
    explicit RecordingGLSuite(const Core::OpenGLSuite* target);
    ~RecordingGLSuite() override;

    RecordingGLSuite(const RecordingGLSuite&) = delete;
    RecordingGLSuite& operator=(const RecordingGLSuite&) = delete;

    const Core::OpenGLSuite* target() const { return mTarget; }
    void setTarget(const Core::OpenGLSuite* target) { mTarget = target; }

    // Copies of the calls so far (thread-safe).
    std::vector<GLCall> calls() const;
    std::vector<GLCall> callsTo(const std::string& name) const;
    // Names of the calls so far, in order.
    std::vector<std::string> names() const;
    size_t count(const std::string& name) const;
    size_t total() const;
    void clear();

    // Used by the generated entries.
    void record(GLCall&& call);

    // The recorder the generated entries report to (the one most recently
    // constructed and still alive).
    static RecordingGLSuite* active();

private:
    const Core::OpenGLSuite* mTarget;
    RecordingGLSuite* mPrevious;
    mutable std::mutex mMutex;
    std::vector<GLCall> mCalls;
};

// Installs a RecordingGLSuite as Driver::GL() for its lifetime and puts the
// previous table back on destruction. The default target is the table that was
// in use, so GL keeps working; pass nullptr to record without calling GL.
class ScopedGLRecording {
public:
    ScopedGLRecording();
    explicit ScopedGLRecording(const Core::OpenGLSuite* target);
    ~ScopedGLRecording();

    ScopedGLRecording(const ScopedGLRecording&) = delete;
    ScopedGLRecording& operator=(const ScopedGLRecording&) = delete;

    RecordingGLSuite& suite() { return *mSuite; }
    RecordingGLSuite* operator->() { return mSuite; }
    // The table that was in use before (the real one, normally).
    Core::OpenGLSuite* previous() const { return mPrevious; }

private:
    Core::OpenGLSuite* mPrevious;
    RecordingGLSuite* mSuite;
};

} // namespace Test
} // namespace Orvane
