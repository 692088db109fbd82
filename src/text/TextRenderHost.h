#pragma once

namespace Orvane {
namespace Core {

class GLFrameBufferManager;

// What a text frame provider needs from the renderer that drives it, kept
// this small so that the text subsystem stays below the composition: where
// to push its render target and whether frames are read by time instead of
// by frame index.
class TextRenderHost {
public:
    virtual GLFrameBufferManager* frameBufferManager() = 0;
    virtual bool isNeedInterpolate() const = 0;

protected:
    ~TextRenderHost() = default;
};

} // namespace Core
} // namespace Orvane
