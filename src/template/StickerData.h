#pragma once

#include <cstdint>

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

// Settings of a sticker template ("sticker" of config.json) and the playback
// state the sticker manager keeps in the same record.
class StickerData {
public:
    StickerData() = default;
    StickerData(const StickerData&) = default;
    StickerData& operator=(const StickerData&) = default;

    // Read from the JSON: all but mLoopsLeft's later changes and the
    // playback fields (mPlayedFrames, mStartFrame, mEnded, mPaused,
    // mDefaultAnchor, mLastFrame, mLastLoop) that the sticker manager keeps.
    bool mAbsolute = true;
    int mAnchor = 0;
    Vec2 mPosition;
    int mStartTime = 0;
    int mEndTime = 0;
    int mLoopNum = 0;
    int mLoopsLeft = 0;
    bool mLoop = false;
    int mInterval = 0;
    int mPlayedFrames = -1;
    int mLoopType = 1;
    int64_t mStartFrame = 0;
    bool mEnded = false;
    bool mPaused = false;
    Vec2 mDefaultAnchor;
    int64_t mLastFrame = -1;
    int mLastLoop = 0;
};

} // namespace Core
} // namespace Orvane
