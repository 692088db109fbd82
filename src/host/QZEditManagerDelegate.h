#pragma once

#include <cstdint>
#include <string>

#include "media/JWError.h"

// What an edit manager tells its host. Messages with an empty body are
// optional; the others every delegate answers. Frame reports and every
// export message but renderStarted arrive on the main queue.
class QZEditManagerDelegate {
public:
    virtual ~QZEditManagerDelegate() = default;

    // The frame a preview tick has just shown, while playing.
    virtual void playFrameIndex(int64_t frame) { (void)frame; }
    // A preview frame could not be drawn whole (the GL had no memory for a
    // render target or a texture it needed): playing has paused there.
    virtual void previewFailed(const std::string& reason) { (void)reason; }

    // On the thread that started the export, before that call returns.
    virtual void renderStarted() = 0;
    // Fraction of the edit written so far.
    virtual void renderProgress(float progress) = 0;
    // Path of the written file.
    virtual void renderFinished(const std::string& path) = 0;
    virtual void renderFailed(const Orvane::Core::JWError& error) { (void)error; }
    virtual void renderCancelled() {}
};
