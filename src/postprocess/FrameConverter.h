#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

// Turns decoded frames into packed RGBA pixels of the frame's own size,
// rows top first, reading the frame's colour tags (untagged: BT.709 from
// 720 rows up, BT.601 below).
class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // False when the frame cannot be converted.
    bool convert(const AVFrame* frame);
    const uint8_t* pixels() const { return mPixels.data(); }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    SwsContext* mContext = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    int mFormat = -1;
    int mSpace = -1;
    int mRange = -1;
    std::vector<uint8_t> mPixels;
};
