#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ViewPresenter.h"

namespace Orvane {
namespace Platform {

// The default presenter of a view that no window shows: it wants no pixels
// and only counts the presents.
class NullPresenter : public ViewPresenter {
public:
    bool wantsPixels() const override { return false; }
    void present(const uint8_t* rgba, int width, int height) override;

    uint64_t presentCount() const { return mPresents.load(); }

private:
    std::atomic<uint64_t> mPresents{0};
};

} // namespace Platform
} // namespace Orvane
