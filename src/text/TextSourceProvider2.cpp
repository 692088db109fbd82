/*
 * Moves the four corners of a glyph on the CPU and draws the whole text as one indexed triangle
 * list. buildVertexBuffer fills mVertexData and mIndices together; buildVBO uploads both and
 * leaves the buffers bound and the attribute arrays enabled, which the draw callback handed to
 * runPass relies on. runPass calls buildVBO before buildShader, then the callback twice, and the
 * second call takes that state down. The attribute order in buildShader has to match the sizes
 * that buildVBO points.
 */
#include "text/TextSourceProvider2.h"

#include "foundation/Affine.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

TextSourceProvider2::TextSourceProvider2(const std::string& path, TextRenderHost* host, bool animationEnabled)
    : TextSourceProvider(path, host, animationEnabled) {}

TextSourceProvider2::TextSourceProvider2(const rapidjson::Value& root, TextRenderHost* host, bool animationEnabled)
    : TextSourceProvider(root, host, animationEnabled) {}

TextSourceProvider2::TextSourceProvider2(TextBuilder* builder, TextRenderHost* host, bool animationEnabled)
    : TextSourceProvider(builder, host, animationEnabled) {}

TextSourceProvider2::~TextSourceProvider2() = default;

void TextSourceProvider2::buildVertexBuffer(std::vector<AnimationData>& records) {
    mIndices.clear();
    // Vertical glyphs always turn about their centre here.
    forEachGlyph(records, 4, true, [&](size_t i, const GlyphQuad& quad) {
        const Rect& c = quad.cell;
        const Rect& r = quad.rect;
        // Corners in drawing order: top-left, bottom-left, bottom-right, top-right.
        const float corners[4][4] = {{0.0f, 0.0f, c.x, c.y},
                                     {0.0f, 1.0f, c.x, c.y + c.w},
                                     {1.0f, 1.0f, c.x + c.z, c.y + c.w},
                                     {1.0f, 0.0f, c.x + c.z, c.y}};
        for (const auto& corner : corners) {
            float x = r.x + r.z * corner[0];
            float y = r.y + r.w * corner[1];
            quad.transform.transform(x, y);
            mVertexData.insert(mVertexData.end(), {x, y, corner[2], corner[3]});
            // Channels are per vertex here, so the glyph's values are repeated on its four
            // corners: with opacity alone animated, a record is 4 + 1 = 5 floats and a glyph takes
            // 20.
            appendChannels(records[i]);
        }
        const uint32_t first = static_cast<uint32_t>(i * 4);
        // Glyph 2 starts at vertex 8 and gives 8, 9, 10 and 10, 8, 11: two triangles that share
        // the diagonal from top-left to bottom-right.
        mIndices.insert(mIndices.end(), {first, first + 1, first + 2, first + 2, first, first + 3});
    });
}

void TextSourceProvider2::buildVBO() {
    const OpenGLSuite* gl = Driver::GL();
    if (!mInstanceBuffer) {
        mInstanceBuffer = OwnedBuffer::generate();
    }
    if (!mIndexBuffer) {
        mIndexBuffer = OwnedBuffer::generate();
    }
    // Stays bound after this method, because glDrawElements reads its indices from the bound
    // element buffer, starting at offset 0.
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer.get());
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mIndices.size() * sizeof(uint32_t)),
                     mIndices.empty() ? nullptr : mIndices.data(), GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, mInstanceBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertexData.size() * sizeof(float)),
                     mVertexData.empty() ? nullptr : mVertexData.data(), GL_DYNAMIC_DRAW);
    // The pointers refer to the array buffer bound at this moment, so the bind above comes first.
    // Counting from 0, the next free index is also the number of enabled arrays.
    mEnabledAttributes = static_cast<int>(pointAttributes(0, {2, 2}, false));
}

void TextSourceProvider2::buildShader() {
    mShader.reset();
    // The position arrives already animated, in layout pixels; what is left is to centre it and
    // turn y upwards. With offset 20 and width 100, x = 20 becomes -50.
    const std::string vertex = "attribute vec2 position;\n"
                               "attribute vec2 input_uv;\n" +
                               vertexVaryingDeclarations() +
                               "void main() {\n"
                               "    uv = input_uv;\n"
                               "    vec2 vertex = vec2(position.x - offset.x - sourceSize.x * 0.5, "
                               "sourceSize.y * 0.5 - (position.y - offset.y));\n"
                               "    gl_Position = projection * vec4(vertex, 0.0, 1.0);\n" +
                               vertexVaryingAssignments();
    mShader = std::make_unique<GLShader>(vertex, fragmentSource());
    bindAttributes({"position", "input_uv"});
}

bool TextSourceProvider2::updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) {
    (void)manager;
    // No vertex array remembers the attribute set-up: buildVBO makes it at
    // every pass, and it is taken down after the draw.
    return runPass(texture, [this](bool last) {
        const OpenGLSuite* gl = Driver::GL();
        gl->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mIndices.size()), GL_UNSIGNED_INT, nullptr);
        // The blended second draw needs the same buffers and arrays, so the first call leaves them
        // in place.
        if (!last) {
            return;
        }
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (int i = 0; i < mEnabledAttributes; ++i) {
            gl->glDisableVertexAttribArray(static_cast<GLuint>(i));
        }
        mEnabledAttributes = 0;
    });
}

} // namespace Core
} // namespace Orvane
