// The libFuzzer entry: ORVANE_FUZZ_HARNESS names the harness this run feeds
// (see orvane_fuzz_replay for the list); scripts/fuzz sets it.

#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"

namespace {
const OrvaneFuzz::Harness* gHarness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* name = std::getenv("ORVANE_FUZZ_HARNESS");
    gHarness = name != nullptr ? OrvaneFuzz::findHarness(name) : nullptr;
    if (gHarness == nullptr) {
        std::fprintf(stderr, "orvane_fuzz: set ORVANE_FUZZ_HARNESS to one of:");
        for (const OrvaneFuzz::Harness* harness = OrvaneFuzz::harnesses(); harness->name != nullptr;
             ++harness) {
            std::fprintf(stderr, " %s", harness->name);
        }
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    OrvaneFuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gHarness->run(data, size);
}
