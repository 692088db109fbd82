/*
 * Keeps one process-wide byte count from which text holds reserve and to which they give back, so
 * that their sum stays within the budget. A take first gives back the hold's own share, then adds
 * the new size atomically, so holds on several threads can share the count without a lock.
 */
#include "text/TextMemoryBudget.h"

#include <atomic>

#include "foundation/Log.h"

namespace Orvane {
namespace Core {

namespace {

std::atomic<int64_t> gTextHeldBytes{0};

} // namespace

int64_t TextMemoryBudget::heldBytes() {
    return gTextHeldBytes.load();
}

std::string TextMemoryBudget::quoted(const std::string& content) {
    std::string text = content.substr(0, 32);
    for (char& c : text) {
        // The cast matters where char is signed: the bytes of UTF-8 sequences would be negative
        // there and turn into '?'.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return "\"" + text + "\"";
}

bool TextMemoryBudget::Hold::take(int64_t width, int64_t height, const std::string& what) {
    release();
    // Sides come from layouts and animations: anything past the budget on
    // its own is refused before it is multiplied out.
    const bool sane = width >= 0 && height >= 0 && width <= kBudgetBytes && height <= kBudgetBytes;
    // 4096 x 4096 gives 64 MiB. A negative or oversized side becomes one byte over the budget,
    // which the loop below cannot accept.
    const int64_t bytes = sane && width * height <= kBudgetBytes / 4 ? width * height * 4 : kBudgetBytes + 1;
    int64_t held = gTextHeldBytes.load();
    while (held + bytes <= kBudgetBytes) {
        // A failed exchange reloads held, so the limit is tested again before the next try.
        if (gTextHeldBytes.compare_exchange_weak(held, held + bytes)) {
            mBytes = bytes;
            mRefused = false;
            return true;
        }
    }
    if (!mRefused) {
        mRefused = true;
        JWLogWarn("%s of %lldx%lld refused: it would take the memory texts hold past the budget of %lld MiB "
                  "(%lld MiB held by others); it draws nothing",
                  what.c_str(), static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(kBudgetBytes >> 20), static_cast<long long>(held >> 20));
    }
    return false;
}

void TextMemoryBudget::Hold::release() {
    if (mBytes != 0) {
        gTextHeldBytes.fetch_sub(mBytes);
        mBytes = 0;
    }
}

} // namespace Core
} // namespace Orvane
