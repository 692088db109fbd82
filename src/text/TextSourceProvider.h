#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/Affine.h"
#include "foundation/FrameKeeper.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "gpu/GLObject.h"
#include "media/BaseVideoSourceProvider.h"
#include "text/AnimationData.h"
#include "text/TextBuilder.h"
#include "text/UserTextData.h"

namespace Orvane {
namespace Core {

class AnimateDocument;
class GLRenderDestination;
class GLShader;
class TextAnimatorGroup;
class TextRenderHost;

// The frame provider behind a text layer. Per frame it applies the user's
// pending overrides and the animation to its builder, lays the text out with
// a glyph atlas, folds every animator into one record per character and
// draws all glyphs with one instanced draw into a texture of its own.
// Render thread only, with the GL context current.
class TextSourceProvider : public BaseVideoSourceProvider {
public:
    // Rebuild flags: what the next frame read or draw has to make again.
    enum RebuildFlag : uint32_t {
        kRebuildAnimation = 1,
        kRebuildTextMap = 2,
        kRebuildLayout = 4,
        kRebuildShader = 8,
        kRebuildAll = 15,
    };

    // Reads a text template file (plain or packed); one that cannot be read
    // leaves the default builder and no animation.
    TextSourceProvider(const std::string& path, TextRenderHost* host, bool animationEnabled);
    TextSourceProvider(const rapidjson::Value& root, TextRenderHost* host, bool animationEnabled);
    // Borrows the builder; no animation until setAnimators.
    TextSourceProvider(TextBuilder* builder, TextRenderHost* host, bool animationEnabled);
    ~TextSourceProvider() override;
    TextSourceProvider(const TextSourceProvider&) = delete;
    TextSourceProvider& operator=(const TextSourceProvider&) = delete;

    bool isValid() override { return true; }
    const std::string& getFilePath() override { return mFilePath; }
    bool readNextFrame(RenderManager* manager) override;
    // By frame unless the host asks for interpolation; the argument is not
    // used (the host stands for it).
    bool readFrame(RenderManager* manager, const TimeUnit& time) override;
    // Draws when anything changed and hands out the provider's own texture;
    // true when it holds drawn text.
    bool updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) override;
    bool ownTexture() override { return true; }
    // The glyph atlas pixels (owned by the provider), or null.
    unsigned char* getCurrentFrameData() override;
    ColorFormat outputColorFormat() override { return ColorFormatRGBA; }

    void loadFromJson(const rapidjson::Value& root);
    void setRenderManager(TextRenderHost* host) { mRenderManager = host; }
    // Borrows the groups: the caller keeps them alive.
    void setAnimators(std::vector<TextAnimatorGroup*>& groups);
    void generateAnimationTypes();
    void setBuilder(TextBuilder* builder);
    void setCurrentTime(double seconds) { mCurrentTime = seconds; }
    void setAnimationGroupTime(double fps, double duration);
    std::vector<TextBuilder::LayoutData>& getLayoutData() { return mLayoutData; }
    TextBuilder* getTextBuilder() { return mBuilder; }
    // Applied at the next frame read; data equal to the last one changes nothing.
    void setUserTextData(const UserTextData* data);
    // The drawn glyphs' box in layout coordinates, widened to whole pixels.
    Rect getTextRect() const;
    // The aligned box of the unanimated layout.
    Rect getPureTextRectWithoutAnim() const;
    void markTextAnimChanged() { mRebuildFlags |= kRebuildAnimation; }
    void markRebuildTextMap() { mRebuildFlags |= kRebuildTextMap; }
    void markRebuildTextLayout() { mRebuildFlags |= kRebuildLayout; }
    void markRebuildShader() { mRebuildFlags |= kRebuildShader; }
    bool changed() const { return mRebuildFlags != 0; }

    // Prepares a frame; true when there is something to draw.
    bool readNextFrame(long long frame, double seconds, bool byFrame);

    uint32_t rebuildFlags() const { return mRebuildFlags; }
    uint32_t animationTypes() const { return mAnimationTypes; }
    const std::vector<TextAnimatorGroup*>& animatorGroups() const { return mAnimatorGroups; }
    // Vertex data of the last build and its record length in floats.
    const std::vector<float>& vertexData() const { return mVertexData; }
    int recordLength() const;
    GLShader* shader() const { return mShader.get(); }
    const Mat4& projection() const { return mProjection; }

protected:
    // The drawing operations (one instanced draw here; indexed triangles in
    // the variant for GL below 3).
    virtual void buildVertexBuffer(std::vector<AnimationData>& records);
    virtual void buildVBO();
    virtual void buildShader();

    // Shared by both drawing variants.
    struct GlyphQuad {
        // The laid-out cell grown by the atlas margin, in layout pixels.
        Rect rect;
        Affine transform;
        // The glyph's cell in the map, in 0 … 1.
        Rect cell;
    };
    // Sets the record length (baseLength plus the animated channels), empties
    // the vertex data, hands every glyph to emit and sets the text rectangle
    // and projection from the transformed quads.
    void forEachGlyph(std::vector<AnimationData>& records, int baseLength, bool alwaysCentre,
                      const std::function<void(size_t, const GlyphQuad&)>& emit);
    bool hasOpacity() const;
    bool hasFill() const;
    bool hasStroke() const;
    // The per-glyph transform of the animation and the box it widens.
    Affine glyphTransform(const TextBuilder::LayoutData& layout, const AnimationData& record, const Rect& rect,
                          double margin, bool alwaysCentre) const;
    double atlasMargin() const;
    void appendChannels(const AnimationData& record);
    void finishTextRect(double left, double top, double right, double bottom);
    std::string vertexVaryingDeclarations() const;
    std::string vertexVaryingAssignments() const;
    std::string fragmentSource() const;
    // Enables and points the record's attributes from index `first`: the
    // given sizes, then the animated channels. Returns the next free index.
    unsigned int pointAttributes(unsigned int first, std::vector<int> sizes, bool perGlyph) const;
    // Attribute bindings: the given names from 0, then the animated channels.
    void bindAttributes(std::vector<const char*> names);
    void setDrawUniforms(int width, int height, int offsetX, int offsetY);
    // The whole drawing pass around the variant's draw call (made with the
    // program in use and every uniform set), called twice: `last` the second.
    bool runPass(GLTexture* texture, const std::function<void(bool last)>& drawGlyphs);

    TextRenderHost* mRenderManager;
    std::string mFilePath;
    long long mFrameIndex = -1;
    uint32_t mAnimationTypes = 0;
    bool mAnimationEnabled;
    uint32_t mRebuildFlags = kRebuildAll;
    UserTextData mUserTextData;
    std::unique_ptr<AnimateDocument> mDocument;
    // The builder made here; null when the builder in use is borrowed.
    std::unique_ptr<TextBuilder> mOwnedBuilder;
    TextBuilder* mBuilder;
    // The groups made here; borrowed groups are only in mAnimatorGroups.
    std::vector<std::unique_ptr<TextAnimatorGroup>> mOwnedGroups;
    std::vector<TextAnimatorGroup*> mAnimatorGroups;
    std::unique_ptr<TextBuilder::ImageDataS> mTextMap;
    // The text map was rebuilt since its last upload.
    bool mTextMapPending = false;
    std::vector<TextBuilder::LayoutData> mLayoutData;
    Rect mTextRect;
    std::unique_ptr<GLShader> mShader;
    OwnedVertexArray mVertexArray;
    OwnedBuffer mQuadBuffer;
    OwnedBuffer mInstanceBuffer;
    OwnedTexture mTextTexture;
    std::unique_ptr<GLRenderDestination> mDestination;
    int mGlyphCount = 0;
    double mCurrentTime;
    Mat4 mProjection;
    std::vector<float> mVertexData;
    // Record length of mVertexData at its last build, in floats.
    int mStride = 0;

private:
    // The atlas (in memory until it is uploaded, then in mTextTexture) and
    // the picture, kept between frames by the job's keeper. Let go, both
    // are made again when the text is next read or drawn.
    // Tells the host's keeper what the text keeps now, as used by this
    // frame (nothing kept: forgotten).
    void useKept();
    void forgetKept();
    void letGoOfKept();
    // The atlas of the layout already made (the records stay as they are).
    void remakeTextMap();
    MemberItem<TextSourceProvider, &TextSourceProvider::letGoOfKept> mKept{this};
    // The keeper mKept was handed to, if any.
    FrameKeeper* mKeptBy = nullptr;

    // Binds the target of the whole-pixel text size, cleared; null when the
    // host has no frame-buffer manager.
    GLRenderDestination* beginPass(int& width, int& height, int& offsetX, int& offsetY, bool& drawable);
    void uploadTextMap();
    bool endPass(GLTexture* texture, bool drew);
    bool handOutUnchanged(GLTexture* texture);
    void loadFile(const std::string& path);
    void resolveFont();
    void applyUserTextData();
    void prepareAnimation(long long frame, double seconds, bool byFrame);
    // The per-character records from the visible groups; true when a
    // selector or a property changed.
    bool combineAnimators(std::vector<AnimationData>& records);
    void dropGroups();
};

} // namespace Core
} // namespace Orvane
