#pragma once

#include <string>

namespace Orvane {
namespace Core {

// Settings of a camera template ("camera" of config.json).
class CameraTemplateData {
public:
    CameraTemplateData() = default;
    CameraTemplateData(const CameraTemplateData&) = default;
    CameraTemplateData& operator=(const CameraTemplateData&) = default;

    int mFilling = 2;
    int mLoopType = 1;
    int mStartTime = 0;
    int mEndTime = 0;
    int mLoopNum = 0;
    bool mLoop = false;
    int mInterval = 0;
    // Source key of the layer showing the camera picture, with the
    // configuration's prefix in front.
    std::string mCameraKey;
};

} // namespace Core
} // namespace Orvane
