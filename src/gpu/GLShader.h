#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gpu/GLBase.h"
#include "gpu/GLProgramCache.h"

namespace Orvane {
namespace Core {

class Vec2;
class Vec3;
class Vec4;
class Color;
class Affine;
class Mat4;

// A GLSL program built lazily from a vertex and a fragment source at the first
// useProgram(). Uniforms and attributes are set by name through per-program
// location caches; every setter does nothing until the program is built, so
// setting values before the first use costs no GL call.
//
// Shaders with the same texts and attribute bindings on one context share
// one linked program (GLProgramCache). Each shader still behaves as if the
// program were its own: it keeps the uniform values it set, and useProgram()
// puts them back (and every uniform it never set back to zero) whenever
// another shader set values on the program since.
class GLShader : public GLBase {
public:
    GLShader(const std::string& vertexSource, const std::string& fragmentSource);
    ~GLShader() override;

    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    // Replaces both texts; only meaningful before the first useProgram().
    void setSource(const std::string& vertexSource, const std::string& fragmentSource);
    // Records name -> index (the first binding of a name wins); applied, in
    // name order, before the next link.
    void addAttributeBinding(const std::string& name, int index);
    // Logs both texts (without preludes) at info level.
    void print();

    // Builds the program when needed, then makes it current (program 0 after
    // a failed build; the next call tries again) with this shader's uniform
    // values.
    void useProgram();
    void unuseProgram();
    // Takes the shared program for the current texts and bindings, building
    // it when the context has none; a program this shader had is given up,
    // and with it the values set on it.
    void buildShader();

    unsigned int program() const { return mProgram; }
    const std::string& vertexSource() const { return mVertexSource; }
    const std::string& fragmentSource() const { return mFragmentSource; }

    int getUniformLocation(const std::string& name);
    int getAttributeLocation(const std::string& name);

    void setUniform1i(const std::string& name, int v0);
    void setUniform2i(const std::string& name, int v0, int v1);
    void setUniform3i(const std::string& name, int v0, int v1, int v2);
    void setUniform4i(const std::string& name, int v0, int v1, int v2, int v3);
    void setUniform1f(const std::string& name, float v0);
    void setUniform2f(const std::string& name, float v0, float v1);
    void setUniform2f(const std::string& name, const Vec2& v);
    void setUniform3f(const std::string& name, float v0, float v1, float v2);
    void setUniform3f(const std::string& name, const Vec3& v);
    void setUniform4f(const std::string& name, float v0, float v1, float v2, float v3);
    void setUniform4f(const std::string& name, const Vec4& v);
    void setUniform4f(const std::string& name, const Color& c);
    void setUniform1iv(const std::string& name, const int* values, int count);
    void setUniform2iv(const std::string& name, const int* values, int count);
    void setUniform3iv(const std::string& name, const int* values, int count);
    void setUniform4iv(const std::string& name, const int* values, int count);
    void setUniform1fv(const std::string& name, const float* values, int count);
    void setUniform2fv(const std::string& name, const float* values, int count);
    void setUniform3fv(const std::string& name, const float* values, int count);
    void setUniform4fv(const std::string& name, const float* values, int count);
    // Each Affine (a, b, tx, c, d, ty) goes up as the 3x3 column-major matrix
    // (a, c, 0), (b, d, 0), (tx, ty, 1).
    void setUniformMatrix3f(const std::string& name, const Affine* values, int count);
    // `count` consecutive matrices starting at `value`, not transposed.
    void setUniformMatrix4f(const std::string& name, const Mat4& value, int count);
    // Activates unit `unit`, binds the texture (whenever a program is built),
    // then points the sampler `name` at the unit.
    void setUniformTexture(const std::string& name, int target, int texture, int unit);

    // Enable the array and point it at `data` (client memory, or an offset into
    // the bound array buffer). Nothing happens without a program or at -1.
    void setAttribute1iv(int location, const int* data, int stride);
    void setAttribute1fv(const std::string& name, const float* data, int stride);
    void setAttribute1fv(int location, const float* data, int stride);
    void setAttribute2fv(const std::string& name, const float* data, int stride);
    void setAttribute2fv(int location, const float* data, int stride);
    void setAttribute3fv(const std::string& name, const float* data, int stride);
    void setAttribute3fv(int location, const float* data, int stride);
    void setAttribute4fv(const std::string& name, const float* data, int stride);
    void setAttribute4fv(int location, const float* data, int stride);
    void disableVertexAttributeArray(const std::string& name);
    void disableVertexAttributeArray(int location);

    // The texts put in front of every vertex and fragment source.
    static const char* const kVertexPrelude;
    static const char* const kFragmentPrelude;

protected:
    std::string mVertexSource;
    std::string mFragmentSource;
    unsigned int mProgram;
    std::map<std::string, int> mUniformLocations;
    std::map<std::string, int> mAttributes;

private:
    // What a uniform setter sends: integers or floats of 1 to 4 components,
    // or 3x3 or 4x4 matrices, `count` of them.
    enum UniformKind {
        kInt1 = 1,
        kInt2,
        kInt3,
        kInt4,
        kFloat1,
        kFloat2,
        kFloat3,
        kFloat4,
        kMatrix3,
        kMatrix4
    };
    struct UniformValue {
        int kind = 0;
        int count = 0;
        // Integers, or the bits of floats.
        std::vector<std::int32_t> words;
    };

    static int componentsOf(int kind);
    static void upload(int location, int kind, int count, const void* data);
    static unsigned int link(const GLProgramCache::Key& key);
    // Records a value sent to the program, for restoreUniforms().
    void remember(int location, int kind, int count, const void* data);
    void restoreUniforms();
    void releaseProgram();
    void setAttribute(int location, int size, unsigned int type, const void* data, int stride);

    std::shared_ptr<GLProgramCache::Program> mShared;
    // This shader's uniform values by location, merged element by element.
    std::map<int, UniformValue> mUniformValues;
    // Tells this shader's values from another's on a shared program.
    const std::uint64_t mSerial;
};

} // namespace Core
} // namespace Orvane
