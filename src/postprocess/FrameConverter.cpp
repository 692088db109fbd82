/*
 * Converts decoded frames to RGBA with swscale, keeping one context and one pixel buffer between
 * calls. Both are rebuilt when a frame's size or format changes, and the colour settings are
 * applied again when its matrix or range changes. Each convert() overwrites the pixels of the one
 * before.
 */
#include "postprocess/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

FrameConverter::~FrameConverter() {
    sws_freeContext(mContext);
}

bool FrameConverter::convert(const AVFrame* frame) {
    if (frame == nullptr || frame->width <= 0 || frame->height <= 0 || frame->format < 0) {
        return false;
    }
    if (mContext == nullptr || frame->width != mWidth || frame->height != mHeight ||
        frame->format != mFormat) {
        sws_freeContext(mContext);
        mContext =
            sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                           frame->width, frame->height, AV_PIX_FMT_RGBA,
                           SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (mContext == nullptr) {
            return false;
        }
        mWidth = frame->width;
        mHeight = frame->height;
        mFormat = frame->format;
        // A new context starts with swscale's own colour settings; a value no frame resolves to
        // forces them to be set below.
        mSpace = -1;
        // Room for swscale's whole-block writes past the end of a row.
        mPixels.assign(static_cast<size_t>(mWidth) * mHeight * 4 + 64, 0);
    }
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED) {
        space = frame->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    }
    // Anything not tagged as full range, untagged frames included, is read as limited range.
    const int range = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (space != mSpace || range != mRange) {
        // The output is full range; the last three values leave brightness, contrast and
        // saturation unchanged.
        sws_setColorspaceDetails(mContext, sws_getCoefficients(space), range,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        mSpace = space;
        mRange = range;
    }
    uint8_t* planes[4] = {mPixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {mWidth * 4, 0, 0, 0};
    return sws_scale(mContext, frame->data, frame->linesize, 0, mHeight, planes, strides) == mHeight;
}
