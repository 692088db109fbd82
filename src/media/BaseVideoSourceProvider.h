#pragma once

#include <string>

#include "foundation/TimeUnit.h"
#include "gpu/GLTexture.h"
#include "media/VideoSourceMetadata.h"

namespace Orvane {
namespace Core {

class RenderManager;

// A frame provider turns one medium (a video file, a clip sequence, a GIF,
// the camera, a text template) into frames on request: position it at a
// media time with readFrame (or step with readNextFrame), then put the frame
// into a GL texture or take a CPU copy of it.
class BaseVideoSourceProvider {
public:
    virtual bool isValid() = 0;
    // The medium being read (for a clip sequence, the clip currently open).
    virtual const std::string& getFilePath() = 0;
    // Advances to the next frame; true when a frame is available.
    virtual bool readNextFrame(RenderManager* manager) = 0;
    // Positions at a media time; true when a frame for it is available.
    virtual bool readFrame(RenderManager* manager, const TimeUnit& time);
    // Puts the current frame into *texture and sets its upside-down flag.
    // With ownTexture() true the provider writes the name of a texture it owns
    // (the caller never deletes it); otherwise it creates an RGBA texture when
    // the name is 0 and uploads into the given one (the caller owns it).
    virtual bool updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) = 0;
    virtual bool ownTexture();
    // The current frame's pixels (size from the metadata and colour format),
    // or null. Video, clip-sequence and GIF providers return a malloc'd copy
    // that the caller frees with free().
    virtual unsigned char* getCurrentFrameData() = 0;
    // Writes the current frame into `pixels` (metadata width x height x 4
    // bytes) as RGBA with the bottom row first, the order an upright texture
    // stores: such a frame goes into a texture as it is and can be copied to
    // the whole picture without a draw. False when the provider has no frame
    // or cannot (the default); then getCurrentFrameData serves.
    virtual bool copyCurrentFrameUpright(unsigned char* pixels);
    virtual TimeUnit getCurrentTimeStamp();
    virtual ColorFormat outputColorFormat() = 0;
    virtual ~BaseVideoSourceProvider();

    VideoSourceMetadata& getMetadata() { return mMetadata; }

protected:
    VideoSourceMetadata mMetadata;
};

} // namespace Core
} // namespace Orvane
