#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/BaseVideoSourceProvider.h"

namespace Orvane {
namespace Core {

class VideoSourceProviderPrivate;

// Frame provider of one video file: decodes the file's first video stream in
// presentation order and hands out the frame on screen at a requested time,
// as a packed BGRA copy or in a GL texture it owns. Also serves as the
// metadata probe of video files (construct, read getMetadata(), destroy).
//
// It keeps two consecutive decoded frames: the earlier is the one handed out,
// the later tells until when it stays on screen. A request inside that
// interval decodes nothing, a request less than a second later reads
// forward, anything else restarts reading two frames before the target.
// A clip read at several places at once (shown at several times) reads each
// with a decoder of its own, up to three. A request shortly before the frame
// shown (playing backwards) decodes from the key frame up to that frame
// once, keeping the frames (48 MiB at most) to serve the next ones from.
//
// Only regular files are opened, and only through FFmpeg's "file" protocol:
// paths come from templates and projects.
class VideoSourceProvider : public BaseVideoSourceProvider {
public:
    // glContext may be null when no textures are wanted; textures are made in
    // the context current on the calling thread.
    VideoSourceProvider(const std::string& path, void* glContext);
    ~VideoSourceProvider() override;

    // The memory a reader of a clip of this size is taken to hold: the
    // decoder's reference and output pictures, eight of 4:2:0 (12 bytes a
    // pixel: 25 MB for full HD).
    static int64_t decoderBytes(int width, int height) {
        return int64_t{12} * (width > 0 ? width : 0) * (height > 0 ? height : 0);
    }

    // The memory its decoders and the frames it keeps to read backwards
    // hold now.
    int64_t heldBytes() const;
    // The same of any reader of a clip of the size: a clip reader's own
    // figure once its decoder is open, else decoderBytes.
    static int64_t heldBytesOf(BaseVideoSourceProvider* provider, int width, int height);
    // Decoders it reads with: one per place in the clip read at once (a
    // clip shown at several times), at most three.
    int laneCount() const;

    VideoSourceProvider(const VideoSourceProvider&) = delete;
    VideoSourceProvider& operator=(const VideoSourceProvider&) = delete;

    // True when the file has a video stream and reading has not failed.
    bool isValid() override;
    const std::string& getFilePath() override;
    // Advances the pair of frames by one decoded frame.
    bool readNextFrame(RenderManager* manager) override;
    // Brings the pair to the time: false when the pair already covers it or
    // the file cannot be read, otherwise true (also at the end of the stream).
    bool readFrame(RenderManager* manager, const TimeUnit& time) override;
    // Uploads the frame handed out into a texture the provider owns (RGBA,
    // flipped: the top row is stored first). False without a frame or when
    // the texture cannot be made or filled; then *texture never names a
    // texture the provider has deleted.
    bool updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) override;
    bool ownTexture() override;
    // A malloc'd, tightly packed BGRA copy (width x height x 4 bytes, top row
    // first) of the frame handed out, or null.
    unsigned char* getCurrentFrameData() override;
    // The frame handed out as RGBA, bottom row first, at the file's size:
    // the pixels a texture upload of the frame holds.
    bool copyCurrentFrameUpright(unsigned char* pixels) override;
    // Time of the frame handed out (whole microseconds).
    TimeUnit getCurrentTimeStamp() override;
    ColorFormat outputColorFormat() override;

    // The frame handed out as a malloc'd packed BGRA copy of width x height
    // pixels, scaled when the frame has another size; null without a frame.
    unsigned char* copyCurrentFrame(int width, int height);
    // The frame handed out into width x height x 4 bytes of the caller's as
    // RGBA, bottom row first, scaled when the frame has another size; false
    // without a frame.
    bool copyCurrentFrameUpright(unsigned char* pixels, int width, int height);

    // Uploads the frame handed out into a texture that the caller owns,
    // (re)allocating its storage when *width x *height differs from the
    // frame's size and updating them. False without a frame or on a GL error.
    bool uploadCurrentFrameInto(unsigned int textureName, int* width, int* height);

private:
    std::unique_ptr<VideoSourceProviderPrivate> d;
};

} // namespace Core
} // namespace Orvane
