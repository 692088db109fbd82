/*
 * Fills a GL function table with generated static functions that note a call's name, arguments and
 * thread, then pass it on to a target table. GL entries are plain function pointers without an
 * object argument, so an entry finds its recorder through tForwardTarget or, when that is null,
 * sActive. ScopedGLRecording installs a recorder in the Driver and puts the former table back at
 * its end. A mutex guards the call list; sActive and the target are plain pointers, so make,
 * retarget and destroy recorders while no other thread makes GL calls.
 */
#include "RecordingGLSuite.h"

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Orvane {
namespace Test {

using Core::OpenGLSuite;

namespace {

RecordingGLSuite* sActive = nullptr;

// Set while a recorder forwards a call to another recorder, so that the
// shared generated entry knows which recorder it is running for.
thread_local RecordingGLSuite* tForwardTarget = nullptr;

template <typename T>
GLCallArg captureArg(T value) {
    GLCallArg arg;
    if constexpr (std::is_floating_point<T>::value) {
        // Numbers fill both fields, so 2.5 reads as 2.5 through f and as 2 through i.
        arg.kind = GLCallArg::kFloat;
        arg.f = static_cast<double>(value);
        arg.i = static_cast<int64_t>(value);
    } else if constexpr (std::is_pointer<T>::value) {
        arg.kind = GLCallArg::kPointer;
        arg.p = reinterpret_cast<const void*>(value);
        using Pointee = std::remove_pointer_t<T>;
        // Input strings (names of uniforms, attributes...) are copied; output
        // buffers (non-const char*) are not read.
        if constexpr (std::is_same<Pointee, const char>::value) {
            if (value != nullptr) {
                arg.text = value;
            }
        }
    } else {
        arg.kind = GLCallArg::kInt;
        arg.i = static_cast<int64_t>(value);
        arg.f = static_cast<double>(value);
    }
    return arg;
}

template <typename R>
R emptyResult() {
    if constexpr (std::is_void<R>::value) {
        return;
    } else {
        return R();
    }
}

// Each GL name becomes a type, because a string literal cannot be a template argument; call() also
// compares these types at compile time.
#define ORVANE_GL_ENTRY_NAME(name) \
    struct EntryName_##name {      \
        static const char* value() { return #name; } \
    };
ORVANE_GL_FUNCTIONS(ORVANE_GL_ENTRY_NAME)
#undef ORVANE_GL_ENTRY_NAME

// glShaderSource keeps its source text, joined.
void joinSources(GLCall& record, GLuint, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    for (GLsizei k = 0; strings != nullptr && k < count; ++k) {
        if (strings[k] == nullptr) {
            continue;
        }
        // As in GL, a null array or a negative length means NUL-terminated. "abcdef" and "x" with
        // lengths {3, -1} give "abcx".
        if (lengths != nullptr && lengths[k] >= 0) {
            record.text.append(strings[k], static_cast<size_t>(lengths[k]));
        } else {
            record.text.append(strings[k]);
        }
    }
}

// One generated entry per table member: records the call with the active
// recorder, then forwards it to that recorder's target.
template <auto Member, typename Name, typename Fn>
struct Entry;

// The match is on the signature, not the name. GLenum and GLuint are the same type, so a (GLsizei,
// const GLenum*) entry matches too.
template <typename... Args>
constexpr bool kNamesIn = std::is_same<std::tuple<Args...>, std::tuple<GLsizei, const GLuint*>>::value;
template <typename... Args>
constexpr bool kNamesOut = std::is_same<std::tuple<Args...>, std::tuple<GLsizei, GLuint*>>::value;

void copyNames(GLCall& record, GLsizei count, const GLuint* names) {
    for (GLsizei k = 0; names != nullptr && k < count; ++k) {
        record.values.push_back(static_cast<int64_t>(names[k]));
    }
}

template <auto Member, typename Name, typename R, typename... Args>
struct Entry<Member, Name, R (*)(Args...)> {
    static R call(Args... args) {
        RecordingGLSuite* self = tForwardTarget != nullptr ? tForwardTarget : RecordingGLSuite::active();
        // The mark holds for one call only; left set, it would send this thread's next GL call to
        // the wrong recorder.
        tForwardTarget = nullptr;
        if (self == nullptr) {
            return emptyResult<R>();
        }
        GLCall record;
        record.name = Name::value();
        record.args = {captureArg(args)...};
        if constexpr (std::is_same<Name, EntryName_glShaderSource>::value) {
            joinSources(record, args...);
        }
        if constexpr (kNamesIn<Args...>) {
            copyNames(record, args...);
        }
        const OpenGLSuite* target = self->target();
        // The member is looked up at each call, so setTarget and entries replaced in the target
        // table take effect at once.
        R (*forward)(Args...) = target != nullptr ? target->*Member : nullptr;
        if constexpr (kNamesOut<Args...>) {
            // glGen*: the names exist only after the call.
            if (forward != nullptr) {
                tForwardTarget = const_cast<RecordingGLSuite*>(dynamic_cast<const RecordingGLSuite*>(target));
                forward(args...);
            }
            copyNames(record, args...);
            self->record(std::move(record));
            return emptyResult<R>();
        } else {
            // Recording comes first so that the forward can be the return expression, which also
            // compiles when R is void.
            self->record(std::move(record));
            if (forward == nullptr) {
                return emptyResult<R>();
            }
            // With recorder B forwarding to recorder A, both tables hold this same function.
            // Without the mark it would pick the active B again and recurse without end. For a
            // plain table the cast gives null and sets no mark.
            tForwardTarget = const_cast<RecordingGLSuite*>(dynamic_cast<const RecordingGLSuite*>(target));
            return forward(args...);
        }
    }
};

} // namespace

RecordingGLSuite::RecordingGLSuite(const OpenGLSuite* target)
    : OpenGLSuite(*static_cast<const OpenGLSuite*>(Core::Driver::GL())), mTarget(target), mPrevious(sActive) {
    // The base was copied from the table in use, library handle included; the recorder must not
    // keep that handle.
    mLibraryHandle = nullptr;
// The signature comes from the global GL declaration of the same name, so each listed function
// needs one.
#define ORVANE_GL_RECORDING_ENTRY(name) \
    name = &Entry<&OpenGLSuite::name, EntryName_##name, decltype(&::name)>::call;
    ORVANE_GL_FUNCTIONS(ORVANE_GL_RECORDING_ENTRY)
#undef ORVANE_GL_RECORDING_ENTRY
    sActive = this;
}

RecordingGLSuite::~RecordingGLSuite() {
    // Destroy recorders in reverse order: when B, made after A, ends, A becomes active again.
    if (sActive == this) {
        sActive = mPrevious;
    }
}

RecordingGLSuite* RecordingGLSuite::active() {
    return sActive;
}

void RecordingGLSuite::record(GLCall&& call) {
    call.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(std::move(call));
}

std::vector<GLCall> RecordingGLSuite::calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // A copy, since another thread may add calls once the lock is released.
    return mCalls;
}

std::vector<GLCall> RecordingGLSuite::callsTo(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<GLCall> result;
    for (const GLCall& call : mCalls) {
        // The whole name must match: "glUniform1" does not find "glUniform1f".
        if (call.name == name) {
            result.push_back(call);
        }
    }
    return result;
}

std::vector<std::string> RecordingGLSuite::names() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> result;
    result.reserve(mCalls.size());
    for (const GLCall& call : mCalls) {
        result.push_back(call.name);
    }
    return result;
}

size_t RecordingGLSuite::count(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<size_t>(
        std::count_if(mCalls.begin(), mCalls.end(), [&](const GLCall& call) { return call.name == name; }));
}

size_t RecordingGLSuite::total() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls.size();
}

void RecordingGLSuite::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
}

// Driver::GL() is read before the recorder is installed, so the target is the former table and not
// the recorder itself.
ScopedGLRecording::ScopedGLRecording() : ScopedGLRecording(Core::Driver::GL()) {}

ScopedGLRecording::ScopedGLRecording(const OpenGLSuite* target)
    : mPrevious(nullptr), mSuite(new RecordingGLSuite(target)) {
    mPrevious = Core::Driver::ReplaceGLForTesting(mSuite);
}

ScopedGLRecording::~ScopedGLRecording() {
    // The former table goes back first, so that the Driver does not point at a deleted one.
    Core::Driver::ReplaceGLForTesting(mPrevious);
    delete mSuite;
}

} // namespace Test
} // namespace Orvane
