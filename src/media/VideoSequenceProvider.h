#pragma once

#include <map>
#include <memory>
#include <string>

#include "gpu/GLObject.h"
#include "gpu/GLTexture.h"
#include "media/BaseVideoSourceProvider.h"
#include "media/VideoSequenceData.h"

namespace Orvane {
namespace Core {

class VideoSourceProvider;

// Frame provider of a clip sequence: maps a sequence time to one clip and an
// offset in it, keeps exactly one clip open through a video file provider,
// and tells the delegate which clip file it opens and closes.
//
// Frames reach GL through a texture of the sequence's own, so the texture a
// caller holds stays alive when the clip reader behind it is replaced.
class VideoSequenceProvider : public BaseVideoSourceProvider {
public:
    VideoSequenceProvider(VideoSequenceData data, void* glContext, VideoSequenceDelegate* delegate);
    ~VideoSequenceProvider() override;

    VideoSequenceProvider(const VideoSequenceProvider&) = delete;
    VideoSequenceProvider& operator=(const VideoSequenceProvider&) = delete;

    // Fills the metadata and the clip start times.
    bool init();
    // The read at a sequence time (seconds).
    bool read(RenderManager* manager, double seconds);

    bool isValid() override;
    // The open clip's path; empty before the first clip is opened.
    const std::string& getFilePath() override;
    // Reads one frame of the sequence rate after the last read (the first
    // call reads at the sequence start).
    bool readNextFrame(RenderManager* manager) override;
    bool readFrame(RenderManager* manager, const TimeUnit& time) override;
    // Puts the open clip's frame into the sequence's texture and hands that
    // out (flipped). False with no clip open.
    bool updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) override;
    bool ownTexture() override;
    unsigned char* getCurrentFrameData() override;
    bool copyCurrentFrameUpright(unsigned char* pixels) override;
    // The sequence time of the last read, at the sequence rate.
    TimeUnit getCurrentTimeStamp() override;
    ColorFormat outputColorFormat() override;

    void setDelegate(VideoSequenceDelegate* delegate) { mDelegate = delegate; }

private:
    void closeCurrent();

    void* mGLContext;
    VideoSequenceData mSequenceData;
    bool mValid = false;
    double mLastTime = -1.0;
    bool mHasRead = false;
    std::string mCurrentPath;
    std::unique_ptr<VideoSourceProvider> mCurrentProvider;
    // Start of each clip on the sequence (seconds) -> clip path.
    std::map<double, std::string> mClipStarts;
    OwnedTexture mTexture;
    int mTextureWidth = 0;
    int mTextureHeight = 0;
    VideoSequenceDelegate* mDelegate;
};

} // namespace Core
} // namespace Orvane
