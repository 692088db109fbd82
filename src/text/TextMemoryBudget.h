#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Core {

// The memory all texts of the process hold at once between frames: each
// text's glyph atlas (its cells padded by the stroke on each side, so a wide
// stroke makes large ones) and the picture it draws into. Each text keeps
// both for as long as it lives, so without a bound their sum follows the
// count of texts. A text whose atlas or picture would take the sum past
// kBudgetBytes draws nothing, with one line, until it fits again.
class TextMemoryBudget {
public:
    static constexpr int64_t kBudgetBytes = int64_t{512} << 20;

    // Bytes held by all holds now.
    static int64_t heldBytes();
    // The start of a text's content for a log line: quoted, at most 32
    // bytes, control characters as '?'.
    static std::string quoted(const std::string& content);

    // One text's share of the budget, released when the hold goes.
    class Hold {
    public:
        Hold() = default;
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Holds width x height 4-byte pixels in place of what it held. When
        // they do not fit, holds nothing and answers false; the first
        // refusal after a fit logs one line naming `what` ("text \"Hi\"
        // atlas") and the size, later ones none.
        bool take(int64_t width, int64_t height, const std::string& what);
        void release();
        int64_t bytes() const { return mBytes; }

    private:
        int64_t mBytes = 0;
        bool mRefused = false;
    };
};

} // namespace Core
} // namespace Orvane
