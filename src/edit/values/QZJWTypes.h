// Plain value records and codes of the edit interface.
#pragma once

#include <cstdint>

namespace QZEdit {

struct QZJWVec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct QZJWVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct QZJWVec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Components 0..1.
struct QZJWColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty. The engine's Affine names its
// coefficients by rows, so convert by position (its six-float constructor
// takes this same order), never by field name.
struct QZJWAffine {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

// Results of edit operations.
enum QZJW_ERROR_CODE : int32_t {
    QZJW_ERROR_NONE = 0,
    QZJW_ERROR_FAILED = -1,
    QZJW_ERROR_INVALID_RESOURCE = -201,
    QZJW_ERROR_WRONG_RESOURCE_TYPE = -202,
    QZJW_ERROR_TEXT_TRACK_EFFECT = -301,
    QZJW_ERROR_AUDIO_DISABLED = -500,
};

enum QZJWTrackType : int32_t {
    QZJWTrackTypeMedia = 0,
    QZJWTrackTypeSticker = 1,
    QZJWTrackTypeText = 2,
    QZJWTrackTypeAudio = 3,
};

// Base of the edit's interface objects, which are never copied.
class QZJWNoneCopyable {
public:
    QZJWNoneCopyable() = default;
    QZJWNoneCopyable(const QZJWNoneCopyable&) = delete;
    QZJWNoneCopyable& operator=(const QZJWNoneCopyable&) = delete;
    virtual ~QZJWNoneCopyable() = default;
};

} // namespace QZEdit
