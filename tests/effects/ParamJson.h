#pragma once

// Template text of a parameter-driven effect: one parameter object per
// (param_index, stream type, value JSON), all starting at frame 0.

#include <string>
#include <vector>

namespace EffectTest {

struct Param {
    int index;
    int type;
    std::string value; // one JSON value, or with frames > 1 an array of them
    int frames = 1;
};

inline std::string paramList(const std::vector<Param>& params) {
    std::string data;
    for (const Param& p : params) {
        data += std::string(data.empty() ? "" : ", ") + R"({"start_frame": 0, "frames": )" +
                std::to_string(p.frames) + R"(, "type": )" + std::to_string(p.type) + R"(, "param_index": )" +
                std::to_string(p.index) + R"(, "value": )" + p.value + "}";
    }
    return "[" + data + "]";
}

inline std::string effectJson(const std::string& name, const std::vector<Param>& params) {
    return R"({"name": ")" + name + R"(", "data": )" + paramList(params) + "}";
}

} // namespace EffectTest
