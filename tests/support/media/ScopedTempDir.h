#pragma once

#include <string>

namespace Orvane {
namespace Test {

// A fresh folder under the system temporary folder, removed with everything
// in it when the object dies.
class ScopedTempDir {
public:
    explicit ScopedTempDir(const std::string& prefix = "orvane-test");
    ~ScopedTempDir();

    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return mPath; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;

private:
    std::string mPath;
};

// Writes bytes to a file (creating or replacing it); false on failure.
bool writeFileBytes(const std::string& path, const void* data, size_t size);
bool writeFileText(const std::string& path, const std::string& text);
// The whole regular file, or an empty string.
std::string readFileBytes(const std::string& path);
// Cuts a file to its first `size` bytes.
bool truncateFile(const std::string& path, size_t size);

} // namespace Test
} // namespace Orvane
