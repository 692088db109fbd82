#pragma once

// Sets or clears an environment variable for a scope; the destructor puts
// back what was there before (or clears it again).
//
//     ScopedEnv display("DISPLAY", nullptr);   // no display until the end

#include <cstdlib>
#include <optional>
#include <string>

namespace Orvane {
namespace Test {

class ScopedEnv {
public:
    // A null value clears the variable.
    ScopedEnv(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        put(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    ~ScopedEnv() { put(mOld); }

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void put(const std::optional<std::string>& value) const {
        if (value.has_value()) {
            ::setenv(mName.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(mName.c_str());
        }
    }

    std::string mName;
    std::optional<std::string> mOld;
};

} // namespace Test
} // namespace Orvane
