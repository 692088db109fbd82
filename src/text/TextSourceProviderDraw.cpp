// The drawing pass of the text frame provider: one instance record per glyph
// and one instanced draw into the provider's own target.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "foundation/Affine.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLAllocationFailure.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "text/TextRenderHost.h"
#include "text/TextSourceProvider.h"
#include "text/animation/BaseAnimation.h"

namespace Orvane {
namespace Core {

namespace {

// Size of the target handed out when there is nothing to draw.
constexpr int kEmptyTargetSize = 10;

// The unit square, drawn as a triangle fan.
constexpr float kQuad[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

int maxTextureSize() {
    GLint size = 0;
    Driver::GL()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared by both drawing variants

bool TextSourceProvider::hasOpacity() const {
    // This test and the two below decide the vertex record, the attribute list and the shader
    // source alike. Their answers must not change between building the vertex data and building
    // the shader, or the stride and the declarations would disagree.
    return (mAnimationTypes & BaseAnimation::Opacity) != 0;
}

bool TextSourceProvider::hasFill() const {
    return (mAnimationTypes & BaseAnimation::FillColor) != 0;
}

bool TextSourceProvider::hasStroke() const {
    // Without a stroke width an animated stroke colour adds no channel, whatever the animators
    // contain.
    return (mAnimationTypes & BaseAnimation::StrokeColor) != 0 && mBuilder->strokeWidth() > 0.0f;
}

int TextSourceProvider::recordLength() const {
    return mStride;
}

double TextSourceProvider::atlasMargin() const {
    if (mLayoutData.empty()) {
        return 0.0;
    }
    const TextBuilder::LayoutData& first = mLayoutData.front();
    // The atlas cell is wider than the glyph cell by the margin on both sides: 28 against 20 gives
    // (28 - 20) * 0.5 = 4. The first glyph's margin stands for the whole layout.
    return (first.mAtlasRect.z - first.mCellSize[0]) * 0.5;
}

Affine TextSourceProvider::glyphTransform(const TextBuilder::LayoutData& layout, const AnimationData& record,
                                          const Rect& rect, double margin, bool alwaysCentre) const {
    // Finds the point the animation turns about, then chains the skew and the placement onto the
    // direction's own rotation. The base depends on the layout alone, so the record's anchor and
    // position are offsets from it.
    Affine transform;
    Vec2 base;
    if (mBuilder->textDirection() == TextBuilder::DirectionHorizontal) {
        // The glyph's horizontal centre on its baseline.
        base.set(rect.x + rect.z * 0.5f, static_cast<float>(rect.y + margin + layout.mAscent));
    } else {
        // Vertical text turns about the cell's centre. For a character longer than one byte,
        // unless alwaysCentre is set, the centre goes no further right than half the line height:
        // in a cell 60 wide at x = 0 with ascent 30 and descent 10, it moves from 30 to 20.
        Vec2 centre = rect.getCenter();
        if (!alwaysCentre && layout.mByteLength > 1) {
            centre.x = std::min(centre.x, rect.x + (layout.mAscent + layout.mDescent) * 0.5f);
        }
        transform.setRotate(90.0f);
        // Taken after the quarter turn, so the base is where the turned centre lands and the
        // offsets below are added in turned coordinates.
        base = transform.getTransform(centre);
    }
    Affine placement;
    placement.set(base + record.mAnchor, base + record.mPosition, record.mScale, record.mRotation);
    // The skew slants along an axis turned by the skew-axis angle about the
    // anchor, before scale, rotation and position.
    Affine axis;
    axis.set(base + record.mAnchor, Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f), record.mSkew.y);
    Affine skew;
    skew.setSkewX(-record.mSkew.x);
    // The axis is undone right after the skew, so its own turn leaves no trace: with a skew of 0
    // the three steps cancel out.
    transform.multiply(axis);
    transform.multiply(skew);
    transform.multiply(axis.getInverse());
    transform.multiply(placement);
    return transform;
}

void TextSourceProvider::appendChannels(const AnimationData& record) {
    // The order opacity, fill, stroke is shared with pointAttributes and bindAttributes. All three
    // together add 1 + 4 + 4 = 9 floats, the same count forEachGlyph puts into mStride.
    if (hasOpacity()) {
        mVertexData.push_back(record.mOpacity);
    }
    if (hasFill()) {
        // A character no fill animator reached this frame keeps the text's fill.
        const Color fill = record.mFillColor.isNil() ? Color(mBuilder->mFontColor) : record.mFillColor;
        if (mBuilder->mApplyFill) {
            mVertexData.insert(mVertexData.end(), {fill.r(), fill.g(), fill.b(), fill.a()});
        } else {
            // A switched-off fill still takes its four floats, as the record length is fixed for
            // the whole buffer. Zero alpha hides it even when an animator set a colour.
            mVertexData.insert(mVertexData.end(), {0.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    if (hasStroke()) {
        const Color stroke = record.mStrokeColor.isNil() ? Color(mBuilder->mStrokeColor) : record.mStrokeColor;
        mVertexData.insert(mVertexData.end(), {stroke.r(), stroke.g(), stroke.b(), stroke.a()});
    }
}

void TextSourceProvider::finishTextRect(double left, double top, double right, double bottom) {
    // The negated comparisons also catch NaN, which would pass a plain test for right < left.
    if (mGlyphCount == 0 || !(right >= left) || !(bottom >= top)) {
        mTextRect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        mTextRect = Rect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                         static_cast<float>(bottom - top));
    }
    mProjection = Mat4(true);
    // The vertical limits run from plus to minus, which turns the upward y of the vertex shader
    // round again, so the text's top lands in the first row of the target. An empty rectangle
    // gives no usable projection, but beginPass then refuses to draw.
    mProjection.setOrtho(-mTextRect.z / 2.0f, mTextRect.z / 2.0f, mTextRect.w / 2.0f, -mTextRect.w / 2.0f, -1.0f,
                         100.0f);
}

std::string TextSourceProvider::vertexVaryingDeclarations() const {
    std::string text;
    if (hasOpacity()) {
        // The attribute and the varying need different names; the fragment shader knows only the
        // varying's.
        text += "attribute float opacity;\nvarying float alpha;\n";
    }
    if (hasFill()) {
        text += "attribute vec4 fill;\nvarying vec4 fill_color;\n";
    }
    if (hasStroke()) {
        text += "attribute vec4 stroke;\nvarying vec4 stroke_color;\n";
    }
    // applyAffine takes the x row from affine1.xyz and the y row from affine1.w and affine2.xy,
    // the order in which buildVertexBuffer writes the six values.
    text += "uniform vec2 offset;\n"
            "uniform vec2 sourceSize;\n"
            "uniform mat4 projection;\n"
            "varying vec2 uv;\n"
            "vec2 applyAffine(vec2 pos, vec4 affine1, vec2 affine2) {\n"
            "    return vec2(affine1.x * pos.x + affine1.y * pos.y + affine1.z,\n"
            "                affine1.w * pos.x + affine2.x * pos.y + affine2.y);\n"
            "}\n";
    return text;
}

std::string TextSourceProvider::vertexVaryingAssignments() const {
    std::string text;
    if (hasOpacity()) {
        text += "    alpha = opacity;\n";
    }
    if (hasFill()) {
        text += "    fill_color = fill;\n";
    }
    if (hasStroke()) {
        text += "    stroke_color = stroke;\n";
    }
    // Closes main as well, so this text has to be the last piece of the vertex source.
    return text + "}\n";
}

std::string TextSourceProvider::fragmentSource() const {
    const bool stroked = mBuilder->strokeWidth() > 0.0f;
    // Each value keeps one name whether it comes per glyph or as a uniform, so the code in main is
    // the same for both. A stroke that is present but not animated is the uniform case.
    std::string text = hasOpacity() ? "varying float alpha;\n" : "uniform float alpha;\n";
    text += hasFill() ? "varying vec4 fill_color;\n" : "uniform vec4 fill_color;\n";
    if (hasStroke()) {
        text += "varying vec4 stroke_color;\n";
    } else if (stroked) {
        text += "uniform vec4 stroke_color;\n";
    }
    // Fill coverage is in the map's alpha, stroke coverage in its blue.
    text += "varying vec2 uv;\nuniform sampler2D texture;\n"
            "void main() {\n"
            "    vec4 color = texture2D(texture, uv);\n";
    // Fragments that cover nothing are left out: the colour pass (see
    // runPass) must not paint a glyph's colour round it.
    const std::string end = "    if (result.a <= 0.0) {\n        discard;\n    }\n    gl_FragColor = result;\n}\n";
    // The colour is not multiplied by the alpha. Coverage 0.5, fill alpha 0.8 and opacity 0.5 give
    // a result alpha of 0.2.
    if (!stroked) {
        return text + "    vec4 result = vec4(fill_color.rgb, color.a * fill_color.a * alpha);\n" + end;
    }
    text += "    vec4 fill = vec4(fill_color.rgb, color.a * fill_color.a);\n"
            "    vec4 stroke = vec4(stroke_color.rgb, color.b * stroke_color.a);\n";
    // Composes fill over stroke and divides by the joint alpha to get a straight colour: fill 0.5
    // over stroke 1 gives frag_alpha 1 and an even mix of both colours. Where both are 0 the
    // division means nothing, but the alpha is 0 too and the fragment is discarded.
    if (mBuilder->mStrokeStyle == TextBuilder::StrokeUnderFill) {
        text += "    float frag_alpha = fill.a + stroke.a * (1.0 - fill.a);\n"
                "    vec4 result = vec4((1.0 - fill.a / frag_alpha) * stroke.rgb + fill.a / frag_alpha * "
                "((1.0 - stroke.a) * fill.rgb + stroke.a * fill.rgb), frag_alpha * alpha);\n";
    } else {
        // The same composition with the roles exchanged: the stroke covers the fill.
        text += "    float frag_alpha = stroke.a + fill.a * (1.0 - stroke.a);\n"
                "    vec4 result = vec4((1.0 - stroke.a / frag_alpha) * fill.rgb + stroke.a / frag_alpha * "
                "((1.0 - fill.a) * stroke.rgb + fill.a * stroke.rgb), frag_alpha * alpha);\n";
    }
    return text + end;
}

GLuint TextSourceProvider::pointAttributes(GLuint first, std::vector<int> sizes, bool perGlyph) const {
    const OpenGLSuite* gl = Driver::GL();
    // Channels that are not animated have size 0 and take no attribute index.
    for (int size : {hasOpacity() ? 1 : 0, hasFill() ? 4 : 0, hasStroke() ? 4 : 0}) {
        if (size > 0) {
            sizes.push_back(size);
        }
    }
    const GLsizei stride = static_cast<GLsizei>(mStride * sizeof(float));
    size_t offset = 0;
    GLuint index = first;
    for (int size : sizes) {
        gl->glEnableVertexAttribArray(index);
        // Offsets follow from the sizes before: 4, 4, 2 and an opacity give a stride of 44 bytes
        // and offsets 0, 16, 32 and 40. The pointer refers to the buffer bound to GL_ARRAY_BUFFER
        // now, so the caller binds it first.
        gl->glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset * sizeof(float)));
        if (perGlyph) {
            // Moves on once per instance instead of once per vertex, so the four corners of a
            // glyph read the same record.
            gl->glVertexAttribDivisor(index, 1);
        }
        offset += static_cast<size_t>(size);
        ++index;
    }
    return index;
}

void TextSourceProvider::bindAttributes(std::vector<const char*> names) {
    for (const auto& channel : {std::make_pair(hasOpacity(), "opacity"), std::make_pair(hasFill(), "fill"),
                                std::make_pair(hasStroke(), "stroke")}) {
        if (channel.first) {
            names.push_back(channel.second);
        }
    }
    int binding = 0;
    for (const char* name : names) {
        // Numbers must agree with the indices pointAttributes uses. In the instanced variant with
        // fill and stroke animated, four base names take 0 to 3, fill takes 4 and stroke 5.
        mShader->addAttributeBinding(name, binding++);
    }
}

void TextSourceProvider::setDrawUniforms(int width, int height, int offsetX, int offsetY) {
    // Uniforms go to the program in use, so this comes before the settings below.
    mShader->useProgram();
    mShader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(mTextTexture.get()), 0);
    mShader->setUniformMatrix4f("projection", mProjection, 1);
    mShader->setUniform2f("sourceSize", static_cast<float>(width), static_cast<float>(height));
    mShader->setUniform2f("offset", static_cast<float>(offsetX), static_cast<float>(offsetY));
    // Only channels without an attribute are set here; for the others the shader declares the name
    // as a varying and has no such uniform.
    if (!hasOpacity()) {
        mShader->setUniform1f("alpha", 1.0f);
    }
    if (!hasFill()) {
        const Color fill = mBuilder->mApplyFill ? Color(mBuilder->mFontColor) : Color(0.0f, 0.0f, 0.0f, 0.0f);
        mShader->setUniform4f("fill_color", fill);
    }
    // The same condition under which fragmentSource declares stroke_color as a uniform.
    if (mBuilder->strokeWidth() > 0.0f && !hasStroke()) {
        mShader->setUniform4f("stroke_color", Color(mBuilder->mStrokeColor));
    }
}

GLRenderDestination* TextSourceProvider::beginPass(int& width, int& height, int& offsetX, int& offsetY,
                                                   bool& drawable) {
    GLFrameBufferManager* frameBuffers = mRenderManager != nullptr ? mRenderManager->frameBufferManager() : nullptr;
    if (frameBuffers == nullptr) {
        JWLogError("TextSourceProvider: no frame-buffer manager to draw with");
        return nullptr;
    }
    // uploadTextMap reads mTextMap without a test of its own, so a missing atlas has to be ruled
    // out here.
    drawable = mTextMap != nullptr && mTextRect.z > 0.0f && mTextRect.w > 0.0f;
    const double w = std::ceil(static_cast<double>(mTextRect.z));
    const double h = std::ceil(static_cast<double>(mTextRect.w));
    const double limit = maxTextureSize();
    // Animated offsets and scales from a template can spread the glyphs
    // further than any texture reaches.
    if (!(w <= limit) || !(h <= limit) || !std::isfinite(mTextRect.x) || !std::isfinite(mTextRect.y)) {
        // A NaN size fails the <= test and ends here as well, so the casts to int below see only
        // finite values within the limit. The pass goes on with a small cleared target instead of
        // failing.
        JWLogError("TextSourceProvider: text %.0fx%.0f larger than the texture limit %.0f", w, h, limit);
        drawable = false;
        width = kEmptyTargetSize;
        height = kEmptyTargetSize;
        offsetX = 0;
        offsetY = 0;
    } else {
        width = w > 0.0 ? static_cast<int>(w) : kEmptyTargetSize;
        height = h > 0.0 ? static_cast<int>(h) : kEmptyTargetSize;
        // Rounds down below zero too, where a bare cast would go towards zero: -3.5 gives -4.
        offsetX = static_cast<int>(std::floor(mTextRect.x));
        offsetY = static_cast<int>(std::floor(mTextRect.y));
    }
    if (mDestination == nullptr || mDestination->width() != width || mDestination->height() != height) {
        // The old target goes first, so that two of them are not held at once while the text
        // changes size.
        mDestination.reset();
        mDestination = std::make_unique<GLRenderDestination>(width, height, -1, true, -1);
    }
    // From here on the target is on the manager's stack, and endPass has to take it off again,
    // drawn or not.
    frameBuffers->pushDestination(mDestination.get());
    Driver::GL()->glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    // glClear obeys the colour mask, so all four channels must be writable here; runPass restores
    // the mask after its colour pass for this reason too.
    Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
    return mDestination.get();
}

void TextSourceProvider::uploadTextMap() {
    // Pixels are dropped after an upload, so a second upload needs a rebuilt map, which
    // mTextMapPending announces.
    if (mTextTexture && !mTextMapPending) {
        return;
    }
    mTextMapPending = false;
    const OpenGLSuite* gl = Driver::GL();
    // Frees the old atlas before the new one is allocated, to keep the peak memory down.
    mTextTexture.reset();
    gl->glActiveTexture(GL_TEXTURE0);
    OwnedTexture made = OwnedTexture::generate();
    const GLuint texture = made.get();
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // There is one level only: the default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering at the atlas border from mixing in texels of the opposite
    // side.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(mTextMap->mWidth),
                     static_cast<GLsizei>(mTextMap->mHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, mTextMap->mData);
    GLAllocationFailure::checkTexture("text atlas texture", static_cast<int>(mTextMap->mWidth),
                                      static_cast<int>(mTextMap->mHeight));
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    mTextTexture = std::move(made);
    // The texture holds the atlas from now on: the pixels in memory would
    // only double what each text keeps.
    mTextMap->dropPixels();
}

bool TextSourceProvider::endPass(GLTexture* texture, bool drew) {
    if (texture != nullptr) {
        *texture = mDestination->grabTextureForRead(false);
        texture->flipped = false;
    }
    // Matches the push in beginPass.
    mRenderManager->frameBufferManager()->popDestination(false);
    // Until something is marked again, runPass hands out this picture without drawing.
    mRebuildFlags = 0;
    mUserTextData.reset();
    useKept();
    return drew;
}

bool TextSourceProvider::handOutUnchanged(GLTexture* texture) {
    if (mDestination != nullptr && texture != nullptr) {
        *texture = mDestination->grabTextureForRead(false);
        texture->flipped = false;
    }
    // An unchanged frame still counts as use, so the keeper learns that the atlas and the picture
    // are in demand.
    useKept();
    return true;
}

// ---------------------------------------------------------------------------
// Instanced drawing

void TextSourceProvider::forEachGlyph(std::vector<AnimationData>& records, int baseLength, bool alwaysCentre,
                                      const std::function<void(size_t, const GlyphQuad&)>& emit) {
    // A base length of 10 with opacity and fill animated gives 10 + 1 + 4 = 15 floats.
    mStride = baseLength + (hasOpacity() ? 1 : 0) + (hasFill() ? 4 : 0) + (hasStroke() ? 4 : 0);
    // If the two lists differ in length, the surplus is left out, so both can be indexed by i.
    const size_t count = std::min(records.size(), mLayoutData.size());
    mGlyphCount = static_cast<int>(count);
    mVertexData.clear();
    const double margin = atlasMargin();
    // Falls back to 1 so that the cell division below never divides by zero.
    const float mapWidth = mTextMap != nullptr && mTextMap->mWidth > 0 ? static_cast<float>(mTextMap->mWidth) : 1.0f;
    const float mapHeight =
        mTextMap != nullptr && mTextMap->mHeight > 0 ? static_cast<float>(mTextMap->mHeight) : 1.0f;
    const double far = std::numeric_limits<int32_t>::max();
    // The box starts inside out. Any glyph corner replaces the limits, while an empty loop leaves
    // right < left for finishTextRect to treat as empty.
    double left = far, top = far, right = -far, bottom = -far;
    const float m = static_cast<float>(margin);
    for (size_t i = 0; i < count; ++i) {
        const TextBuilder::LayoutData& layout = mLayoutData[i];
        GlyphQuad quad;
        const Rect& cell = layout.mAtlasRect;
        // Pixels to texture coordinates: a cell at x = 64 in a map 256 wide starts at 0.25.
        quad.cell = Rect(cell.x / mapWidth, cell.y / mapHeight, cell.z / mapWidth, cell.w / mapHeight);
        const Rect& animated = layout.mAnimatedRect;
        // Grown on each side, so the quad also covers the margin round the glyph in the atlas: x =
        // 10 and width 20 with margin 4 become x = 6 and width 28.
        quad.rect = Rect(animated.x - m, animated.y - m, animated.z + 2.0f * m, animated.w + 2.0f * m);
        quad.transform = glyphTransform(layout, records[i], quad.rect, margin, alwaysCentre);
        for (int j = 0; j < 4; ++j) {
            // The low bit of j picks left or right, the high bit top or bottom. All four corners
            // count, as rotation or skew can make any of them the outermost.
            float x = quad.rect.x + quad.rect.z * static_cast<float>(j & 1);
            float y = quad.rect.y + quad.rect.w * static_cast<float>(j >> 1);
            quad.transform.transform(x, y);
            left = std::min(left, static_cast<double>(x));
            right = std::max(right, static_cast<double>(x));
            top = std::min(top, static_cast<double>(y));
            bottom = std::max(bottom, static_cast<double>(y));
        }
        emit(i, quad);
    }
    finishTextRect(left, top, right, bottom);
}

void TextSourceProvider::buildVertexBuffer(std::vector<AnimationData>& records) {
    // Ten floats per glyph before the channels: four for the atlas cell and six for the transform,
    // matching the sizes 4, 4, 2 in buildShader.
    forEachGlyph(records, 10, false, [&](size_t i, const GlyphQuad& quad) {
        const Rect& c = quad.cell;
        const Rect& r = quad.rect;
        const Affine& t = quad.transform;
        // With an identity transform and a rect at (6, 2) of 28 by 40, the six transform values
        // are 28, 0, 6, 0, 40, 2, and the square's corner (1, 1) lands at (34, 42).
        mVertexData.insert(mVertexData.end(), {c.x, c.y, c.z, c.w});
        // The unit square onto rect, then the animation transform.
        mVertexData.insert(mVertexData.end(), {t.a * r.z, t.b * r.w, t.a * r.x + t.b * r.y + t.tx, t.c * r.z,
                                               t.d * r.w, t.c * r.x + t.d * r.y + t.ty});
        appendChannels(records[i]);
    });
}

void TextSourceProvider::buildVBO() {
    const OpenGLSuite* gl = Driver::GL();
    // The unit square is the same for any text, so it is uploaded once.
    if (!mQuadBuffer) {
        mQuadBuffer = OwnedBuffer::generate();
        gl->glBindBuffer(GL_ARRAY_BUFFER, mQuadBuffer.get());
        gl->glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    }
    if (!mInstanceBuffer) {
        mInstanceBuffer = OwnedBuffer::generate();
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, mInstanceBuffer.get());
    // Gives the same buffer object new contents, so attribute pointers recorded in the vertex
    // array stay valid between shader builds.
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertexData.size() * sizeof(float)),
                     mVertexData.empty() ? nullptr : mVertexData.data(), GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TextSourceProvider::buildShader() {
    const OpenGLSuite* gl = Driver::GL();
    if (!mVertexArray) {
        mVertexArray = OwnedVertexArray::generate();
    }
    // Records the attribute set-up in the vertex array. The buffers must exist by now, which is
    // why runPass calls buildVBO first.
    gl->glBindVertexArray(mVertexArray.get());
    gl->glBindBuffer(GL_ARRAY_BUFFER, mQuadBuffer.get());
    gl->glEnableVertexAttribArray(0);
    // Two floats per corner, 8 bytes apart. Without a divisor this attribute advances per vertex,
    // unlike the glyph records after it.
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    gl->glBindBuffer(GL_ARRAY_BUFFER, mInstanceBuffer.get());
    GLuint index = pointAttributes(1, {4, 4, 2}, true);
    // A channel dropped since the last build must not keep reading the buffer.
    for (; index < 7; ++index) {
        // Seven is one past the highest index in use: the square, three base attributes and up to
        // three channels. With opacity alone, pointAttributes returns 5, and 5 and 6 are switched
        // off.
        gl->glDisableVertexAttribArray(index);
    }
    gl->glBindVertexArray(0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);

    mShader.reset();
    // The corner in 0 to 1 serves twice: scaled into the atlas cell for uv, and through the affine
    // for the place in layout pixels.
    const std::string vertex = "attribute vec2 position;\n"
                               "attribute vec4 offset_scale;\n"
                               "attribute vec4 affine_1;\n"
                               "attribute vec2 affine_2;\n" +
                               vertexVaryingDeclarations() +
                               "void main() {\n"
                               "    uv = position * offset_scale.zw + offset_scale.xy;\n"
                               "    vec2 vertex = applyAffine(position, affine_1, affine_2);\n"
                               "    vertex = vec2(vertex.x - offset.x - sourceSize.x * 0.5, "
                               "sourceSize.y * 0.5 - (vertex.y - offset.y));\n"
                               "    gl_Position = projection * vec4(vertex, 0.0, 1.0);\n" +
                               vertexVaryingAssignments();
    mShader = std::make_unique<GLShader>(vertex, fragmentSource());
    bindAttributes({"position", "offset_scale", "affine_1", "affine_2"});
}

bool TextSourceProvider::runPass(GLTexture* texture, const std::function<void(bool last)>& drawGlyphs) {
    if (mRebuildFlags == 0) {
        return handOutUnchanged(texture);
    }
    // Let go between the read and this draw (another text's read needed the
    // room): the atlas of the layout read is made again.
    if (mTextMap == nullptr && !mLayoutData.empty() && mBuilder != nullptr) {
        remakeTextMap();
    }
    int width = 0, height = 0, offsetX = 0, offsetY = 0;
    bool drawable = false;
    if (beginPass(width, height, offsetX, offsetY, drawable) == nullptr) {
        // Nothing was pushed, so endPass must not run. The rebuild flags stay set and the next
        // call tries again.
        return false;
    }
    if (drawable) {
        uploadTextMap();
        const OpenGLSuite* gl = Driver::GL();
        buildVBO();
        // Channels are fixed in the shader source and its attribute list, so a change in which
        // ones are animated needs kRebuildShader set.
        if (mShader == nullptr || (mRebuildFlags & kRebuildShader) != 0) {
            buildShader();
        }
        setDrawUniforms(width, height, offsetX, offsetY);
        // The target keeps straight alpha, and blending mixes a glyph's
        // colour with what lies under it by its alpha: the pixels it covers
        // first take its colour (alpha kept), so that over the transparent
        // clear its colour stays its own at any alpha.
        gl->glDisable(GL_BLEND);
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        drawGlyphs(false);
        // The blended draw writes the alpha, so the mask has to be open again before it.
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->glEnable(GL_BLEND);
        // A glyph of alpha 0.5 mixes with its own colour from the first draw and keeps it, and the
        // target's alpha becomes 0.5. A second one on top gives 0.5 + 0.5 * 0.5 = 0.75.
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        drawGlyphs(true);
        mShader->unuseProgram();
    }
    // Reached without a draw as well, so that the pushed target is popped and the cleared picture
    // handed out.
    return endPass(texture, drawable);
}

bool TextSourceProvider::updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) {
    (void)manager;
    // Both draws are alike: the vertex array holds the attribute set-up and is unbound after each,
    // so the last call has nothing more to undo.
    return runPass(texture, [this](bool) {
        const OpenGLSuite* gl = Driver::GL();
        gl->glBindVertexArray(mVertexArray.get());
        // Four corners as a fan, repeated for as many glyphs as forEachGlyph wrote records for.
        gl->glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, 4, mGlyphCount);
        gl->glBindVertexArray(0);
    });
}

} // namespace Core
} // namespace Orvane
