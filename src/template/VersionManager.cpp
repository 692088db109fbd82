#include "template/VersionManager.h"

#include <climits>

namespace Orvane {
namespace Core {

namespace {

// The engine's own version numbers (its version text is 2.2.8.release).
constexpr uint32_t kCurrentMajor = 2;
constexpr uint32_t kCurrentMinor = 2;
constexpr uint32_t kCurrentPatch = 8;

// Numeric parts are limited to the signed 32-bit range; a longer part makes
// the version invalid instead of wrapping.
constexpr uint64_t kMaxPartValue = INT32_MAX;

int compareNumbers(uint32_t a, uint32_t b) {
    return a > b ? 1 : (a < b ? -1 : 0);
}

} // namespace

VersionManager::VersionManager(const std::string& text) : mText(text) {
    mValid = init();
}

bool VersionManager::init() {
    size_t position = 0;
    unsigned count = 0;
    while (position < mText.size()) {
        size_t dot = mText.find('.', position);
        size_t end = dot == std::string::npos ? mText.size() : dot;
        if (end == position) {
            return false; // empty part: leading dot or two dots in a row
        }
        std::string part = mText.substr(position, end - position);
        ++count;
        if (count <= 3) {
            if (!isDigitString(part)) {
                return false;
            }
            uint64_t value = 0;
            for (char c : part) {
                value = value * 10 + static_cast<uint64_t>(c - '0');
                if (value > kMaxPartValue) {
                    return false;
                }
            }
            uint32_t& target = count == 1 ? mMajor : (count == 2 ? mMinor : mPatch);
            target = static_cast<uint32_t>(value);
        } else if (count == 4) {
            mBuild = part;
        }
        if (dot == std::string::npos) {
            break;
        }
        position = dot + 1; // a trailing dot ends the loop without a part
    }
    return count >= 2;
}

int VersionManager::compare(const VersionManager& other, bool withPatch) const {
    int result = compareNumbers(mMajor, other.mMajor);
    if (result == 0) {
        result = compareNumbers(mMinor, other.mMinor);
    }
    if (result == 0 && withPatch) {
        result = compareNumbers(mPatch, other.mPatch);
    }
    return result;
}

int VersionManager::compareWithCurrentVersion(bool withPatch) const {
    return compare(VersionManager(createVersion(kCurrentMajor, kCurrentMinor, kCurrentPatch, "release")), withPatch);
}

int VersionManager::compareVersion(const std::string& a, const std::string& b, bool withPatch) {
    return VersionManager(a).compare(VersionManager(b), withPatch);
}

bool VersionManager::isValid(const std::string& text) {
    return VersionManager(text).isValid();
}

std::string VersionManager::createVersion(unsigned major, unsigned minor, unsigned patch, const std::string& build) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "." + build;
}

bool VersionManager::isDigitString(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace Core
} // namespace Orvane
