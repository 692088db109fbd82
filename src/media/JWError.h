#pragma once

#include <map>
#include <string>

namespace Orvane {
namespace Core {

// The error objects that the host classes hand to their completion blocks:
// the domain "JWError", an integer code and a user-info dictionary of
// strings, whose text the host classes put under kErrorMessageKey.
class JWError {
public:
    static constexpr const char* kDomain = "JWError";
    static constexpr const char* kErrorMessageKey = "error message";

    // The error of that code; its user info holds the given entries (none
    // for a null dictionary).
    static JWError generateJWError(int code, const std::map<std::string, std::string>* userInfo);
    // The usual form: the text under "error message".
    static JWError withMessage(int code, const std::string& message);

    const std::string& domain() const { return mDomain; }
    int code() const { return mCode; }
    const std::map<std::string, std::string>& userInfo() const { return mUserInfo; }
    // The "error message" entry, or an empty string.
    std::string message() const;

private:
    std::string mDomain = kDomain;
    int mCode = 0;
    std::map<std::string, std::string> mUserInfo;
};

} // namespace Core
} // namespace Orvane
