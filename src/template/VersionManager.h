#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Core {

// A version text major.minor.patch.build: the first three parts decimal
// digits, the fourth free text. Valid with at least two well-formed parts.
class VersionManager {
public:
    explicit VersionManager(const std::string& text);

    bool isValid() const { return mValid; }

    // 1 when this version is newer than other, -1 when older, 0 when equal
    // at major, minor and (with withPatch) patch. The build text is never
    // compared; validity is not consulted.
    int compare(const VersionManager& other, bool withPatch) const;

    // compare against the engine's own version numbers 2.2.8.
    int compareWithCurrentVersion(bool withPatch) const;

    static int compareVersion(const std::string& a, const std::string& b, bool withPatch);
    static bool isValid(const std::string& text);
    static std::string createVersion(unsigned major, unsigned minor, unsigned patch, const std::string& build);
    static bool isDigitString(const std::string& text);

    uint32_t getMajor() const { return mMajor; }
    uint32_t getMinor() const { return mMinor; }
    uint32_t getPatch() const { return mPatch; }
    const std::string& getBuild() const { return mBuild; }
    const std::string& getText() const { return mText; }

private:
    bool init();

    bool mValid = false;
    uint32_t mMajor = 0;
    uint32_t mMinor = 0;
    uint32_t mPatch = 0;
    std::string mBuild;
    std::string mText;
};

} // namespace Core
} // namespace Orvane
