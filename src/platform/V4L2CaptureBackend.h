#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CaptureBackend.h"

struct AVFormatContext;
struct AVCodecContext;
struct SwsContext;

namespace Orvane {
namespace Platform {

// Cameras of the video4linux2 input device, read through libavdevice. Frames
// are decoded, converted to BGRA, turned 90 degrees clockwise to portrait and
// mirrored when asked. These devices have no side (both sides take the first
// device), no torch and no focus control.
class V4L2CaptureBackend : public CaptureBackend {
public:
    V4L2CaptureBackend();
    ~V4L2CaptureBackend() override;

    bool open(bool isBack, int width, int height, int frameRate) override;
    bool hasDevice() const override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    bool switchSide(bool isBack) override;
    void setMirrored(bool mirrored) override;

    // Converts one landscape frame (FFmpeg pixel format `pixelFormat`) to
    // portrait BGRA of portraitWidth x portraitHeight: scaled to the
    // landscape size portraitHeight x portraitWidth, turned clockwise,
    // mirrored left to right when asked. False when the format or sizes
    // cannot be converted.
    static bool convertToPortrait(const uint8_t* const planes[4], const int strides[4], int pixelFormat,
                                  int width, int height, int portraitWidth, int portraitHeight, bool mirrored,
                                  std::vector<uint8_t>& out);

private:
    void close();
    void readLoop();

    mutable std::mutex mMutex;
    std::string mDevice;
    int mWidth = 0;
    int mHeight = 0;
    AVFormatContext* mFormat = nullptr;
    AVCodecContext* mDecoder = nullptr;
    int mStream = -1;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mMirrored{false};
};

} // namespace Platform
} // namespace Orvane
