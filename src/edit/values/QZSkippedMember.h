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

// The value as JSON, cut to its first 40 bytes (on a character boundary).
inline std::string shownJsonValue(const rapidjson::Value& value) {
    std::string text = Orvane::Core::TemplateJson::toString(value, 64);
    if (text.size() > 40) {
        size_t cut = 40;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text = text.substr(0, cut) + "...";
    }
    return text;
}

// "OWNER: "KEY" is VALUE, not WANTED; it is skipped".
inline void warnSkippedMember(const std::string& owner, const char* key, const rapidjson::Value& value,
                              const char* wanted) {
    Orvane::Core::JWLogWarn("%s: \"%s\" is %s, not %s; it is skipped", owner.c_str(), key,
                            shownJsonValue(value).c_str(), wanted);
}

} // namespace QZEdit
