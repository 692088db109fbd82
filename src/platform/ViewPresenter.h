#pragma once

#include <cstdint>

namespace Orvane {
namespace Platform {

// Where a player view's drawn frames go. The view calls present() on the
// thread that draws (the edit's task thread), once per presented frame.
// Pixels are RGBA, 8 bits a channel, rows packed, top row first; they are
// valid only during the call, and null for a presenter that wants none.
class ViewPresenter {
public:
    virtual ~ViewPresenter() = default;

    // False when the presenter shows nothing: the view then reads nothing
    // back, so presenting costs no copy.
    virtual bool wantsPixels() const = 0;
    virtual void present(const uint8_t* rgba, int width, int height) = 0;
};

} // namespace Platform
} // namespace Orvane
