// The libFuzzer entry: ORVANE_FUZZ_HARNESS names the harness this run feeds
// (see orvane_fuzz_replay for the list); scripts/fuzz sets it.
//
// ORVANE_FUZZ_WARMUP may name a folder whose files run once before fuzzing
// starts, outside libFuzzer's time limit: the software rasteriser compiles
// each shader the first time it is used, which takes seconds on a loaded
// machine and would otherwise be reported as a hang of the first inputs.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/FileManager.h"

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
    if (const char* warmup = std::getenv("ORVANE_FUZZ_WARMUP")) {
        std::vector<std::string> files;
        OrvaneFuzz::inputFiles(warmup, files);
        for (const std::string& file : files) {
            char* data = nullptr;
            size_t length = 0;
            if (Orvane::Core::FileManager::readFile(file, &data, &length)) {
                gHarness->run(reinterpret_cast<const uint8_t*>(data), length);
                std::free(data);
            }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gHarness->run(data, size);
}
