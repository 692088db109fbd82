#pragma once

#include <memory>
#include <vector>

#include <rapidjson/fwd.h>

#include "foundation/FrameKeeper.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class Brush;
class Config;
class DrawableShape;
class RenderAVLayer;
class RenderLayer;
class Shape;
class StencilBuffer;

// Cuts a layer's content by a vector shape that may change every frame. It
// keeps one shape per frame from mStartFrame on, paints the frame's shape
// filled with the texture it is drawn with into a destination of its own
// (transparent outside the shape, anti-aliased at the edge) and leaves the
// shape's coverage in its stencil buffer. Its size is its parent's: the
// layer's, or for an adjustment layer the composition's; its destination and
// stencil are that size held to the declared-size budget of the output.
class MaskRender : public RenderPass {
public:
    explicit MaskRender(RenderLayer* parent);
    // Shapes, start frame and enable flag are copied; the copy starts with a
    // fresh drawable shape (not inverted, default transforms) and no
    // stencil buffer.
    MaskRender(MaskRender& other);
    MaskRender& operator=(const MaskRender&) = delete;
    ~MaskRender() override;

    void drawSelf(GLTexture texture, const TimeUnit& time) override;
    void setParent(RenderPassParent* parent) override;
    void contentLoaded() override;
    // Gives the stencil buffer back and drops the own destination; both are
    // made again on the next use.
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    // The part of the layer (x, y, width, height in its scaled pixels) that
    // this frame's mask was drawn for, when not the whole layer: only what
    // its composition shows, with a margin for filtering, when the masked
    // picture goes straight to the composite (a 2D template layer without
    // effects or layer styles, not flattened). The own destination then
    // holds that part alone, and the composite places it in the layer; a
    // layer far larger than its composition costs what it shows.
    bool drawnPart(int& x, int& y, int& width, int& height) const;
    // An array of per-frame shape descriptions (from frame 0), or the name of
    // a data file with {"index": first frame, "data": [...]}. New shapes are
    // appended.
    void loadFromJson(const rapidjson::Value& value, Config* config) override;

    // Replaces the shapes (adopting the pointers, or storing duplicates); the
    // start frame becomes 0.
    void setShapeData(const std::vector<Shape*>& shapes, bool adopt);
    std::vector<Shape*> shapeData() const;
    int startFrame() const { return mStartFrame; }
    // The shape used at frame `frame`; null without shapes.
    Shape* shapeAtFrame(long long frame) const;

    void setEnable(bool enable) { mEnable = enable; }
    bool isEnable() const { return mEnable; }
    void setShapeInverse(bool inverse);
    bool isShapeInverse() const;

    DrawableShape* getDrawableShape() const { return mDrawableShape.get(); }
    StencilBuffer* getStencilBuffer() const { return mStencilBuffer; }
    // A renderbuffer to use as stencil instead of the own one.
    void setThirdStencil(int renderbuffer) { mThirdStencil = renderbuffer; }
    void removeThirdStencil() { mThirdStencil = -1; }
    int thirdStencil() const { return mThirdStencil; }

protected:
    // The part drawn, held to the budget, when there is one.
    void destinationSize(int& width, int& height) override;

private:
    void makeDrawObjects();
    // The parent as a plain template layer, else null.
    RenderAVLayer* plainLayer() const;
    // Sets the part of the layer its composition shows, when that is known
    // and not the whole layer.
    bool findVisiblePart();
    void appendShapes(const rapidjson::Value& frames);
    // Whether the frames' shapes keep to the point limits (PathPointLimits.h);
    // logs why not.
    bool withinPointLimits(const rapidjson::Value& frames) const;
    void releaseStencilBuffer();
    RenderLayer* parentLayer() const;

    // The picture and stencil kept between draws, as an item of the job's
    // frame keeper: letting it go gives both back (unprepare); the layer
    // draws its mask again whenever it draws.
    KeptMember<MaskRender, &MaskRender::unprepare> mKeptPicture{this};

    std::unique_ptr<Brush> mFillBrush;
    // From the frame-buffer manager's pool when there is one.
    StencilBuffer* mStencilBuffer = nullptr;
    std::unique_ptr<DrawableShape> mDrawableShape;
    int mStartFrame = 0;
    std::vector<std::unique_ptr<Shape>> mShapes;
    bool mEnable = true;
    int mThirdStencil = -1;
    bool mPartial = false;
    int mPartX = 0;
    int mPartY = 0;
    int mPartWidth = 0;
    int mPartHeight = 0;
};

} // namespace Core
} // namespace Orvane
