#pragma once

#include <cstdint>

// The size, rate and length of one composite of an edit: the edit's main
// composite (QZEditManager) or a sub-composite (QZComposite). Once the
// composite is gone every getter answers 0, except fps(), which answers 1,
// and the setters do nothing.
class QZCompositeDelegate {
public:
    virtual ~QZCompositeDelegate() = default;

    // Pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int fps() const = 0;
    // The length in frames.
    virtual int64_t frames() const = 0;
    // The length in seconds.
    virtual double duration() const = 0;
    // The longest content time of the composite's groups, in seconds;
    // withoutAudio leaves audio tracks out.
    virtual double contentMaxTime(bool withoutAudio) const = 0;
    virtual void setDurationInFrame(int64_t frames) = 0;
    virtual void setDuration(double seconds) = 0;
};
