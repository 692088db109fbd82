#pragma once

#include <memory>

#include <rapidjson/fwd.h>

#include "foundation/TimeUnit.h"
#include "gpu/GLBase.h"
#include "gpu/GLTexture.h"
#include "gpu/RenderPassParent.h"

namespace Orvane {
namespace Core {

class Config;
class GLRenderDestination;

// Base of every drawable step of the renderer. A pass is drawn with a source
// texture and a time; it draws either into whatever destination is current or,
// with a destination of its own, into its own texture, which later passes read
// as its output. draw() fixes the order of the steps; subclasses draw in
// drawSelf().
class RenderPass : public GLBase {
public:
    // A pass with its own destination must have a parent. A size of 0 means
    // the parent's size.
    RenderPass(RenderPassParent* parent, bool useNewDestination, int width, int height);
    // Copies size, parent and flag only: a copy never shares GL objects.
    RenderPass(const RenderPass& other);
    RenderPass& operator=(const RenderPass&) = delete;
    ~RenderPass() override;

    // The pass's own drawing; the base draws nothing.
    virtual void drawSelf(GLTexture source, const TimeUnit& time);
    virtual void setParent(RenderPassParent* parent);
    virtual GLRenderDestination* getDestination();
    virtual void contentLoaded();
    // Frees GL objects made for drawing; the next draw makes them again.
    virtual void unprepare();
    virtual void prepareForFrame(const TimeUnit& time);
    virtual void loadFromJson(const rapidjson::Value& value, Config* config);
    // Own size, else the parent's; scaled sizes follow the resolution ratio.
    virtual int width(bool scaled) const;
    virtual int height(bool scaled) const;
    // What later passes read as this pass's result: the own destination's
    // texture (empty before it exists), or without one the source texture of
    // the draw in progress.
    virtual GLTexture getOutputTexture();
    virtual GLTexture getSourceTexture() const;
    // prepareForFrame, then drawSelf, inside the own destination when used
    // (pushed, cleared to transparent black, popped afterwards).
    virtual void draw(GLTexture source, const TimeUnit& time);
    virtual bool hasAnimation() const;

    RenderPassParent* parent() const { return mParent; }
    void setUseNewDestination(bool use) { mUseNewDestination = use; }
    bool useNewDestination() const { return mUseNewDestination; }
    void setWidth(int width) { mWidth = width; }
    void setHeight(int height) { mHeight = height; }

protected:
    // The size of the own destination: the scaled size, held to the budget.
    // The pass's drawing maps its size onto whatever destination is bound,
    // so a pass past the budget draws the same picture at a lower
    // resolution, which later passes sample as they would the full one.
    virtual void destinationSize(int& width, int& height);
    // Scales width x height down (aspect ratio kept) to the declared-size
    // budget of the parent's output; the first time it does, logs one line
    // naming both sizes and the budget.
    void holdToBudget(int& width, int& height);

    int mWidth;
    int mHeight;
    RenderPassParent* mParent;
    bool mUseNewDestination;
    // Set only while draw() runs.
    GLTexture mSourceTexture;
    // Own destination, made on first use and owned by the pass alone: it is
    // only lent to the frame-buffer stack while the pass draws into it, and
    // getDestination() lends it to readers.
    std::unique_ptr<GLRenderDestination> mDestination;

private:
    bool mBoundLogged = false;
};

} // namespace Core
} // namespace Orvane
