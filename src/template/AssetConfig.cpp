/*
 * Turns one asset entry of a template's JSON into the fields of an AssetConfig. The constructor
 * walks the members once and picks a reader by name; a value of the wrong kind leaves its field
 * alone and, if the caller asked for messages, logs a warning. Names it does not know pass
 * silently, but the text of the whole entry is kept at the end, so they are not lost.
 */
#include "template/AssetConfig.h"

#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/TemplateDataFiles.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// One line for a member whose value is not of the kind its reader takes:
// the member is skipped, and the asset keeps its default.
void warnAssetMember(bool tell, const rapidjson::Value& entry, const std::string& name,
                     const rapidjson::Value& value, const char* takes) {
    if (!tell) {
        return;
    }
    const rapidjson::Value* key = Json::member(entry, "key");
    std::string owner = key != nullptr && key->IsString() ? Json::stringOf(*key) : std::string("without a key");
    // Keys are read after the loader put its "N&" before them.
    const size_t mark = owner.find('&');
    // The prefix is cut only when everything before the first & is a digit: "12&title" is reported
    // as "title", while "a1&b" and "&title" stay whole.
    if (mark != std::string::npos && mark > 0 && owner.find_first_not_of("0123456789") == mark) {
        owner.erase(0, mark + 1);
    }
    JWLogWarn("Template asset %s: \"%s\" is %s, not %s; skipped", owner.c_str(), name.c_str(), jsonKindName(value),
              takes);
}

} // namespace

AssetConfig::AssetConfig(const rapidjson::Value& entry, bool tell) {
    // An entry that is not an object leaves every field at its default, the kept JSON text
    // included, and logs nothing.
    if (!entry.IsObject()) {
        return;
    }
    for (auto it = entry.MemberBegin(); it != entry.MemberEnd(); ++it) {
        const std::string name = Json::stringOf(it->name);
        const rapidjson::Value& value = it->value;
        // Both helpers capture the current member by reference, so they are built anew on each
        // pass. If a name occurs twice, the later readable value wins.
        auto text = [&](std::string& out) {
            if (value.IsString()) {
                out = Json::stringOf(value);
            } else {
                warnAssetMember(tell, entry, name, value, "a string");
            }
        };
        auto whole = [&](int& out) {
            if (!TemplateJson::getInt(value, out)) {
                warnAssetMember(tell, entry, name, value, "a whole number");
            }
        };
        if (name == "key") {
            text(mKey);
        } else if (name == "ui_key") {
            text(mUiKey);
        } else if (name == "ui_extra") {
            text(mUiExtra);
        } else if (name == "name") {
            text(mName);
        } else if (name == "text_anim") {
            text(mTextAnim);
        } else if (name == "fps") {
            // Whole numbers outside the int range are neither IsInt nor IsDouble in RapidJSON, so
            // 3000000000 is skipped with a warning, while 29.97 is taken as a double.
            if (value.IsInt()) {
                mFps = value.GetInt();
            } else if (value.IsDouble()) {
                mFps = value.GetDouble();
            } else {
                warnAssetMember(tell, entry, name, value, "a number");
            }
        } else if (name == "type") {
            whole(mAssetType);
        } else if (name == "num") {
            whole(mNum);
        } else if (name == "size") {
            // Each side read alone, as before; a slip in either is told.
            const bool widthRead = value.IsArray() && value.Size() > 0 && TemplateJson::getInt(value[0], mWidth);
            const bool heightRead = value.IsArray() && value.Size() > 1 && TemplateJson::getInt(value[1], mHeight);
            // Cleared even when the value is unusable, so a malformed size can be told from a
            // missing one.
            mSizeAbsent = false;
            // Exactly two readable sides are required. For [100, 200, 5] both sides are stored,
            // yet the size does not count as read and a warning follows.
            mSizeRead = widthRead && heightRead && value.Size() == 2;
            if (!mSizeRead) {
                warnAssetMember(tell, entry, name, value, "[width, height] whole numbers");
            }
        } else if (name == "ui") {
            // Only the presence of an object matters here; its contents survive in the kept JSON
            // text.
            if (value.IsObject()) {
                mReplaceable = true;
            } else {
                warnAssetMember(tell, entry, name, value, "an object");
            }
        } else if (name == "preset") {
            if (value.IsArray()) {
                for (auto p = value.Begin(); p != value.End(); ++p) {
                    // Elements that are not strings are dropped without a message, so ["a", 3,
                    // "b"] adds "a" and "b".
                    if (p->IsString()) mPreset.push_back(Json::stringOf(*p));
                }
            } else {
                warnAssetMember(tell, entry, name, value, "an array of strings");
            }
        }
    }
    mJson = TemplateJson::toString(entry);
}

} // namespace Core
} // namespace Orvane
