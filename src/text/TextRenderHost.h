#pragma once

namespace Orvane {
namespace Core {

class FrameKeeper;
class GLFrameBufferManager;

// What a text frame provider needs from the renderer that drives it, kept
// this small so that the text subsystem stays below the composition: where
// to push its render target, whether frames are read by time instead of by
// frame index, and the keeper of what the job holds between frames.
class TextRenderHost {
public:
    virtual GLFrameBufferManager* frameBufferManager() = 0;
    virtual bool isNeedInterpolate() const = 0;
    virtual FrameKeeper* frameKeeper() = 0;

protected:
    ~TextRenderHost() = default;
};

} // namespace Core
} // namespace Orvane
