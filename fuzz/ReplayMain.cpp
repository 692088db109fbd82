// orvane_fuzz_replay HARNESS FILE-OR-FOLDER...: runs every file (a folder's
// regular files, in name order) through the harness once and prints how
// many ran. A fault ends the process (under the sanitizers, with a report);
// the exit code is 0 when every input ran. CTest replays each harness's
// committed corpus this way.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/FileManager.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: orvane_fuzz_replay HARNESS FILE-OR-FOLDER...\nharnesses:\n");
    for (const OrvaneFuzz::Harness* harness = OrvaneFuzz::harnesses(); harness->name != nullptr; ++harness) {
        std::fprintf(stderr, "  %-16s %s\n", harness->name, harness->feeds);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const OrvaneFuzz::Harness* harness = OrvaneFuzz::findHarness(argv[1]);
    if (harness == nullptr) {
        std::fprintf(stderr, "orvane_fuzz_replay: no harness named %s\n", argv[1]);
        return usage();
    }
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const size_t before = files.size();
        OrvaneFuzz::inputFiles(argv[i], files);
        if (files.size() == before) {
            std::fprintf(stderr, "orvane_fuzz_replay: no input files in %s\n", argv[i]);
            return 1;
        }
    }
    OrvaneFuzz::setUpProcess();
    const auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (const std::string& file : files) {
        char* data = nullptr;
        size_t length = 0;
        if (!Orvane::Core::FileManager::readFile(file, &data, &length)) {
            std::fprintf(stderr, "orvane_fuzz_replay: cannot read %s\n", file.c_str());
            return 1;
        }
        std::fprintf(stderr, "orvane_fuzz_replay: %s\n", file.c_str());
        harness->run(reinterpret_cast<const uint8_t*>(data), length);
        bytes += length;
        std::free(data);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("orvane_fuzz_replay: %s: %zu inputs, %zu bytes, %.2f s\n", harness->name, files.size(), bytes,
                seconds);
    return 0;
}
