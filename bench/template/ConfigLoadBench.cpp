// Loading a generated 1 MB config.json through Config, beside parsing the
// same bytes with RapidJSON alone. The ratio of the two is the cost of the
// reader, the prefixing pass, the asset records and the normalised text.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <rapidjson/document.h>

#include "foundation/Log.h"
#include "template/Config.h"

namespace {

// An ordinary template of about 1 MB: compositions of layers with per-frame
// transform tables, effects and masks, and a list of assets.
std::string generateConfig(size_t targetBytes) {
    std::string json = R"({"type":1,"version":"2.2.0","fps":30,"main":"main","description":"bench",)";
    json += R"("assets":[)";
    for (int i = 0; i < 200; ++i) {
        if (i) json += ',';
        json += R"({"key":"asset)" + std::to_string(i) + R"(","name":"img)" + std::to_string(i) +
                R"(.png","type":1,"size":[512,512],"fps":30,"ui":{"k":1},"ui_key":"u)" + std::to_string(i) +
                "\"}";
    }
    json += R"(],"comps":[{"name":"main","size":[1080,1920],"bg":"#FF000000","duration":300,"layers":[)";
    int comp = 0;
    int layer = 0;
    while (json.size() < targetBytes) {
        if (layer) json += ',';
        json += R"({"source":"asset)" + std::to_string(layer % 200) +
                R"(","type":1,"range":[0,0,300],"parent":)" + std::to_string(layer == 0 ? 0 : layer - 1) +
                R"(,"effects":[{"name":"ADBE Gaussian Blur 2","params":[{"v":[1.5,2.5]}]}],"transform":[)";
        for (int f = 0; f < 30; ++f) {
            if (f) json += ',';
            json += R"({"a":[256.0,256.0],"p":[)" + std::to_string(100 + f) +
                    R"(.5,200.25],"s":[1.0,1.0],"r":)" + std::to_string(f * 3) + R"(,"t":0.95})";
        }
        json += "]}";
        ++layer;
        if (layer % 50 == 0) {
            json += R"(]},{"name":"comp)" + std::to_string(++comp) +
                    R"(","size":[512,512],"duration":90,"layers":[)";
            layer = 0;
        }
    }
    json += "]}]}";
    return json;
}

struct Fixture {
    std::string folder;
    std::string bytes;
    Fixture() {
        folder = (std::filesystem::temp_directory_path() / "orvane_tconfig_bench").string();
        std::filesystem::create_directories(folder);
        bytes = generateConfig(1 << 20);
        std::ofstream(folder + "/config.json", std::ios::binary) << bytes;
        // Info lines of every load are not what is measured.
        Orvane::Core::setLoggerLevel(4);
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ConfigLoad(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Orvane::Core::Config config(f.folder);
        if (!config.isValid()) {
            state.SkipWithError("generated template did not load");
            break;
        }
        benchmark::DoNotOptimize(config.configContent().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParseOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(BM_RapidJsonParseOnly)->Unit(benchmark::kMillisecond);

} // namespace
