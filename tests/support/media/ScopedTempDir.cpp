/*
 * Gives tests a private folder and small helpers to write, read and cut files in it. The
 * constructor lets the system pick a unique name, and the destructor deletes the tree. Failures
 * show up as an empty path, false or an empty string rather than as exceptions from the filesystem
 * calls.
 */
#include "ScopedTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace Orvane {
namespace Test {

ScopedTempDir::ScopedTempDir(const std::string& prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
        mPath = buffer.data();
    }
}

ScopedTempDir::~ScopedTempDir() {
    if (!mPath.empty()) {
        std::error_code error;
        // The overload taking an error code does not throw on a file that cannot be deleted; an
        // exception leaving a destructor would end the program.
        std::filesystem::remove_all(mPath, error);
    }
}

std::string ScopedTempDir::file(const std::string& name) const {
    return mPath + "/" + name;
}

bool writeFileBytes(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

bool writeFileText(const std::string& path, const std::string& text) {
    return writeFileBytes(path, text.data(), text.size());
}

std::string readFileBytes(const std::string& path) {
    std::error_code error;
    // A folder or a missing path gives the same empty string as an empty file, so callers cannot
    // tell these apart.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::string();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool truncateFile(const std::string& path, size_t size) {
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

} // namespace Test
} // namespace Orvane
