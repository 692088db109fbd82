#include "foundation/Unique.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

#include <unistd.h>

namespace Orvane {
namespace Core {

std::atomic<uint64_t> Unique::kUniqueCounter{1};
std::atomic<uint64_t> Unique::kMsgCounter{0};

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetSize = 62;
constexpr int kRandomBufferSize = 16;
constexpr uint64_t kMsgCounterCycle = 255;

// One generator for the process, seeded once: identifiers made in the same
// second get different random parts, and the C library's rand() state is left
// to its other users.
std::mutex gRandomMutex;

std::mt19937_64& generator() {
    static std::mt19937_64 engine([] {
        std::random_device device;
        std::seed_seq seed{static_cast<uint64_t>(device()), static_cast<uint64_t>(device()),
                           static_cast<uint64_t>(std::time(nullptr)), static_cast<uint64_t>(::getpid()),
                           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }());
    return engine;
}

} // namespace

void Unique::genRandom(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(gRandomMutex);
    std::mt19937_64& engine = generator();
    for (int i = 0; i < length - 1; ++i) {
        buffer[i] = kAlphabet[engine() % kAlphabetSize];
    }
    buffer[length - 1] = '\0';
}

std::string Unique::GenerateID() {
    char random[kRandomBufferSize];
    genRandom(random, kRandomBufferSize);
    const long long seconds = static_cast<long long>(std::time(nullptr));
    const size_t counter = static_cast<size_t>(kUniqueCounter.fetch_add(1));
    char text[kRandomBufferSize + 48];
    std::snprintf(text, sizeof(text), "%s-%lld-%zu", random, seconds, counter);
    return text;
}

std::string Unique::getUniqueCounter() {
    // GenerateID hands out the counter's current value, so the value returned
    // here (one above it) is reserved by stepping past it: no counter value is
    // ever given out twice, and the step is one atomic operation.
    return std::to_string(kUniqueCounter.fetch_add(2) + 1);
}

uint64_t Unique::getMsgCounter() {
    uint64_t current = kMsgCounter.load();
    uint64_t next;
    do {
        next = current >= kMsgCounterCycle ? 1 : current + 1;
    } while (!kMsgCounter.compare_exchange_weak(current, next));
    return next;
}

} // namespace Core
} // namespace Orvane
