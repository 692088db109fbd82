#pragma once

// A library call that could not get memory (FFmpeg's AVERROR(ENOMEM), a
// GL read-back the driver had no memory for) fails the job as any
// allocation of the program's own does, by std::bad_alloc: the file being
// read or written is not to blame, and the job cannot go on. A host's
// handler of std::bad_alloc, or the player's, ends it with one line.

#include <cerrno>
#include <new>

namespace Orvane {
namespace Core {

// Throws std::bad_alloc when `result` is -ENOMEM (AVERROR(ENOMEM)).
inline void throwIfNoMemory(int result) {
    if (result == -ENOMEM) {
        throw std::bad_alloc();
    }
}

} // namespace Core
} // namespace Orvane
