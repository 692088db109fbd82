/*
 * Builds error values from a code and a map of strings, with the message kept as one entry of that
 * map, so reading it back is a lookup.
 */
#include "media/JWError.h"

namespace Orvane {
namespace Core {

JWError JWError::generateJWError(int code, const std::map<std::string, std::string>* userInfo) {
    JWError error;
    error.mCode = code;
    if (userInfo != nullptr) {
        error.mUserInfo = *userInfo;
    }
    return error;
}

JWError JWError::withMessage(int code, const std::string& message) {
    const std::map<std::string, std::string> info{{kErrorMessageKey, message}};
    return generateJWError(code, &info);
}

std::string JWError::message() const {
    // find leaves the map as it is; operator[] would insert a missing key and is not const.
    const auto found = mUserInfo.find(kErrorMessageKey);
    return found != mUserInfo.end() ? found->second : std::string();
}

} // namespace Core
} // namespace Orvane
