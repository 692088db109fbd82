/*
 * Builds GLSL programs from a vertex and a fragment text and feeds them uniforms, textures and
 * vertex attributes. Building waits until useProgram finds no program; it then takes a linked one
 * from GLProgramCache, makes it current and, when another shader's values may lie on it, puts this
 * shader's back. For that, the uniform setters record each value with remember before sending it
 * to GL. GL writes uniforms to the current program, so useProgram has to come before the setters
 * and the draw. After a failed build the program stays 0 and the setters do nothing.
 */
#include "gpu/GLShader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/Log.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"
#include "gpu/Driver.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

// Precision qualifiers mean nothing on desktop GL; on OpenGL ES fragment
// shaders get highp floats unless the source declares its own precision.
const char* const GLShader::kVertexPrelude =
    "#ifndef GL_ES\n#define highp \n#define mediump \n#define lowp \n#endif\n";
const char* const GLShader::kFragmentPrelude =
    "#ifndef GL_ES\n#define highp \n#define mediump \n#define lowp \n#else\nprecision highp float;\n #endif\n";

namespace {

const int kInfoLogSize = 512;

void logShaderError(GLuint shader, const char* name) {
    char log[kInfoLogSize];
    GLsizei length = 0;
    Driver::GL()->glGetShaderInfoLog(shader, kInfoLogSize, &length, log);
    // The length is clamped to the array before it is used as an index: 600 would give 511, and a
    // negative one 0. If GL writes nothing, length stays 0 and the log prints as empty text.
    log[length < 0 ? 0 : (length >= kInfoLogSize ? kInfoLogSize - 1 : length)] = '\0';
    JWLogWarn("Shader %s error:\n%s\n", name, log);
}

void logProgramError(GLuint program) {
    char log[kInfoLogSize];
    GLsizei length = 0;
    Driver::GL()->glGetProgramInfoLog(program, kInfoLogSize, &length, log);
    log[length < 0 ? 0 : (length >= kInfoLogSize ? kInfoLogSize - 1 : length)] = '\0';
    JWLogWarn("Program error:\n%s\n", log);
}

// Compiles prelude + source; an empty owner after logging.
OwnedShader compile(GLenum type, const char* prelude, const std::string& source, const char* name) {
    OpenGLSuite* gl = Driver::GL();
    OwnedShader shader(gl->glCreateShader(type));
    // The prelude comes first, so a source must not carry a #version line, which GLSL only accepts
    // at the very start.
    const std::string text = std::string(prelude) + source;
    const GLchar* strings[1] = {text.c_str()};
    // The null lengths tell GL that the string ends at its terminator. GL copies the text, so it
    // may go out of scope afterwards.
    gl->glShaderSource(shader.get(), 1, strings, nullptr);
    gl->glCompileShader(shader.get());
    GLint status = 0;
    gl->glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &status);
    if (status != 1) {
        logShaderError(shader.get(), name);
        // The local owner deletes the failed shader object on the way out.
        return OwnedShader();
    }
    return shader;
}

} // namespace

namespace {
// Starts at 1 because 0 in valuesOf means that the owner of the values is unknown. It is atomic so
// that shaders made on different threads still get different serials.
std::atomic<std::uint64_t> sNextSerial{1};
} // namespace

// Makes no GL call, so a shader can be constructed before any context is current. The serial
// identifies it on a shared program; an address could be reused by a later shader and be mistaken
// for the old one.
GLShader::GLShader(const std::string& vertexSource, const std::string& fragmentSource)
    : mVertexSource(vertexSource), mFragmentSource(fragmentSource), mProgram(0), mSerial(sNextSerial++) {}

GLShader::~GLShader() {
    releaseProgram();
}

void GLShader::releaseProgram() {
    // The cache deletes the program with its last user, leaving program 0
    // current if it was.
    GLProgramCache::shared().release(mShared);
    mShared.reset();
    mProgram = 0;
    // Locations belong to one linked program, and the recorded values are keyed by location, so
    // neither may outlive it. The attribute map stays, because it is input for the next link.
    mUniformLocations.clear();
    mUniformValues.clear();
}

void GLShader::setSource(const std::string& vertexSource, const std::string& fragmentSource) {
    // Only the texts change here. A program already built stays in use until it is released or
    // rebuilt.
    mVertexSource = vertexSource;
    mFragmentSource = fragmentSource;
}

void GLShader::addAttributeBinding(const std::string& name, int index) {
    // The first index given for a name wins, since emplace leaves an existing entry alone. A
    // binding takes effect at the next build, because GL reads it while linking.
    mAttributes.emplace(name, index);
}

void GLShader::print() {
    JWLogInfo("********** begin glsl shader **********");
    JWLogInfo("**********Vertex Shader:------->\n%s", mVertexSource.c_str());
    JWLogInfo("**********Fragment Shader:----->\n%s", mFragmentSource.c_str());
    JWLogInfo("********** end glsl shader **********");
}

void GLShader::useProgram() {
    if (mProgram == 0) {
        buildShader();
    }
    Driver::GL()->glUseProgram(mProgram);
    // The values are restored only after glUseProgram, as uploads go to the current program. When
    // two shaders share a program and take turns, each switch restores; repeated use of the same
    // shader costs only a comparison.
    if (mShared && mShared->valuesOf != mSerial) {
        restoreUniforms();
    }
}

void GLShader::unuseProgram() {
    Driver::GL()->glUseProgram(0);
}

void GLShader::buildShader() {
    // The old program is given up before the new one is asked for. If this shader was its last
    // user, even an unchanged key leads to a fresh link.
    releaseProgram();
    GLProgramCache::Key key;
    key.vertex = mVertexSource;
    key.fragment = mFragmentSource;
    // The bindings are part of the key because the same texts linked with other attribute indices
    // make a different program.
    key.bindings.assign(mAttributes.begin(), mAttributes.end());
    mShared = GLProgramCache::shared().acquire(key, &GLShader::link);
    // mProgram remains 0, so the next useProgram tries to build again.
    if (!mShared) {
        return;
    }
    mProgram = mShared->id;
    // A program nobody set a uniform on holds zeros, as this shader expects.
    if (mShared->setUniforms.empty()) {
        // If uniforms were set before, valuesOf stays as it is and useProgram restores this
        // shader's state instead.
        mShared->valuesOf = mSerial;
    }
}

// The builder that the cache calls when the context has no program for the key. It works from the
// key alone and returns 0 after logging a failure, with the objects made so far deleted by their
// owners.
unsigned int GLShader::link(const GLProgramCache::Key& key) {
    OpenGLSuite* gl = Driver::GL();
    // The objects of a failed build are deleted: nothing uses them again, and
    // the next useProgram builds from scratch. The shader objects are never
    // needed once the program is linked.
    OwnedShader vertex = compile(GL_VERTEX_SHADER, kVertexPrelude, key.vertex, "vert");
    if (!vertex) {
        return 0;
    }
    OwnedShader fragment = compile(GL_FRAGMENT_SHADER, kFragmentPrelude, key.fragment, "frag");
    if (!fragment) {
        return 0;
    }
    OwnedProgram program(gl->glCreateProgram());
    gl->glAttachShader(program.get(), vertex.get());
    gl->glAttachShader(program.get(), fragment.get());
    for (const auto& binding : key.bindings) {
        // Has to happen before glLinkProgram, which fixes the attribute indices.
        gl->glBindAttribLocation(program.get(), static_cast<GLuint>(binding.second), binding.first.c_str());
    }
    gl->glLinkProgram(program.get());
    GLint status = 0;
    gl->glGetProgramiv(program.get(), GL_LINK_STATUS, &status);
    if (status != 1) {
        logProgramError(program.get());
        return 0;
    }
    // An attached shader object would live on until the program dies; once detached, it is freed
    // when its owner leaves this function.
    gl->glDetachShader(program.get(), vertex.get());
    gl->glDetachShader(program.get(), fragment.get());
    // The cache owns the linked program from here.
    return program.release();
}

// The number of 32-bit words in one element of a kind, used to size the recorded values and the
// zero fill. Three elements of kFloat4 take 3 x 4 = 12 words.
int GLShader::componentsOf(int kind) {
    switch (kind) {
    case kInt1:
    case kFloat1:
        return 1;
    case kInt2:
    case kFloat2:
        return 2;
    case kInt3:
    case kFloat3:
        return 3;
    case kInt4:
    case kFloat4:
        return 4;
    case kMatrix3:
        return 9;
    case kMatrix4:
        return 16;
    default:
        return 0;
    }
}

// Sends recorded words to the current program. The kind decides whether they are read as ints or
// floats, and count is in elements, not words. An unknown kind sends nothing.
void GLShader::upload(int location, int kind, int count, const void* data) {
    OpenGLSuite* gl = Driver::GL();
    const GLint* ints = static_cast<const GLint*>(data);
    const GLfloat* floats = static_cast<const GLfloat*>(data);
    switch (kind) {
    case kInt1:
        gl->glUniform1iv(location, count, ints);
        break;
    case kInt2:
        gl->glUniform2iv(location, count, ints);
        break;
    case kInt3:
        gl->glUniform3iv(location, count, ints);
        break;
    case kInt4:
        gl->glUniform4iv(location, count, ints);
        break;
    case kFloat1:
        gl->glUniform1fv(location, count, floats);
        break;
    case kFloat2:
        gl->glUniform2fv(location, count, floats);
        break;
    case kFloat3:
        gl->glUniform3fv(location, count, floats);
        break;
    case kFloat4:
        gl->glUniform4fv(location, count, floats);
        break;
    case kMatrix3:
        gl->glUniformMatrix3fv(location, count, GL_FALSE, floats);
        break;
    case kMatrix4:
        gl->glUniformMatrix4fv(location, count, GL_FALSE, floats);
        break;
    default:
        break;
    }
}

// Records a value as raw 32-bit words, so ints and floats share one store and come back bit for
// bit. It also notes the uniform's shape on the shared program, which tells the other users what
// they may have to clear.
void GLShader::remember(int location, int kind, int count, const void* data) {
    if (!mShared || data == nullptr || count <= 0) {
        return;
    }
    const int components = componentsOf(kind);
    const size_t words = static_cast<size_t>(components) * static_cast<size_t>(count);
    UniformValue& value = mUniformValues[location];
    if (value.kind != kind) {
        value.kind = kind;
        // Words of another kind can't be kept as the tail of an array, so the record starts
        // afresh.
        value.words.clear();
    }
    // A shorter array update keeps the elements after it, as GL does.
    if (value.words.size() < words) {
        value.words.resize(words);
    }
    std::memcpy(value.words.data(), data, words * sizeof(std::int32_t));
    // Counts the whole record, not just this update. After three kFloat2 elements (6 words), an
    // update of one element rewrites 2 words and the count stays 6 / 2 = 3.
    value.count = static_cast<int>(value.words.size()) / components;

    GLProgramCache::UniformShape& shape = mShared->setUniforms[location];
    if (shape.kind != kind) {
        shape.kind = kind;
        shape.count = 0;
    }
    // Keeps the largest extent: if one shader sets 2 elements and another 5, a third clears all 5.
    shape.count = std::max(shape.count, value.count);
    // Suppose shader 5 owns the values and shader 6 sets one without useProgram. The mark drops to
    // 0, which matches no serial, so either of them restores everything at its next use.
    if (mShared->valuesOf != mSerial) {
        // Sent while another shader's values were on the program (or to
        // another program): nobody's values are known to be there now.
        mShared->valuesOf = 0;
    }
}

void GLShader::restoreUniforms() {
    // What another user set and this one did not goes back to zero, as in a
    // program of its own; then this shader's values go up.
    std::vector<std::int32_t> zeros;
    for (const auto& entry : mShared->setUniforms) {
        const GLProgramCache::UniformShape& shape = entry.second;
        auto own = mUniformValues.find(entry.first);
        // No zeroing is needed where this shader's own record covers the whole shape, because the
        // upload below overwrites it all.
        if (own != mUniformValues.end() && own->second.kind == shape.kind &&
            own->second.count >= shape.count) {
            continue;
        }
        // All-zero bits are 0 for ints and 0.0 for floats, so one buffer serves every kind. If the
        // shape has 4 elements and this shader set 2, all 4 are cleared here and the first 2 are
        // written again below.
        zeros.assign(static_cast<size_t>(componentsOf(shape.kind)) * static_cast<size_t>(shape.count), 0);
        upload(entry.first, shape.kind, shape.count, zeros.data());
    }
    // Has to follow the zero fill, which would otherwise wipe the values of partly covered arrays.
    for (const auto& entry : mUniformValues) {
        upload(entry.first, entry.second.kind, entry.second.count, entry.second.words.data());
    }
    mShared->valuesOf = mSerial;
}

int GLShader::getUniformLocation(const std::string& name) {
    if (mProgram == 0) {
        return -1;
    }
    auto it = mUniformLocations.find(name);
    if (it != mUniformLocations.end()) {
        return it->second;
    }
    const int location = Driver::GL()->glGetUniformLocation(mProgram, name.c_str());
    // Only found names are cached; an unknown one asks GL again on each call.
    if (location != -1) {
        mUniformLocations.emplace(name, location);
    }
    return location;
}

int GLShader::getAttributeLocation(const std::string& name) {
    if (mProgram == 0) {
        return -1;
    }
    auto it = mAttributes.find(name);
    // A bound name returns its index without asking GL, whether or not the linked program uses
    // that attribute.
    if (it != mAttributes.end()) {
        return it->second;
    }
    const int location = Driver::GL()->glGetAttribLocation(mProgram, name.c_str());
    if (location != -1) {
        // The map also supplies the bindings for the key, so a location found here is bound
        // explicitly if the shader is built again.
        mAttributes.emplace(name, location);
    }
    return location;
}

// Every named setter: nothing without a program or for an unknown name.
#define ORVANE_UNIFORM_LOCATION_OR_RETURN(name)  \
    if (mProgram == 0) {                         \
        return;                                  \
    }                                            \
    const int location = getUniformLocation(name); \
    if (location == -1) {                        \
        return;                                  \
    }

void GLShader::setUniform1i(const std::string& name, int v0) {
    // The macro declares the local variable location and may return from the setter, so it has to
    // stand at the top level of the function, ahead of any use of that variable.
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kInt1, 1, &v0);
    Driver::GL()->glUniform1i(location, v0);
}

void GLShader::setUniform2i(const std::string& name, int v0, int v1) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    const int values[2] = {v0, v1};
    // The values are packed into an array because remember copies consecutive words from one
    // pointer.
    remember(location, kInt2, 1, values);
    Driver::GL()->glUniform2i(location, v0, v1);
}

void GLShader::setUniform3i(const std::string& name, int v0, int v1, int v2) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    const int values[3] = {v0, v1, v2};
    remember(location, kInt3, 1, values);
    Driver::GL()->glUniform3i(location, v0, v1, v2);
}

void GLShader::setUniform4i(const std::string& name, int v0, int v1, int v2, int v3) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    const int values[4] = {v0, v1, v2, v3};
    remember(location, kInt4, 1, values);
    Driver::GL()->glUniform4i(location, v0, v1, v2, v3);
}

void GLShader::setUniform1f(const std::string& name, float v0) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kFloat1, 1, &v0);
    Driver::GL()->glUniform1f(location, v0);
}

void GLShader::setUniform2f(const std::string& name, float v0, float v1) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    const float values[2] = {v0, v1};
    remember(location, kFloat2, 1, values);
    Driver::GL()->glUniform2f(location, v0, v1);
}

void GLShader::setUniform2f(const std::string& name, const Vec2& v) {
    // Forwards to the scalar form, so the value is recorded in one place. The other vector and
    // colour overloads do the same.
    setUniform2f(name, v.x, v.y);
}

void GLShader::setUniform3f(const std::string& name, float v0, float v1, float v2) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    const float values[3] = {v0, v1, v2};
    remember(location, kFloat3, 1, values);
    Driver::GL()->glUniform3f(location, v0, v1, v2);
}

void GLShader::setUniform3f(const std::string& name, const Vec3& v) {
    setUniform3f(name, v.x, v.y, v.z);
}

void GLShader::setUniform4f(const std::string& name, float v0, float v1, float v2, float v3) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    const float values[4] = {v0, v1, v2, v3};
    remember(location, kFloat4, 1, values);
    Driver::GL()->glUniform4f(location, v0, v1, v2, v3);
}

void GLShader::setUniform4f(const std::string& name, const Vec4& v) {
    setUniform4f(name, v.x, v.y, v.z, v.w);
}

void GLShader::setUniform4f(const std::string& name, const Color& c) {
    // The components go out as the colour returns them, with no premultiplication by alpha here.
    setUniform4f(name, c.r(), c.g(), c.b(), c.a());
}

// In the array setters count is the number of uniform elements, not of numbers: setUniform2iv with
// a count of 3 reads 6 ints.
void GLShader::setUniform1iv(const std::string& name, const int* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kInt1, count, values);
    Driver::GL()->glUniform1iv(location, count, values);
}

void GLShader::setUniform2iv(const std::string& name, const int* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kInt2, count, values);
    Driver::GL()->glUniform2iv(location, count, values);
}

void GLShader::setUniform3iv(const std::string& name, const int* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kInt3, count, values);
    Driver::GL()->glUniform3iv(location, count, values);
}

void GLShader::setUniform4iv(const std::string& name, const int* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kInt4, count, values);
    Driver::GL()->glUniform4iv(location, count, values);
}

void GLShader::setUniform1fv(const std::string& name, const float* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kFloat1, count, values);
    Driver::GL()->glUniform1fv(location, count, values);
}

void GLShader::setUniform2fv(const std::string& name, const float* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kFloat2, count, values);
    Driver::GL()->glUniform2fv(location, count, values);
}

void GLShader::setUniform3fv(const std::string& name, const float* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kFloat3, count, values);
    Driver::GL()->glUniform3fv(location, count, values);
}

void GLShader::setUniform4fv(const std::string& name, const float* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kFloat4, count, values);
    Driver::GL()->glUniform4fv(location, count, values);
}

void GLShader::setUniformMatrix3f(const std::string& name, const Affine* values, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    if (values == nullptr || count <= 0) {
        // Returns before the size below is computed, as a negative count would turn into a huge
        // one.
        return;
    }
    std::vector<float> matrices(static_cast<size_t>(count) * 9);
    for (int k = 0; k < count; ++k) {
        const Affine& t = values[k];
        float* m = &matrices[static_cast<size_t>(k) * 9];
        // GL reads the nine floats column by column, so the columns are (a, c, 0), (b, d, 0) and
        // (tx, ty, 1). Multiplying by (x, y, 1) gives x' = a*x + b*y + tx and y' = c*x + d*y + ty.
        // With a=1, b=2, c=0, d=1, tx=10, ty=20, the point (3, 4) goes to (21, 24).
        m[0] = t.a;
        m[1] = t.c;
        m[2] = 0.f;
        m[3] = t.b;
        m[4] = t.d;
        m[5] = 0.f;
        m[6] = t.tx;
        m[7] = t.ty;
        m[8] = 1.f;
    }
    remember(location, kMatrix3, count, matrices.data());
    Driver::GL()->glUniformMatrix3fv(location, count, GL_FALSE, matrices.data());
}

void GLShader::setUniformMatrix4f(const std::string& name, const Mat4& value, int count) {
    ORVANE_UNIFORM_LOCATION_OR_RETURN(name)
    remember(location, kMatrix4, count, value.m);
    // GL_FALSE means no transposing, so m is taken column by column as it lies in memory. OpenGL
    // ES 2 accepts no other value here.
    Driver::GL()->glUniformMatrix4fv(location, count, GL_FALSE, value.m);
}

void GLShader::setUniformTexture(const std::string& name, int target, int texture, int unit) {
    if (mProgram == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    // The unit is selected first because glBindTexture acts on the active one. It stays active
    // afterwards, so a later bind elsewhere lands on this unit.
    gl->glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    gl->glBindTexture(static_cast<GLenum>(target), static_cast<GLuint>(texture));
    // The sampler receives the unit number, not the texture name: texture 7 on unit 2 sends 2.
    // Only that number is recorded, so restoring uniforms does not bind the texture again.
    setUniform1i(name, unit);
}

#undef ORVANE_UNIFORM_LOCATION_OR_RETURN

// All typed attribute setters end here; a location of -1, as for an unknown name, is skipped. The
// stride is in bytes, and 0 means tightly packed. With a buffer bound to GL_ARRAY_BUFFER, data is
// an offset into it; otherwise it points to client memory that must stay valid until the draw. The
// array stays enabled until it is disabled.
void GLShader::setAttribute(int location, int size, unsigned int type, const void* data, int stride) {
    if (mProgram == 0 || location == -1) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glEnableVertexAttribArray(static_cast<GLuint>(location));
    gl->glVertexAttribPointer(static_cast<GLuint>(location), size, type, GL_FALSE, stride, data);
}

void GLShader::setAttribute1iv(int location, const int* data, int stride) {
    // The ints reach the shader as floats and are not normalised, so 3 arrives as 3.0.
    setAttribute(location, 1, GL_INT, data, stride);
}

void GLShader::setAttribute1fv(const std::string& name, const float* data, int stride) {
    setAttribute(getAttributeLocation(name), 1, GL_FLOAT, data, stride);
}

void GLShader::setAttribute1fv(int location, const float* data, int stride) {
    setAttribute(location, 1, GL_FLOAT, data, stride);
}

void GLShader::setAttribute2fv(const std::string& name, const float* data, int stride) {
    // For positions and texture coordinates interleaved as four floats per vertex, the stride is 4
    // x 4 = 16 bytes.
    setAttribute(getAttributeLocation(name), 2, GL_FLOAT, data, stride);
}

void GLShader::setAttribute2fv(int location, const float* data, int stride) {
    setAttribute(location, 2, GL_FLOAT, data, stride);
}

void GLShader::setAttribute3fv(const std::string& name, const float* data, int stride) {
    setAttribute(getAttributeLocation(name), 3, GL_FLOAT, data, stride);
}

void GLShader::setAttribute3fv(int location, const float* data, int stride) {
    setAttribute(location, 3, GL_FLOAT, data, stride);
}

void GLShader::setAttribute4fv(const std::string& name, const float* data, int stride) {
    setAttribute(getAttributeLocation(name), 4, GL_FLOAT, data, stride);
}

void GLShader::setAttribute4fv(int location, const float* data, int stride) {
    setAttribute(location, 4, GL_FLOAT, data, stride);
}

void GLShader::disableVertexAttributeArray(const std::string& name) {
    if (mProgram == 0) {
        return;
    }
    const int location = getAttributeLocation(name);
    // An unknown name has no array to disable, and -1 is no valid index for GL.
    if (location != -1) {
        Driver::GL()->glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
}

// Takes a location that is already known to exist; the test for -1 is in the overload by name.
void GLShader::disableVertexAttributeArray(int location) {
    if (mProgram == 0) {
        return;
    }
    Driver::GL()->glDisableVertexAttribArray(static_cast<GLuint>(location));
}

} // namespace Core
} // namespace Orvane
