#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Orvane {
namespace Core {

// Identifiers unique within the process.
class Unique {
public:
    // Writes length - 1 random characters of [0-9A-Za-z] and a terminating zero.
    static void genRandom(char* buffer, int length);
    // "<15 random characters>-<seconds since 1970>-<counter>".
    static std::string GenerateID();
    // The next value of the shared counter as decimal text ("2" when first
    // used); never a value that GenerateID uses too.
    static std::string getUniqueCounter();
    // Cyclic number 1, 2, ..., 255, 1, ...
    static uint64_t getMsgCounter();

    static std::atomic<uint64_t> kUniqueCounter; // starts at 1
    static std::atomic<uint64_t> kMsgCounter;    // starts at 0
};

} // namespace Core
} // namespace Orvane
