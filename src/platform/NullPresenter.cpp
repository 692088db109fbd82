#include "platform/NullPresenter.h"

namespace Orvane {
namespace Platform {

void NullPresenter::present(const uint8_t*, int, int) {
    mPresents.fetch_add(1);
}

} // namespace Platform
} // namespace Orvane
