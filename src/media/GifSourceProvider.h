#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/FrameKeeper.h"
#include "media/BaseVideoSourceProvider.h"

namespace Orvane {
namespace Core {

class GifDecoder;

// Frame provider of an animated GIF: plays the animation its loop count plus
// one times, serves frames by index or by time and uploads the current frame
// (RGBA) into a GL texture that the caller owns.
// Frames are decoded from the file when drawn, each on the canvas of the one
// before (a frame a draw when played in order); only where each frame starts
// stays in memory besides. The canvas, the frame decoded last and a canvas
// saved for a restore are kept by the job's keeper when given one: let go,
// the canvas is drawn again up to the frame shown from the last frame that
// covers the whole screen opaquely (the first frame when none does), so that
// every frame's disposal applies as in playing order. Reads and the keeper's
// letting go may come from different threads (a preloader's worker reads).
class GifSourceProvider : public BaseVideoSourceProvider {
public:
    // Without decode only the size is read (to learn it cheaply).
    GifSourceProvider(const std::string& path, bool decode);
    ~GifSourceProvider() override;

    // The keeper of the job that shows the GIF (null: everything is kept
    // while the provider lives). Set before the first read.
    void setFrameKeeper(FrameKeeper* keeper);
    // Whether the canvas is in memory now.
    bool isDecoded() const;

    GifSourceProvider(const GifSourceProvider&) = delete;
    GifSourceProvider& operator=(const GifSourceProvider&) = delete;

    bool isValid() override;
    // Whether the canvas fits the declared-size budget of an output of that
    // size: a GIF's canvas is as large as its screen whatever its frames
    // cover. When it does not, the provider becomes invalid before any
    // canvas is made, and one line names the sizes.
    bool canvasFitsOutput(int outputWidth, int outputHeight);
    const std::string& getFilePath() override;
    bool readNextFrame(RenderManager* manager) override;
    bool readFrame(RenderManager* manager, const TimeUnit& time) override;
    // Creates an RGBA texture (linear, clamped) when the name is 0, otherwise
    // replaces the given texture's content; flags it flipped. False before a
    // frame was drawn or when GL refuses the texture.
    bool updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) override;
    // A malloc'd RGBA copy of the current frame, or null before the first.
    unsigned char* getCurrentFrameData() override;
    TimeUnit getCurrentTimeStamp() override;
    ColorFormat outputColorFormat() override;

    // Draws the frame of that index (over all plays); whether a new frame
    // was drawn.
    bool readNextFrame(int64_t index);
    // Draws the frame shown at that time; whether a new frame was drawn.
    bool seekToMicroseconds(int64_t microseconds);
    // Start time in milliseconds within one play -> frame index.
    std::map<uint64_t, int> getTimeMap() const { return mTimeMap; }

private:
    void letGoOfDecoded();
    // Opens the decoded file again and draws the canvas up to mCurrentFrame
    // when they were let go; false when the file cannot be decoded now.
    // mMutex held.
    bool ensureDecoded();
    // The bytes the decoded file and the canvas take. mMutex held.
    int64_t keptBytes() const;
    void tellKeeper(int64_t bytes);

    mutable std::mutex mMutex;
    FrameKeeper* mKeeper = nullptr;
    MemberItem<GifSourceProvider, &GifSourceProvider::letGoOfDecoded> mKept{this};
    int mFrameCount = 0;
    // The frame the canvas shows, also while the canvas is let go.
    int mCurrentFrame = -1;
    int64_t mTotalDurationMs = 0;
    uint32_t mPlayCount = 1;
    std::string mFilePath;
    std::map<uint64_t, int> mTimeMap;
    std::unique_ptr<GifDecoder> mDecoder;
    uint32_t* mFrameBuffer = nullptr;
};

} // namespace Core
} // namespace Orvane
