#pragma once

namespace Orvane {
namespace Core {

class GLFrameBufferManager;

// What a render pass needs of the layer that owns it: the frame-buffer
// manager it pushes its own destination on, the render settings' conversion
// of composition pixels to texture pixels, the layer's size, which applies
// when the pass has no size of its own, and the output's size. Layers
// implement it.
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
    // The size of the output the layer's pictures end up on, in texture
    // pixels, which bounds the passes' own destinations (see
    // foundation/DeclaredSizeBudget.h); 0 x 0 when not known, and then the
    // budget's floor applies.
    virtual void outputSize(int& width, int& height) {
        width = 0;
        height = 0;
    }
};

} // namespace Core
} // namespace Orvane
