// The one line a project reader gives for a member it skips: a value of
// the wrong JSON type, an enum written as a name, a number outside what the
// member takes. It names the owner (a track, an effect, a keyframe store) and
// the key, so that a slip in a document can be found and mended.
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "foundation/Log.h"
#include "template/TemplateJson.h"

namespace QZEdit {

// "OWNER: "KEY" is VALUE, not WANTED; it is skipped".
inline void warnSkippedMember(const std::string& owner, const char* key, const rapidjson::Value& value,
                              const char* wanted) {
    Orvane::Core::JWLogWarn("%s: \"%s\" is %s, not %s; it is skipped", owner.c_str(), key,
                            Orvane::Core::TemplateJson::shortText(value).c_str(), wanted);
}

} // namespace QZEdit
