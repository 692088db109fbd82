#pragma once

#include <rapidjson/document.h>

namespace Orvane {
namespace Core {

// Tells what a replace description holds that its readers pass over: an
// entry, element or attribute member whose name no reader takes, or whose
// value is of another type or out of range. One warning a member, naming
// the entry (from 1), the element of its "replaces" and the key, so a slip
// ("mainFile") does not silently replace nothing. The readers skip such a
// member as before.
class ReplaceDescriptionCheck {
public:
    // `description` is the parsed description (a JSON array).
    static void warnSkipped(const rapidjson::Value& description);
    // Whether an "adapt_type" is one the media readers take (0 to 4).
    static bool adaptTypeKnown(int adaptType) { return adaptType >= 0 && adaptType <= 4; }
};

} // namespace Core
} // namespace Orvane
