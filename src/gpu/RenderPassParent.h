#pragma once

namespace Orvane {
namespace Core {

class GLFrameBufferManager;

// What a render pass needs of the layer that owns it: the frame-buffer
// manager it pushes its own destination on, the render settings' conversion
// of composition pixels to texture pixels, and the layer's size, which applies
// when the pass has no size of its own. Layers implement it.
class RenderPassParent {
public:
    virtual ~RenderPassParent() = default;

    // The render manager's frame-buffer manager.
    virtual GLFrameBufferManager* frameBufferManager() = 0;
    // A size in composition pixels scaled by the resolution ratio (in percent):
    // the nearest whole number when within 0.001 of it, else the floor.
    virtual int convertByResolutionRatio(int value) const = 0;
    // The layer's size; scaled sizes are texture pixels.
    virtual int width(bool scaled) const = 0;
    virtual int height(bool scaled) const = 0;
};

} // namespace Core
} // namespace Orvane
